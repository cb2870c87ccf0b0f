#include "server/log.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/market/civil_time.h"
#include "server/protocol/query_text.h"
#include "server/system/process.h"

namespace {

// The most characters of a client's text shown in one log line: more than
// the longest query line the library sends (963), so those show whole.
constexpr std::size_t Log_Text_Limit = 1024;
// The most bytes of log lines waiting for standard output; lines beyond it
// are dropped and counted, so a log nobody reads never holds the server up.
constexpr std::size_t Log_Buffer_Limit = std::size_t{1024} * 1024;
// How long the writer waits for room before it looks at the clock again.
constexpr int Write_Wait_Ms = 100;
// How long a stop waits for the lines logged before it to be written.
constexpr auto Stop_Flush_Limit = std::chrono::seconds(1);

using Log_Clock = std::chrono::steady_clock;

// The writer's state. It is never destroyed, so a writer still waiting on a
// full pipe when the program ends touches nothing already gone.
struct Log_State {
  std::mutex lock;
  std::condition_variable wake;     // lines to write, or a stop
  std::condition_variable written;  // the writer emptied the buffer or ended
  std::string pending;
  std::size_t dropped = 0;
  bool writing = false;  // the writer holds lines taken from pending
  bool started = false;
  bool ended = false;  // standard output failed, or the stop is over
  bool stopping = false;
  Log_Clock::time_point give_up;
};

Log_State& State() {
  static Log_State* state = new Log_State;
  return *state;
}

bool Logging = true;

std::string Log_Line(const char* side, const std::string& peer, const std::string& text) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  return Format_Time_Ms(now) + " " + side + " " + peer + " " + text + "\n";
}

// Writes text to standard output, waiting for room a little at a time so a
// stop is noticed; false when the output failed or a stop gave up on it.
bool Write_Out(const std::string& text) {
  Log_State& state = State();
  std::size_t done = 0;
  while (done < text.size()) {
    {
      std::lock_guard<std::mutex> guard(state.lock);
      if (state.stopping && Log_Clock::now() >= state.give_up) return false;
    }
    const std::ptrdiff_t count =
        Write_Output(text.data() + done, text.size() - done, Write_Wait_Ms);
    if (count < 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

void Write_Log() {
  Log_State& state = State();
  std::unique_lock<std::mutex> guard(state.lock);
  while (true) {
    state.wake.wait(guard, [&] { return !state.pending.empty() || state.stopping; });
    if (state.pending.empty()) break;
    std::string lines;
    lines.swap(state.pending);
    state.writing = true;
    guard.unlock();
    const bool written = Write_Out(lines);
    guard.lock();
    state.writing = false;
    // A reader that went away, or a stop that could not wait: the server goes
    // on without its log.
    if (!written) break;
    state.written.notify_all();
  }
  state.ended = true;
  state.pending.clear();
  state.written.notify_all();
}

}  // namespace

void Set_Logging(bool on) { Logging = on; }

void Log_Event(const char* side, const std::string& peer, const std::string& text) {
  if (!Logging) return;
  const std::string line = Log_Line(side, peer, text);
  Log_State& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.ended || state.stopping) return;
  if (!state.started) {
    state.started = true;
    std::thread(Write_Log).detach();
  }
  if (state.dropped != 0) {
    const std::string note = Log_Line(
        "server", "-",
        std::to_string(state.dropped) + " log lines dropped: the log's reader fell behind");
    if (state.pending.size() + note.size() > Log_Buffer_Limit) {
      ++state.dropped;
      return;
    }
    state.pending += note;
    state.dropped = 0;
  }
  if (state.pending.size() + line.size() > Log_Buffer_Limit) {
    ++state.dropped;
    return;
  }
  state.pending += line;
  state.wake.notify_one();
}

void Stop_Logging() {
  Log_State& state = State();
  std::unique_lock<std::mutex> guard(state.lock);
  if (!state.started || state.stopping) return;
  state.stopping = true;
  state.give_up = Log_Clock::now() + Stop_Flush_Limit;
  state.wake.notify_one();
  // The writer gives up by itself at give_up; this waits a little longer for
  // it to say so, and never for a write that does not return.
  state.written.wait_until(guard, state.give_up + std::chrono::milliseconds(2 * Write_Wait_Ms),
                           [&] { return state.ended; });
}

void Log_Warning(const std::string& text) {
  std::fprintf(stderr, "orvanta-server: warning: %s\n", text.c_str());
  std::fflush(stderr);
}

std::string Log_Safe(const std::string& text) {
  return Shown_Bytes(Mask_Account(text), Log_Text_Limit);
}
