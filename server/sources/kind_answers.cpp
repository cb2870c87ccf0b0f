#include "server/sources/kind_answers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/server_interface.h"
#include "program_text/int_text.h"
#include "server/market/civil_time.h"
#include "server/market/hashing.h"
#include "server/market/price_path.h"
#include "server/market/trading_hours.h"

namespace {

// A query may name the monthly bar, and none longer.
static_assert(Timeframe_Limit == Monthly_Timeframe);
// The most days a daily question may cover.
constexpr int Days_Limit = 3650;
// Deals per day in the deal history, and positions at most.
constexpr int Deals_Per_Day = 2;
constexpr int Position_Limit = 4;

std::string Value(const Query_Values& values, const char* name) {
  const auto found = values.find(name);
  return found == values.end() ? "" : found->second;
}

bool Int_Value(const Query_Values& values, const char* name, int* out) {
  const std::string text = Value(values, name);
  long long value = 0;
  if (text.size() > Int_Text_Limit ||
      !Read_Int(text, Int_Form::Loose, INT32_MIN, INT32_MAX, &value)) {
    return false;
  }
  *out = static_cast<int>(value);
  return true;
}

// The seed of the made-up numbers that answer a question about text.
std::uint64_t Seed_Of(const std::string& text) { return Scrambled(Text_Hash(text)); }

// The moment a question is asked about: usertime.
bool Asked_At(const Query_Values& values, std::int64_t* at, Answer* error) {
  if (Parse_Time(Value(values, "usertime"), at)) return true;
  *error = Bad_Query("usertime must read YYYY.MM.DD HH:MM:SS");
  return false;
}

int Days_Of(const Query_Values& values) {
  int days = 1;
  if (!Int_Value(values, "days", &days) || days < 1) days = 1;
  return std::min(days, Days_Limit);
}

// customstart to customend when both are times in order, otherwise the days
// before usertime.
bool Time_Range(const Query_Values& values, std::int64_t* from, std::int64_t* to, Answer* error) {
  if (Parse_Time(Value(values, "customstart"), from) &&
      Parse_Time(Value(values, "customend"), to) && *from < *to) {
    return true;
  }
  if (!Asked_At(values, to, error)) return false;
  *from = *to - Days_Of(values) * Seconds_Per_Day;
  return true;
}

bool Symbol_Of(const Query_Values& values, std::string* symbol, Answer* error) {
  *symbol = Value(values, "symbol");
  if (!symbol->empty()) return true;
  *error = Bad_Query("symbol is missing");
  return false;
}

Answer Bars(const Query_Values& values, const User_Data* user_data) {
  Answer answer;
  std::string symbol;
  int timeframe = 0;
  std::int64_t from = 0, to = 0;
  if (!Symbol_Of(values, &symbol, &answer)) return answer;
  if (!Int_Value(values, "timeframe", &timeframe) || timeframe < 1 || timeframe > Timeframe_Limit) {
    return Bad_Query("timeframe must be minutes from 1 to " + std::to_string(Timeframe_Limit));
  }
  if (!Time_Range(values, &from, &to, &answer)) return answer;
  if (user_data == nullptr) return {200, Bars_Csv(symbol, timeframe, from, to)};
  const User_File* file = Find_User_File(*user_data, symbol, std::to_string(timeframe));
  if (file == nullptr)
    return {404, "no data for " + symbol + " M" + std::to_string(timeframe) + "\n"};
  return {200, Rows_In_Range(*file, from, to, Bar_Limit)};
}

Answer Daily_Bars(const Query_Values& values, const User_Data* user_data) {
  Query_Values daily = values;
  daily["timeframe"] = "1440";
  daily.erase("customstart");
  return Bars(daily, user_data);
}

Answer Ticks(const Query_Values& values, const User_Data* user_data) {
  Answer answer;
  std::string symbol;
  std::int64_t from = 0, to = 0;
  if (!Symbol_Of(values, &symbol, &answer) || !Time_Range(values, &from, &to, &answer)) {
    return answer;
  }
  if (user_data == nullptr) return {200, Ticks_Csv(symbol, from, to)};
  const User_File* file = Find_User_File(*user_data, symbol, "ticks");
  if (file == nullptr) return {404, "no ticks for " + symbol + "\n"};
  return {200, Rows_In_Range(*file, from, to, Tick_Limit)};
}

Answer Quote(const Query_Values& values, const User_Data*) {
  Answer answer;
  std::string symbol;
  std::int64_t at = 0;
  if (!Symbol_Of(values, &symbol, &answer) || !Asked_At(values, &at, &answer)) return answer;
  const Symbol_Traits traits = Traits_Of(symbol);
  const std::int64_t bid = Last_Tick(symbol, at).bid;
  return {200, "symbol,time,bid,ask\n" + symbol + "," + Format_Time(at) + "," +
                   Points_Text(traits, bid) + "," +
                   Points_Text(traits, bid + Spread_Points(traits)) + "\n"};
}

Answer Instrument(const Query_Values& values, const User_Data*) {
  Answer answer;
  std::string symbol;
  if (!Symbol_Of(values, &symbol, &answer)) return answer;
  const Symbol_Traits traits = Traits_Of(symbol);
  return {200, "symbol,digits,point,spread\n" + symbol + "," + std::to_string(traits.digits) + "," +
                   Price_Text(traits, std::pow(10.0, -traits.digits)) + "," +
                   Price_Text(traits, traits.spread) + "\n"};
}

Answer Range(const Query_Values& values, const User_Data*) {
  Answer answer;
  std::string symbol;
  std::int64_t to = 0;
  if (!Symbol_Of(values, &symbol, &answer) || !Asked_At(values, &to, &answer)) return answer;
  const std::int64_t from = to - Days_Of(values) * Seconds_Per_Day;
  // The ticks up to usertime, or the last one before it when none trade.
  Bar range;
  if (!Path_Range(symbol, from, to + 1, &range)) {
    const std::int64_t bid = Last_Tick(symbol, to).bid;
    range = {from, bid, bid, bid, bid, 1};
  }
  const Symbol_Traits traits = Traits_Of(symbol);
  char change[32];
  std::snprintf(change, sizeof change, "%.2f",
                (static_cast<double>(range.close) / static_cast<double>(range.open) - 1) * 100);
  return {200, "symbol,from,to,open,high,low,close,change_percent\n" + symbol + "," +
                   Format_Time(from) + "," + Format_Time(to) + "," +
                   Points_Text(traits, range.open) + "," + Points_Text(traits, range.high) + "," +
                   Points_Text(traits, range.low) + "," + Points_Text(traits, range.close) + "," +
                   change + "\n"};
}

std::string Money(double amount) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

Answer Account(const Query_Values& values, const User_Data*) {
  const std::string company = Value(values, "company");
  const std::string account = Value(values, "account");
  const std::uint64_t seed = Seed_Of(company + "/" + account);
  const double balance = 1000 + static_cast<double>(seed % 99000);
  const double equity = balance * (0.95 + static_cast<double>(seed / 7 % 100) / 1000);
  const double margin = balance * static_cast<double>(seed / 11 % 30) / 100;
  return {200, "company,account,balance,equity,margin,free_margin\n" + company + "," + account +
                   "," + Money(balance) + "," + Money(equity) + "," + Money(margin) + "," +
                   Money(equity - margin) + "\n"};
}

Answer Positions(const Query_Values& values, const User_Data*) {
  Answer answer;
  std::string symbol;
  std::int64_t at = 0;
  if (!Symbol_Of(values, &symbol, &answer) || !Asked_At(values, &at, &answer)) return answer;
  const std::uint64_t seed = Seed_Of(Value(values, "account") + "/" + symbol);
  const Symbol_Traits traits = Traits_Of(symbol);
  const std::int64_t now = Last_Tick(symbol, at).bid;
  std::string csv = "ticket,symbol,type,volume,open_time,open_price,current_price\n";
  const int count = 1 + static_cast<int>(seed % Position_Limit);
  for (int i = 0; i < count; ++i) {
    const std::int64_t opened = at - static_cast<std::int64_t>((seed >> (i * 8)) % 200 + 1) * 3600;
    const bool buy = ((seed >> (i * 3)) & 1) != 0;
    csv += std::to_string(100000 + seed % 900000 + static_cast<std::uint64_t>(i)) + "," + symbol +
           "," + (buy ? "buy" : "sell") + "," + Money(0.1 * static_cast<double>(i + 1)) + "," +
           Format_Time(opened) + "," + Points_Text(traits, Last_Tick(symbol, opened).bid) + "," +
           Points_Text(traits, now) + "\n";
  }
  return {200, csv};
}

Answer Deals(const Query_Values& values, const User_Data*) {
  Answer answer;
  std::string symbol;
  std::int64_t to = 0;
  if (!Symbol_Of(values, &symbol, &answer) || !Asked_At(values, &to, &answer)) return answer;
  const int days = std::min(Days_Of(values), static_cast<int>(Bar_Limit) / Deals_Per_Day);
  const Symbol_Traits traits = Traits_Of(symbol);
  const std::uint64_t seed = Seed_Of(Value(values, "account") + "/" + symbol);
  std::string csv = "time,ticket,symbol,type,volume,price\n";
  const std::int64_t from = to - days * Seconds_Per_Day;
  for (std::int64_t day = Floor_Div(from, Seconds_Per_Day); day * Seconds_Per_Day < to; ++day) {
    // Deals are spread evenly over the day's trading session, so none falls
    // while the market is closed; a whole day's session puts them at 06:00
    // and 18:00.
    std::int64_t open = 0, close = 0;
    Trading_Session(day, &open, &close);
    for (int i = 0; i < Deals_Per_Day && open < close; ++i) {
      const std::int64_t time =
          open + (i * 2 + 1) * (close - open) / (std::int64_t{Deals_Per_Day} * 2);
      if (time < from || time >= to) continue;
      const std::uint64_t bits = Scrambled(seed ^ static_cast<std::uint64_t>(time));
      csv += Format_Time(time) + "," + std::to_string(bits % 9000000 + 1000000) + "," + symbol +
             "," + ((bits >> 5) & 1 ? "buy" : "sell") + "," +
             Money(0.1 * static_cast<double>(1 + bits % 10)) + "," +
             Points_Text(traits, Last_Tick(symbol, time).bid) + "\n";
    }
  }
  return {200, csv};
}

// Answers with the decoded query, so an author can see what a script sent.
Answer Echo(const Query_Values& values, const User_Data*) {
  std::string csv = "name,value\n";
  for (const auto& [name, value] : values) {
    csv += name;
    csv += ',';
    csv += value;
    csv += '\n';
  }
  return {200, csv};
}

struct Kind_Answer {
  char kind;
  bool bulky;  // may be long to make
  Answer (*make)(const Query_Values&, const User_Data*);
  const char* serves;  // for the index page
};

constexpr Kind_Answer Kind_Answers[] = {
    {'V', true, Bars, "bars: symbol, timeframe, time range"},
    {'D', true, Daily_Bars, "daily bars: symbol, days before usertime"},
    {'T', true, Ticks, "ticks: symbol, time range"},
    {'A', false, Quote, "quote: symbol, usertime"},
    {'I', false, Instrument, "instrument: symbol"},
    {'R', false, Range, "range statistics: symbol, days before usertime"},
    {'B', false, Account, "account summary: company, account"},
    {'P', false, Positions, "open positions: symbol, account, usertime"},
    {'C', true, Deals, "deal history: symbol, account, days before usertime"},
    {'G', false, Echo, "echo: the decoded query"},
    {'W', false, Echo, "echo: the decoded query"},
};

}  // namespace

