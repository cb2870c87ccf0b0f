// The server's journal: what each HTTP exchange asked and got, and what each
// stream client did, kept in memory for the console to show. Bounded by a
// count of entries and by their bytes; the oldest go first and are counted.
// The two sides run on two threads, so every call takes the journal's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr std::size_t Journal_Entry_Limit = 10000;
constexpr std::size_t Journal_Byte_Limit = 16 * 1024 * 1024;
// What an HTTP entry keeps of the answer's body: its first lines, in bytes
// too, and of each head, its first header lines.
constexpr std::size_t Body_Head_Lines = 5;
constexpr std::size_t Body_Head_Bytes = 512;
constexpr std::size_t Journal_Header_Limit = 32;

// Header lines by name and value, in the order they came.
using Header_List = std::vector<std::pair<std::string, std::string>>;

enum class Journal_Kind { Http, Stream };

struct Journal_Entry {
  std::uint64_t id = 0;  // given by the journal, from 1 up
  Journal_Kind kind = Journal_Kind::Http;
  std::int64_t arrived_ms = 0;   // UTC
  std::int64_t answered_ms = 0;  // UTC; for a stream event, when it happened
  std::string client_address;
  std::uint16_t client_port = 0;
  // An HTTP exchange: the request, the query's fields decoded (the account
  // masked) and what was answered.
  std::string method;
  std::string path;
  std::string target;     // the path and the query, the account masked
  char kind_letter = 0;   // 0 for a path that is no data path
  std::string data_kind;  // the data path's last part
  std::vector<std::pair<std::string, std::string>> query;
  int status = 0;
  std::size_t body_bytes = 0;
  std::string content_type;
  std::string fault;  // the fault applied, if any
  bool sent = true;
  std::string not_sent;         // why the answer was not sent
  std::string body_head;        // Body_Head of the answer's body
  Header_List request_headers;  // Head_Headers of each head
  Header_List response_headers;
  // A stream event: "connect", "disconnect" (with its reason) or
  // "subscribe", which counts the lines sent for it as they go.
  std::string event;
  std::string reason;
  std::string key;
  std::string symbol;  // the instrument of a subscription, the symbol field of a query
  std::string line_kind;
  int timeframe = 0;
  std::size_t lines_sent = 0;
  std::size_t lines_dropped = 0;  // for a slow client
  std::string last_line;
  std::int64_t last_line_ms = 0;
};

// Which entries a reading wants; an empty text matches all.
struct Journal_Filter {
  std::uint64_t since = 0;  // entries with a greater id
  std::string kind;         // "http" or "stream"
  std::string key;
  std::string symbol;
  std::size_t limit = Journal_Entry_Limit;
};

// What the server did since it started, which clearing the journal keeps.
struct Journal_Totals {
  std::map<std::string, std::size_t> by_kind_and_status;  // "bars 200"
  std::size_t connections = 0;                            // stream clients now
  std::size_t subscriptions = 0;                          // made in all
  std::size_t lines_sent = 0;
};

struct Journal {
  std::mutex lock;
  std::deque<Journal_Entry> entries;  // by id, contiguous
  std::uint64_t next_id = 1;
  std::size_t bytes = 0;
  std::size_t dropped = 0;
  std::uint64_t cleared_through = 0;  // the newest id when last cleared
  Journal_Totals totals;
  std::size_t entry_limit = Journal_Entry_Limit;
  std::size_t byte_limit = Journal_Byte_Limit;
  // Without the console nothing reads the journal, so nothing is kept: set
  // before either side starts, and read without the lock.
  bool keeping = true;
  // Called after each entry added, outside the lock, from the thread that
  // added it; set before either side starts.
  std::function<void()> added;
};

struct Journal_Reading {
  std::vector<Journal_Entry> entries;
  std::size_t dropped = 0;
  // Of the entries after the filter's since, those the bounds let go before
  // this reading (those cleared are not counted).
  std::size_t missed = 0;
  // The id the reading looked through, matched or not: where the next one
  // that wants only later entries begins.
  std::uint64_t through = 0;
};

// What an entry costs the journal: its struct and its texts.
std::size_t Entry_Bytes(const Journal_Entry& entry);

// The first lines of body, each with its line end, at most Body_Head_Lines
// and Body_Head_Bytes, with each comma-separated field that equals secret
// (the query's account, which an answer may repeat) written "***".
std::string Body_Head(std::string_view body, const std::string& secret);

// The header lines of an HTTP head, its first line (the request or the
// status line) left out, at most Journal_Header_Limit, each value without
// the blanks around it; the values of Authorization and Cookie (and of their
// proxy and answer forms) written "***".
Header_List Head_Headers(const std::string& head);

// Adds entry under the next id, which it returns, dropping the oldest
// beyond the bounds, and counts it in the totals; 0 when the journal keeps
// nothing.
std::uint64_t Add_Entry(Journal& journal, Journal_Entry entry);

// Notes a line sent, or dropped, for the subscription entry of that id, when
// the journal still holds it.
void Note_Line(Journal& journal, std::uint64_t subscription_id, const std::string& line,
               bool dropped, std::int64_t now_ms);

// Notes a stream client's disconnect in the journal, and in the totals when
// it was connected (a client turned away was not).
void Note_Disconnect(Journal& journal, Journal_Entry entry, bool connected);

// What the journal holds now, against its bounds.
struct Journal_Held {
  std::size_t entries = 0;
  std::size_t bytes = 0;
  std::size_t dropped = 0;
};

// The entries after filter.since, found by index since ids are contiguous.
Journal_Reading Read_Journal(Journal& journal, const Journal_Filter& filter);
// Whether entry is one that filter asks for: after its since, of its kind,
// key and symbol.
bool Matches(const Journal_Entry& entry, const Journal_Filter& filter);
// How many entries after since the bounds let go (those cleared are not
// counted), as a reading from since would say.
std::size_t Missed_After(Journal& journal, std::uint64_t since);
// The id of the newest entry added, 0 before any.
std::uint64_t Newest_Id(Journal& journal);
Journal_Totals Read_Totals(Journal& journal);
Journal_Held Read_Held(Journal& journal);
void Clear_Journal(Journal& journal);

// The UTC time now, in milliseconds.
std::int64_t Utc_Now_Ms();
