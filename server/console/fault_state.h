// The faults the server gives now: set from the command line at start-up and
// changed by the API while it runs. One state for the whole process, read by
// both sides' threads as a copy taken per request or per connection.
#pragma once

#include <cstddef>
#include <string>

#include "server/sources/faults.h"

// A symbol the HTTP fault may be limited to is at most this long.
constexpr std::size_t Fault_Symbol_Limit = 32;

struct Fault_State {
  Http_Fault http;
  int share = 0;       // 1 to 100 when set: each request with this chance
  int every = 0;       // 1 to Fault_Every_High when set: each every-th request
  char kind = 0;       // when set, only requests of this data kind letter
  std::string symbol;  // when set, only queries of this symbol
  Stream_Fault stream;
};

// A copy of the state now. Safe from any thread.
Fault_State Current_Faults();

// Replaces the state whole. Safe from any thread.
void Set_Faults(const Fault_State& state);

// Which requests the HTTP fault may choose from, by share or by count.
Fault_Choice Choice_Of(const Fault_State& state);

// Whether a request of kind letter kind_letter with the query's symbol is one
// the HTTP fault is aimed at: any when neither kind nor symbol is set.
bool Fault_Aimed_At(const Fault_State& state, char kind_letter, const std::string& symbol);

// The state as the log tells it: "http status:503 for kind V, stream none".
std::string Faults_Text(const Fault_State& state);
