// The journal's bounds, its dropped count and its readings, without a
// server.
#include "server/console/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fills journals with small HTTP and subscription entries and checks what is kept, counted,
// filtered and masked. Add_Entry gives each entry its id, Note_Line updates a subscription by that
// id, and Read_Journal, Read_Held and Read_Totals show the result, with Ids reducing a reading to
// its ids. Body_Head and Head_Headers are tested by themselves, as they prepare the texts an entry
// holds.
Journal_Entry Http_Entry(const std::string& symbol) {
  Journal_Entry entry;
  entry.kind = Journal_Kind::Http;
  entry.path = "/mt5/orvantaq.php";
  entry.data_kind = "quote";
  entry.symbol = symbol;
  entry.status = 200;
  return entry;
}

Journal_Entry Subscription_Entry(const std::string& key, const std::string& symbol) {
  Journal_Entry entry;
  entry.kind = Journal_Kind::Stream;
  entry.event = "subscribe";
  entry.key = key;
  entry.symbol = symbol;
  return entry;
}

std::vector<std::uint64_t> Ids(const Journal_Reading& reading) {
  std::vector<std::uint64_t> ids;
  for (const Journal_Entry& entry : reading.entries) ids.push_back(entry.id);
  return ids;
}

TEST(Journal, KeepsItsBoundsByCountAndBytesAndCountsWhatItDropped) {
  struct Case {
    const char* name;
    std::size_t entry_limit, byte_limit_entries;  // the byte bound in entries' worth
    std::vector<std::uint64_t> kept;
    std::size_t dropped;
  };
  // Five equal entries are added each time and the oldest go first. Room for two entries' worth of
  // bytes keeps 4 and 5 and counts 3 as dropped.
  const Case cases[] = {
      {"within both", 10, 10, {1, 2, 3, 4, 5}, 0},
      {"by count", 3, 10, {3, 4, 5}, 2},
      {"by bytes", 10, 2, {4, 5}, 3},
  };
  for (const Case& c : cases) {
    Journal journal;
    journal.entry_limit = c.entry_limit;
    // The bound is a multiple of one entry's measured size, so the cases hold whatever an entry
    // takes up.
    journal.byte_limit = c.byte_limit_entries * Entry_Bytes(Http_Entry("EURUSD"));
    for (int i = 0; i < 5; ++i) Add_Entry(journal, Http_Entry("EURUSD"));
    const Journal_Reading reading = Read_Journal(journal, {});
    EXPECT_EQ(Ids(reading), c.kept) << c.name;
    EXPECT_EQ(reading.dropped, c.dropped) << c.name;
    EXPECT_LE(journal.bytes, journal.byte_limit) << c.name;
    const Journal_Held held = Read_Held(journal);
    EXPECT_EQ(held.entries, c.kept.size()) << c.name;
    EXPECT_EQ(held.bytes, c.kept.size() * Entry_Bytes(Http_Entry("EURUSD"))) << c.name;
    EXPECT_EQ(held.dropped, c.dropped) << c.name;
  }
}

TEST(Journal, KeepsNothingWithoutTheConsole) {
  Journal journal;
  journal.keeping = false;
  // Ids begin at 1, so 0 can tell the caller that nothing was kept.
  EXPECT_EQ(Add_Entry(journal, Http_Entry("EURUSD")), 0u);
  Note_Disconnect(journal, Http_Entry("EURUSD"), true);
  EXPECT_EQ(Read_Held(journal).entries, 0u);
  EXPECT_EQ(Read_Held(journal).bytes, 0u);
}

