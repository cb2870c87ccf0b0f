// The request build's budget for the results that wait for their pickup: an
// answer is kept while the results, the one it replaces aside, leave room
// for it, and is filed as the no-data text otherwise; past their count the
// oldest results make room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/server_interface.h"
#include "orvanta.h"
#include "request/fetch_worker.h"
#include "request/http_get.h"
#include "request/request_state.h"
#include "request/results.h"
#include "tests/support/fake_http_server.h"

namespace {

constexpr std::size_t Older_Bytes = 1000;
// Left of the budget beside the older result and the others.
constexpr std::size_t Free_Bytes = 100;

TEST(ResultsBudget, TheResultAnAnswerReplacesMakesRoomForIt) {
  const struct {
    const char* name;
    std::size_t answer_bytes;
    bool kept;
  } cases[] = {
      {"fits in the free bytes", Free_Bytes, true},
      {"fits only in the older result's room", Free_Bytes + Older_Bytes, true},
      {"one byte past that", Free_Bytes + Older_Bytes + 1, false},
  };
  ASSERT_TRUE(Resolve_Server());
  Fake_Http_Server server(TEST_HTTP_PORT);
  // The bytes other results hold, counted without holding them.
  const std::size_t others = Result_Payload_Limit - Older_Bytes - Free_Bytes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Lock_Hold hold(Result_Lock);
      ASSERT_TRUE(Put_Record(Result_Table,
                             Make_Record("ABCV", std::string(Older_Bytes, 'o').c_str(), 600)));
      Result_Table.payload_bytes += others;
    }
    const std::string body(c.answer_bytes, 'n');
    server.Add_Script(Ok_Answer(body));
    Keyed_Record* request = Make_Record("ABCV", "/query", 0);
    ASSERT_NE(request, nullptr);
    Fetch(request);
    Release_Record(request);
    Lock_Hold hold(Result_Lock);
    const Keyed_Record* result = Find_Record(Result_Table, "ABCV");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result->payload), c.kept ? body : std::string(No_Data_Text));
    Result_Table.payload_bytes -= others;
    Clear_Table(Result_Table);
  }
}

// An eight-character key: R and a seven-digit number.
std::string Numbered_Key(std::size_t number) {
  std::string digits = std::to_string(number);
  return "R" + std::string(Key_Length - 1 - digits.size(), '0') + digits;
}

void Submit(const std::string& key) {
  const std::u16string wide(key.begin(), key.end());
  const char16_t* t = u"text";
  ASSERT_EQ(Send_Query(nullptr, wide.c_str(), u"EURUSD", 1, t, t, t, t, t, t, 1, t, t, t, 1), 1);
}

void File_No_Data(const std::string& key) {
  ASSERT_TRUE(File_Result(Make_Record(key.c_str(), No_Data_Text, Result_Lifetime)));
}

// A script that submits distinct keys past the full queue and never picks up
// makes no more results wait than the bound, nor does the worker's filing;
// the newest stay.
TEST(ResultsBudget, PastTheirCountTheOldestResultsMakeRoom) {
  const struct {
    const char* name;
    void (*file)(const std::string& key);
  } cases[] = {
      {"submissions beyond the full queue", Submit},
      {"the worker's filings", File_No_Data},
  };
  constexpr std::size_t Past_Bound = 1000;
  const std::size_t filings = Result_Record_Limit + Past_Bound;
  {
    Lock_Hold hold(Queue_Lock);
    for (std::size_t i = 0; i < Queue_Record_Limit; ++i) {
      ASSERT_TRUE(Put_Record(Request_Queue, Make_Record(std::to_string(i).c_str(), "", 0)));
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < filings && !::testing::Test::HasFatalFailure(); ++i) {
      c.file(Numbered_Key(i));
    }
    Lock_Hold hold(Result_Lock);
    EXPECT_EQ(Record_Count(Result_Table), Result_Record_Limit);
    EXPECT_EQ(Result_Table.payload_bytes, Result_Record_Limit * std::strlen(No_Data_Text));
    EXPECT_EQ(Find_Record(Result_Table, Numbered_Key(Past_Bound - 1).c_str()), nullptr);
    EXPECT_NE(Find_Record(Result_Table, Numbered_Key(Past_Bound).c_str()), nullptr);
    EXPECT_NE(Find_Record(Result_Table, Numbered_Key(filings - 1).c_str()), nullptr);
    // A bucket holds about one result at the bound, so no lookup grows with it.
    EXPECT_LE(Record_Count(Result_Table), Result_Table.head->hh.tbl->num_buckets);
    Clear_Table(Result_Table);
  }
  Lock_Hold hold(Queue_Lock);
  Clear_Table(Request_Queue);
}

}  // namespace
