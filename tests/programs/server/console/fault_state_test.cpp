// Which requests a fault limited to a kind or a symbol is aimed at.
#include "server/console/fault_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how a Fault_State is matched against a request and how it is put into words.
// Fault_Aimed_At gets the kind letter and symbol of a request, and Faults_Text needs the state
// alone.
TEST(FaultState, AimsAtTheKindAndTheSymbolGivenOrAtAny) {
  struct Case {
    char kind;
    const char* symbol;
    char request_kind;
    const char* request_symbol;
    bool aimed;
  };
  // A kind of 0 or an empty symbol in the state sets no limit, and limits that are set must both
  // hold. A request without a kind or symbol fails a limit on it, and symbols differ by case.
  const Case cases[] = {
      {0, "", 'V', "EURUSD", true},
      {0, "", '\0', "", true},
      {'V', "", 'V', "GBPUSD", true},
      {'V', "", 'A', "EURUSD", false},
      {'V', "", '\0', "", false},
      {0, "EURUSD", 'A', "EURUSD", true},
      {0, "EURUSD", 'A', "eurusd", false},
      {0, "EURUSD", 'A', "", false},
      {'V', "EURUSD", 'V', "EURUSD", true},
      {'V', "EURUSD", 'V', "GBPUSD", false},
      {'V', "EURUSD", 'A', "EURUSD", false},
  };
  for (const Case& c : cases) {
    Fault_State state;
    state.http.kind = Http_Fault_Kind::Reset;
    state.kind = c.kind;
    state.symbol = c.symbol;
    EXPECT_EQ(Fault_Aimed_At(state, c.request_kind, c.request_symbol), c.aimed)
        << c.kind << " " << c.symbol << " / " << c.request_kind << " " << c.request_symbol;
  }
}

TEST(FaultState, IsToldInTheFlagsWords) {
  Fault_State state;
  EXPECT_EQ(Faults_Text(state), "http none, stream none");
  state.http.kind = Http_Fault_Kind::Status;
  state.http.status = 503;
  state.kind = 'V';
  // The symbol stays empty, so the text must end its limits at the kind.
  state.every = 3;
  state.stream = {Stream_Fault_Kind::Reset, 5};
  EXPECT_EQ(Faults_Text(state), "http status:503 every 3 requests for kind V, stream reset:5");
}

}  // namespace
