// Hostile arguments at the exported interface: texts of every length up to
// twice their limits, made of any code units (surrogates and U+0000 among
// them), integers at their limits and keys of up to twenty characters. Each
// text lives in a block of exactly its size, so the sanitizer build catches
// any read past its end.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/pickup.h"
#include "common/text.h"
#include "orvanta.h"
#include "request/request_state.h"

namespace {

// A NUL-terminated copy of text in a block of exactly its size.
std::unique_ptr<char16_t[]> Exact(const std::u16string& text) {
  std::unique_ptr<char16_t[]> copy(new char16_t[text.size() + 1]);
  std::copy(text.begin(), text.end(), copy.get());
  copy[text.size()] = u'\0';
  return copy;
}

// Mostly code units the conversion keeps, with some above U+00FF (surrogates
// included) and an occasional U+0000.
std::u16string Random_Text(std::mt19937& random, std::size_t length) {
  std::u16string text;
  for (std::size_t i = 0; i < length; ++i) {
    switch (random() % 16) {
      case 0:
        text.push_back(static_cast<char16_t>(0xD800 + random() % 0x800));
        break;
      case 1:
        text.push_back(static_cast<char16_t>(0x100 + random() % 0xFF00));
        break;
      case 2:
        text.push_back(random() % 4 == 0 ? u'\0' : static_cast<char16_t>(0x80 + random() % 0x80));
        break;
      default:
        text.push_back(static_cast<char16_t>(0x20 + random() % 0x5F));
    }
  }
  return text;
}

// The documented conversion: the first limit code units up to a NUL, each
// the byte of the same value; any unit above U+00FF empties the text.
std::string Expected_Narrow(const std::u16string& text, std::size_t limit) {
  std::string narrow;
  for (std::size_t i = 0; i < text.size() && i < limit && text[i] != u'\0'; ++i) {
    if (text[i] > 0xFF) return "";
    narrow.push_back(static_cast<char>(text[i]));
  }
  return narrow;
}

std::string Expected_Encoded(const std::string& text) {
  std::string encoded;
  for (unsigned char byte : text) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9')) {
      encoded.push_back(static_cast<char>(byte));
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      encoded += escape;
    }
  }
  return encoded;
}

// The value of field in a query line, or "(missing)".
std::string Field(const std::string& line, const std::string& field) {
  std::size_t at = line.find("?" + field + "=");
  if (at == std::string::npos) at = line.find("&" + field + "=");
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + field.size() + 2;
  const std::size_t end = line.find('&', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The eleven texts of a submission, in the order of the parameters.
struct Text_Parameter {
  const char* field;  // null: the key, which is not part of the line
  std::size_t limit;
};
const Text_Parameter Texts[] = {
    {nullptr, Key_Limit},
    {"symbol", Symbol_Limit},
    {"usertime", Time_Limit},
    {"lastopen", Time_Limit},
    {"instrument", Instrument_Limit},
    {"lastloaded", Time_Limit},
    {"mtgmt", Mtgmt_Limit},
    {"ver", Ver_Limit},
    {"customstart", Time_Limit},
    {"customend", Time_Limit},
    {"company", Company_Limit},
};
constexpr std::size_t Text_Count = sizeof Texts / sizeof Texts[0];

int Submit(const std::vector<std::unique_ptr<char16_t[]>>& texts, int timeframe, int days,
           int account) {
  auto text = [&](std::size_t i) { return texts[i] ? texts[i].get() : nullptr; };
  return Send_Query(nullptr, text(0), text(1), timeframe, text(2), text(3), text(4), text(5),
                    text(6), text(7), days, text(8), text(9), text(10), account);
}

// The query line pending under key, or "(none)"; the queue is emptied.
std::string Take_Pending(const char* key) {
  Lock_Hold hold(Queue_Lock);
  Keyed_Record* pending = Take_Record(Request_Queue, key);
  const std::string line = pending != nullptr ? pending->payload : "(none)";
  Release_Record(pending);
  Clear_Table(Request_Queue);
  return line;
}

TEST(BadInput, SubmissionConvertsEveryTextToItsDocumentedForm) {
  std::mt19937 random(7);
  for (std::size_t tested = 1; tested < Text_Count; ++tested) {
    for (std::size_t length = 0; length <= 2 * Texts[tested].limit; ++length) {
      const std::u16string value = Random_Text(random, length);
      std::vector<std::unique_ptr<char16_t[]>> texts;
      for (std::size_t i = 0; i < Text_Count; ++i) {
        texts.push_back(Exact(i == 0 ? u"KEY1" : i == tested ? value : u"v"));
      }
      ASSERT_EQ(Submit(texts, INT_MIN, INT_MAX, -1), 1);
      const std::string line = Take_Pending("KEY1");
      SCOPED_TRACE(std::string(Texts[tested].field) + " of length " + std::to_string(length));
      EXPECT_EQ(Field(line, Texts[tested].field),
                Expected_Encoded(Expected_Narrow(value, Texts[tested].limit)));
      EXPECT_EQ(Field(line, "timeframe"), "-2147483648");
      EXPECT_EQ(Field(line, "days"), "2147483647");
      EXPECT_EQ(Field(line, "account"), "-1");
    }
  }
}

TEST(BadInput, KeysOfAnyLengthAreFiledUnderTheirFirstEightCharacters) {
  std::mt19937 random(11);
  for (std::size_t length = 0; length <= 20; ++length) {
    for (int round = 0; round < 20; ++round) {
      const std::u16string key = Random_Text(random, length);
      std::vector<std::unique_ptr<char16_t[]>> texts;
      for (std::size_t i = 0; i < Text_Count; ++i) texts.push_back(Exact(i == 0 ? key : u"v"));
      ASSERT_EQ(Submit(texts, 0, 0, 0), 1);
      const std::string stored = Expected_Narrow(key, Key_Limit).substr(0, 8);
      EXPECT_NE(Take_Pending(stored.c_str()), "(none)") << "key of length " << length;
    }
  }
}

TEST(BadInput, NullTextsRefuseTheSubmissionAndLeaveTheQueue) {
  for (std::size_t missing = 0; missing < Text_Count; ++missing) {
    std::vector<std::unique_ptr<char16_t[]>> texts;
    for (std::size_t i = 0; i < Text_Count; ++i) {
      texts.push_back(i == missing ? nullptr : Exact(u"NULL"));
    }
    EXPECT_EQ(Submit(texts, 0, 0, 0), -1) << "text " << missing;
    EXPECT_EQ(Take_Pending("NULL"), "(none)");
  }
}

TEST(BadInput, PickupKeysOfAnyLengthFindTheirFirstEightCharacters) {
  Record_Table table;
  Lock lock;
  std::mt19937 random(13);
  for (std::size_t length = 0; length <= 20; ++length) {
    for (int round = 0; round < 20; ++round) {
      const std::u16string key = Random_Text(random, length);
      const std::string stored = Expected_Narrow(key, Pickup_Key_Limit).substr(0, 8);
      ASSERT_TRUE(Put_Record(table, Make_Record(stored.c_str(), "found", 600)));
      int length_out = -1;
      const auto exact = Exact(key);
      EXPECT_EQ(std::u16string(Pick_Up(table, lock, &length_out, exact.get())), u"found")
          << "key of length " << length;
      EXPECT_EQ(length_out, 5);
    }
  }
  Release_Answers();
}

}  // namespace
