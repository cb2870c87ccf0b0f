#include "program_text/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "program_text/chart_axis.h"
#include "program_text/csv_lines.h"

namespace {

constexpr double Width = 960, Height = 540;
constexpr double Left = 60, Right = 80, Top = 44, Bottom = 48;
constexpr double Plot_Width = Width - Left - Right;
constexpr double Plot_Height = Height - Top - Bottom;
// Where the price scale's labels start, right of the plot.
constexpr double Scale_Left = Width - Right + 6;
// The most price labels on the scale.
constexpr int Price_Steps = 8;
// The baselines of a time label's two lines, below the plot.
constexpr double Time_Line = 18, Context_Line = 32;
// How far a gap's mark reaches into the plot.
constexpr double Gap_Mark = 10;
// The share of a bar's slot its body fills.
constexpr double Body_Share = 0.7;
constexpr int Decimals_Limit = 8;

bool Read_Price(const std::string& text, double* price, int* decimals) {
  if (text.empty()) return false;
  char* end = nullptr;
  *price = std::strtod(text.c_str(), &end);
  if (*end != '\0') return false;
  const std::size_t point = text.find('.');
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

// Where the bars and their prices land on the plot.
struct Chart_Frame {
  double low = 0, high = 0;  // the prices at the plot's bottom and top
  double slot = 0;           // the width each bar has
  double body = 0;           // the width of a candle's body
};

Chart_Frame Frame_Of(const std::vector<Chart_Bar>& bars) {
  Chart_Frame frame;
  frame.low = bars.front().low;
  frame.high = bars.front().high;
  for (const Chart_Bar& bar : bars) {
    frame.low = std::min(frame.low, bar.low);
    frame.high = std::max(frame.high, bar.high);
  }
  const double margin =
      std::max((frame.high - frame.low) * 0.05, std::abs(frame.high) * 1e-6 + 1e-12);
  frame.low -= margin;
  frame.high += margin;
  frame.slot = Plot_Width / static_cast<double>(bars.size());
  frame.body = std::max(1.0, frame.slot * Body_Share);
  return frame;
}

double Y_Of(const Chart_Frame& frame, double price) {
  return Top + (frame.high - price) / (frame.high - frame.low) * Plot_Height;
}

double X_Of(const Chart_Frame& frame, std::size_t index) {
  return Left + frame.slot * (static_cast<double>(index) + 0.5);
}

// What the chart leaves out, said in its corner, or "".
std::string Chart_Note(std::size_t drawn, std::size_t bars, std::size_t skipped) {
  std::string note;
  if (drawn < bars) {
    note = "the newest " + std::to_string(drawn) + " of " + std::to_string(bars) + " bars drawn";
  }
  if (skipped != 0) {
    note += (note.empty() ? "" : "; ") + std::to_string(skipped) +
            (skipped == 1 ? " row" : " rows") + " without finite prices skipped";
  }
  return note;
}

// The document's start, its background, the title and the note.
void Append_Heading(std::string* svg, const std::string& title, const std::string& note) {
  Append(svg, {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", Number(Width, 0),
               "\" height=\"", Number(Height, 0), "\" viewBox=\"0 0 ", Number(Width, 0), " ",
               Number(Height, 0), "\" font-family=\"sans-serif\" font-size=\"12\">\n",
               "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n", "<text x=\"",
               Number(Left, 0), "\" y=\"26\" font-size=\"16\" fill=\"#222\">", Escaped(title),
               "</text>\n"});
  if (!note.empty()) {
    Append(svg, {"<text x=\"", Number(Width - Right, 0),
                 "\" y=\"26\" text-anchor=\"end\" fill=\"#a05a00\">", note, "</text>\n"});
  }
}

// A grid line and a label at each whole step of the price scale.
void Append_Price_Scale(std::string* svg, const Chart_Frame& frame) {
  // Labels at whole steps, written with as many decimals as the step needs.
  const double step = Price_Step(frame.low, frame.high, Price_Steps);
  const int step_decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // Each label is a whole multiple of the step, so no rounding builds up.
  const double first = std::ceil(frame.low / step);
  const int labels = static_cast<int>(std::floor(frame.high / step - first)) + 1;
  for (int i = 0; i < labels; ++i) {
    const double price = (first + i) * step;
    const std::string y = Number(Y_Of(frame, price), 1);
    Append(svg,
           {"<line x1=\"", Number(Left, 0), "\" y1=\"", y, "\" x2=\"", Number(Width - Right, 0),
            "\" y2=\"", y, "\" stroke=\"#e4e4e4\"/>\n<text x=\"", Number(Scale_Left, 0), "\" y=\"",
            y, "\" dy=\"4\" fill=\"#555\">", Number(price, step_decimals), "</text>\n"});
  }
}

// The bars' times read as UTC seconds; false when one does not read, and the
// chart then shows no times.
bool Bar_Times(const std::vector<Chart_Bar>& bars, std::vector<std::int64_t>* times) {
  times->resize(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (!Parse_Bar_Time(bars[i].time, &(*times)[i])) return false;
  }
  return true;
}

// A grid line and a label at each of the axis's round times, the day or year
// below where it changed, and the time zone once, under the price scale.
void Append_Time_Labels(std::string* svg, const Time_Axis& axis) {
  for (const Time_Label& label : axis.labels) {
    const std::string x = Number(label.x, 1);
    const std::string text_x = Number(label.text_x, 1);
    Append(svg, {"<line x1=\"", x, "\" y1=\"", Number(Top, 0), "\" x2=\"", x, "\" y2=\"",
                 Number(Height - Bottom, 0), "\" stroke=\"#e4e4e4\"/>\n<text class=\"time\" x=\"",
                 text_x, "\" y=\"", Number(Height - Bottom + Time_Line, 0),
                 "\" text-anchor=\"middle\" fill=\"#555\">", label.text, "</text>\n"});
    if (label.context.empty()) continue;
    Append(svg, {"<text x=\"", text_x, "\" y=\"", Number(Height - Bottom + Context_Line, 0),
                 "\" text-anchor=\"middle\" fill=\"#555\">", label.context, "</text>\n"});
  }
  Append(svg, {"<text x=\"", Number(Scale_Left, 0), "\" y=\"",
               Number(Height - Bottom + Time_Line, 0), "\" fill=\"#555\">UTC</text>\n"});
}

// A short dashed mark across the axis between two bars the market's close (or
// a time without trades) lies between, so that the jump shows.
void Append_Time_Gaps(std::string* svg, const Chart_Frame& frame, const Time_Axis& axis,
                      const std::vector<Chart_Bar>& bars) {
  for (const std::size_t after : axis.gaps) {
    const std::string x = Number((X_Of(frame, after - 1) + X_Of(frame, after)) / 2, 1);
    Append(svg,
           {"<line class=\"time-gap\" x1=\"", x, "\" y1=\"", Number(Height - Bottom - Gap_Mark, 0),
            "\" x2=\"", x, "\" y2=\"", Number(Height - Bottom + Gap_Mark / 2, 0),
            "\" stroke=\"#a05a00\" stroke-dasharray=\"3 2\"><title>no bars between ",
            Escaped(bars[after - 1].time.substr(0, 16)), " and ",
            Escaped(bars[after].time.substr(0, 16)), "</title></line>\n"});
  }
}

void Append_Plot_Border(std::string* svg) {
  Append(svg, {"<rect x=\"", Number(Left, 0), "\" y=\"", Number(Top, 0), "\" width=\"",
               Number(Plot_Width, 0), "\" height=\"", Number(Plot_Height, 0),
               "\" fill=\"none\" stroke=\"#999\"/>\n"});
}

// Each bar as a wick from its low to its high and a body from its open to its
// close, green when it rose.
void Append_Candles(std::string* svg, const Chart_Frame& frame,
                    const std::vector<Chart_Bar>& bars) {
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Chart_Bar& bar = bars[i];
    const bool rising = bar.close >= bar.open;
    const char* colour = rising ? "#26a69a" : "#ef5350";
    const std::string x = Number(X_Of(frame, i), 2);
    const double top = Y_Of(frame, std::max(bar.open, bar.close));
    const double height = std::max(1.0, Y_Of(frame, std::min(bar.open, bar.close)) - top);
    Append(svg, {"<line x1=\"", x, "\" y1=\"", Number(Y_Of(frame, bar.high), 2), "\" x2=\"", x,
                 "\" y2=\"", Number(Y_Of(frame, bar.low), 2), "\" stroke=\"", colour, "\"/>"});
    Append(svg, {"<rect x=\"", Number(X_Of(frame, i) - frame.body / 2, 2), "\" y=\"",
                 Number(top, 2), "\" width=\"", Number(frame.body, 2), "\" height=\"",
                 Number(height, 2), "\" fill=\"", colour, "\"/>\n"});
  }
}

// The last close, across the chart and on the scale, where a trader looks
// for the price now.
void Append_Last_Close(std::string* svg, const Chart_Frame& frame, double close, int decimals) {
  const std::string close_y = Number(Y_Of(frame, close), 1);
  Append(svg,
         {"<line class=\"last-close\" x1=\"", Number(Left, 0), "\" y1=\"", close_y, "\" x2=\"",
          Number(Width - Right, 0), "\" y2=\"", close_y,
          "\" stroke=\"#1e63c8\" stroke-dasharray=\"4 3\"/>\n<text x=\"", Number(Scale_Left, 0),
          "\" y=\"", close_y, "\" dy=\"4\" font-weight=\"bold\" fill=\"#1e63c8\">",
          Number(close, decimals), "</text>\n"});
}

}  // namespace

