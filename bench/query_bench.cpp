// Send_Query with typical and with the longest texts, while 0, 1 000 or
// 100 000 results wait in the result table. The floor does the same
// conversion, encoding and formatting into buffers on the stack and files the
// line in a standard hash map under a standard mutex; it keeps no results, so
// it has nothing to purge.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bench/bench_common.h"
#include "bench/benchmarks.h"
#include "common/keyed_table.h"
#include "common/server_interface.h"
#include "common/text.h"
#include "host/script_host.h"
#include "orvanta.h"
#include "platform.h"
#include "request/query.h"
#include "request/query_line.h"
#include "request/request_state.h"

namespace {

// The floor is registered for each of these counts as well, though it ignores them, so that every
// "ours" name has a "floor" beside it.
constexpr std::size_t Waiting_Results[] = {0, 1000, 100000};
constexpr std::size_t Result_Payload = 100;
constexpr char Result_Letter = 'W';

struct Query_Case {
  const char* name;
  Query_Fields fields;
};

// Sets the key alone; the other texts and numbers go out as Query_Fields initialises them.
Query_Fields Typical_Fields() {
  Query_Fields fields;
  fields.key = u"EURA0060";
  return fields;
}

// Every text at its limit and every character one that is encoded, with the
// longest server path and the longest numbers: the longest query line.
Query_Fields Longest_Fields() {
  const std::u16string t19(Time_Limit, u'.');
  // Written as a difference because 2147483648 does not fit an int. Its decimal form, -2147483648,
  // has 11 characters, the most a 32-bit int can print.
  const int lowest = -2147483647 - 1;
  Query_Fields fields;
  // The key decides the server path: Floor_Path compares its character at Kind_Letter_Index with
  // the kinds in Server_Paths.
  fields.key = u"ABCI00000";
  // A dot is neither letter nor digit, so Floor_Encoded turns each into "%2E" and the text triples
  // in length.
  fields.symbol = std::u16string(Symbol_Limit, u'.');
  fields.timeframe = lowest;
  fields.usertime = fields.lastopen = fields.lastloaded = t19;
  fields.customstart = fields.customend = t19;
  fields.instrument = std::u16string(Instrument_Limit, u'.');
  fields.mtgmt = std::u16string(Mtgmt_Limit, u'.');
  fields.ver = std::u16string(Ver_Limit, u'.');
  fields.days = lowest;
  fields.company = std::u16string(Company_Limit, u'.');
  fields.account = lowest;
  return fields;
}

using Submit_Function = int (*)(int*, const char16_t*, const char16_t*, int, const char16_t*,
                                const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                const char16_t*, int, const char16_t*, const char16_t*,
                                const char16_t*, int);

// Both sides go through this one call, so they get the same arguments in the same order and pay
// the same cost of an indirect call. The pointers passed belong to fields and are good for the
// length of the call.
int Submit_With(Submit_Function submit, const Query_Fields& fields) {
  int reserved = 0;
  return submit(&reserved, fields.key.c_str(), fields.symbol.c_str(), fields.timeframe,
                fields.usertime.c_str(), fields.lastopen.c_str(), fields.instrument.c_str(),
                fields.lastloaded.c_str(), fields.mtgmt.c_str(), fields.ver.c_str(), fields.days,
                fields.customstart.c_str(), fields.customend.c_str(), fields.company.c_str(),
                fields.account);
}

// ---- Ours -------------------------------------------------------------------

void Fill_Results(std::size_t count) {
  const std::string payload(Result_Payload, 'r');
  Lock_Hold hold(Result_Lock);
  // The benchmark function may be run several times, so the table is emptied first; otherwise
  // records of an earlier run would add to count.
  Clear_Table(Result_Table);
  for (std::size_t i = 0; i < count; ++i) {
    Keyed_Record* record =
        Make_Record(Numbered_Key(Result_Letter, i).c_str(), payload.c_str(), Result_Lifetime);
    // A record the table did not take is still the caller's to release. One that could not be made
    // is skipped, which leaves the table a record short.
    if (record != nullptr && !Put_Record(Result_Table, record)) Release_Record(record);
  }
}

// The inner block lets go of Queue_Lock before Result_Lock is taken, so this function never holds
// both and sets no order between them.
void Clear_Request_Tables() {
  {
    Lock_Hold hold(Queue_Lock);
    Clear_Table(Request_Queue);
  }
  Lock_Hold hold(Result_Lock);
  Clear_Table(Result_Table);
}

// Filling and clearing the tables stand outside the state loop, so only Send_Query and the passing
// of its arguments are timed.
void Submit_Ours(benchmark::State& state, const Query_Case* query, std::size_t waiting) {
  Fill_Results(waiting);
  int answer = 0;
  for (auto _ : state) {
    answer = Submit_With(Send_Query, query->fields);
    benchmark::DoNotOptimize(answer);
  }
  // Looks at the last answer only, after the loop, so the check adds nothing to the measured time.
  if (answer != 1) state.SkipWithError("not filed");
  Clear_Request_Tables();
}

// ---- Floor ------------------------------------------------------------------

std::mutex floor_queue_lock;
// Guarded by floor_queue_lock. A run files the same key each time, and insert_or_assign replaces
// the line, so the map stays at one entry however many iterations there are.
std::unordered_map<std::string, std::string> floor_queue;

// The first limit code units of text, each above U+00FF making it empty.
template <std::size_t limit>
struct Floor_Narrow {
  char text[limit + 1];
  std::size_t length = 0;
  explicit Floor_Narrow(const char16_t* wide) {
    for (; length < limit && wide[length] != u'\0'; ++length) {
      if (wide[length] > 0xFF) {
        length = 0;
        break;
      }
      text[length] = static_cast<char>(wide[length]);
    }
    text[length] = '\0';
  }
};

// Percent-encodes every byte but ASCII letters and digits: "A.b" becomes "A%2Eb". The array has
// room for each character growing to three, plus the terminator, so a limit of 19 needs 58 bytes.
template <std::size_t limit>
struct Floor_Encoded {
  char text[3 * limit + 1];
  explicit Floor_Encoded(const Floor_Narrow<limit>& narrow) {
    static const char hex[] = "0123456789ABCDEF";
    char* out = text;
    for (std::size_t i = 0; i < narrow.length; ++i) {
      // Unsigned, so that a byte such as 0xE9 shifts to 0x0E and indexes hex within its bounds; a
      // negative char would not.
      const auto byte = static_cast<unsigned char>(narrow.text[i]);
      if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
          (byte >= '0' && byte <= '9')) {
        *out++ = static_cast<char>(byte);
      } else {
        *out++ = '%';
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 0x0F];
      }
    }
    *out = '\0';
  }
};

