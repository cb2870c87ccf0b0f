/*
 * Turns CSV text into price bars and the bars into one SVG text. Parse_Bars splits each line into
 * fields, reads four prices from it and keeps the largest count of decimals seen; Candlestick_Svg
 * takes bars and decimals and draws them. It reads the first bar unchecked, so call it only with a
 * non-empty vector, which a true result from Parse_Bars guarantees. Drawing runs from back to
 * front, since SVG paints in document order: background, title, price lines, time labels, frame,
 * then candles.
 */
#include "host/chart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "kit/csv_lines.h"

namespace {

// With the margins below, the plot area is 860 wide (960 - 80 - 20) and 448 high (540 - 44 - 48).
constexpr double Width = 960, Height = 540;
constexpr double Left = 80, Right = 20, Top = 44, Bottom = 48;
// This counts the gaps between price lines; the loop includes both ends, so seven lines are drawn.
constexpr int Price_Lines = 6;
constexpr int Time_Labels = 6;
// The share of a bar's slot its body fills.
constexpr double Body_Share = 0.7;
constexpr int Decimals_Limit = 8;

std::vector<std::string> Fields_Of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = line.find(',', at);
    // Without a further comma, comma - at is still huge and substr stops at the line's end. Empty
    // fields are kept: "a,,b" gives three.
    fields.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) return fields;
    at = comma + 1;
  }
}

bool Read_Price(const std::string& text, double* price, int* decimals) {
  // strtod would leave end on the terminator of an empty text, which would then pass as the price
  // 0.
  if (text.empty()) return false;
  char* end = nullptr;
  *price = std::strtod(text.c_str(), &end);
  // The number must fill the whole field, so "1.2x" is refused.
  if (*end != '\0') return false;
  const std::size_t point = text.find('.');
  // The count only grows, up to Decimals_Limit: "1.1" and then "1.085" leave it at 3.
  if (point != std::string::npos) {
    *decimals =
        std::max(*decimals, std::min(Decimals_Limit, static_cast<int>(text.size() - point - 1)));
  }
  return true;
}

// Appends each piece in turn, with no temporary strings in between.
void Append(std::string* out, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) out->append(piece);
}

std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Titles and times are free text; these characters would otherwise be read as markup.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

bool Parse_Bars(const std::string& csv, std::vector<Chart_Bar>* bars, int* decimals) {
  bars->clear();
  *decimals = 0;
  std::size_t at = 0;
  std::string line;
  bool first = true;
  while (Next_Csv_Line(csv, &at, &line)) {
    // Blank lines are skipped before first is touched, so a header may still follow them.
    if (line.empty() || line == " ") continue;
    const std::vector<std::string> fields = Fields_Of(line);
    Chart_Bar bar;
    const bool read =
        fields.size() >= 5 && !fields[0].empty() && Read_Price(fields[1], &bar.open, decimals) &&
        Read_Price(fields[2], &bar.high, decimals) && Read_Price(fields[3], &bar.low, decimals) &&
        Read_Price(fields[4], &bar.close, decimals);
    if (!read) {
      // Only the first line that is not blank may fail to read; a good first row uses up that
      // allowance too.
      if (first) {
        first = false;
        continue;  // the header line
      }
      return false;
    }
    first = false;
    if (bar.high < std::max(bar.open, bar.close) || bar.low > std::min(bar.open, bar.close)) {
      // The rows read before this one stay in bars, so a caller must heed the false.
      return false;
    }
    bar.time = fields[0];
    bars->push_back(bar);
  }
  // Keeps the last rows, which are the newest when the text runs oldest first: of 2500 rows the
  // first 500 go.
  if (bars->size() > Chart_Bar_Limit) bars->erase(bars->begin(), bars->end() - Chart_Bar_Limit);
  return !bars->empty();
}

