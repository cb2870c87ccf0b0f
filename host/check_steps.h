// What orvanta-host check makes of each step, apart from the network: the
// bytes a build sends, what an answer or a line means, and the one line and
// exit status each failure gets. Pure: check_command.cpp does the I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/exit_status.h"
#include "host/script_host.h"
#include "request/http_answer.h"

// A data server as a module's facts name it, "host:port".
struct Check_Server {
  std::string host;
  std::uint16_t port = 0;
};

// Reads "host:port"; false when text is not of that form.
bool Read_Check_Server(const std::string& text, Check_Server* server);

// The request text the request build sends for fields to a server of this
// host name, made by the build's own query line and request format; "" when
// the build would send none (a text over its limit).
std::string Check_Request_Text(const Query_Fields& fields, const std::string& host);

// The subscription line the streaming build sends for fields; "" when it
// sends none (a refused kind letter, a line break in a field, a line too
// long).
std::string Check_Subscription_Line(const Query_Fields& fields);

// The first line of a request or an answer, without its line end.
std::string First_Line(const std::string& text);

// What an answer that the server ended in an orderly way holds.
struct Check_Answer {
  bool whole = false;           // a status line and a header ended by a blank line
  int status = 0;               // 0 when the status line carries none
  std::string reason;           // the status line's reason phrase
  std::size_t body_length = 0;  // as the build files it: up to a NUL
};
Check_Answer Read_Check_Answer(const std::string& answer);

// How much of an answer had arrived when it ended too soon: "27 bytes", or,
// once its header gives a length, "9 of the 20 bytes of body its
// Content-Length gives".
std::string Received_Text(std::size_t received, const Answer_Frame& frame);

// The answer limit as the lines name it, "64 MiB".
std::string Answer_Limit_Text();

// Whether a streamed line is filed under key: its first eight characters are
// the key's first eight, as the build files and picks up lines.
bool Line_Is_Under(const std::string& line, const std::string& key);

// Every way a check fails, each with its exit status.
enum class Check_Failure {
  Not_Resolved,
  Refused,
  Connect_Timed_Out,
  Silent,
  Broken,
  Bad_Status,
  Empty_Body,
  No_Line,
  Too_Large,
  Trickled,       // less than Progress_Bytes of the answer within the stall limit
  Too_Long,       // the answer not whole within the exchange limit
  Too_Many_Here,  // turned away: too many clients from this client's address
  Too_Many,       // turned away: too many clients
};

// The reason phrases of the kit server's 503 for a client it turns away
// because it serves as many as it takes, from one address or in all.
constexpr const char* Address_Cap_Reason = "Too many clients from one address";
constexpr const char* Whole_Cap_Reason = "Too many clients";

// Too_Many_Here or Too_Many for an answer that turns the client away;
// Bad_Status for every other.
Check_Failure Turned_Away(const Check_Answer& answer);

// What a failure line names.
struct Check_Scene {
  Build_Kind kind = Build_Kind::Request;
  Check_Server server;
  std::string address;  // the server's IPv4 address, dotted; "" before the lookup
  int stall_ms = 0;
  int exchange_ms = 0;  // request build
  int seconds = 0;
  std::string key;
  std::string symbol;
  std::string detail;  // the answer's status line; what arrived, and how it ended
  std::size_t other_lines = 0;
};

int Failure_Status(Check_Failure failure);
// One line: what happened, at which address, the likely cause and what to try.
std::string Failure_Line(Check_Failure failure, const Check_Scene& scene);

// The bounds check keeps, the build's own or the options' tighter ones, as
// its first step line shows them: "stall 60 s for each 1 KiB of the answer,
// exchange 300 s, answer 64 MiB".
std::string Bounds_Text(const Check_Scene& scene);

// A line as its step shows it: whole, or its start and its length when it is
// long, as one the build files cut at its line limit is.
std::string Shown_Line(const std::string& line);

// Milliseconds, as the step lines show them: "0.4 ms", "1234.5 ms".
std::string Ms_Text(double ms);
