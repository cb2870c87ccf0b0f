// The walker: a symbol's path walked from its days down to its minutes, each
// split kept while neighbouring questions need it. The quotes, ranges and
// forming bars of price_path.h are walks; the CSV walks too.
#pragma once

#include <cstdint>
#include <string>

#include "server/market/price_model.h"

// Walks a symbol's path, keeping the split of the day and of the hour it was
// last asked about, so neighbouring questions share their work.
struct Walker {
  Path path{};
  std::int64_t day = INT64_MIN;
  std::int64_t session_open = 0, session_close = 0;
  Bar day_bar{};
  bool hours_made = false;
  Bar hours[Hours_Per_Day]{};
  std::int64_t hour = INT64_MIN;
  Bar minutes[Minutes_Per_Hour]{};
};

Walker Walker_Of(const std::string& symbol);

// The minute bar that starts at minute_start, on a whole minute.
const Bar& Walk_Minute(Walker& walker, std::int64_t minute_start);

// Adds [from, to), both on whole minutes, in the largest whole parts.
void Add_Minutes(Walker& walker, std::int64_t from, std::int64_t to, Bar* total);

// The start of the last trading minute that ends by before, which is on a
// whole minute; false when none is near.
bool Last_Trading_Minute(std::int64_t before, std::int64_t* minute);