// A key too short to have a kind letter, one that Floor_Narrow emptied included, gets the default
// path, as does a letter that no entry lists.
const char* Floor_Path(const Floor_Narrow<Key_Limit>& key) {
  if (key.length > Kind_Letter_Index) {
    for (const Server_Path& entry : Server_Paths) {
      if (entry.kind == key.text[Kind_Letter_Index]) return entry.path;
    }
  }
  return Default_Server_Path;
}

int Floor_Send_Query(int*, const char16_t* key, const char16_t* symbol, int timeframe,
                     const char16_t* usertime, const char16_t* lastopen, const char16_t* instrument,
                     const char16_t* lastloaded, const char16_t* mtgmt, const char16_t* ver,
                     int days, const char16_t* customstart, const char16_t* customend,
                     const char16_t* company, int account) {
  // Must come before any Floor_Narrow is built, since its constructor reads through the pointer.
  for (const char16_t* text : {key, symbol, usertime, lastopen, instrument, lastloaded, mtgmt, ver,
                               customstart, customend, company}) {
    if (text == nullptr) return -1;
  }
  const Floor_Narrow<Key_Limit> narrow_key(key);
  char line[Query_Line_Capacity];
  // The Floor_Narrow and Floor_Encoded temporaries live until the end of this full expression, so
  // the text pointers stay good while snprintf reads them.
  const int length = std::snprintf(
      line, sizeof line, Query_Format, Floor_Path(narrow_key),
      Floor_Encoded<Symbol_Limit>(Floor_Narrow<Symbol_Limit>(symbol)).text, timeframe,
      Floor_Encoded<Time_Limit>(Floor_Narrow<Time_Limit>(usertime)).text,
      Floor_Encoded<Time_Limit>(Floor_Narrow<Time_Limit>(lastopen)).text,
      Floor_Encoded<Instrument_Limit>(Floor_Narrow<Instrument_Limit>(instrument)).text,
      Floor_Encoded<Time_Limit>(Floor_Narrow<Time_Limit>(lastloaded)).text,
      Floor_Encoded<Mtgmt_Limit>(Floor_Narrow<Mtgmt_Limit>(mtgmt)).text,
      Floor_Encoded<Ver_Limit>(Floor_Narrow<Ver_Limit>(ver)).text, days,
      Floor_Encoded<Time_Limit>(Floor_Narrow<Time_Limit>(customstart)).text,
      Floor_Encoded<Time_Limit>(Floor_Narrow<Time_Limit>(customend)).text,
      Floor_Encoded<Company_Limit>(Floor_Narrow<Company_Limit>(company)).text, account);
  // snprintf returns the length the whole line needs, without the terminator, so a result equal to
  // the buffer's size already means a line cut short.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof line) return -1;
  std::string filed_key(narrow_key.text, std::min<std::size_t>(narrow_key.length, Key_Length));
  std::string request(line, static_cast<std::size_t>(length));
  // Taken only after the key and the line are built, so the lock covers the map's work and not the
  // formatting.
  std::lock_guard<std::mutex> hold(floor_queue_lock);
  floor_queue.insert_or_assign(std::move(filed_key), std::move(request));
  return 1;
}

void Submit_Floor(benchmark::State& state, const Query_Case* query, std::size_t) {
  int answer = 0;
  for (auto _ : state) {
    answer = Submit_With(Floor_Send_Query, query->fields);
    benchmark::DoNotOptimize(answer);
  }
  if (answer != 1) state.SkipWithError("not filed");
  std::lock_guard<std::mutex> hold(floor_queue_lock);
  floor_queue.clear();
}

// Register_Query_Benchmarks hands out pointers to these elements, which the runs follow after it
// has returned; the array therefore has to live as long as the program.
const Query_Case Cases[] = {{"typical", Typical_Fields()}, {"longest", Longest_Fields()}};

}  // namespace

void Register_Query_Benchmarks() {
  // The reference matters: &query must be the address of the element in Cases, not of a copy that
  // ends with the loop's turn.
  for (const Query_Case& query : Cases) {
    for (std::size_t waiting : Waiting_Results) {
      const std::string name =
          std::string("send_query/") + query.name + "/" + std::to_string(waiting) + "_results/";
      With_Quartiles(
          benchmark::RegisterBenchmark((name + "ours").c_str(), Submit_Ours, &query, waiting));
      With_Quartiles(
          benchmark::RegisterBenchmark((name + "floor").c_str(), Submit_Floor, &query, waiting));
    }
  }
}
