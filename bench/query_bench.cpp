// Send_Query with typical and with the longest texts, while 0, 1 000 or
// 100 000 results wait in the result table. The floor does the same
// conversion, encoding and formatting into buffers on the stack and files the
// line in a standard hash map under a standard mutex; it keeps no results, so
// it has nothing to purge.
//
// Then Send_Query of a new key beside a full queue, which files the no-data
// text as its result at once, as a script that submits in a loop and never
// picks up makes it do: with 1 000 results waiting, each submission's key the
// oldest result's, which it replaces, and at the results' bound, each key a
// new one, whose result releases the oldest. The floor's queue is full too;
// its results are a standard hash map and a standard list of their keys in
// filing order, under a standard mutex, the oldest erased past the bound.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "bench/bench_common.h"
#include "bench/benchmarks.h"
#include "common/keyed_table.h"
#include "common/server_interface.h"
#include "common/text.h"
#include "host/script_host.h"
#include "orvanta.h"
#include "platform.h"
#include "request/query_line.h"
#include "request/request_state.h"
#include "request/results.h"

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

// Results waiting beside a full queue: few, and at their bound.
constexpr std::size_t Past_Queue_Results[] = {1000, Result_Record_Limit};
constexpr char Pending_Letter = 'Q';

void Fill_Queue() {
  Lock_Hold hold(Queue_Lock);
  Clear_Table(Request_Queue);
  for (std::size_t i = 0; i < Queue_Record_Limit; ++i) {
    Keyed_Record* record = Make_Record(Numbered_Key(Pending_Letter, i).c_str(), "/query", 0);
    if (record != nullptr && !Put_Record(Request_Queue, record)) Release_Record(record);
  }
}

// Writes Numbered_Key(Result_Letter, number) as UTF-16 over the Key_Length
// units of key, without a conversion that would add to the time measured.
void Write_Result_Key(std::size_t number, char16_t* key) {
  key[0] = static_cast<char16_t>(Result_Letter);
  for (int i = Key_Length - 1; i > 0; --i, number /= 10) {
    key[i] = static_cast<char16_t>(u'0' + number % 10);
  }
}

// The timed loop beside a full queue and waiting results, numbered from 0:
// below the bound each key is the oldest result's, at it each is a new one.
// Returns the last submission's answer.
int Submit_Past_Results(benchmark::State& state, Submit_Function submit, std::size_t waiting) {
  Query_Fields fields = Typical_Fields();
  const bool at_bound = waiting == Result_Record_Limit;
  std::size_t next = at_bound ? waiting : 0;
  int answer = 0;
  for (auto _ : state) {
    Write_Result_Key(next, fields.key.data());
    next = at_bound ? next + 1 : (next + 1) % waiting;
    answer = Submit_With(submit, fields);
    benchmark::DoNotOptimize(answer);
  }
  return answer;
}

