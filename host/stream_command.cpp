// orvanta-host stream: Online_Init, one Online_Subscribe per key, then
// Online_Data for every key in turn until the time is up, as a script polls.
#include <cstdio>
#include <thread>

#include "common/keyed_table.h"
#include "host/command_common.h"
#include "host/commands.h"

namespace {

// How often the live table is redrawn, at most.
constexpr auto Table_Period = std::chrono::milliseconds(200);
// The most characters of a line shown in the table.
constexpr std::size_t Table_Line_Limit = 90;

struct Key_Row {
  std::string key;
  std::u16string wide_key;
  std::string last;
  long updates = 0;
  Host_Clock::time_point at;
};

void Draw_Table(const std::vector<Key_Row>& rows, bool redraw, Host_Clock::time_point start,
                int seconds) {
  const auto now = Host_Clock::now();
  // Back to the table's first line, so it is drawn over itself.
  if (redraw) std::printf("\x1b[%zuA", rows.size() + 2);
  std::printf("\x1b[2K%.1f s of %d s\n", std::chrono::duration<double>(now - start).count(),
              seconds);
  std::printf("\x1b[2K%-9s %7s %7s  %s\n", "key", "updates", "age", "last line");
  for (const Key_Row& row : rows) {
    std::string age = "-";
    if (row.updates > 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f s",
                    std::chrono::duration<double>(now - row.at).count());
      age = text;
    }
    std::printf("\x1b[2K%-9s %7ld %7s  %s\n", row.key.c_str(), row.updates, age.c_str(),
                row.last.substr(0, Table_Line_Limit).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int Run_Stream(const Host_Options& options) {
  for (const std::string& key : options.keys) {
    if (key.size() < Key_Length) {
      std::fprintf(stderr,
                   "note: %s has fewer than eight characters; a streamed line is filed under its "
                   "first eight, so it can only match a line that is the key alone\n",
                   key.c_str());
    }
  }
  Script_Module module;
  const int loaded = Load_And_Start(options, Build_Kind::Streaming, module);
  if (loaded != Exit_Done) return loaded;

  std::vector<Key_Row> rows;
  for (std::size_t i = 0; i < options.keys.size(); ++i) {
    Query_Fields fields = options.fields;
    fields.key = Wide(options.keys[i]);
    fields.instrument = Wide(options.instruments[std::min(i, options.instruments.size() - 1)]);
    Submit(module, fields);
    rows.push_back({options.keys[i], fields.key, "", 0, {}});
  }

  const bool table = !options.lines && Live_Display(Console_Stream::Output);
  const auto start = Host_Clock::now();
  const auto end = start + std::chrono::seconds(options.seconds);
  auto drawn = start;
  long total = 0;
  if (table) Draw_Table(rows, false, start, options.seconds);
  while (Host_Clock::now() < end) {
    for (Key_Row& row : rows) {
      const std::string line = Narrow(Pick_Up_Text(module, row.wide_key));
      if (line.empty()) continue;
      row.last = line;
      row.at = Host_Clock::now();
      ++row.updates;
      ++total;
      if (!table) {
        Clear_Progress();
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      }
    }
    if (table && Host_Clock::now() - drawn >= Table_Period) {
      Draw_Table(rows, true, start, options.seconds);
      drawn = Host_Clock::now();
    }
    // Progress on standard error would tear the lines of a terminal's output.
    if (!table && !Is_Terminal(Console_Stream::Output)) Show_Progress("streaming", start);
    std::this_thread::sleep_for(std::chrono::milliseconds(options.poll_ms));
  }
  if (table) Draw_Table(rows, true, start, options.seconds);
  Clear_Progress();
  Unload_Script_Module(module);
  if (total == 0) {
    Report("no line arrived within " + std::to_string(options.seconds) + " s");
    return Exit_Timed_Out;
  }
  return Exit_Done;
}
