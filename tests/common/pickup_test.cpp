#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/pickup.h"
#include "platform/allocation.h"

namespace {

// Sizes asked of the allocator while recording; sizes below refuse_below fail.
std::vector<std::size_t> asked;
std::size_t refuse_below = 0;
bool Record_Size(std::size_t size) {
  asked.push_back(size);
  return size < refuse_below;
}

class Pickup : public ::testing::Test {
 protected:
  void TearDown() override {
    Clear_Table(table);
    Release_Answers();
  }

  void File(const char* key, const char* payload) {
    Keyed_Record* record = Make_Record(key, payload, 600);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Put_Record(table, record));
  }

  // Fresh storage for the calling thread, sized by an answer of units code units.
  void Size_Storage(std::size_t units) {
    Release_Answers();
    File("BIG", std::string(units, 'b').c_str());
    int length = 0;
    EXPECT_EQ(Take(u"BIG", &length).size(), units);
  }

  std::u16string Take(const char16_t* key, int* length) {
    *length = -1;
    const char16_t* answer = Pick_Up(table, lock, length, key);
    EXPECT_NE(answer, nullptr);
    return answer;
  }

  Record_Table table;
  Lock lock;
};

TEST_F(Pickup, ResultComesBackOnceWithItsLength) {
  const std::string payload(57, 'x');
  File("ABCD1234", payload.c_str());
  int length = 0;
  EXPECT_EQ(Take(u"ABCD1234", &length), std::u16string(57, u'x'));
  EXPECT_EQ(length, 57);
  EXPECT_EQ(Take(u"ABCD1234", &length), u"");
  EXPECT_EQ(length, 0);
}

TEST_F(Pickup, EmptyAnswers) {
  File("EMPT", "");
  File("", "under the empty key");
  int length = -1;
  // An empty payload answers empty and its record goes all the same.
  EXPECT_EQ(Take(u"EMPT", &length), u"");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Find_Record(table, "EMPT"), nullptr);
  // A key never filed.
  EXPECT_EQ(Take(u"NONE", &length), u"");
  EXPECT_EQ(length, 0);
  // A null key touches nothing: the lock may even be held elsewhere.
  {
    Lock_Hold hold(lock);
    EXPECT_EQ(Take(nullptr, &length), u"");
    EXPECT_EQ(length, 0);
  }
  // A key that cannot be converted is looked up as the empty key.
  EXPECT_EQ(Take(u"AB\u0416D", &length), u"under the empty key");
  EXPECT_EQ(length, 19);
}

TEST_F(Pickup, BytesAboveSevenBitsComeBackAsTheSameUnits) {
  File("ABCD", "caf\xe9");
  int length = 0;
  EXPECT_EQ(Take(u"ABCD", &length), u"caf\u00e9");
  EXPECT_EQ(length, 4);
}

TEST_F(Pickup, LongKeyFindsItsFirstEightCharacters) {
  File("ABCD1234", "line");
  int length = 0;
  EXPECT_EQ(Take(u"ABCD1234EXTRA", &length), u"line");
}

TEST_F(Pickup, AnswerStorageIsReusedPerThread) {
  File("K1", "first answer");
  int length = 0;
  const char16_t* first = Pick_Up(table, lock, &length, u"K1");
  File("K2", "second");
  const char16_t* second = Pick_Up(table, lock, &length, u"K2");
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::u16string(second), u"second");

  // Another thread gets storage of its own, and leaves none behind when it ends.
  File("K3", "third");
  const char16_t* other = nullptr;
  std::thread([&] { other = Pick_Up(table, lock, &length, u"K3"); }).join();
  EXPECT_NE(other, second);
  EXPECT_EQ(std::u16string(second), u"second");
}

// Storage above 64 KiB shrinks to fit an answer below a quarter of it, and
// only then: the threshold is exact.
TEST_F(Pickup, LargeStorageShrinksAfterAMuchSmallerAnswer) {
  constexpr std::size_t Big = 200 * 1024;
  // The storage holds Big code units and a NUL; a quarter of it, rounded down.
  constexpr std::size_t Quarter = (Big + 1) / 4;
  const struct {
    const char* name;
    std::size_t first;   // payload that sizes the storage
    std::size_t second;  // payload of the next answer
    std::size_t refuse_below;
    bool shrinks;
  } cases[] = {
      {"storage above 64 KiB", Big, 5, 0, true},
      {"storage within 64 KiB", 20 * 1024, 5, 0, false},
      {"failed shrink keeps the larger storage", Big, 5, 1024, false},
      {"answer and its NUL just below a quarter", Big, Quarter - 2, 0, true},
      {"answer and its NUL at a quarter", Big, Quarter - 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Size_Storage(c.first);
    File("SMALL", std::string(c.second, 's').c_str());
    asked.clear();
    refuse_below = c.refuse_below;
    Set_Alloc_Filter(Record_Size);
    int length = 0;
    const std::u16string answer = Take(u"SMALL", &length);
    Set_Alloc_Filter(nullptr);
    EXPECT_EQ(answer, std::u16string(c.second, u's'));
    EXPECT_EQ(length, static_cast<int>(c.second));
    const std::size_t shrunk_size = (c.second + 1) * sizeof(char16_t);
    const bool asked_to_shrink = !asked.empty() && asked.back() == shrunk_size;
    EXPECT_EQ(asked_to_shrink, c.shrinks || c.refuse_below != 0);
  }
}

// What a thread keeps after a small answer: storage of up to 64 KiB (bytes,
// two to a code unit) stays as it is, and larger storage shrinks to fit.
TEST_F(Pickup, StorageOfUpTo64KiBIsKeptAfterASmallAnswer) {
  constexpr std::size_t KiB = 1024;
  constexpr std::size_t Small = 5;
  // Storage for an answer of units code units and its NUL.
  constexpr auto Storage = [](std::size_t units) { return (units + 1) * sizeof(char16_t); };
  const struct {
    const char* name;
    std::size_t first;  // code units of the answer that sizes the storage
    std::size_t kept;   // bytes of storage after the small answer
  } cases[] = {
      {"40 KiB stays", 20 * KiB, Storage(20 * KiB)},
      {"64 KiB stays", 32 * KiB - 1, 64 * KiB},
      {"64 KiB and one unit shrinks", 32 * KiB, Storage(Small)},
      {"80 KiB shrinks", 40 * KiB, Storage(Small)},
      {"128 KiB shrinks", 64 * KiB - 1, Storage(Small)},
      {"400 KiB shrinks", 200 * KiB, Storage(Small)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Size_Storage(c.first);
    EXPECT_EQ(Answer_Storage_Bytes(), Storage(c.first));
    File("SMALL", std::string(Small, 's').c_str());
    int length = 0;
    EXPECT_EQ(Take(u"SMALL", &length), std::u16string(Small, u's'));
    EXPECT_EQ(Answer_Storage_Bytes(), c.kept);
  }
}

TEST_F(Pickup, NullLengthPointerTakesNothing) {
  File("ABCD", "kept");
  EXPECT_EQ(std::u16string(Pick_Up(table, lock, nullptr, u"ABCD")), u"");
  int length = 0;
  EXPECT_EQ(Take(u"ABCD", &length), u"kept");
}

}  // namespace
