#include "server/console/fault_state.h"

#include <mutex>

namespace {

std::mutex state_lock;
Fault_State state_now;

}  // namespace

Fault_State Current_Faults() {
  const std::lock_guard<std::mutex> hold(state_lock);
  return state_now;
}

void Set_Faults(const Fault_State& state) {
  const std::lock_guard<std::mutex> hold(state_lock);
  state_now = state;
}

Fault_Choice Choice_Of(const Fault_State& state) {
  Fault_Choice choice;
  if (state.share > 0) choice.share_percent = state.share;
  choice.every = state.every;
  return choice;
}

bool Fault_Aimed_At(const Fault_State& state, char kind_letter, const std::string& symbol) {
  return (state.kind == 0 || state.kind == kind_letter) &&
         (state.symbol.empty() || state.symbol == symbol);
}

std::string Faults_Text(const Fault_State& state) {
  std::string text = "http ";
  if (state.http.kind == Http_Fault_Kind::None) {
    text += "none";
  } else {
    text += Http_Fault_Text(state.http);
    if (state.share > 0) text += " for " + std::to_string(state.share) + "% of requests";
    if (state.every > 0) text += " every " + std::to_string(state.every) + " requests";
    if (state.kind != 0) text += std::string(" for kind ") + state.kind;
    if (!state.symbol.empty()) text += " for symbol " + state.symbol;
  }
  text += ", stream ";
  text += state.stream.kind == Stream_Fault_Kind::None ? "none" : Stream_Fault_Text(state.stream);
  return text;
}