bool Parse_Bars(const std::string& csv, std::vector<Chart_Bar>* bars, int* decimals,
                std::size_t* skipped) {
  bars->clear();
  *decimals = 0;
  *skipped = 0;
  std::size_t at = 0;
  std::string line;
  bool first = true;
  while (Next_Csv_Line(csv, &at, &line)) {
    if (line.empty() || line == " ") continue;
    const std::vector<std::string> fields = Csv_Fields(line);
    Chart_Bar bar;
    const bool read =
        fields.size() >= 5 && !fields[0].empty() && Read_Price(fields[1], &bar.open, decimals) &&
        Read_Price(fields[2], &bar.high, decimals) && Read_Price(fields[3], &bar.low, decimals) &&
        Read_Price(fields[4], &bar.close, decimals);
    if (!read) {
      if (first) {
        first = false;
        continue;  // the header line
      }
      return false;
    }
    first = false;
    if (!std::isfinite(bar.open) || !std::isfinite(bar.high) || !std::isfinite(bar.low) ||
        !std::isfinite(bar.close)) {
      ++*skipped;
      continue;
    }
    if (bar.high < std::max(bar.open, bar.close) || bar.low > std::min(bar.open, bar.close)) {
      return false;
    }
    bar.time = fields[0];
    bars->push_back(bar);
  }
  return !bars->empty();
}

