// A candlestick chart of OHLC bars, as an SVG text: the host writes it to a
// file, the server answers it on its API.
#pragma once

#include <string>
#include <vector>

struct Chart_Bar {
  std::string time;
  double open, high, low, close;
};

// Reads bars as the reference server writes them: an optional header line,
// then "time,open,high,low,close[,...]" rows. A row with a price that is not
// a finite number ("nan", "inf") is left out and counted in skipped. False
// when any other row is there, a bar's high or low does not hold its open and
// close, or there is no bar left at all.
bool Parse_Bars(const std::string& csv, std::vector<Chart_Bar>* bars, int* decimals,
                std::size_t* skipped);

// Whether csv is a header line and no bar: an answer with nothing in its
// range, rather than an answer that is not bars at all.
bool Holds_Header_Only(const std::string& csv);

// The most bars drawn; the newest are kept, and the chart says so.
constexpr std::size_t Chart_Bar_Limit = 2000;

// The distance between the price scale's labels for prices from low to high:
// 1, 2 or 5 times a power of ten, the smallest giving at most `most` steps.
double Price_Step(double low, double high, int most);

// The name traders give the timeframe of minutes: M1, M5, M15, M30, H1, H4,
// D1, W1, MN1, and M, H or D with the count for the others.
std::string Timeframe_Name(int minutes);

// The title over the chart of bars: the symbol, the timeframe's name, how
// many bars are drawn and the times of the first and the last drawn.
std::string Chart_Title(const std::string& symbol, int timeframe,
                        const std::vector<Chart_Bar>& bars);

// An SVG document of the newest Chart_Bar_Limit bars under title, prices
// written with decimals, the price scale on the right and a line at the last
// close; a note says how many bars were cut and how many rows skipped. When
// every bar's time reads (Parse_Bar_Time), a time axis in UTC runs under the
// plot (Lay_Time_Axis), with a mark at each jump over a closed market.
std::string Candlestick_Svg(const std::vector<Chart_Bar>& bars, const std::string& title,
                            int decimals, std::size_t skipped);
