// The line splitter against a model that reads the stream one byte at a time.
// The stream comes in receives of any size the reader can take, with ends of
// stream and reconnects between them. Runs of one byte reach the line limit
// without needing inputs of that size, some of them ending right by it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "streaming/line_splitter.h"

namespace {

enum class Step {
  Receive,
  Repeated_Byte,
  Near_Limit,
  End_Of_Stream,
  Reconnect,
  kMaxValue = Reconnect
};

// How far a run of Near_Limit ends from the line limit, either way.
constexpr int Near_Limit_Reach = 2;

// The splitter's behaviour, written as plainly as it can be.
struct Model {
  std::string held;
  bool dropping = false;
  std::vector<std::string> lines;
};

void Model_Emit(Model& model) {
  std::string line;
  line.swap(model.held);
  if (line.empty()) return;
  if (line.back() == '\r') line.pop_back();
  model.lines.push_back(line);
}

void Model_End_Line(Model& model) {
  Model_Emit(model);
  model.dropping = false;
}

void Model_Receive(Model& model, const std::vector<char>& bytes) {
  for (const char byte : bytes) {
    if (byte == '\0') {
      // The line is dropped up to its line feed; what went out cut before
      // the NUL stays out.
      model.held.clear();
      model.dropping = true;
    } else if (byte == '\n') {
      Model_End_Line(model);
    } else if (!model.dropping) {
      model.held.push_back(byte);
      if (model.held.size() == Line_Limit) {
        Model_Emit(model);
        model.dropping = true;
      }
    }
  }
}

void Collect(const char* line, std::size_t length, void* context) {
  FUZZ_REQUIRE(std::memchr(line, '\0', length) == nullptr);
  static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto assembly = std::make_unique<Line_Assembly>();
  std::vector<std::string> lines;
  Model model;
  while (input.remaining_bytes() > 0) {
    std::vector<char> received;
    switch (input.ConsumeEnum<Step>()) {
      case Step::Receive:
        // The vector holds exactly the received bytes, so a read past them is caught.
        received =
            input.ConsumeBytes<char>(input.ConsumeIntegralInRange<std::size_t>(1, Receive_Limit));
        break;
      case Step::Repeated_Byte:
        received.assign(input.ConsumeIntegralInRange<std::size_t>(1, Receive_Limit),
                        input.ConsumeIntegral<char>());
        break;
      case Step::Near_Limit: {
        const int count = static_cast<int>(Line_Limit - model.held.size()) +
                          input.ConsumeIntegralInRange<int>(-Near_Limit_Reach, Near_Limit_Reach);
        if (count > 0) received.assign(count, input.ConsumeIntegral<char>());
        break;
      }
      case Step::End_Of_Stream:
        Finish_Lines(*assembly, Collect, &lines);
        Model_End_Line(model);
        break;
      case Step::Reconnect:
        Drop_Held_Line(*assembly);
        model.held.clear();
        model.dropping = false;
        break;
    }
    // The reader hands over only receives that brought something.
    if (received.empty()) continue;
    Split_Lines(*assembly, received.data(), received.size(), Collect, &lines);
    Model_Receive(model, received);
  }
  FUZZ_REQUIRE(lines == model.lines);
  return 0;
}