Answer Index_Page() {
  std::string page =
      "orvanta-server: a data server for trying scripts offline.\n"
      "Each path answers HTTP/1.0 GET with CSV. The kind letter is a key's fourth\n"
      "character; V also stands for every letter not listed.\n\n";
  for (const Kind_Answer& kind : Kind_Answers) {
    for (const Server_Path& server_path : Server_Paths) {
      if (server_path.kind != kind.kind) continue;
      page += std::string(1, kind.kind) + "  " + server_path.path + "  " + kind.serves + "\n";
    }
  }
  page +=
      "\nTimes read YYYY.MM.DD HH:MM:SS (UTC). The time range runs from customstart\n"
      "up to customend, which is left out, or else the days before usertime.\n\n"
      "Example, a day of hourly EURUSD bars:\n"
      "  /mt5/orvantaostrel.php?symbol=EURUSD&timeframe=60"
      "&customstart=2026.11.30%2000:00:00&customend=2026.12.01%2000:00:00\n";
  return {200, page, true};
}

char Path_Kind(const std::string& path) {
  for (const Server_Path& server_path : Server_Paths) {
    if (path == server_path.path) return server_path.kind;
  }
  return '\0';
}

std::string Kind_Name(char kind) {
  for (const Kind_Answer& answer : Kind_Answers) {
    if (answer.kind == kind) {
      const std::string serves = answer.serves;
      return serves.substr(0, serves.find(':'));
    }
  }
  return "";
}

bool Is_Bulky_Kind(char kind) {
  for (const Kind_Answer& answer : Kind_Answers) {
    if (answer.kind == kind) return answer.bulky;
  }
  return false;
}

Answer Make_Answer(const std::string& path, const Query_Values& values,
                   const User_Data* user_data) {
  if (path == "/") return Index_Page();
  const char path_kind = Path_Kind(path);
  for (const Kind_Answer& kind : Kind_Answers) {
    if (kind.kind == path_kind) return kind.make(values, user_data);
  }
  return {404, "unknown path\n"};
}
