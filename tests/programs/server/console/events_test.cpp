// The event stream's texts and where a stream begins, without a socket.
#include "server/console/events.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(Events, WritesAnEntryAsOneEventWithItsJsonOnOneLine) {
  Journal_Entry entry;
  entry.id = 7;
  entry.method = "GET";
  entry.path = "/mt5/orvantaq.php";
  entry.status = 200;
  entry.body_head = "time,bid\n2026.11.02,1.1\n";
  const std::string text = Entry_Event_Text(entry);
  const std::string begins = "id: 7\nevent: entry\ndata: {\"id\":7,\"kind\":\"http\",";
  EXPECT_EQ(text.substr(0, begins.size()), begins) << text;
  // The body's line feeds are escaped, so the data is one line.
  EXPECT_NE(text.find("\"body_head\":\"time,bid\\n2026.11.02,1.1\\n\"}\n\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find('\n', begins.size()), text.size() - 2) << text;
  EXPECT_EQ(Dropped_Event_Text(3), "event: dropped\ndata: {\"dropped\":3}\n\n");
  EXPECT_EQ(Lagging_Event_Text("slow", 9),
            "event: lagging\ndata: {\"reason\":\"slow\",\"last_id\":9}\n\n");
}

TEST(Events, ResumesAfterLastEventIdOrSinceAndCountsWhatWasLetGo) {
  struct Case {
    const char* name;
    std::string query;
    std::map<std::string, std::string> headers;
    bool good;
    std::uint64_t since;
    std::size_t missed;
  };
  // Entries 1 to 6 were added with room for 3, then the journal was
  // cleared at 6 and 7 to 9 added: 7 to 9 are held.
  const Case cases[] = {
      {"only new ones", "", {}, true, 9, 0},
      {"since a held id", "since=7", {}, true, 7, 0},
      {"since an id let go", "since=3", {}, true, 3, 0},  // 4 to 6 went with the clear
      {"Last-Event-ID", "", {{"last-event-id", "8"}}, true, 8, 0},
      {"Last-Event-ID wins over since", "since=2", {{"last-event-id", "8"}}, true, 8, 0},
      {"beyond the newest", "since=40", {}, true, 9, 0},
      {"bad Last-Event-ID", "", {{"last-event-id", "x"}}, false, 0, 0},
      {"bad filter", "kind=ftp", {}, false, 0, 0},
  };
  Journal journal;
  journal.entry_limit = 3;
  for (int i = 0; i < 6; ++i) Add_Entry(journal, Journal_Entry{});
  Clear_Journal(journal);
  for (int i = 0; i < 3; ++i) Add_Entry(journal, Journal_Entry{});
  for (const Case& c : cases) {
    Http_Request request;
    request.query = c.query;
    request.headers = c.headers;
    Journal_Filter filter;
    std::string reason;
    EXPECT_EQ(Read_Event_Request(request, journal, &filter, &reason), c.good) << c.name;
    if (!c.good) continue;
    EXPECT_EQ(filter.since, c.since) << c.name;
    EXPECT_EQ(Read_Journal(journal, filter).missed, c.missed) << c.name;
  }
  // Past its bound, the entries after since that it let go are counted.
  Add_Entry(journal, Journal_Entry{});  // 10; 7 goes
  Add_Entry(journal, Journal_Entry{});  // 11; 8 goes
  Journal_Filter filter;
  filter.since = 6;
  const Journal_Reading reading = Read_Journal(journal, filter);
  EXPECT_EQ(reading.missed, 2u);
  ASSERT_EQ(reading.entries.size(), 3u);
  EXPECT_EQ(reading.entries[0].id, 9u);
  EXPECT_EQ(reading.through, 11u);
}

}  // namespace
