#include "server/protocol/subscription_line.h"

#include "common/server_interface.h"
#include "program_text/int_text.h"

namespace {

bool Is_Visible(const std::string& text, std::size_t limit) {
  if (text.empty() || text.size() > limit) return false;
  for (char c : text) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

bool Parse_Subscription(const std::string& line, Subscription* subscription) {
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::string word = Subscription_Prefix;
  if (text.compare(0, word.size(), word) != 0) return false;
  const std::size_t key_colon = text.rfind(':');
  if (key_colon < word.size()) return false;
  const std::size_t timeframe_colon = text.rfind(':', key_colon - 1);
  if (timeframe_colon == std::string::npos || timeframe_colon < word.size()) return false;
  const std::string instrument = text.substr(word.size(), timeframe_colon - word.size());
  const std::string timeframe = text.substr(timeframe_colon + 1, key_colon - timeframe_colon - 1);
  const std::string key = text.substr(key_colon + 1);
  if (!Is_Visible(instrument, Instrument_Text_Limit) || !Is_Visible(key, Key_Text_Limit)) {
    return false;
  }
  // An optional minus sign and digits, nothing else: no blank, no plus sign.
  long long minutes = 0;
  if (timeframe.size() > Int_Text_Limit ||
      !Read_Int(timeframe, Int_Form::Minus, -Timeframe_Limit, Timeframe_Limit, &minutes)) {
    return false;
  }
  subscription->instrument = instrument;
  subscription->timeframe = static_cast<int>(minutes);
  subscription->key = key;
  return true;
}

std::string Format_Subscription(const Subscription& subscription) {
  return Subscription_Prefix + subscription.instrument + ":" +
         std::to_string(subscription.timeframe) + ":" + subscription.key;
}
