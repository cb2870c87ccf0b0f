// orvanta-host's command line: every argument of the submit export, the
// stream's subscriptions, its key warnings, and the lines it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/keyed_table.h"
#include "host/host_options.h"
#include "host/wide_text.h"

namespace {

// Takes the arguments by value because it puts the program's name in front, where a real command
// line has it, so the cases list only what follows that name. The strings themselves are not
// copied and must outlive the call.
bool Parse(std::vector<const char*> arguments, Host_Options* options, std::string* error) {
  arguments.insert(arguments.begin(), "orvanta-host");
  return Parse_Host_Options(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

// Parse for command with the module m.so, then the arguments after it.
bool Parse_With_Module(const char* command, const std::vector<const char*>& after,
                       Host_Options* options, std::string* error) {
  // The command comes first and the module second, so a case that uses this can spoil or vary only
  // the options after them.
  std::vector<const char*> arguments = {command, "m.so"};
  arguments.insert(arguments.end(), after.begin(), after.end());
  return Parse(arguments, options, error);
}

// No two options get the same value, so a value filed in the wrong field shows up as a mismatch.
TEST(HostCommandLine, EveryArgumentOfTheSubmitExportIsAnOption) {
  Host_Options options;
  std::string error;
  // The -1 after --timeframe must be taken as its value although it begins with a dash. The
  // account is the largest 32-bit signed number; BadLines has the next one refused.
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
  // The list goes beyond the options parsed above, so that the help also names those that fill
  // none of the fields checked here.
  for (const char* name :
       {"--reserved",   "--key",        "--symbol",  "--timeframe", "--usertime", "--lastopen",
        "--instrument", "--lastloaded", "--mtgmt",   "--ver",       "--days",     "--customstart",
        "--customend",  "--company",    "--account", "--timeout",   "--chart",    "--seconds",
        "--lines",      "--poll-ms",    "--version"}) {
    // The space after the name keeps a longer option from standing in for a shorter one: without
    // it, "--ver" would be found inside "--version" even if the help had lost it.
    EXPECT_NE(usage.find(std::string(name) + " "), std::string::npos) << name;
  }
}

// Each subscription as "key/instrument/timeframe".
std::vector<std::string> Shown(const std::vector<Stream_Subscription>& subscriptions) {
  // One string for each subscription lets a whole list, its order included, be compared at once
  // and printed readably when it differs.
  std::vector<std::string> shown;
  for (const Stream_Subscription& s : subscriptions) {
    shown.push_back(s.key + "/" + s.instrument + "/" + std::to_string(s.timeframe));
  }
  return shown;
}

// An instrument or timeframe given before the first key is the default for all keys; one given
// after a key replaces the default for that key alone.
TEST(HostCommandLine, StreamTimeframesAndInstrumentsBelongToTheKeyBeforeThem) {
  struct Case {
    std::vector<const char*> arguments;  // after "stream m.so"
    std::vector<std::string> subscriptions;
  };
  // In the last case 15 and D come before any key, so K1 takes both. K2 replaces only the
  // timeframe and becomes K2/D/60, and K3 goes back to 15 rather than inheriting 60. In the case
  // before it, K2 gets AUTO because A belonged to K1. With no key at all, the single default key
  // takes what was given, and --symbol has no effect on it.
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
    Host_Options options;
    std::string error;
    ASSERT_TRUE(Parse_With_Module("stream", c.arguments, &options, &error)) << error;
    // The number of arguments serves as the case's label; it differs in each case here (0, 2, 4, 6
    // and 11).
    EXPECT_EQ(Shown(options.subscriptions), c.subscriptions) << c.arguments.size();
  }
  // query keeps one timeframe and instrument, wherever they stand.
  Host_Options options;
  std::string error;
  ASSERT_TRUE(Parse({"query", "m.so", "--key", "K", "--timeframe", "5"}, &options, &error));
  EXPECT_EQ(options.fields.timeframe, 5);
  // No symbol was given either, so this is the default symbol passed on to the instrument.
  EXPECT_EQ(options.fields.instrument, u"EURUSD");
  EXPECT_TRUE(options.subscriptions.empty());
}

TEST(HostCommandLine, QueryInstrumentIsTheSymbolUnlessGiven) {
  struct Case {
    std::vector<const char*> arguments;  // after "query m.so"
    std::u16string symbol, instrument;
  };
  // The fallback to the symbol has to wait until the whole line is read, since GOLD stands before
  // its symbol and must survive it. The last two cases show that "not given" cannot be told from
  // the value: an instrument equal to the default symbol, or an empty one, was still given and
  // must be kept.
  const Case cases[] = {
      {{}, u"EURUSD", u"EURUSD"},
      {{"--symbol", "XAUUSD"}, u"XAUUSD", u"XAUUSD"},
      {{"--instrument", "GOLD", "--symbol", "XAUUSD"}, u"XAUUSD", u"GOLD"},
      {{"--symbol=XAUUSD", "--instrument=EURUSD"}, u"XAUUSD", u"EURUSD"},
      {{"--symbol", "XAUUSD", "--instrument", ""}, u"XAUUSD", u""},
  };
  for (const Case& c : cases) {
    Host_Options options;
    std::string error;
    ASSERT_TRUE(Parse_With_Module("query", c.arguments, &options, &error)) << error;
    EXPECT_EQ(options.fields.symbol, c.symbol) << c.arguments.size();
    EXPECT_EQ(options.fields.instrument, c.instrument) << c.arguments.size();
  }
  // The help names the default as the symbol's.
  EXPECT_NE(Host_Usage().find("the symbol for query, AUTO for stream"), std::string::npos);
}

TEST(HostCommandLine, StreamWarnsOfKeysNoLineWillMatchAndSaysWhatALongKeySends) {
  struct Case {
    std::string key;
    std::vector<std::string> warning_parts;  // none for no warning
  };
  // The kind letter is the key's fourth character: T and Q draw no warning, while B, C, P and W
  // do. A key of nine characters with the letter B is still warned of for its letter, so length
  // does not hide the kind.
  const Case cases[] = {
      {"ORVT0001", {}},
      {"ORVQ0001", {}},
      {"ORVB0001", {"kind letter B", "never subscribes"}},
      {"ORVC0001", {"kind letter C"}},
      {"ORVP0001", {"kind letter P"}},
      {"ORVW0001", {"kind letter W"}},
      {"ORVT001", {"7 characters, not eight", "none will match"}},
      {"ORV", {"3 characters, not eight", "none will match"}},
      // The subscription carries as many characters as the module converts
      // (nine), and the lines meet the pickup under the first eight.
      {"ORVT00001",
       {"9 characters", "carries all of it, ORVT00001,", "first eight, ORVT0000,",
        "they match it"}},
      {"TOOLONGKEY9",
       {"11 characters", "carries its first 9, TOOLONGKE,", "first eight, TOOLONGK,",
        "they match it"}},
      {"ORVB00001", {"kind letter B", "never subscribes"}},
  };
  for (const Case& c : cases) {
    const std::string warning = Stream_Key_Warning(c.key);
    // With no parts listed the loop below checks nothing, so silence needs a check of its own.
    if (c.warning_parts.empty()) {
      EXPECT_EQ(warning, "") << c.key;
    }
    for (const std::string& part : c.warning_parts) {
      EXPECT_NE(warning.find(part), std::string::npos) << warning;
    }
    EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
    // Checked in both directions for every key: the phrase must appear for the keys of 7 and 3
    // characters, and must not appear for those of eight or more, even when their kind letter
    // draws a warning.
    EXPECT_EQ(warning.find("none will match") != std::string::npos,
              c.key.size() < static_cast<std::size_t>(Key_Length))
        << warning;
  }
}

TEST(HostCommandLine, BadLinesAreRefused) {
  std::string error;
  // Several of these are wrong only in their place: --key may be repeated for stream but not for
  // query, --chart is refused for stream, and info takes exactly one file and none of the options
  // tried here. The account is one past the largest that the first test accepts.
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

// Text arguments reach the module as the terminal passes them: UTF-8 decoded
// into UTF-16 code units; what is not UTF-8 is refused, with its place.
TEST(HostCommandLine, TextArgumentsAreDecodedFromUtf8AndOtherBytesRefused) {
  // The place in the message counts bytes from 1 and is that of the first byte of the bad
  // sequence, not of the byte where decoding gave up: a sequence that starts after "EUR" and is
  // cut short, or broken by an X, is reported at byte 4. Overlong forms, encoded surrogates and
  // values past Unicode's last code point are not valid UTF-8 either, so they are refused like
  // stray bytes.
  const struct {
    const char* value;
    std::u16string symbol;  // "" when refused
    const char* error;
  } cases[] = {
      {"EURUSD", u"EURUSD", ""},
      {"EUR\xC3\xA9", u"EUR\u00E9", ""},
      {"\xE2\x82\xAC"
       "1",
       u"\u20AC1", ""},
      {"A\xF0\x9F\x98\x80", u"A\xD83D\xDE00", ""},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", ""},
      {"EUR\xE9", u"", "--symbol: invalid UTF-8 at byte 4"},
      {"EU\xA9", u"", "--symbol: invalid UTF-8 at byte 3"},
      {"EUR\xE2\x82", u"", "--symbol: invalid UTF-8 at byte 4"},
      {"EUR\xE2\x82X", u"", "--symbol: invalid UTF-8 at byte 4"},
      {"\xC0\xAF", u"", "--symbol: invalid UTF-8 at byte 1"},
      {"E\xE0\x80\xAF", u"", "--symbol: invalid UTF-8 at byte 2"},
      {"EU\xED\xA0\x80", u"", "--symbol: invalid UTF-8 at byte 3"},
      {"\xF4\x90\x80\x80", u"", "--symbol: invalid UTF-8 at byte 1"},
      {"\xFF", u"", "--symbol: invalid UTF-8 at byte 1"},
  };
  for (const auto& c : cases) {
    Host_Options options;
    std::string error;
    const bool read = Parse_With_Module("query", {"--symbol", c.value}, &options, &error);
    // An empty expected symbol doubles as the mark of a refusal, so this table cannot hold a case
    // whose accepted symbol is empty.
    EXPECT_EQ(read, c.symbol != u"") << c.value;
    EXPECT_EQ(error, c.error) << c.value;
    if (read) {
      EXPECT_EQ(options.fields.symbol, c.symbol) << c.value;
      // As Windows' UTF-16 arguments are read: back to the same bytes.
      EXPECT_EQ(To_Utf8(c.symbol), c.value);
    }
  }
  // Every text option names itself, the key and the instrument included.
  for (const char* name : {"--key", "--instrument", "--company", "--usertime"}) {
    // Both commands are tried because they keep a key and an instrument differently: query as
    // UTF-16 in its fields, stream as narrow strings in its subscriptions. The check must come
    // before either.
    for (const char* command : {"query", "stream"}) {
      Host_Options options;
      std::string error;
      EXPECT_FALSE(Parse_With_Module(command, {name, "\x80"}, &options, &error)) << name;
      EXPECT_EQ(error, std::string(name) + ": invalid UTF-8 at byte 1");
    }
  }
  Host_Options options;
  std::string error;
  // The literal is split because a hex escape takes in every hex digit that follows, and the B of
  // BCD0001 is one. The euro case above is split before its 1 for the same reason.
  ASSERT_TRUE(Parse_With_Module("query",
                                {"--key",
                                 "\xC3\xA9"
                                 "BCD0001"},
                                &options, &error));
  // Nine bytes arrive and eight code units are kept, so a key's length after decoding is not its
  // length on the command line.
  EXPECT_EQ(options.fields.key, u"\u00E9BCD0001");
  // A lone surrogate, which Windows may pass, is refused as such.
  const std::string lone = To_Utf8(u"A\xD800");
  Host_Options refused;
  // The bytes are kept in a named string because the argument list holds only a pointer to them.
  // The A is byte 1, so the surrogate's sequence starts at byte 2.
  EXPECT_FALSE(Parse_With_Module("query", {"--symbol", lone.c_str()}, &refused, &error));
  EXPECT_EQ(error, "--symbol: invalid UTF-8 at byte 2");
}

TEST(HostCommandLine, InfoTakesAFileAndVersionGoesAnywhere) {
  struct Case {
    std::vector<const char*> arguments;
    Host_Command command;
  };
  // --version outranks what would otherwise be refused: a missing command, an unknown option such
  // as --colour after it, or info without its file.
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

}  // namespace
