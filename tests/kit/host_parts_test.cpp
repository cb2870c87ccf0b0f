// The script host's pure parts: its command line, its chart, and the reading
// of a module file's facts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/chart.h"
#include "host/host_options.h"
#include "host/module_facts.h"
#include "host/module_report.h"
#include "host/stream_table.h"
#include "tests/support/module_files.h"

namespace {

// Feeds the host's functions literal arguments, CSV texts and module files built as byte vectors,
// so no module is loaded and no server is needed. Parse and Read adapt test data to functions that
// take a pointer and a count, while Shown and Count reduce results to values a table can hold. The
// chart tests take CSV through Parse_Bars to the SVG and search its text. The module tests build a
// good file, in some cases spoil or cut it, and read it back, so the offsets they write depend on
// the layout the builders produce.
bool Parse(std::vector<const char*> arguments, Host_Options* options, std::string* error) {
  arguments.insert(arguments.begin(), "orvanta-host");
  return Parse_Host_Options(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character after the start of a match, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HostCommandLine, EveryArgumentOfTheSubmitExportIsAnOption) {
  Host_Options options;
  std::string error;
  // Each option gets a value of its own, so two fields filled from each other's option would show.
  // The "-1" must be read as the value of --timeframe although it starts with a dash, and the
  // account is the largest 32-bit signed number.
  ASSERT_TRUE(Parse({"query",         "m.so",      "--reserved",   "7",  "--key",        "ABCD1234",
                     "--symbol",      "S",         "--timeframe",  "-1", "--usertime",   "U",
                     "--lastopen",    "LO",        "--instrument", "I",  "--lastloaded", "LL",
                     "--mtgmt",       "M",         "--ver",        "V",  "--days",       "9",
                     "--customstart", "CS",        "--customend",  "CE", "--company",    "C",
                     "--account",     "2147483647"},
                    &options, &error))
      << error;
  const Query_Fields& f = options.fields;
  EXPECT_EQ(f.reserved, 7);
  EXPECT_EQ(f.key, u"ABCD1234");
  EXPECT_EQ(f.symbol, u"S");
  EXPECT_EQ(f.timeframe, -1);
  EXPECT_EQ(f.usertime, u"U");
  EXPECT_EQ(f.lastopen, u"LO");
  EXPECT_EQ(f.instrument, u"I");
  EXPECT_EQ(f.lastloaded, u"LL");
  EXPECT_EQ(f.mtgmt, u"M");
  EXPECT_EQ(f.ver, u"V");
  EXPECT_EQ(f.days, 9);
  EXPECT_EQ(f.customstart, u"CS");
  EXPECT_EQ(f.customend, u"CE");
  EXPECT_EQ(f.company, u"C");
  EXPECT_EQ(f.account, 2147483647);
  const std::string usage = Host_Usage();
  for (const char* name :
       {"--reserved",   "--key",        "--symbol",  "--timeframe", "--usertime", "--lastopen",
        "--instrument", "--lastloaded", "--mtgmt",   "--ver",       "--days",     "--customstart",
        "--customend",  "--company",    "--account", "--timeout",   "--chart",    "--seconds",
        "--lines",      "--poll-ms",    "--version"}) {
    // The space after the name keeps a longer option from standing in for a shorter one: "--ver "
    // is not found in "--version ".
    EXPECT_NE(usage.find(std::string(name) + " "), std::string::npos) << name;
  }
}

// Each subscription as "key/instrument/timeframe".
std::vector<std::string> Shown(const std::vector<Stream_Subscription>& subscriptions) {
  std::vector<std::string> shown;
  for (const Stream_Subscription& s : subscriptions) {
    shown.push_back(s.key + "/" + s.instrument + "/" + std::to_string(s.timeframe));
  }
  return shown;
}

TEST(HostCommandLine, StreamTimeframesAndInstrumentsBelongToTheKeyBeforeThem) {
  struct Case {
    std::vector<const char*> arguments;  // after "stream m.so"
    std::vector<std::string> subscriptions;
  };
  // Values given before the first --key become the defaults for the keys that follow. In the last
  // row these are D and 15: K1 sets nothing and gets D/15, K2 sets 60 and gets D/60, K3 sets C and
  // gets C/15. Values after a key stay with it, so in the row before, K2 gets AUTO/0 and not K1's
  // A. Without any key, the default key ORVT0001 takes the values.
  const Case cases[] = {
      {{}, {"ORVT0001/AUTO/0"}},
      {{"--symbol", "XAUUSD"}, {"ORVT0001/AUTO/0"}},
      {{"--timeframe", "5", "--instrument", "I"}, {"ORVT0001/I/5"}},
      {{"--key", "K1", "--instrument", "A", "--key", "K2"}, {"K1/A/0", "K2/AUTO/0"}},
      {{"--timeframe=15", "--instrument", "D", "--key", "K1", "--key", "K2", "--timeframe", "60",
        "--key=K3", "--instrument=C"},
       {"K1/D/15", "K2/D/60", "K3/C/15"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> arguments = {"stream", "m.so"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    Host_Options options;
    std::string error;
    ASSERT_TRUE(Parse(arguments, &options, &error)) << error;
    EXPECT_EQ(Shown(options.subscriptions), c.subscriptions) << c.arguments.size();
  }
  // query keeps one timeframe and instrument, wherever they stand.
  Host_Options options;
  std::string error;
  // The timeframe follows a key here as well, yet goes to the query's own fields, and the default
  // instrument is EURUSD where a stream has AUTO.
  ASSERT_TRUE(Parse({"query", "m.so", "--key", "K", "--timeframe", "5"}, &options, &error));
  EXPECT_EQ(options.fields.timeframe, 5);
  EXPECT_EQ(options.fields.instrument, u"EURUSD");
  EXPECT_TRUE(options.subscriptions.empty());
}

TEST(HostCommandLine, StreamWarnsOfKeysNoLineWillMatch) {
  struct Case {
    std::string key;
    std::string warning_part;  // "" for no warning
  };
  // The kind letter is the fourth character; T and Q pass without a warning. The last two rows
  // have a good letter, so their warning comes from the length alone.
  const Case cases[] = {
      {"ORVT0001", ""},
      {"ORVQ0001", ""},
      {"ORVB0001", "kind letter B"},
      {"ORVC0001", "kind letter C"},
      {"ORVP0001", "kind letter P"},
      {"ORVW0001", "kind letter W"},
      {"ORVT001", "7 characters, not eight"},
      {"ORVT00001", "9 characters, not eight"},
  };
  for (const Case& c : cases) {
    const std::string warning = Stream_Key_Warning(c.key);
    if (c.warning_part.empty()) {
      EXPECT_EQ(warning, "") << c.key;
    } else {
      EXPECT_NE(warning.find(c.warning_part), std::string::npos) << warning;
      EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
    }
  }
}

TEST(HostCommandLine, BadLinesAreRefused) {
  std::string error;
  // Some rows are good for another command: stream takes several keys where query takes one, and
  // --key or --lines is refused for info. The account 2147483648 is one past the largest 32-bit
  // signed number, so it must be refused and not wrapped.
  const std::vector<std::vector<const char*>> bad = {
      {},
      {"fetch", "m.so"},
      {"query"},
      {"query", "m.so", "extra.so"},
      {"query", "m.so", "--key"},
      {"query", "m.so", "--timeframe", "sixty"},
      {"query", "m.so", "--account", "2147483648"},
      {"query", "m.so", "--timeout", "0"},
      {"query", "m.so", "--key", "A", "--key", "B"},
      {"stream", "m.so", "--chart", "x.svg"},
      {"query", "m.so", "--colour", "red"},
      {"info"},
      {"info", "m.so", "other.so"},
      {"info", "m.so", "--key", "ABCD0001"},
      {"info", "m.so", "--lines"},
  };
  for (const auto& arguments : bad) {
    Host_Options ignored;
    EXPECT_FALSE(Parse(arguments, &ignored, &error)) << arguments.size();
    EXPECT_FALSE(error.empty());
  }
}

TEST(HostCommandLine, InfoTakesAFileAndVersionGoesAnywhere) {
  struct Case {
    std::vector<const char*> arguments;
    Host_Command command;
  };
  // --version wins over what would otherwise be refused: an unknown option after it, or info
  // without a file.
  const Case cases[] = {
      {{"info", "m.dll"}, Host_Command::Info},
      {{"--version"}, Host_Command::Version},
      {{"query", "m.so", "--version", "--colour"}, Host_Command::Version},
      {{"info", "--version"}, Host_Command::Version},
  };
  for (const Case& c : cases) {
    Host_Options options;
    std::string error;
    EXPECT_TRUE(Parse(c.arguments, &options, &error)) << error;
    EXPECT_EQ(options.command, c.command) << c.arguments.back();
  }
}

TEST(StreamTable, EveryLineFitsTheConsoleWithAColumnToSpare) {
  // The last row holds a tab and a carriage return, which would move the cursor, and three letters
  // of two bytes each, which tell a count of bytes from a count of columns.
  const std::vector<Table_Row> rows = {
      {"ORVT0001", 12, "0.3 s", "EURUSD,2026.12.01 10:00:00,1.10001,1.10003"},
      {"ORVT0002", 0, "-", ""},
      {"ORVT0003", 1, "1.0 s", "a\tb\r\xc3\xa9\xc3\xa9\xc3\xa9"},
  };
  struct Case {
    int width;
    std::size_t columns;  // the most a line may take
  };
  // A line may take one column less than the width. A width of 0 or below counts as 80, hence 79,
  // and a width of 1 leaves no column at all.
  const Case cases[] = {{80, 79}, {0, 79}, {-1, 79}, {40, 39}, {31, 30}, {10, 9}, {1, 0}};
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Table_Lines("1.5 s of 10 s", rows, c.width);
    // Two lines come before the rows, so row i stands at index i + 2; the exact comparisons
    // further down rely on this.
    ASSERT_EQ(lines.size(), rows.size() + 2) << c.width;
    for (const std::string& line : lines) {
      std::size_t columns = 0;
      for (const char byte : line) {
        // UTF-8 continuation bytes have 10 as their top two bits and take no column of their own,
        // so the two bytes c3 a9 count once.
        columns += (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
        EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << c.width;
      }
      EXPECT_LE(columns, c.columns) << line;
    }
  }
  const std::vector<std::string> wide = Table_Lines("s", rows, 200);
  EXPECT_EQ(wide[2], "ORVT0001       12   0.3 s  EURUSD,2026.12.01 10:00:00,1.10001,1.10003");
  EXPECT_EQ(wide[4], "ORVT0003        1   1.0 s  a b \xc3\xa9\xc3\xa9\xc3\xa9");
  // Width 31 leaves 30 columns, which end right after "a b". Width 33 leaves 32, room for the
  // space and one whole two-byte letter: the cut is made between characters, never inside one.
  EXPECT_EQ(Table_Lines("s", rows, 31)[4], "ORVT0003        1   1.0 s  a b");
  EXPECT_EQ(Table_Lines("s", rows, 33)[4], "ORVT0003        1   1.0 s  a b \xc3\xa9");
}

TEST(Chart, DrawsOneCandleForEachBarOfTheServersCsv) {
  // The first and third bars close above their open and the second closes below it, which gives
  // the two rising bodies and the one falling body counted in the SVG.
  const std::string csv =
      "time,open,high,low,close,volume\n"
      "2026.11.30 00:00:00,1.10000,1.10500,1.09800,1.10200,10\n"
      "2026.11.30 01:00:00,1.10200,1.10300,1.09000,1.09100,12\n"
      "2026.11.30 02:00:00,1.09100,1.09900,1.09100,1.09800,9\n";
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  std::size_t skipped = 0;
  ASSERT_TRUE(Parse_Bars(csv, &bars, &decimals, &skipped));
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(decimals, 5);
  EXPECT_EQ(skipped, 0u);
  const std::string svg = Candlestick_Svg(bars, "EURUSD <H1> & more", decimals, skipped);
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("EURUSD &lt;H1&gt; &amp; more"), std::string::npos);
  EXPECT_EQ(Count(svg, "fill=\"#26a69a\""), 2u);  // rising bodies
  EXPECT_EQ(Count(svg, "fill=\"#ef5350\""), 1u);  // falling body

  // The first text has a header without the four prices. The last has the right header, but its
  // high of 0.5 lies below its open of 1 and its close of 0.9, so no bar comes of it.
  for (const char* not_bars : {"symbol,time,bid,ask\nEURUSD,2026.12.01 10:00:00,1.1,1.2\n", " \n",
                               "", "time,open,high,low,close\nt,1,0.5,0.4,0.9\n"}) {
    EXPECT_FALSE(Parse_Bars(not_bars, &bars, &decimals, &skipped)) << not_bars;
  }
}

TEST(Chart, PriceLabelsFallOnRoundStepsAndTimeframesHaveTheirTradingNames) {
  struct Step_Case {
    double low, high;
    double step;
  };
  // Each step is the smallest 1, 2 or 5 times a power of ten that is at least an eighth of the
  // range. 2268.13 to 2287.94 spans 19.81, an eighth is about 2.48, so the step is 5. A range of 8
  // gives exactly 1, while 8.01 already needs 2. An empty range gives 1, so the step does not
  // become zero.
  const Step_Case steps[] = {
      {2268.13, 2287.94, 5}, {2268.13, 2400, 20}, {1.0912, 1.1056, 0.002},  {0, 8, 1},
      {0, 8.01, 2},          {99.5, 100.5, 0.2},  {0.00001, 0.00002, 2e-6}, {5, 5, 1},
  };
  for (const Step_Case& c : steps) {
    // This comparison allows a few units in the last place, since a step worked out in floating
    // point may differ slightly from the decimal literal.
    EXPECT_DOUBLE_EQ(Price_Step(c.low, c.high, 8), c.step) << c.low << " " << c.high;
  }
  struct Name_Case {
    int minutes;
    const char* name;
  };
  // The largest unit that fits wins: 120 minutes are two whole hours and give H2, while 90 are not
  // and stay M90. Zero divides evenly by every unit and still has to come out as M0.
  const Name_Case names[] = {{1, "M1"},      {5, "M5"},   {15, "M15"},  {30, "M30"},
                             {60, "H1"},     {240, "H4"}, {1440, "D1"}, {10080, "W1"},
                             {43200, "MN1"}, {120, "H2"}, {90, "M90"},  {0, "M0"}};
  for (const Name_Case& c : names) EXPECT_EQ(Timeframe_Name(c.minutes), c.name);
}

TEST(Chart, TheScaleIsRoundTheLastCloseIsMarkedAndCutBarsAreNoted) {
  // Highs and lows from 2269.03 to 2287.04, as an hour of gold might go.
  std::string csv = "time,open,high,low,close\n";
  // Even rows rise and odd rows fall, so the last row, 2499, falls and closes at 2276.75, the
  // price looked for at the last-close mark.
  for (int i = 0; i < 2500; ++i) {
    const bool up = i % 2 == 0;
    csv += "t" + std::to_string(i) +
           (up ? ",2270.00,2287.04,2269.03,2280.50\n" : ",2280.50,2281.00,2275.25,2276.75\n");
  }
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  std::size_t skipped = 0;
  ASSERT_TRUE(Parse_Bars(csv, &bars, &decimals, &skipped));
  ASSERT_EQ(bars.size(), 2500u);
  // The 3 is passed by hand, since every row here is finite, so that the note has to report cut
  // bars and skipped rows together.
  const std::string svg = Candlestick_Svg(bars, "XAUUSD H1", decimals, 3);
  // The range of 18.01 gives steps of 5, so labels stand at multiples of 5 and not at the lowest
  // price, 2269.03.
  for (const char* label : {">2270</text>", ">2275</text>", ">2285</text>"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  EXPECT_EQ(svg.find(">2269.03</text>"), std::string::npos);
  // All 2500 bars would give 1250 falling bodies; the newest 2000 hold 1000. The last-close mark
  // can't use this same fill attribute, or it would be counted as a body.
  EXPECT_EQ(Count(svg, "fill=\"#ef5350\""), 1000u);  // the newest 2000 bars only
  EXPECT_NE(svg.find(">the newest 2000 of 2500 bars drawn; 3 rows without finite prices skipped<"),
            std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"last-close\""), 1u);
  EXPECT_NE(svg.find(">2276.75</text>"), std::string::npos);
  // The scale stands right of the plot.
  EXPECT_NE(svg.find("<text x=\"886\" y="), std::string::npos);

  // Three bars with nothing cut and nothing skipped need no note, so the note's colour must not
  // appear.
  const std::vector<Chart_Bar> few(bars.end() - 3, bars.end());
  EXPECT_EQ(Candlestick_Svg(few, "XAUUSD H1", decimals, 0).find("#a05a00"), std::string::npos);

  // A header followed by a line end is an answer without bars. It is told apart from blank text,
  // from a header with a row, and from a header of other columns.
  EXPECT_TRUE(Holds_Header_Only("time,open,high,low,close,volume\r\n"));
  for (const char* other : {"", " \n", "time,open,high,low,close\nt,1,2,0.5,1.5\n",
                            "symbol,time,bid,ask\nEURUSD,t,1.1,1.2\n"}) {
    EXPECT_FALSE(Holds_Header_Only(other)) << other;
  }
}

TEST(Chart, RowsWithoutFinitePricesAreSkippedAndNoted) {
  const std::string header = "time,open,high,low,close\n";
  const std::string good = "t0,1.5,2.0,1.0,1.75\n";
  struct Case {
    std::string rows;
    std::size_t bars, skipped;
  };
  // 1e999 is written as a number but overflows a double to infinity, so it is skipped like inf. In
  // the second row t1 to t4 are skipped and the good row between them is kept: one bar, four
  // skipped.
  const Case cases[] = {
      {good + "t1,nan,2,1,1.5\n" + good, 2, 1},
      {"t1,1,inf,1,1\nt2,1,2,-inf,1\nt3,1,2,1,NAN\n" + good + "t4,1,1e999,1,1\n", 1, 4},
      {"t1,1,2,0.5,nan\nt2,-nan,1,1,1\n", 0, 2},
  };
  for (const Case& c : cases) {
    std::vector<Chart_Bar> bars;
    int decimals = 0;
    std::size_t skipped = 0;
    // The result is true only if a bar is left. With none left the skipped count is still filled
    // in, as the last row expects.
    EXPECT_EQ(Parse_Bars(header + c.rows, &bars, &decimals, &skipped), c.bars != 0) << c.rows;
    EXPECT_EQ(bars.size(), c.bars) << c.rows;
    EXPECT_EQ(skipped, c.skipped) << c.rows;
    if (bars.empty()) continue;
    const std::string svg = Candlestick_Svg(bars, "EURUSD H1", decimals, skipped);
    // A coordinate worked out from a price that is not finite would be printed as nan or inf, so a
    // search of the whole text finds it wherever it lands.
    EXPECT_EQ(svg.find("nan"), std::string::npos) << c.rows;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << c.rows;
    // Ending the search at "row" matches both "1 row" and "4 rows".
    EXPECT_NE(svg.find(std::to_string(c.skipped) + " row"), std::string::npos) << c.rows;
  }
}

// Pairs of key and value joined by semicolons. There is no stream key, so the stream field stays
// empty when this text is read.
constexpr const char* Facts = "build=request;version=1.0.0;http=localhost:80";

// An empty vector may give a null pointer with size 0, so the reader must not touch the bytes
// before it checks the size.
Module_Facts Read(const std::vector<unsigned char>& bytes) {
  return Read_Module_Facts(bytes.data(), bytes.size());
}

TEST(ModuleFacts, EachLayoutGivesItsPlatformAndFacts) {
  struct Case {
    Module_File file;
    Module_Format format;
    std::string platform;
    std::string text;
  };
  // A machine without a name of its own is shown by its number, in decimal for ELF and in
  // hexadecimal for PE. A file without facts still gives its format and platform. The last four
  // are too short or have no known signature, and the bare "build=" shows that facts are not
  // searched for in arbitrary bytes.
  const Case cases[] = {
      {Elf_Module_File(true, Elf_X86_64, Facts), Module_Format::Elf, "linux-x86_64", Facts},
      {Elf_Module_File(false, Elf_386, Facts), Module_Format::Elf, "linux-x86", Facts},
      {Elf_Module_File(true, Elf_X86_64, Facts, 8), Module_Format::Elf, "linux-x86_64", Facts},
      {Elf_Module_File(true, 183, Facts), Module_Format::Elf, "linux-machine-183", Facts},
      {Elf_Module_File(true, Elf_X86_64, ""), Module_Format::Elf, "linux-x86_64", ""},
      {Pe_Module_File(false, Pe_I386, Facts), Module_Format::Pe, "windows-x86", Facts},
      {Pe_Module_File(true, Pe_Amd64, Facts), Module_Format::Pe, "windows-x86_64", Facts},
      {Pe_Module_File(false, 0x1c4, Facts), Module_Format::Pe, "windows-machine-0x1c4", Facts},
      {Pe_Module_File(true, Pe_Amd64, ""), Module_Format::Pe, "windows-x86_64", ""},
      {{{}}, Module_Format::Unknown, "", ""},
      {{{'M', 'Z'}}, Module_Format::Unknown, "", ""},
      {{{0x7f, 'E', 'L', 'F', 2, 1}}, Module_Format::Unknown, "", ""},
      {{{'b', 'u', 'i', 'l', 'd', '='}}, Module_Format::Unknown, "", ""},
  };
  for (const Case& c : cases) {
    const Module_Facts facts = Read(c.file.bytes);
    EXPECT_EQ(facts.format, c.format) << c.platform;
    EXPECT_EQ(facts.platform, c.platform);
    EXPECT_EQ(facts.text, c.text) << c.platform;
    EXPECT_EQ(Has_Build_Facts(facts), !c.text.empty()) << c.platform;
  }
}

// Each spoils one offset or size the reader follows: the reader must stop
// there, inside the file's bytes, with the platform its headers still give,
// and find the facts only where the way to them is whole.
TEST(ModuleFacts, ASpoiledFileIsReadWithinItsBytes) {
  using Spoil = std::function<void(Module_File&)>;
  struct Case {
    const char* name;
    bool pe;
    Spoil spoil;
    Module_Format format;
    std::string text;
  };
  // Writes a number at an offset from the start of one of the file's parts,
  // or of the file.
  const auto put = [](std::size_t Module_File::*part, std::size_t offset, std::uint64_t value,
                      int width) -> Spoil {
    // The offset is worked out when the spoil runs, because a part's position is known only once
    // the file is built. The captures are copies, since the arguments of put are gone by then.
    return [=](Module_File& file) {
      Put_Number(file.bytes, (part != nullptr ? file.*part : 0) + offset, value, width);
    };
  };
  // PE32+: the count of data directories, then the resource directory's RVA.
  constexpr std::size_t directories = 108;
  // The count takes 4 bytes and each directory entry 8, with the resource entry at index 2: 108 +
  // 4 + 16 = 128. Lowering the count to 2 therefore leaves indexes 0 and 1 and hides the
  // resources.
  constexpr std::size_t resources = directories + 4 + 2 * 8;
  // An inflated count or segment size still gives the facts where the wanted entry comes before
  // the false end: the reader uses it and stops at the file's real end. A broken offset, or an
  // inflated length inside a note or the version resource, gives none. The value 0x80000000 sets
  // the bit that marks a directory and leaves offset 0, which leads back to the root of the tree.
  const Case cases[] = {
      {"PE header past the end", true, put(nullptr, 0x3c, 0xfffffff0, 4), Module_Format::Unknown,
       ""},
      {"65535 sections", true, put(nullptr, 0x80 + 6, 0xffff, 2), Module_Format::Pe, Facts},
      {"no resource directory", true, put(&Module_File::headers, directories, 2, 4),
       Module_Format::Pe, ""},
      {"resource tree outside every section", true,
       put(&Module_File::headers, resources, 0x9000, 4), Module_Format::Pe, ""},
      {"name directory is the type directory", true, put(&Module_File::tree, 0x1c, 0x80000000, 4),
       Module_Format::Pe, ""},
      {"name directory past the end", true, put(&Module_File::tree, 0x1c, 0x8fffffff, 4),
       Module_Format::Pe, ""},
      {"65535 language entries", true, put(&Module_File::tree, 0x38 + 14, 0xffff, 2),
       Module_Format::Pe, Facts},
      {"language entry names a directory", true, put(&Module_File::tree, 0x4c, 0x80000000, 4),
       Module_Format::Pe, ""},
      {"data outside every section", true, put(&Module_File::tree, 0x50, 0x7000, 4),
       Module_Format::Pe, ""},
      {"version resource of length 0", true, put(&Module_File::version, 0, 0, 2), Module_Format::Pe,
       ""},
      {"version resource longer than its data", true, put(&Module_File::version, 0, 0xffff, 2),
       Module_Format::Pe, ""},
      {"first child of length 0", true, put(&Module_File::version, 0x5c, 0, 2), Module_Format::Pe,
       ""},
      {"key without its NUL", true,
       [](Module_File& file) {
         // The version resource starts with its own length as a 16-bit number, low byte first. The
         // shift binds tighter than the |, so this adds that length to the start.
         const std::size_t end =
             file.version + (file.bytes[file.version] | file.bytes[file.version + 1] << 8);
         // The three 16-bit words at the start are kept and the key begins at offset 6. From there
         // on no NUL is left, so only the stated length can stop the reader.
         for (std::size_t at = file.version + 6; at < end; ++at) file.bytes[at] = 'x';
       },
       Module_Format::Pe, ""},
      {"note owner of 4 GiB", false, put(&Module_File::notes, 0, 0xffffffff, 4), Module_Format::Elf,
       ""},
      {"note description of 4 GiB", false, put(&Module_File::notes, 4, 0xffffffff, 4),
       Module_Format::Elf, ""},
      {"note segment far past the end", false, put(&Module_File::headers, 8, 1ull << 63, 8),
       Module_Format::Elf, ""},
      {"note segment of 2^64 - 1 bytes", false, put(&Module_File::headers, 32, ~0ull, 8),
       Module_Format::Elf, Facts},
      {"65535 program headers", false, put(nullptr, 56, 0xffff, 2), Module_Format::Elf, Facts},
      {"program headers too small", false, put(nullptr, 54, 8, 2), Module_Format::Elf, ""},
      {"big-endian", false, put(nullptr, 5, 2, 1), Module_Format::Elf, ""},
  };
  for (const Case& c : cases) {
    // Built anew for each case, as the spoil writes into it. Both files are 64-bit because the
    // offsets in the table are those of the 64-bit headers.
    Module_File file =
        c.pe ? Pe_Module_File(true, Pe_Amd64, Facts) : Elf_Module_File(true, Elf_X86_64, Facts);
    c.spoil(file);
    const Module_Facts facts = Read(file.bytes);
    EXPECT_EQ(facts.format, c.format) << c.name;
    EXPECT_EQ(facts.text, c.text) << c.name;
  }
}

// A file cut anywhere, as a copy broken off or a download that stopped, reads
// within its bytes (the sanitizer presets catch any read past them) and gives
// the whole facts or none.
TEST(ModuleFacts, AFileCutAnywhereGivesAllItsFactsOrNone) {
  const Module_File files[] = {
      Elf_Module_File(true, Elf_X86_64, Facts), Elf_Module_File(false, Elf_386, Facts, 8),
      Pe_Module_File(true, Pe_Amd64, Facts), Pe_Module_File(false, Pe_I386, Facts)};
  for (const Module_File& file : files) {
    for (std::size_t length = 0; length <= file.bytes.size(); ++length) {
      // A copy of just these bytes, not the whole file with a smaller size, so that a read past
      // the cut leaves the vector's own elements and the sanitizers can see it.
      const std::vector<unsigned char> cut(
          file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const Module_Facts facts = Read(cut);
      // A shortened text such as "build=request;ver" would fail here, so the reader has to check
      // that the whole text is present before it gives any of it.
      EXPECT_TRUE(facts.text.empty() || facts.text == Facts) << length;
    }
  }
}

TEST(ModuleFacts, TheTextsKeysComeInAnyOrderAndUnknownOnesAreIgnored) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;  // build, version, http, stream
  };
  // Control bytes, 0x01 and 0x7f here, come out as question marks, so a file can't send them to
  // the console. The escape \x01 ends before "ing" because i is not a hexadecimal digit. Empty
  // items, an item with an empty key and one without an equals sign are passed over.
  const Case cases[] = {
      {Facts, {"request", "1.0.0", "localhost:80", ""}},
      {"stream=127.0.0.1:1;colour=red;version=2.1.0;build=host;http=h:2",
       {"host", "2.1.0", "h:2", "127.0.0.1:1"}},
      {"build=stream\x01ing;version=1.0.0\x7f", {"stream?ing", "1.0.0?", "", ""}},
      {"version=1.0.0;;=;build", {"", "1.0.0", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    Module_Facts facts;
    Read_Facts_Text(c.text, &facts);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into separate macro arguments.
    EXPECT_EQ((std::vector<std::string>{facts.build, facts.version, facts.http, facts.stream}),
              c.fields)
        << c.text;
  }
}

TEST(ModuleFacts, AModuleOfAnotherPlatformNamesTheHostThatTakesIt) {
  struct Case {
    Module_File file;
    std::string host_platform;
    std::string message;  // after "m is a module for "
  };
  // The advice depends on the module's platform: 32-bit and 64-bit Windows and 64-bit Linux name a
  // directory to look in, the others ask for a host built for them. The second file carries no
  // facts, which shows that the platform comes from the headers. Machine 183 gets no message on a
  // Linux host, although its platform text differs from the host's, while a Windows machine known
  // only by number does, because there the system differs.
  const Case cases[] = {
      {Pe_Module_File(false, Pe_I386, Facts), "windows-x86_64",
       "windows-x86 (32-bit Windows); this orvanta-host is for windows-x86_64: use the "
       "orvanta-host of that platform (win32/ in the release archive, dist/win32/bin/ after make "
       "dist)"},
      {Pe_Module_File(true, Pe_Amd64, ""), "linux-x86_64",
       "windows-x86_64 (64-bit Windows); this orvanta-host is for linux-x86_64: use the "
       "orvanta-host of that platform (win64/ in the release archive, dist/win64/bin/ after make "
       "dist)"},
      {Elf_Module_File(true, Elf_X86_64, Facts), "windows-x86",
       "linux-x86_64 (64-bit Linux); this orvanta-host is for windows-x86: use the orvanta-host "
       "of that platform (the Linux release archive, dist/linux/bin/ after make dist)"},
      {Elf_Module_File(false, Elf_386, Facts), "linux-x86_64",
       "linux-x86 (32-bit Linux); this orvanta-host is for linux-x86_64: use an orvanta-host "
       "built for that platform"},
      {Pe_Module_File(false, 0x1c4, Facts), "linux-aarch64",
       "windows-machine-0x1c4; this orvanta-host is for linux-aarch64: use an orvanta-host built "
       "for that platform"},
      // The same platform, or one whose name this host may know otherwise:
      // the load failed for another reason.
      {Elf_Module_File(true, Elf_X86_64, Facts), "linux-x86_64", ""},
      {Elf_Module_File(true, 183, Facts), "linux-aarch64", ""},
      {{{'t', 'e', 'x', 't'}}, "linux-x86_64", ""},
  };
  for (const Case& c : cases) {
    const std::string message = Other_Platform_Message("m", Read(c.file.bytes), c.host_platform);
    // An empty message means that the platform does not explain the failed load, so the prefix is
    // left out as well.
    EXPECT_EQ(message, c.message.empty() ? "" : "m is a module for " + c.message);
  }
}

}  // namespace