bool Holds_Header_Only(const std::string& csv) {
  std::size_t at = 0;
  std::string line;
  int lines = 0;
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  std::size_t skipped = 0;
  while (Next_Csv_Line(csv, &at, &line)) {
    if (!line.empty() && line != " ") ++lines;
  }
  return lines == 1 && !Parse_Bars(csv, &bars, &decimals, &skipped);
}

double Price_Step(double low, double high, int most) {
  const double range = high - low;
  if (!(range > 0) || most < 1) return 1;
  double power = std::pow(10.0, std::floor(std::log10(range / most)));
  while (true) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      const double step = factor * power;
      // A hair of slack, so that a range of exactly `most` steps takes them.
      if (range / step <= most * (1 + 1e-9)) return step;
    }
    power *= 10;
  }
}

std::string Timeframe_Name(int minutes) {
  constexpr int Hour = 60, Day = 1440, Week = 10080, Month = 43200;
  if (minutes == Month) return "MN1";
  if (minutes == Week) return "W1";
  if (minutes > 0 && minutes % Day == 0) return "D" + std::to_string(minutes / Day);
  if (minutes > 0 && minutes % Hour == 0) return "H" + std::to_string(minutes / Hour);
  return "M" + std::to_string(minutes);
}

std::string Chart_Title(const std::string& symbol, int timeframe,
                        const std::vector<Chart_Bar>& bars) {
  const std::size_t drawn = std::min(bars.size(), Chart_Bar_Limit);
  const std::string span =
      drawn == 0 ? "" : ", " + bars[bars.size() - drawn].time + " to " + bars.back().time;
  return symbol + "  " + Timeframe_Name(timeframe) + "  " + std::to_string(drawn) + " bars" + span;
}

std::string Candlestick_Svg(const std::vector<Chart_Bar>& all_bars, const std::string& title,
                            int decimals, std::size_t skipped) {
  const std::size_t drawn = std::min(all_bars.size(), Chart_Bar_Limit);
  const std::vector<Chart_Bar> bars(all_bars.end() - static_cast<std::ptrdiff_t>(drawn),
                                    all_bars.end());
  const Chart_Frame frame = Frame_Of(bars);
  std::string svg;
  Append_Heading(&svg, title, Chart_Note(drawn, all_bars.size(), skipped));
  Append_Price_Scale(&svg, frame);
  std::vector<std::int64_t> times;
  Time_Axis axis;
  const bool timed = Bar_Times(bars, &times) && Lay_Time_Axis(times, Left, Width - Right, &axis);
  if (timed) Append_Time_Labels(&svg, axis);
  Append_Plot_Border(&svg);
  Append_Candles(&svg, frame, bars);
  if (timed) Append_Time_Gaps(&svg, frame, axis, bars);
  Append_Last_Close(&svg, frame, bars.back().close, decimals);
  return svg + "</svg>\n";
}
