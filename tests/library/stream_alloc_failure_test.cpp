// Fails each allocation of a streamed line's life, and of the streaming
// build's start-up, in turn, as a host under memory pressure would, and checks
// that nothing crashes, leaks (counted through the allocation hook) or goes
// missing beyond the line that could not be filed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/build_settings.h"
#include "common/pickup.h"
#include "common/server_interface.h"
#include "orvanta.h"
#include "platform.h"
#include "platform/allocation.h"
#include "streaming/connection.h"
#include "streaming/stream_reader.h"
#include "streaming/stream_state.h"
#include "tests/library/failing_allocations.h"
#include "tests/support/fake_stream_server.h"

namespace {

// Every line in the table, by key.
std::map<std::string, std::string> Table_Lines() {
  std::map<std::string, std::string> lines;
  Lock_Hold hold(Result_Lock);
  for (const Keyed_Record* record = Result_Table.head; record != nullptr;
       record = static_cast<const Keyed_Record*>(record->hh.next)) {
    lines[record->key] = record->payload;
  }
  return lines;
}

// What the script reads from one pickup of key.
std::u16string Picked_Up(const char16_t* key) {
  int length = -1;
  const char16_t* answer = Online_Data(&length, key);
  EXPECT_GE(length, 0);
  return std::u16string(answer, static_cast<std::size_t>(length));
}

// Files line under its key as the reader would, each key of the table then
// holding an older line of its own.
void File_Older(const std::string& line) {
  Keyed_Record* record = Make_Line_Record(line.data(), line.size(), Line_Lifetime);
  ASSERT_NE(record, nullptr);
  Lock_Hold hold(Result_Lock);
  ASSERT_TRUE(Put_Record(Result_Table, record));
}

// Feeds chunk to the reader through the server and lets it take one receive.
// A line the chunk completes is filed whole, or, when memory fails, not at
// all: the table is then as it was.
void Receive_Line(Fake_Stream_Server& server, const std::string& chunk, const std::string& line) {
  const std::map<std::string, std::string> before = Table_Lines();
  const bool failed_before = Allocation_Failed();
  server.Send(chunk);
  EXPECT_EQ(Receive_Lines(), Receive_Outcome::Partial);
  std::map<std::string, std::string> expected = before;
  expected[line.substr(0, Key_Length)] = line;
  const std::map<std::string, std::string> after = Table_Lines();
  if (after != expected) {
    EXPECT_TRUE(Allocation_Failed() && !failed_before) << line << " was not filed";
    EXPECT_EQ(after, before) << line << " was not filed, yet the table changed";
  }
}

TEST(AllocationFailure, StreamedLineIsFiledWholeOrDropped) {
  // A line whole in one receive and one split across two, into an empty table
  // (its header and buckets are made on the way), and over older lines of the
  // same keys in a table that has grown enough to want its final buckets,
  // which the reader makes ahead, outside the table's lock.
  struct Case {
    const char* name;
    int older_lines;
  } cases[] = {{"empty table", 0}, {"over older lines", 600}};
  Fake_Stream_Server server(TEST_STREAM_PORT);
  First_Connect(Deadline_In(5000));
  ASSERT_TRUE(server.Wait_For_Connections(1));
  // The reader's start: it receives on the connection the first attempt made.
  Connect_First();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int made = Fail_Each_Allocation(
        [&](bool) {
          Receive_Line(server, "AAAAAAAA,new\nBBBB", "AAAAAAAA,new");
          Receive_Line(server, "CCCC,new\n", "BBBBCCCC,new");
          const std::string filed = Table_Lines()["AAAAAAAA"];
          const bool failed_before = Allocation_Failed();
          std::u16string picked = Picked_Up(u"AAAAAAAA");
          // A pickup that cannot build its answer leaves the line for the next.
          if (picked.empty() && !filed.empty()) {
            EXPECT_TRUE(Allocation_Failed() && !failed_before);
            EXPECT_EQ(Table_Lines()["AAAAAAAA"], filed);
            picked = Picked_Up(u"AAAAAAAA");
          }
          EXPECT_EQ(picked, std::u16string(filed.begin(), filed.end()));
          EXPECT_EQ(Table_Lines().count("AAAAAAAA"), 0u);
        },
        [&] {
          if (c.older_lines == 0) return;
          File_Older("AAAAAAAA,old");
          File_Older("BBBBCCCC,old");
          for (int i = 2; i < c.older_lines; ++i) File_Older(std::to_string(i) + ",old");
        },
        [] {
          {
            Lock_Hold hold(Result_Lock);
            Clear_Table(Result_Table);
          }
          Release_Answers();
          Release_Spares();
        });
    // The two lines, the table's header and buckets or its final buckets, the
    // pickup's answer storage.
    EXPECT_GE(made, 4);
  }
  Close_Connection();
}

// Start-up, a pickup, and unload while the reader waits on a silent stream.
bool Start_And_Unload() {
  Fake_Stream_Server server(TEST_STREAM_PORT);
  Begin_Failing();
  bool sound = Check(Picked_Up(u"AAAAAAAA").empty(), "an answer before start-up");
  int result = 0;
  const int returned = Online_Init(&result);
  sound &= Check(returned == 1, "Online_Init did not return 1");
  // A start that failed for want of memory is tried again by the next call.
  if (result != 1) {
    sound &= Check(result == -1 && Allocation_Failed(), "Online_Init wrote neither 1 nor -1");
    Online_Init(&result);
    sound &= Check(result == 1, "the second Online_Init did not start the reader");
  }
  sound &= Check(server.Wait_For_Connections(1), "the reader never connected");
  Module_Unload();
  Lock_Hold hold(Result_Lock);
  sound &= Check(Record_Count(Result_Table) == 0, "lines left after unload");
  return sound;
}

TEST(AllocationFailure, StreamingStartUpFailsOrRunsAndUnloadLeavesNothing) {
  Fail_Each_Start_Up_Allocation(Start_And_Unload);
}

}  // namespace
