#include "server/sources/faults.h"

#include <atomic>
#include <random>

#include "program_text/options.h"
#include "server/market/hashing.h"

namespace {

// The bounds of a garbage line's length.
constexpr std::size_t Garbage_Size_Low = 16;
constexpr std::size_t Garbage_Size_High = 80;

// Splits "name:rest" into its name and what follows the first colon; has_rest
// tells "name:" from "name".
void Split_Kind(const std::string& text, std::string* name, std::string* rest, bool* has_rest) {
  const std::size_t colon = text.find(':');
  *has_rest = colon != std::string::npos;
  *name = text.substr(0, colon);
  *rest = *has_rest ? text.substr(colon + 1) : "";
}

}  // namespace

bool Parse_Http_Fault(const std::string& text, Http_Fault* fault) {
  std::string name;
  std::string rest;
  bool has_rest = false;
  Split_Kind(text, &name, &rest, &has_rest);
  Http_Fault read;
  if (name == "late" && has_rest) {
    read.kind = Http_Fault_Kind::Late;
    const std::size_t colon = rest.find(':');
    if (!Read_Int_Option(rest.substr(0, colon), 0, Fault_Delay_Ms_High, Number_Text_Limit,
                         &read.ms)) {
      return false;
    }
    // A jitter up to the delay keeps every delay at 0 or more.
    if (colon != std::string::npos &&
        !Read_Int_Option(rest.substr(colon + 1), 0, read.ms, Number_Text_Limit, &read.jitter_ms)) {
      return false;
    }
  } else if ((name == "empty" || name == "reset") && !has_rest) {
    read.kind = name == "empty" ? Http_Fault_Kind::Empty : Http_Fault_Kind::Reset;
  } else if (name == "silent") {
    read.kind = Http_Fault_Kind::Silent;
    if (has_rest &&
        !Read_Int_Option(rest, 1, Fault_Seconds_High, Number_Text_Limit, &read.seconds)) {
      return false;
    }
  } else if (name == "status" && has_rest) {
    read.kind = Http_Fault_Kind::Status;
    if (!Read_Int_Option(rest, 400, 599, Number_Text_Limit, &read.status)) return false;
  } else {
    return false;
  }
  *fault = read;
  return true;
}

bool Parse_Stream_Fault(const std::string& text, Stream_Fault* fault) {
  std::string name;
  std::string rest;
  bool has_rest = false;
  Split_Kind(text, &name, &rest, &has_rest);
  Stream_Fault read;
  if (name == "reset") {
    read.kind = Stream_Fault_Kind::Reset;
  } else if (name == "stall") {
    read.kind = Stream_Fault_Kind::Stall;
  } else if (name == "garbage") {
    read.kind = Stream_Fault_Kind::Garbage;
  } else if (name == "long") {
    read.kind = Stream_Fault_Kind::Long;
  } else {
    return false;
  }
  if (!has_rest || !Read_Int_Option(rest, 1, Fault_Seconds_High, Number_Text_Limit, &read.seconds))
    return false;
  *fault = read;
  return true;
}

std::string Http_Fault_Text(const Http_Fault& fault) {
  switch (fault.kind) {
    case Http_Fault_Kind::None:
      return "";
    case Http_Fault_Kind::Late:
      return "late:" + std::to_string(fault.ms) +
             (fault.jitter_ms > 0 ? ":" + std::to_string(fault.jitter_ms) : "");
    case Http_Fault_Kind::Empty:
      return "empty";
    case Http_Fault_Kind::Reset:
      return "reset";
    case Http_Fault_Kind::Silent:
      return "silent:" + std::to_string(fault.seconds);
    case Http_Fault_Kind::Status:
      return "status:" + std::to_string(fault.status);
  }
  return "";
}

std::string Stream_Fault_Text(const Stream_Fault& fault) {
  // By Stream_Fault_Kind, in its order.
  static const char* const names[] = {"", "reset", "stall", "garbage", "long"};
  if (fault.kind == Stream_Fault_Kind::None) return "";
  return std::string(names[static_cast<int>(fault.kind)]) + ":" + std::to_string(fault.seconds);
}

bool Fault_Chosen(const Fault_Choice& choice, std::uint64_t n, std::uint64_t draw) {
  if (choice.every > 0) return n % static_cast<std::uint64_t>(choice.every) == 0;
  return draw % 100 < static_cast<std::uint64_t>(choice.share_percent);
}

int Late_Delay_Ms(const Http_Fault& fault, std::uint64_t draw) {
  const auto span = static_cast<std::uint64_t>(fault.jitter_ms) * 2 + 1;
  const int delay = fault.ms - fault.jitter_ms + static_cast<int>(draw % span);
  return delay < 0 ? 0 : delay;
}

std::string Garbage_Line(std::uint64_t seed) {
  std::uint64_t state = Splitmix(seed);
  const std::size_t size = Garbage_Size_Low + state % (Garbage_Size_High - Garbage_Size_Low + 1);
  std::string line;
  while (line.size() < size) {
    state = Splitmix(state);
    auto byte = static_cast<unsigned char>(state >> 56);
    if (line.empty()) byte |= 0x80;
    if (byte == '\0' || byte == '\r' || byte == '\n') continue;
    line.push_back(static_cast<char>(byte));
  }
  return line;
}

std::string Long_Line(const std::string& key) {
  std::string line = key + ",";
  while (line.size() < Long_Line_Size) line += "0123456789";
  line.resize(Long_Line_Size);
  return line;
}

std::uint64_t Fault_Draw() {
  static const std::uint64_t seed = std::random_device{}();
  static std::atomic<std::uint64_t> count{0};
  return Splitmix(seed ^ Splitmix(count.fetch_add(1)));
}

std::uint64_t Next_Fault_Request() {
  static std::atomic<std::uint64_t> count{0};
  return count.fetch_add(1) + 1;
}
