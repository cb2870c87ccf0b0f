// The request build's budget for the results that wait for their pickup: an
// answer is kept while the results, the one it replaces aside, leave room
// for it, and is filed as the no-data text otherwise.
#include <gtest/gtest.h>

#include <string>

#include "common/server_interface.h"
#include "request/fetch_worker.h"
#include "request/http_get.h"
#include "request/request_state.h"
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

}  // namespace
