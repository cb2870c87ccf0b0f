// orvanta-host stream: Online_Init, one Online_Subscribe per key, then
// Online_Data for every key in turn until the time is up, as a script polls.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/commands.h"
#include "host/console_lines.h"
#include "host/interrupt.h"
#include "host/module_file.h"
#include "host/module_start.h"
#include "host/stream_table.h"
#include "host/wide_text.h"

namespace {

// How often the live table is redrawn, at most.
constexpr auto Table_Period = std::chrono::milliseconds(200);

struct Key_Row {
  std::u16string wide_key;
  Table_Row shown;
  Host_Clock::time_point at;
};

void Draw_Table(std::vector<Key_Row>& rows, bool redraw, Host_Clock::time_point start,
                int seconds) {
  const auto now = Host_Clock::now();
  char status[64];
  std::snprintf(status, sizeof status, "%.1f s of %d s",
                std::chrono::duration<double>(now - start).count(), seconds);
  std::vector<Table_Row> shown;
  for (Key_Row& row : rows) {
    row.shown.age = "-";
    if (row.shown.updates > 0) {
      char age[32];
      std::snprintf(age, sizeof age, "%.1f s", std::chrono::duration<double>(now - row.at).count());
      row.shown.age = age;
    }
    shown.push_back(row.shown);
  }
  const std::vector<std::string> lines = Table_Lines(status, shown, Console_Width());
  // Back to the table's first line, so it is drawn over itself; no line wraps,
  // so the table takes exactly as many lines as it has.
  if (redraw) std::printf("\x1b[%zuA", lines.size());
  for (const std::string& line : lines) std::printf("\x1b[2K%s\n", line.c_str());
  std::fflush(stdout);
}

void Warn_Of_Unmatched_Keys(const Host_Options& options) {
  for (const Stream_Subscription& subscription : options.subscriptions) {
    const std::string warning = Stream_Key_Warning(subscription.key);
    if (!warning.empty()) std::fprintf(stderr, "warning: %s\n", warning.c_str());
  }
}

// Subscribes each key with its own timeframe and instrument; a row for each.
std::vector<Key_Row> Subscribe_All(const Script_Module& module, const Host_Options& options) {
  std::vector<Key_Row> rows;
  for (const Stream_Subscription& subscription : options.subscriptions) {
    Query_Fields fields = options.fields;
    fields.key = From_Utf8(subscription.key);
    fields.instrument = From_Utf8(subscription.instrument);
    fields.timeframe = subscription.timeframe;
    Submit(module, fields);
    Key_Row row;
    row.wide_key = fields.key;
    row.shown.key = subscription.key;
    rows.push_back(row);
  }
  return rows;
}

// Picks up every key's newest line in turn until the time is up or Ctrl-C,
// showing them in the live table or as lines; how many lines arrived.
long Poll_Lines(const Script_Module& module, const Host_Options& options, bool table,
                std::vector<Key_Row>& rows) {
  const auto start = Host_Clock::now();
  const auto end = start + std::chrono::seconds(options.stream_seconds);
  auto drawn = start;
  long total = 0;
  if (table) Draw_Table(rows, false, start, options.stream_seconds);
  while (Host_Clock::now() < end && !Interrupted()) {
    for (Key_Row& row : rows) {
      const std::string line = Narrow(Pick_Up_Text(module, row.wide_key));
      if (line.empty()) continue;
      row.shown.last = line;
      row.at = Host_Clock::now();
      ++row.shown.updates;
      ++total;
      if (!table) {
        Clear_Progress();
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      }
    }
    if (table && Host_Clock::now() - drawn >= Table_Period) {
      Draw_Table(rows, true, start, options.stream_seconds);
      drawn = Host_Clock::now();
    }
    // Progress on standard error would tear the lines of a terminal's output.
    if (!table && !Is_Terminal(Console_Stream::Output)) Show_Progress("streaming", start);
    std::this_thread::sleep_for(std::chrono::milliseconds(options.poll_ms));
  }
  if (table) Draw_Table(rows, true, start, options.stream_seconds);
  return total;
}

// The server the module was built for, what a connect to it finds now, and
// the command that tells more.
std::string No_Line_Note(const std::string& module) {
  const std::string server = Module_Server(module, Build_Kind::Streaming);
  if (server.empty()) return "";
  const std::string probe = Probe_Server(server);
  return " from the data server " + server + ", which the module was built for" +
         (probe.empty() ? "" : " (" + probe + ")") + "; next: orvanta-host check " + module;
}

}  // namespace

int Run_Stream(const Host_Options& options) {
  Warn_Of_Unmatched_Keys(options);
  Script_Module module;
  const int loaded = Load_And_Start(options, Build_Kind::Streaming, module);
  if (loaded != Exit_Done) return loaded;
  std::vector<Key_Row> rows = Subscribe_All(module, options);

  Catch_Interrupt();
  const bool table = !options.lines && Live_Display(Console_Stream::Output);
  const long total = Poll_Lines(module, options, table, rows);
  Clear_Progress();
  Unload_Script_Module(module);
  if (Interrupted()) return Exit_Interrupted;
  if (total == 0) {
    Report("no line arrived within " + std::to_string(options.stream_seconds) + " s" +
           No_Line_Note(options.module));
    return Exit_Timed_Out;
  }
  return Exit_Done;
}
