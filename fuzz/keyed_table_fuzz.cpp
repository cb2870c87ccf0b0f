// The record tables and the pickup against a model, with any one allocation
// of a step failing. Whatever fails, the table holds exactly what the model
// holds, in the same order and findable by key, and nothing leaks (the leak
// checker sees every input).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/keyed_table.h"
#include "common/pickup.h"
#include "fuzz_check.h"
#include "platform/allocation.h"

namespace {

// A key as a filing gives it and as a script asks for it. Some differ only
// past the eighth character, where keys end; some narrow to the empty key.
struct Key {
  std::string narrow;
  std::u16string wide;
};

const Key Named_Keys[] = {
    {"EURUSD60", u"EURUSD60"},
    {"EURUSD60x", u"EURUSD60y"},
    {"EURUSD60 and the rest of a streamed line", u"EURUSD601234"},
    {"EURUSD6", u"EURUSD6"},
    {"caf\xe9", u"caf\u00e9"},
    {"", u""},
    {"", u"EUR\u20acUSD"},
};

// Numbered keys beyond the named ones fill the table far enough for its
// buckets to grow and to be sized for good.
constexpr int Key_Count = static_cast<int>(Table_Sizing_Records) + 64;
// Most records one step files.
constexpr int Batch_Limit = 256;
// A failing allocation is counted from the start of its step.
constexpr int Failing_Allocation_Limit = 8;
// Payloads reach past the size of storage the pickup keeps for a thread.
constexpr std::size_t Long_Payload_Limit = 80 * 1024;
constexpr std::size_t Short_Payload_Limit = 64;
constexpr std::int64_t Lifetime_Limit = 1000;
constexpr std::int64_t Start_Time = 1700000000;

struct Model_Record {
  std::string key;
  std::string payload;
  std::int64_t expiry;
};

// The table as it should be: records by the order they were filed in, and
// each key's place in that order.
struct Model {
  std::map<std::uint64_t, Model_Record> by_age;
  std::map<std::string, std::uint64_t> age_of;
  std::uint64_t next_age = 0;
};

std::int64_t now = Start_Time;
std::int64_t Fake_Clock() { return now; }

// The allocation still to pass before one fails, or -1 for none.
int allocations_until_failure = -1;
int refusals = 0;

bool Refuse_Counted(std::size_t) {
  if (allocations_until_failure < 0 || allocations_until_failure-- > 0) return false;
  ++refusals;
  return true;
}

std::string Stored_Key(const std::string& key) { return key.substr(0, Key_Length); }

const Model_Record* Model_Find(const Model& model, const std::string& key) {
  const auto age = model.age_of.find(Stored_Key(key));
  return age == model.age_of.end() ? nullptr : &model.by_age.at(age->second);
}

void Model_Remove(Model& model, const std::string& key) {
  const auto age = model.age_of.find(Stored_Key(key));
  if (age == model.age_of.end()) return;
  model.by_age.erase(age->second);
  model.age_of.erase(age);
}

void Model_File(Model& model, const std::string& key, const std::string& payload,
                std::int64_t expiry) {
  Model_Remove(model, key);
  model.age_of[Stored_Key(key)] = model.next_age;
  model.by_age[model.next_age++] = {Stored_Key(key), payload, expiry};
}

void Require_Same(const Record_Table& table, const Model& model) {
  auto expected = model.by_age.begin();
  std::size_t payload_bytes = 0;
  for (Keyed_Record* record = table.head; record != nullptr;
       record = static_cast<Keyed_Record*>(record->hh.next), ++expected) {
    FUZZ_REQUIRE(expected != model.by_age.end());
    FUZZ_REQUIRE(record->key == expected->second.key);
    FUZZ_REQUIRE(record->payload == expected->second.payload);
    FUZZ_REQUIRE(record->expiry == expected->second.expiry);
    FUZZ_REQUIRE(Find_Record(table, expected->second.key.c_str()) == record);
    payload_bytes += record->length;
  }
  FUZZ_REQUIRE(table.payload_bytes == payload_bytes);
  FUZZ_REQUIRE(expected == model.by_age.end());
  FUZZ_REQUIRE(Record_Count(table) == model.by_age.size());
}

// Makes and files a record; only a refused allocation may stop it.
void File(Record_Table& table, Model& model, const std::string& key, const std::string& payload,
          std::int64_t lifetime) {
  const int refusals_before = refusals;
  Keyed_Record* record = Make_Record(key.c_str(), payload.c_str(), lifetime);
  if (record == nullptr) {
    FUZZ_REQUIRE(refusals > refusals_before);
    return;
  }
  if (!Put_Record(table, record)) {
    FUZZ_REQUIRE(refusals > refusals_before);
    Release_Record(record);
    return;
  }
  Model_File(model, key, payload, now + lifetime);
}

void Pick_Up_Checked(Record_Table& table, Lock& lock, Model& model, const Key& key) {
  const int refusals_before = refusals;
  int length = -1;
  const char16_t* answer = Pick_Up(table, lock, &length, key.wide.c_str());
  FUZZ_REQUIRE(answer != nullptr);
  const std::u16string answered(answer);
  FUZZ_REQUIRE(length >= 0 && answered.size() == static_cast<std::size_t>(length));
  const Model_Record* filed = Model_Find(model, key.narrow);
  if (filed == nullptr) {
    FUZZ_REQUIRE(length == 0);
    return;
  }
  if (length == 0 && !filed->payload.empty()) {
    // The answer could not be built: the result stays for a later pickup.
    FUZZ_REQUIRE(refusals > refusals_before);
    return;
  }
  std::u16string widened;
  for (const unsigned char byte : filed->payload) widened.push_back(byte);
  FUZZ_REQUIRE(answered == widened);
  Model_Remove(model, key.narrow);
}

enum class Step {
  File_One,
  File_Numbered,
  Take,
  Take_Oldest,
  Purge,
  Pick_Up,
  Pick_Up_Without_Length,
  Advance_Clock,
  Clear,
  kMaxValue = Clear
};

Key Consume_Key(FuzzedDataProvider& input) {
  const int index = input.ConsumeIntegralInRange<int>(0, Key_Count - 1);
  if (index < static_cast<int>(std::size(Named_Keys))) {
    return Named_Keys[index];
  }
  const std::string numbered = std::to_string(index);
  return {numbered, std::u16string(numbered.begin(), numbered.end())};
}

std::string Consume_Payload(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) {
    return std::string(input.ConsumeIntegralInRange<std::size_t>(0, Long_Payload_Limit),
                       input.ConsumeIntegralInRange<char>(1, 127));
  }
  // Payloads are C strings: they end at their first NUL.
  return input.ConsumeRandomLengthString(Short_Payload_Limit).c_str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Set_Record_Clock(Fake_Clock);
  Set_Alloc_Filter(Refuse_Counted);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Record_Table table;
  Lock lock;
  Model model;
  now = Start_Time;
  while (input.remaining_bytes() > 0) {
    const Step step = input.ConsumeEnum<Step>();
    allocations_until_failure =
        input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(0, Failing_Allocation_Limit) : -1;
    switch (step) {
      case Step::File_One: {
        const Key key = Consume_Key(input);
        const std::string payload = Consume_Payload(input);
        File(table, model, key.narrow, payload,
             input.ConsumeIntegralInRange<std::int64_t>(0, Lifetime_Limit));
        break;
      }
      case Step::File_Numbered: {
        const int first = input.ConsumeIntegralInRange<int>(0, Key_Count - 1);
        const int count = input.ConsumeIntegralInRange<int>(1, Batch_Limit);
        const std::int64_t lifetime = input.ConsumeIntegralInRange<std::int64_t>(0, Lifetime_Limit);
        for (int i = first; i < first + count; ++i) {
          File(table, model, std::to_string(i), "numbered", lifetime);
        }
        break;
      }
      case Step::Take: {
        const Key key = Consume_Key(input);
        Keyed_Record* taken = Take_Record(table, key.narrow.c_str());
        const Model_Record* filed = Model_Find(model, key.narrow);
        FUZZ_REQUIRE((taken != nullptr) == (filed != nullptr));
        if (taken != nullptr) {
          FUZZ_REQUIRE(taken->payload == filed->payload);
          Model_Remove(model, key.narrow);
        }
        Release_Record(taken);
        break;
      }
      case Step::Take_Oldest: {
        Keyed_Record* taken = Take_Oldest(table);
        FUZZ_REQUIRE((taken != nullptr) == !model.by_age.empty());
        if (taken != nullptr) {
          FUZZ_REQUIRE(taken->key == model.by_age.begin()->second.key);
          Model_Remove(model, taken->key);
        }
        Release_Record(taken);
        break;
      }
      case Step::Purge:
        // From the oldest record up to the first that has not expired.
        Purge_Expired(table);
        while (!model.by_age.empty() && model.by_age.begin()->second.expiry < now) {
          model.age_of.erase(model.by_age.begin()->second.key);
          model.by_age.erase(model.by_age.begin());
        }
        break;
      case Step::Pick_Up:
        Pick_Up_Checked(table, lock, model, Consume_Key(input));
        break;
      case Step::Pick_Up_Without_Length: {
        // Without a place for the length nothing is taken.
        const char16_t* answer = Pick_Up(table, lock, nullptr, Consume_Key(input).wide.c_str());
        FUZZ_REQUIRE(answer != nullptr && answer[0] == u'\0');
        break;
      }
      case Step::Advance_Clock:
        now += input.ConsumeIntegralInRange<std::int64_t>(0, 2 * Lifetime_Limit);
        break;
      case Step::Clear:
        Clear_Table(table);
        model = Model();
        break;
    }
    allocations_until_failure = -1;
    Require_Same(table, model);
  }
  Clear_Table(table);
  // Each input starts without answer storage, so it runs the same alone.
  Release_Answers();
  return 0;
}