std::string Candlestick_Svg(const std::vector<Chart_Bar>& bars, const std::string& title,
                            int decimals) {
  double low = bars.front().low, high = bars.front().high;
  for (const Chart_Bar& bar : bars) {
    low = std::min(low, bar.low);
    high = std::max(high, bar.high);
  }
  // The second term keeps the range above zero when all prices are equal, as y_of divides by it. A
  // flat 100 gets a margin of about 0.0001.
  const double margin = std::max((high - low) * 0.05, std::abs(high) * 1e-6 + 1e-12);
  low -= margin;
  high += margin;
  const double plot_width = Width - Left - Right;
  const double plot_height = Height - Top - Bottom;
  const double slot = plot_width / static_cast<double>(bars.size());
  // With 100 bars a slot is 8.6 and a body 6.02; with 2000 the slot is 0.43, and the body stays at
  // 1 to remain visible.
  const double body = std::max(1.0, slot * Body_Share);
  // SVG's y grows downwards, so the widened high lands at 44 and the widened low at 492.
  auto y_of = [&](double price) { return Top + (high - price) / (high - low) * plot_height; };
  auto x_of = [&](std::size_t index) { return Left + slot * (static_cast<double>(index) + 0.5); };

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Width, 0) +
                    "\" height=\"" + Number(Height, 0) + "\" viewBox=\"0 0 " + Number(Width, 0) +
                    " " + Number(Height, 0) +
                    "\" font-family=\"sans-serif\" font-size=\"12\">\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
                    "<text x=\"" +
                    Number(Left, 0) + "\" y=\"26\" font-size=\"16\" fill=\"#222\">" +
                    Escaped(title) + "</text>\n";
  for (int i = 0; i <= Price_Lines; ++i) {
    const double price = low + (high - low) * i / Price_Lines;
    const std::string y = Number(y_of(price), 1);
    Append(
        &svg,
        {"<line x1=\"", Number(Left, 0), "\" y1=\"", y, "\" x2=\"", Number(Width - Right, 0),
         "\" y2=\"", y, "\" stroke=\"#e4e4e4\"/>\n<text x=\"", Number(Left - 6, 0), "\" y=\"", y,
         "\" dy=\"4\" text-anchor=\"end\" fill=\"#555\">", Number(price, decimals), "</text>\n"});
  }
  // Fewer than 12 bars are each labelled; 100 bars give a step of 16 and seven labels.
  const std::size_t label_every = std::max<std::size_t>(1, bars.size() / Time_Labels);
  for (std::size_t i = 0; i < bars.size(); i += label_every) {
    // The time is cut before it is escaped, so the cut cannot split an entity such as "&amp;".
    Append(&svg, {"<text x=\"", Number(x_of(i), 1), "\" y=\"", Number(Height - Bottom + 18, 0),
                  "\" text-anchor=\"middle\" fill=\"#555\">", Escaped(bars[i].time.substr(0, 16)),
                  "</text>\n"});
  }
  svg += "<rect x=\"" + Number(Left, 0) + "\" y=\"" + Number(Top, 0) + "\" width=\"" +
         Number(plot_width, 0) + "\" height=\"" + Number(plot_height, 0) +
         "\" fill=\"none\" stroke=\"#999\"/>\n";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Chart_Bar& bar = bars[i];
    const bool rising = bar.close >= bar.open;
    const char* colour = rising ? "#26a69a" : "#ef5350";
    const std::string x = Number(x_of(i), 2);
    const double top = y_of(std::max(bar.open, bar.close));
    // The higher price has the smaller y, so this difference is not negative. A bar that closes at
    // its open would have no height and gets 1.
    const double height = std::max(1.0, y_of(std::min(bar.open, bar.close)) - top);
    Append(&svg, {"<line x1=\"", x, "\" y1=\"", Number(y_of(bar.high), 2), "\" x2=\"", x,
                  "\" y2=\"", Number(y_of(bar.low), 2), "\" stroke=\"", colour, "\"/>"});
    Append(&svg,
           {"<rect x=\"", Number(x_of(i) - body / 2, 2), "\" y=\"", Number(top, 2), "\" width=\"",
            Number(body, 2), "\" height=\"", Number(height, 2), "\" fill=\"", colour, "\"/>\n"});
  }
  return svg + "</svg>\n";
}