TEST(Journal, ReadsFromAnIdWithFilters) {
  Journal journal;
  Add_Entry(journal, Http_Entry("EURUSD"));                // 1
  Add_Entry(journal, Subscription_Entry("k1", "EURUSD"));  // 2
  Add_Entry(journal, Http_Entry("GBPUSD"));                // 3
  Add_Entry(journal, Subscription_Entry("k2", "GBPUSD"));  // 4
  struct Case {
    Journal_Filter filter;
    std::vector<std::uint64_t> ids;
  };
  // An empty text means no filter on that field. The since id itself is left out, so since 2 gives
  // 3 and 4, and a limit keeps the oldest matches: since 1 with limit 2 gives 2 and 3, from where
  // a reader can go on.
  auto filter = [](std::uint64_t since, const char* kind, const char* key, const char* symbol,
                   std::size_t limit) {
    Journal_Filter made;
    made.since = since;
    made.kind = kind;
    made.key = key;
    made.symbol = symbol;
    made.limit = limit;
    return made;
  };
  const Case cases[] = {
      {filter(0, "", "", "", 100), {1, 2, 3, 4}}, {filter(2, "", "", "", 100), {3, 4}},
      {filter(4, "", "", "", 100), {}},           {filter(0, "http", "", "", 100), {1, 3}},
      {filter(0, "stream", "", "", 100), {2, 4}}, {filter(0, "", "k2", "", 100), {4}},
      {filter(0, "", "", "EURUSD", 100), {1, 2}}, {filter(1, "", "", "", 2), {2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(Read_Journal(journal, c.filter)), c.ids)
        << c.filter.since << " " << c.filter.kind << " " << c.filter.key << " " << c.filter.symbol
        << " " << c.filter.limit;
  }
}

TEST(Journal, CountsLinesPerSubscriptionAndKeepsTotalsThroughAClear) {
  Journal journal;
  Add_Entry(journal, Subscription_Entry("k1", "EURUSD"));
  const std::uint64_t id = Add_Entry(journal, Subscription_Entry("k2", "EURUSD"));
  Note_Line(journal, id, "k2,a", false, 1000);
  Note_Line(journal, id, "k2,b", false, 2000);
  // A dropped line raises only its own count; last_line and its time stay with "k2,b" at 2000, the
  // last line really sent.
  Note_Line(journal, id, "k2,c", true, 3000);
  Note_Line(journal, 99, "garbage", false, 3000);  // no subscription's line
  Journal_Reading reading = Read_Journal(journal, {});
  ASSERT_EQ(reading.entries.size(), 2u);
  EXPECT_EQ(reading.entries[1].lines_sent, 2u);
  EXPECT_EQ(reading.entries[1].lines_dropped, 1u);
  EXPECT_EQ(reading.entries[1].last_line, "k2,b");
  EXPECT_EQ(reading.entries[1].last_line_ms, 2000);
  EXPECT_EQ(reading.entries[0].lines_sent, 0u);

  Clear_Journal(journal);
  EXPECT_TRUE(Read_Journal(journal, {}).entries.empty());
  const Journal_Totals totals = Read_Totals(journal);
  EXPECT_EQ(totals.subscriptions, 2u);
  // The total is the two lines sent for k2 and the one for id 99, which matched no entry but still
  // counts. Clearing the entries does not lower it.
  EXPECT_EQ(totals.lines_sent, 3u);
  // Ids go on increasing after a clear, so a reader's since stays good.
  EXPECT_EQ(Add_Entry(journal, Http_Entry("EURUSD")), 3u);
}

TEST(Journal, KeepsTheFirstLinesOfABodyWithinTheirBounds) {
  const std::string long_line(600, 'x');
  const std::string long_secret(40, 's');
  struct Case {
    std::string body, secret, head;
  };
  // A head ends after five lines or at Body_Head_Bytes, whichever comes first, and keeps the line
  // endings as they were. The secret is masked only where it stands alone: 12345 becomes ***, but
  // 123456 and 912345 stay. Masking has to come before the cut, or the beginning of a secret at
  // the edge would no longer match and would be kept.
  const Case cases[] = {
      {"", "", ""},
      {"a\nb\n", "", "a\nb\n"},
      {"a\nb", "", "a\nb"},
      {"1\n2\n3\n4\n5\n6\n7\n", "", "1\n2\n3\n4\n5\n"},
      {long_line + "\nnext\n", "", long_line.substr(0, Body_Head_Bytes)},
      {"company,account\r\nDemo,12345\r\n", "12345", "company,account\r\nDemo,***\r\n"},
      {"12345,123456,912345\n", "12345", "***,123456,912345\n"},
      // A secret the cut goes through is masked all the same.
      {std::string(500, 'x') + "," + long_secret, long_secret, std::string(500, 'x') + ",***"},
  };
  for (const Case& c : cases) EXPECT_EQ(Body_Head(c.body, c.secret), c.head) << c.body;
}

TEST(Journal, KeepsAHeadsHeadersInOrderWithTheirSecretsMasked) {
  // Names keep their spelling, yet a secret header is recognised in lower case too. The value
  // starts after the first colon and loses the spaces around it, so "X-Note: a: b" gives "a: b".
  // The empty line in front, the request line and the line without a colon are passed over, and
  // reading stops at the blank line before the body.
  const Header_List expected = {
      {"Host", "127.0.0.1:8080"}, {"authorization", "***"}, {"Cookie", "***"}, {"X-Note", "a: b"}};
  EXPECT_EQ(Head_Headers("\r\nGET / HTTP/1.0\r\nHost:  127.0.0.1:8080 \r\n"
                         "authorization: Bearer s3cret\r\nCookie: id=1\nno colon\r\n"
                         "X-Note: a: b\r\n\r\nbody: not a header\r\n"),
            expected);
  std::string many = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < 40; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  // Forty headers are more than a head may keep, so the list ends at the limit instead of growing
  // with the request.
  EXPECT_EQ(Head_Headers(many + "\r\n").size(), Journal_Header_Limit);
}

}  // namespace
