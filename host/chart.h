// A candlestick chart of OHLC bars, as an SVG text the host writes itself.
#pragma once

#include <string>
#include <vector>

struct Chart_Bar {
  std::string time;
  double open, high, low, close;
};

// Reads bars as the reference server writes them: an optional header line,
// then "time,open,high,low,close[,...]" rows. False when any other row is
// there, a bar's high or low does not hold its open and close, or there is
// no bar at all.
bool Parse_Bars(const std::string& csv, std::vector<Chart_Bar>* bars, int* decimals);

// The most bars drawn; the newest are kept.
constexpr std::size_t Chart_Bar_Limit = 2000;

// An SVG document of the bars under title, prices written with decimals.
std::string Candlestick_Svg(const std::vector<Chart_Bar>& bars, const std::string& title,
                            int decimals);
