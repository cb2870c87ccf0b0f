/*
 * Holds the check's wording and judgements, while the socket work stays with its caller. Server
 * text becomes a host and port, query fields become the bytes to send, and a received answer
 * becomes a status, a reason and a body length. Each failure is looked up in one table that gives
 * both the exit status and the line to report. Those lines are built from Check_Scene, so the
 * caller must fill in the address, detail and counts before it asks for one.
 */
#include "host/check_steps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/keyed_table.h"
#include "common/query_arguments.h"
#include "common/server_interface.h"
#include "program_text/int_text.h"
#include "request/http_answer.h"
#include "request/http_get.h"
#include "request/query_line.h"
#include "streaming/kept_subscriptions.h"
#include "streaming/line_splitter.h"
#include "streaming/subscription_line.h"

namespace {

// The widest port text, "65535".
constexpr std::size_t Port_Digits = 5;
constexpr long long Port_High = 65535;
constexpr std::size_t Mebibyte = std::size_t{1024} * 1024;
constexpr int Service_Unavailable = 503;
// The most of a line a step line shows.
constexpr std::size_t Shown_Line_Limit = 60;

// Both text builders go through this, and each returns an empty text when the conversion fails,
// which Run_Check reports as nothing to send.
bool Convert(const Query_Fields& fields, Query_Arguments* arguments) {
  return Convert_Query_Arguments(
      fields.key.c_str(), fields.symbol.c_str(), fields.timeframe, fields.usertime.c_str(),
      fields.lastopen.c_str(), fields.instrument.c_str(), fields.lastloaded.c_str(),
      fields.mtgmt.c_str(), fields.ver.c_str(), fields.days, fields.customstart.c_str(),
      fields.customend.c_str(), fields.company.c_str(), fields.account, *arguments);
}

std::string Seconds_Text(int ms) {
  char text[32];
  // %g drops trailing zeros: 5000 becomes "5 s" and 1500 becomes "1.5 s".
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

std::string Progress_Text() { return std::to_string(Progress_Bytes / 1024) + " KiB"; }

std::string Where(const Check_Scene& scene) {
  const std::string port = std::to_string(scene.server.port);
  // The address is empty until the lookup has succeeded; until then the host name stands in for
  // it.
  return (scene.address.empty() ? scene.server.host : scene.address) + ":" + port;
}

// How the kit's server is started for this build's port.
std::string Server_Command(const Check_Scene& scene) {
  return std::string("orvanta-server ") +
         (scene.kind == Build_Kind::Request ? "--http-port " : "--stream-port ") +
         std::to_string(scene.server.port);
}

// What a script gets from an answer that comes too slowly, and what to ask.
constexpr const char* Slow_Advice =
    ", so a script gets the no-data text: is the server overloaded, or the network to it that "
    "slow?";

// A server that serves as many of whom as it takes turned the check away.
std::string Turned_Away_Line(const Check_Scene& scene, const char* whom, const char* what_to_do) {
  // The detail quoted here is the answer's status line, which Check_Query stores before it judges
  // the answer.
  return Where(scene) + " turned this client away (\"" + scene.detail + "\"): it serves as many " +
         whom + " as it takes, so a script gets the no-data text: " + what_to_do +
         ", or wait until some finish, and try again";
}

// The line is a plain function pointer, so the lambdas in the table cannot capture; whatever a
// message needs must come through the scene.
struct Failure_Row {
  Check_Failure failure;
  Exit_Code status;
  std::string (*line)(const Check_Scene& scene);
};

// Row_Of searches by failure, so the order is free except that the first row is also its fallback.
// A new Check_Failure needs a row here, or it is reported as Not_Resolved. Two failures may share
// a status: Trickled and Too_Long both give Exit_Too_Slow, and only their lines tell them apart.
const Failure_Row Failure_Rows[] = {
    {Check_Failure::Not_Resolved, Exit_Not_Resolved,
     [](const Check_Scene& s) {
       return "the data server's name " + s.server.host + " does not resolve here (within " +
              Seconds_Text(s.stall_ms) +
              "): is it the name the module was meant for, and does this machine's name "
              "service know it?";
     }},
    {Check_Failure::Refused, Exit_Refused,
     [](const Check_Scene& s) {
       return "nothing listens at " + Where(s) +
              " (the connection was refused): is the data server running? The kit's: " +
              Server_Command(s);
     }},
    {Check_Failure::Connect_Timed_Out, Exit_Connect_Timed_Out,
     [](const Check_Scene& s) {
       return Where(s) + " did not answer the connect within " + Seconds_Text(s.stall_ms) +
              ": is the address right, and does a firewall let the port through?";
     }},
    {Check_Failure::Silent, Exit_Silent,
     [](const Check_Scene& s) {
       return Where(s) + " took the query but answered nothing within " + Seconds_Text(s.stall_ms) +
              " (the stall limit): the server is stuck, or is not the data server";
     }},
    {Check_Failure::Broken, Exit_Broken,
     [](const Check_Scene& s) {
       // The detail goes inside parentheses, so callers give a phrase such as "it stalled after
       // 512 bytes", not a sentence.
       return Where(s) + " ended the exchange without a whole answer (" + s.detail +
              "): is it the data server, at the right port?";
     }},
    {Check_Failure::Bad_Status, Exit_Bad_Status,
     [](const Check_Scene& s) {
       // A 503 whose reason is neither of the two cap reasons ends here as well.
       return Where(s) + " answered \"" + s.detail +
              "\", not 200: does it serve the build's paths (is it the data server, at the "
              "right port)?";
     }},
    {Check_Failure::Empty_Body, Exit_Empty_Body,
     [](const Check_Scene& s) {
       return Where(s) + " answered \"" + s.detail +
              "\" with an empty body, so a script gets the no-data text: does the server "
              "have data for " +
              s.symbol + "?";
     }},
    {Check_Failure::No_Line, Exit_No_Line,
     [](const Check_Scene& s) {
       // The key is cut to the length Line_Is_Under compares, so the message shows just the part
       // that had to match.
       return "no line under " + s.key.substr(0, Key_Length) + " from " + Where(s) + " within " +
              std::to_string(s.seconds) + " s (" + std::to_string(s.other_lines) +
              " other lines): does the server stream " + s.symbol +
              "? Try a longer --seconds, or another --key or --symbol";
     }},
    {Check_Failure::Too_Large, Exit_Too_Large,
     [](const Check_Scene& s) {
       return Where(s) + " answered more than the " + Answer_Limit_Text() +
              " a module reads of one answer (" + s.detail +
              "), so a script gets the no-data text: does the server send that much for this "
              "query (one for a shorter span asks for less), and is it the data server?";
     }},
    {Check_Failure::Trickled, Exit_Too_Slow,
     [](const Check_Scene& s) {
       // Here the detail reads like "900 bytes in 4 pieces", counted since the last progress mark
       // and not over the whole answer.
       return Where(s) + " sent its answer slower than a module waits for (" + s.detail +
              " within " + Seconds_Text(s.stall_ms) + ", the stall limit, where a module needs " +
              Progress_Text() + ")" + Slow_Advice;
     }},
    {Check_Failure::Too_Long, Exit_Too_Slow,
     [](const Check_Scene& s) {
       return Where(s) + " did not send a whole answer within " + Seconds_Text(s.exchange_ms) +
              " (the exchange limit; " + s.detail + ")" + Slow_Advice;
     }},
    {Check_Failure::Too_Many_Here, Exit_Turned_Away,
     [](const Check_Scene& s) {
       return Turned_Away_Line(s, "clients from this address",
                               "close other clients on this machine (terminals, hosts, checks)");
     }},
    {Check_Failure::Too_Many, Exit_Turned_Away,
     [](const Check_Scene& s) {
       return Turned_Away_Line(s, "clients", "close other clients of this server");
     }},
};

const Failure_Row& Row_Of(Check_Failure failure) {
  for (const Failure_Row& row : Failure_Rows) {
    if (row.failure == failure) return row;
  }
  // Gives callers a valid reference even for a failure that has no row.
  return Failure_Rows[0];
}

}  // namespace

bool Read_Check_Server(const std::string& text, Check_Server* server) {
  // The last colon divides the text, so earlier ones stay in the host. A colon in first place
  // would mean an empty host and is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string port = text.substr(colon + 1);
  long long number = 0;
  // At most five characters and a value from 1 to 65535, so 0 and 70000 are refused and the cast
  // to 16 bits below loses nothing. The server is written only after this test, so a false leaves
  // it as it was.
  if (port.size() > Port_Digits || !Read_Int(port, Int_Form::Digits, 1, Port_High, &number)) {
    return false;
  }
  server->host = text.substr(0, colon);
  server->port = static_cast<std::uint16_t>(number);
  return true;
}

std::string Check_Request_Text(const Query_Fields& fields, const std::string& host) {
  Query_Arguments arguments;
  char line[Query_Line_Capacity];
  if (!Convert(fields, &arguments) || !Build_Query_Line(arguments, line)) return "";
  // The first snprintf only measures and the second writes. For a length of 120 the string gets
  // 121 bytes, as snprintf also writes a terminator, and pop_back then removes it so that it is
  // not sent.
  const int length = std::snprintf(nullptr, 0, Request_Format, line, host.c_str());
  if (length < 0) return "";
  std::string request(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&request[0], request.size(), Request_Format, line, host.c_str());
  request.pop_back();
  return request;
}

std::string Check_Subscription_Line(const Query_Fields& fields) {
  Query_Arguments arguments;
  char line[Subscription_Line_Size];
  if (!Convert(fields, &arguments)) return "";
  // The returned length decides how much of the buffer is taken; a length of 0 gives the same
  // empty text as a failed conversion.
  return std::string(line, Subscription_Line(arguments, line));
}

std::string First_Line(const std::string& text) {
  // With no newline, find returns npos and substr takes the whole text. The carriage return of an
  // HTTP line end is dropped below.
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Check_Answer Read_Check_Answer(const std::string& answer) {
  Check_Answer read;
  std::size_t offset = 0;
  const std::size_t header_end = answer.find(Header_End);
  // An answer counts as whole here once its header has ended and it starts as HTTP; whether the
  // body is complete is for Check_Query's framing to decide.
  read.whole = header_end != std::string::npos && answer.compare(0, 5, "HTTP/") == 0;
  if (!read.whole) return read;
  const std::string status_line = First_Line(answer);
  const std::size_t space = status_line.find(' ');
  // atoi stops at the first character that is not a digit, so "HTTP/1.1 503 Busy" gives 503, and a
  // word in that place gives 0.
  if (space != std::string::npos) read.status = std::atoi(status_line.c_str() + space + 1);
  // If no space was found, space + 1 wraps round to 0; the test below checks both positions before
  // the result is used.
  const std::size_t reason = status_line.find(' ', space + 1);
  if (space != std::string::npos && reason != std::string::npos) {
    // Takes everything after the second space, so a reason of several words stays whole for
    // Turned_Away to compare.
    read.reason = status_line.substr(reason + 1);
  }
  if (!Answer_Body(answer.data(), answer.size(), &offset, &read.body_length)) {
    read.body_length = 0;
  }
  return read;
}

std::string Received_Text(std::size_t received, const Answer_Frame& frame) {
  if (frame.framing != Answer_Framing::Framed) return std::to_string(received) + " bytes";
  // Header bytes are left out: 700 received with the body at offset 200 and a length of 4000 reads
  // "500 of the 4000 bytes". The subtraction needs received to include the whole header.
  return std::to_string(received - frame.body_offset) + " of the " +
         std::to_string(frame.body_length) + " bytes of body its Content-Length gives";
}

std::string Answer_Limit_Text() { return std::to_string(Answer_Limit / Mebibyte) + " MiB"; }

bool Line_Is_Under(const std::string& line, const std::string& key) {
  const auto length = static_cast<std::size_t>(Key_Length);
  // Both sizes are tested first because compare clips to the shorter text, and two equal short
  // texts would otherwise match.
  return line.size() >= length && key.size() >= length &&
         line.compare(0, length, key, 0, length) == 0;
}

Check_Failure Turned_Away(const Check_Answer& answer) {
  // Bad_Status here means only "not turned away", and even a 200 returns it. Answer_Status
  // therefore goes on to test the status itself.
  if (answer.status != Service_Unavailable) return Check_Failure::Bad_Status;
  if (answer.reason == Address_Cap_Reason) return Check_Failure::Too_Many_Here;
  if (answer.reason == Whole_Cap_Reason) return Check_Failure::Too_Many;
  return Check_Failure::Bad_Status;
}

std::string Bounds_Text(const Check_Scene& scene) {
  // The request build is bounded by progress, total time and size, the streaming build by line
  // length and the wait for a first line, so each text names its own limits.
  if (scene.kind == Build_Kind::Request) {
    return "stall " + Seconds_Text(scene.stall_ms) + " for each " + Progress_Text() +
           " of the answer, exchange " + Seconds_Text(scene.exchange_ms) + ", answer " +
           Answer_Limit_Text();
  }
  return "stall " + Seconds_Text(scene.stall_ms) + ", lines cut at " + std::to_string(Line_Limit) +
         " bytes, first line within " + std::to_string(scene.seconds) + " s";
}

std::string Shown_Line(const std::string& line) {
  // Up to 60 bytes are shown unchanged; a line of 200 shows its first 60, then "... (200 bytes)".
  if (line.size() <= Shown_Line_Limit) return line;
  return line.substr(0, Shown_Line_Limit) + "... (" + std::to_string(line.size()) + " bytes" +
         (line.size() == Line_Limit ? ", the line limit: the build files it cut)" : ")");
}

int Failure_Status(Check_Failure failure) { return Row_Of(failure).status; }

// Uses the same row as Failure_Status, so the text and the exit status agree.
std::string Failure_Line(Check_Failure failure, const Check_Scene& scene) {
  return Row_Of(failure).line(scene);
}

std::string Ms_Text(double ms) {
  char text[32];
  // One decimal keeps steps shorter than a millisecond visible: 0.42 becomes "0.4 ms".
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}