void Submit_Past_Full_Queue(benchmark::State& state, std::size_t waiting) {
  Fill_Queue();
  Fill_Results(waiting);
  const int answer = Submit_Past_Results(state, Send_Query, waiting);
  std::size_t results = 0;
  {
    Lock_Hold hold(Result_Lock);
    results = Record_Count(Result_Table);
  }
  if (answer != 1) state.SkipWithError("not filed");
  if (results != waiting) state.SkipWithError("the results did not keep their number");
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

// Files a request in the floor's queue.
int Floor_Queue_Request(std::string key, std::string request) {
  std::lock_guard<std::mutex> hold(floor_queue_lock);
  floor_queue.insert_or_assign(std::move(key), std::move(request));
  return 1;
}

// The floor's results beside a full queue: by key, and their keys in filing
// order, the oldest first.
std::mutex floor_result_lock;
std::list<std::string> floor_result_order;
std::unordered_map<std::string, std::pair<std::string, std::list<std::string>::iterator>>
    floor_results;

void Floor_File_Result(std::string key, const char* payload) {
  std::lock_guard<std::mutex> hold(floor_result_lock);
  const auto older = floor_results.find(key);
  if (older != floor_results.end()) {
    floor_result_order.erase(older->second.second);
    floor_results.erase(older);
  }
  floor_result_order.push_back(key);
  floor_results.emplace(std::move(key),
                        std::make_pair(std::string(payload), std::prev(floor_result_order.end())));
  if (floor_results.size() > Result_Record_Limit) {
    floor_results.erase(floor_result_order.front());
    floor_result_order.pop_front();
  }
}

// Files a request, or, when the queue is full and holds no request of its
// key, the no-data text as its result.
int Floor_Queue_Or_Answer(std::string key, std::string request) {
  {
    std::lock_guard<std::mutex> hold(floor_queue_lock);
    if (floor_queue.size() < Queue_Record_Limit || floor_queue.count(key) != 0) {
      floor_queue.insert_or_assign(std::move(key), std::move(request));
      return 1;
    }
  }
  Floor_File_Result(std::move(key), No_Data_Text);
  return 1;
}

template <int (*file)(std::string key, std::string request)>
int Floor_Send_Query(int*, const char16_t* key, const char16_t* symbol, int timeframe,
                     const char16_t* usertime, const char16_t* lastopen, const char16_t* instrument,
                     const char16_t* lastloaded, const char16_t* mtgmt, const char16_t* ver,
                     int days, const char16_t* customstart, const char16_t* customend,
                     const char16_t* company, int account) {
  for (const char16_t* text : {key, symbol, usertime, lastopen, instrument, lastloaded, mtgmt, ver,
                               customstart, customend, company}) {
    if (text == nullptr) return -1;
  }
  const Floor_Narrow<Key_Limit> narrow_key(key);
  char line[Query_Line_Capacity];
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
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof line) return -1;
  std::string filed_key(narrow_key.text, std::min<std::size_t>(narrow_key.length, Key_Length));
  return file(std::move(filed_key), std::string(line, static_cast<std::size_t>(length)));
}

void Submit_Floor(benchmark::State& state, const Query_Case* query, std::size_t) {
  int answer = 0;
  for (auto _ : state) {
    answer = Submit_With(Floor_Send_Query<Floor_Queue_Request>, query->fields);
    benchmark::DoNotOptimize(answer);
  }
  if (answer != 1) state.SkipWithError("not filed");
  std::lock_guard<std::mutex> hold(floor_queue_lock);
  floor_queue.clear();
}

void Submit_Floor_Past_Full_Queue(benchmark::State& state, std::size_t waiting) {
  {
    std::lock_guard<std::mutex> hold(floor_queue_lock);
    floor_queue.clear();
    for (std::size_t i = 0; i < Queue_Record_Limit; ++i) {
      floor_queue.emplace(Numbered_Key(Pending_Letter, i), "/query");
    }
  }
  const std::string payload(Result_Payload, 'r');
  for (std::size_t i = 0; i < waiting; ++i) {
    Floor_File_Result(Numbered_Key(Result_Letter, i), payload.c_str());
  }
  const int answer = Submit_Past_Results(state, Floor_Send_Query<Floor_Queue_Or_Answer>, waiting);
  if (answer != 1) state.SkipWithError("not filed");
  if (floor_results.size() != waiting) state.SkipWithError("the results did not keep their number");
  std::lock_guard<std::mutex> hold(floor_queue_lock);
  floor_queue.clear();
  std::lock_guard<std::mutex> results_hold(floor_result_lock);
  floor_results.clear();
  floor_result_order.clear();
}

// Register_Query_Benchmarks hands out pointers to these elements, which the runs follow after it
// has returned; the array therefore has to live as long as the program.
const Query_Case Cases[] = {{"typical", Typical_Fields()}, {"longest", Longest_Fields()}};

}  // namespace

void Register_Query_Benchmarks() {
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
  for (std::size_t waiting : Past_Queue_Results) {
    const std::string name = "send_query/past_full_queue/" + std::to_string(waiting) + "_results/";
    With_Quartiles(
        benchmark::RegisterBenchmark((name + "ours").c_str(), Submit_Past_Full_Queue, waiting));
    With_Quartiles(benchmark::RegisterBenchmark((name + "floor").c_str(),
                                                Submit_Floor_Past_Full_Queue, waiting));
  }
}
