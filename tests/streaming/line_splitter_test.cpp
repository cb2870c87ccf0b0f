/*
 * Feeds byte sequences to the line splitter as a connection would deliver them and checks exactly
 * which lines come out. Each case is a list of steps, played in order against one assembly, so a
 * piece held after one receive, or a rest being dropped, carries into the next step. The lines
 * handed to the callback are gathered in one vector and compared with the expected ones, order and
 * number included.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "streaming/line_splitter.h"

namespace {

struct Step {
  enum Kind { Feed, End, Drop } kind;
  std::string bytes;
};

Step Feed(std::string bytes) { return {Step::Feed, std::move(bytes)}; }
template <std::size_t N>
Step Feed_Raw(const char (&bytes)[N]) {  // keeps NUL bytes
  return {Step::Feed, std::string(bytes, N - 1)};
}
const Step End{Step::End, ""};
const Step Drop{Step::Drop, ""};

// context is the vector whose address Split_All passes along. The bytes are copied into it, and a
// NUL in any line handed out fails the test, whatever the case expects.
void Collect(const char* line, std::size_t length, void* context) {
  EXPECT_EQ(std::memchr(line, '\0', length), nullptr);
  static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
}

std::vector<std::string> Split_All(const std::vector<Step>& steps) {
  // Fresh for each case, so nothing held or being dropped leaks into the next one.
  Line_Assembly assembly;
  std::vector<std::string> lines;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Feed:
        Split_Lines(assembly, step.bytes.data(), step.bytes.size(), Collect, &lines);
        break;
      case Step::End:
        Finish_Lines(assembly, Collect, &lines);
        break;
      case Step::Drop:
        Drop_Held_Line(assembly);
        break;
    }
  }
  return lines;
}

// These constants stand above Cases because globals in one source file are initialized in order,
// and the table copies them.
const std::string Full(Line_Limit, 'x');
const std::string Nul(1, '\0');

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> lines;
};

// Around the limit, one byte decides: after Line_Limit - 3 bytes, "xxx" fills the line before the
// NUL is reached, so it goes out, while "xx" leaves it one short and the NUL drops it. The
// over-long case needs a Line_Limit between 6000 and 12000.
const Case Cases[] = {
    {"carriage return and line feed", {Feed("ABCD1234 data\r\n")}, {"ABCD1234 data"}},
    {"line feeds only", {Feed("\n\n\n")}, {}},
    {"empty pieces skipped", {Feed("\nA\n\n\nB\n")}, {"A", "B"}},
    {"lone carriage return is the empty line", {Feed("\r\n")}, {""}},
    {"one trailing carriage return removed", {Feed("A\r\r\n")}, {"A\r"}},
    {"inner carriage return kept", {Feed("A\rB\n")}, {"A\rB"}},
    {"piece completed by the next receive", {Feed("AB"), Feed("CD\nEF\n")}, {"ABCD", "EF"}},
    {"piece held over several receives", {Feed("A"), Feed("B"), Feed("C\n")}, {"ABC"}},
    {"line end split between receives", {Feed("AB\r"), Feed("\nC\n")}, {"AB", "C"}},
    {"held piece waits for its end", {Feed("A\nB")}, {"A"}},
    {"end of stream files the held piece", {Feed("A\nB\r"), End}, {"A", "B"}},
    {"end of stream with nothing held", {Feed("A\n"), End, End}, {"A"}},
    {"dropped piece is forgotten", {Feed("A\nB"), Drop, Feed("C\n")}, {"A", "C"}},
    {"NUL drops its own line and the lines after it stand",
     {Feed_Raw("A\nB\0C\nD\nE")},
     {"A", "D"}},
    {"NUL drops a held piece and its completion", {Feed("AB"), Feed_Raw("C\0D\nE\n")}, {"E"}},
    {"NUL first with nothing held", {Feed_Raw("\0A\nB\n")}, {"B"}},
    {"NUL after a line feed", {Feed_Raw("A\n\0B\nC\n")}, {"A", "C"}},
    {"line with a NUL dropped up to its line feed in a later receive",
     {Feed_Raw("A\nB\0"), Feed("OTHERKEY rest\nC\n")},
     {"A", "C"}},
    {"two NULs in one line, then one in the next", {Feed_Raw("\0x\0\nY\nZ\0\nW\n")}, {"Y", "W"}},
    {"full line without line feed goes out at once", {Feed(Full)}, {Full}},
    {"full line then its line feed", {Feed(Full), Feed("\nA\n")}, {Full, "A"}},
    {"full line and line feed together", {Feed(Full + "\n")}, {Full}},
    {"over-long line goes out cut and its rest is dropped",
     {Feed(std::string(6000, 'a')), Feed(std::string(6000, 'b') + "\nNEXT\n")},
     {std::string(6000, 'a') + std::string(Line_Limit - 6000, 'b'), "NEXT"}},
    {"rest dropped over several receives, another key's text included",
     {Feed(Full), Feed("OTHERKEY looks like a line"), Feed(std::string(20000, 'y')),
      Feed("tail\nAFTER\n")},
     {Full, "AFTER"}},
    {"NUL past the limit in the receive that reaches it: the line goes out cut",
     {Feed(std::string(Line_Limit - 3, 'x')), Feed("xxx" + Nul + "y\nNEW\n")},
     {Full, "NEW"}},
    {"NUL past the limit in one receive", {Feed(Full + "yy" + Nul + "\nNEW\n")}, {Full, "NEW"}},
    {"NUL just short of the limit drops the line",
     {Feed(std::string(Line_Limit - 3, 'x')), Feed("xx" + Nul + "y\nNEW\n")},
     {"NEW"}},
    {"NUL within a dropped rest keeps dropping to the line feed",
     {Feed(Full + "more"), Feed_Raw("x\0y"), Feed("z\nNEW\n")},
     {Full, "NEW"}},
    {"end of stream ends the dropping", {Feed(Full + "more"), End, Feed("NEW\n")}, {Full, "NEW"}},
    {"reconnect ends the dropping", {Feed(Full + "more"), Drop, Feed("NEW\n")}, {Full, "NEW"}},
};

TEST(LineSplitter, Cases) {
  for (const Case& item : Cases) {
    // EXPECT rather than ASSERT, so the cases after a failing one still run.
    EXPECT_EQ(Split_All(item.steps), item.lines) << item.name;
  }
}

}  // namespace
