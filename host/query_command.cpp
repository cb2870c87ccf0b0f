// orvanta-host query: InitDLL, Send_Query, then Receive_Information until
// the answer is there, as a script polls.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "common/keyed_table.h"
#include "common/server_interface.h"
#include "host/chart_file.h"
#include "host/commands.h"
#include "host/console_lines.h"
#include "host/interrupt.h"
#include "host/module_file.h"
#include "host/module_start.h"
#include "host/wide_text.h"
#include "program_text/chart.h"

namespace {

int Write_Chart(const Host_Options& options, const std::string& answer) {
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  std::size_t skipped = 0;
  if (!Parse_Bars(answer, &bars, &decimals, &skipped)) {
    Report(skipped != 0 && bars.empty()
               ? "the answer held no bars with finite prices (" + std::to_string(skipped) +
                     " skipped); no chart written to " + options.chart
           : Holds_Header_Only(answer)
               ? "the answer held no bars, only a header; no chart written to " + options.chart
               : "the answer is not OHLC bars; no chart written to " + options.chart);
    return Exit_No_Chart;
  }
  const std::size_t drawn = std::min(bars.size(), Chart_Bar_Limit);
  const std::string title =
      Chart_Title(Narrow(options.fields.symbol), options.fields.timeframe, bars);
  std::string reason;
  if (!Write_Chart_File(options.chart, Candlestick_Svg(bars, title, decimals, skipped), &reason)) {
    Report("cannot write " + options.chart + ": " + reason);
    return Exit_No_Chart;
  }
  std::fprintf(stderr, "chart of %zu bars written to %s\n", drawn, options.chart.c_str());
  return Exit_Done;
}

// Why the answer may be the no-data text, the server the module was built
// for, and the command that tells which.
std::string No_Data_Note(const std::string& module) {
  const std::string server = Module_Server(module, Build_Kind::Request);
  return "the no-data text: the server answered nothing, or could not be reached" +
         (server.empty() ? std::string() : "; the module was built for the data server " + server) +
         "; next: orvanta-host check " + module;
}

// A reader that closes standard output early (a pipe into head) ends the
// printing, not the program: the chart is written by then, and the exit
// status stays the command's.
void Print_Answer(const std::string& answer) {
  Ignore_Closed_Output();
  if (std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size()) std::fflush(stdout);
}

}  // namespace

int Run_Query(const Host_Options& options) {
  Script_Module module;
  const int loaded = Load_And_Start(options, Build_Kind::Request, module);
  if (loaded != Exit_Done) return loaded;
  const std::string& key = options.keys.front();
  if (key.size() > Key_Length) {
    std::fprintf(stderr, "note: only the first eight characters of %s count\n", key.c_str());
  }
  Submit(module, options.fields);

  Catch_Interrupt();
  const auto start = Host_Clock::now();
  const auto deadline = start + std::chrono::seconds(options.timeout_seconds);
  std::string answer;
  while (true) {
    answer = Narrow(Pick_Up_Text(module, options.fields.key));
    if (!answer.empty() || Host_Clock::now() >= deadline || Interrupted()) break;
    Show_Progress("waiting for " + key, start);
    std::this_thread::sleep_for(std::chrono::milliseconds(options.poll_ms));
  }
  Clear_Progress();
  Unload_Script_Module(module);
  if (answer.empty() && Interrupted()) return Exit_Interrupted;
  if (answer.empty()) {
    Report("no answer for " + key + " within " + std::to_string(options.timeout_seconds) +
           " s; orvanta-host check " + options.module + " tells what the server does");
    return Exit_Timed_Out;
  }
  // The chart comes first, so that what becomes of standard output cannot
  // stop it.
  const int charted = options.chart.empty() ? Exit_Done : Write_Chart(options, answer);
  Print_Answer(answer);
  if (answer == No_Data_Text) Report(No_Data_Note(options.module));
  return charted;
}
