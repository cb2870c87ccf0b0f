// orvanta-host check: what the module's build does with its data server,
// step by step, through the library's own platform layer: the lookup, the
// connect, then one query or one subscription. What each step means is
// check_steps.cpp's.
#include <cstdio>
#include <memory>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "host/check_steps.h"
#include "host/commands.h"
#include "host/console_lines.h"
#include "host/module_file.h"
#include "host/module_report.h"
#include "host/wide_text.h"
#include "platform.h"
#include "request/http_get.h"
#include "streaming/line_splitter.h"

namespace {

// How long stream's after-the-fact connect waits.
constexpr int Probe_Limit_Ms = 2000;

// A step's name and what happened, one line on standard output.
void Step(const char* name, const std::string& what) {
  std::printf("%-10s %s\n", name, what.c_str());
  std::fflush(stdout);
}

int Fail(Check_Failure failure, const Check_Scene& scene) {
  Report(Failure_Line(failure, scene));
  return Failure_Status(failure);
}

// The platform's clock counts whole milliseconds; a step on loopback takes
// less.
std::string Since(Host_Clock::time_point start) {
  return Ms_Text(std::chrono::duration<double, std::milli>(Host_Clock::now() - start).count());
}

// The module's build, its data server and the stall limit, from its facts;
// Exit_Done or the status it fails with.
int Read_Scene(const Host_Options& options, Check_Scene* scene) {
  Module_Facts facts;
  const int read = Read_Command_Facts(options.module, &facts);
  if (read != Exit_Done) return read;
  if (facts.format == Module_Format::Unknown) {
    Report(Not_A_Module_Text(options.module, "a module"));
    return Exit_Not_Loadable;
  }
  if (!Has_Build_Facts(facts)) {
    Report(No_Build_Facts_Text(options.module, ", so its data server is unknown"));
    return Exit_No_Facts;
  }
  const bool request = facts.build == "request";
  if (!request && facts.build != "streaming") {
    Report(options.module + " is the " + facts.build +
           " program, not a module: check takes the request or the streaming build");
    return Exit_Not_Loadable;
  }
  const std::string& server = request ? facts.http : facts.stream;
  if (!Read_Check_Server(server, &scene->server)) {
    Report(options.module + " names no data server it was built for");
    return Exit_No_Facts;
  }
  scene->kind = request ? Build_Kind::Request : Build_Kind::Streaming;
  scene->stall_ms = options.stall_ms != 0 ? options.stall_ms : Stall_Limit_Ms;
  scene->exchange_ms = options.exchange_ms != 0 ? options.exchange_ms : Exchange_Limit_Ms;
  scene->seconds = options.first_line_seconds;
  Step("module", options.module + ": " + facts.build + " build " + facts.version +
                     " for the data server " + server);
  return Exit_Done;
}

// The lookup, or the dotted address, and the connect; Exit_Done with the
// connected socket, or the status it fails with.
int Connect(Check_Scene* scene, Deadline exchange_end, Socket_Handle* socket) {
  const auto looked_up = Host_Clock::now();
  std::uint32_t address = 0;
  if (!Resolve_Ipv4(scene->server.host.c_str(), &address, Deadline_In(scene->stall_ms))) {
    Step("lookup", scene->server.host + " does not resolve (" + Since(looked_up) + ")");
    return Fail(Check_Failure::Not_Resolved, *scene);
  }
  const auto* octets = reinterpret_cast<const unsigned char*>(&address);
  scene->address = std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
                   std::to_string(octets[2]) + "." + std::to_string(octets[3]);
  if (scene->kind == Build_Kind::Streaming || scene->address == scene->server.host) {
    Step("address", scene->address + ", dotted: no lookup");
  } else {
    Step("lookup", scene->server.host + " is " + scene->address + " (" + Since(looked_up) + ")");
  }
  *socket = Tcp_Open();
  const auto connecting = Host_Clock::now();
  const Io_Status connected =
      *socket == No_Socket
          ? Io_Error
          : Tcp_Connect(*socket, address, scene->server.port,
                        Earlier_Deadline(Deadline_In(scene->stall_ms), exchange_end));
  const std::string where = scene->address + ":" + std::to_string(scene->server.port);
  if (connected == Io_Done) {
    Step("connect", where + " in " + Since(connecting));
    return Exit_Done;
  }
  const bool stalled = connected == Io_Stalled;
  Step("connect", where + (stalled ? " not answered in " : " refused in ") + Since(connecting));
  return Fail(stalled ? Check_Failure::Connect_Timed_Out : Check_Failure::Refused, *scene);
}

// What a whole answer's status line and body mean for a script.
int Answer_Status(const Check_Answer& read, const Check_Scene& scene) {
  const Check_Failure turned_away = Turned_Away(read);
  if (turned_away != Check_Failure::Bad_Status) return Fail(turned_away, scene);
  if (read.status != 200) return Fail(Check_Failure::Bad_Status, scene);
  if (read.body_length == 0) return Fail(Check_Failure::Empty_Body, scene);
  return Exit_Done;
}

// Sends text whole by deadline; false when it could not.
bool Send_All(Socket_Handle socket, const std::string& text, Deadline deadline) {
  std::size_t sent = 0;
  return Tcp_Send(socket, text.data(), text.size(), deadline, &sent) == Io_Done;
}

// The request build's exchange: one query, the answer read to its end, which
// its Content-Length gives or else the server's close. As the build bounds
// it, each Progress_Bytes of the answer must arrive within the stall limit of
// the last, and the whole exchange ends by exchange_end.
int Check_Query(Socket_Handle socket, const std::string& request, Deadline exchange_end,
                Check_Scene* scene) {
  Step("query", First_Line(request));
  const auto start = Host_Clock::now();
  if (!Send_All(socket, request, Earlier_Deadline(Deadline_In(scene->stall_ms), exchange_end))) {
    scene->detail = "the query could not be sent";
    return Fail(Check_Failure::Broken, *scene);
  }
  std::string answer;
  Answer_Frame frame;
  char buffer[Receive_Limit];
  std::size_t progress_mark = 0;
  std::size_t pieces = 0;  // receives since the progress mark
  Deadline progress_deadline = Deadline_In(scene->stall_ms);
  for (;;) {
    std::size_t received = 0;
    const Io_Status status =
        Tcp_Receive(socket, buffer, sizeof buffer,
                    Earlier_Deadline(progress_deadline, exchange_end), &received);
    if (status == Io_Stalled && Deadline_Passed(exchange_end)) {
      scene->detail = Received_Text(answer.size(), frame) + " in " + Since(start);
      Step("answer", "not whole within the exchange limit: " + scene->detail);
      return Fail(Check_Failure::Too_Long, *scene);
    }
    if (status == Io_Stalled && answer.empty()) {
      Step("answer", "nothing in " + Since(start));
      return Fail(Check_Failure::Silent, *scene);
    }
    // Bytes that kept coming, too few of them: the build gives up as it does
    // on a silent server.
    if (status == Io_Stalled && pieces > 1) {
      scene->detail = std::to_string(answer.size() - progress_mark) + " bytes in " +
                      std::to_string(pieces) + " pieces";
      Step("answer", "trickled: " + scene->detail + " in the last stall limit, " +
                         Received_Text(answer.size(), frame) + " in " + Since(start));
      return Fail(Check_Failure::Trickled, *scene);
    }
    // A close cuts an answer whose length its header gives short of it.
    if (status != Io_Done || (received == 0 && frame.framing == Answer_Framing::Framed)) {
      scene->detail = std::string(status == Io_Stalled ? "it stalled"
                                  : status == Io_Done  ? "it closed the connection"
                                                       : "the connection was reset") +
                      " after " + Received_Text(answer.size(), frame);
      Step("answer", scene->detail);
      return Fail(Check_Failure::Broken, *scene);
    }
    if (received == 0) break;
    answer.append(buffer, received);
    ++pieces;
    Feed_Answer_Frame(answer.data(), answer.size(), &frame);
    if (frame.framing == Answer_Framing::Over_Limit || answer.size() > Answer_Limit) {
      const bool framed = frame.framing == Answer_Framing::Over_Limit;
      scene->detail = framed ? "as its Content-Length says"
                             : std::to_string(answer.size()) + " bytes and no end yet";
      Step("answer", (framed ? "a Content-Length past the " : "past the ") + Answer_Limit_Text() +
                         " limit after " + std::to_string(answer.size()) + " bytes in " +
                         Since(start));
      return Fail(Check_Failure::Too_Large, *scene);
    }
    if (frame.framing == Answer_Framing::Conflicting) {
      scene->detail = "Content-Length fields that disagree";
      Step("answer", scene->detail + " in " + Since(start));
      return Fail(Check_Failure::Broken, *scene);
    }
    // As the build does, the answer ends with its body: a server or relay
    // that holds the connection open is not waited for.
    if (Answer_Whole(frame, answer.size())) {
      answer.resize(frame.body_offset + frame.body_length);
      break;
    }
    if (answer.size() - progress_mark >= Progress_Bytes) {
      progress_mark = answer.size();
      pieces = 0;
      progress_deadline = Deadline_In(scene->stall_ms);
    }
  }
  const Check_Answer read = Read_Check_Answer(answer);
  if (!read.whole) {
    scene->detail = std::to_string(answer.size()) + " bytes, no HTTP header ended by a blank line";
    Step("answer", scene->detail + " in " + Since(start));
    return Fail(Check_Failure::Broken, *scene);
  }
  scene->detail = First_Line(answer);
  Step("answer", "status " + std::to_string(read.status) + ", " + std::to_string(read.body_length) +
                     " bytes of body in " + Since(start));
  return Answer_Status(read, *scene);
}

// What the build's line splitter has handed back so far.
struct Stream_Lines {
  const Check_Scene* scene = nullptr;
  std::string found;  // the first line under the key
  bool under_key = false;
  std::size_t other_lines = 0;
};

void Take_Line(const char* line, std::size_t length, void* context) {
  auto* lines = static_cast<Stream_Lines*>(context);
  if (lines->under_key) return;
  const std::string text(line, length);
  if (Line_Is_Under(text, lines->scene->key)) {
    lines->found = text;
    lines->under_key = true;
  } else {
    ++lines->other_lines;
  }
}

// The streaming build's subscription, then the lines until one is under the
// key or --seconds have passed. The lines are split as the build splits
// them, so one is found exactly when the build would file it.
int Check_Stream(Socket_Handle socket, const std::string& subscription, Check_Scene* scene) {
  Step("subscribe", First_Line(subscription));
  const auto start = Host_Clock::now();
  if (!Send_All(socket, subscription, Deadline_In(scene->stall_ms))) {
    scene->detail = "the subscription could not be sent";
    return Fail(Check_Failure::Broken, *scene);
  }
  const Deadline end = Deadline_In(scene->seconds * 1000);
  const auto assembly = std::make_unique<Line_Assembly>();
  Stream_Lines lines;
  lines.scene = scene;
  char buffer[Receive_Limit];
  while (!lines.under_key) {
    std::size_t received = 0;
    const Io_Status status = Tcp_Receive(socket, buffer, sizeof buffer, end, &received);
    if (status == Io_Stalled) {
      scene->other_lines = lines.other_lines;
      Step("line", "none under " + scene->key + " in " + Since(start));
      return Fail(Check_Failure::No_Line, *scene);
    }
    if (status == Io_Done && received > 0) {
      Split_Lines(*assembly, buffer, received, Take_Line, &lines);
      continue;
    }
    // The build files the held piece at the end of the stream.
    if (status == Io_Done) Finish_Lines(*assembly, Take_Line, &lines);
    if (lines.under_key) break;
    scene->other_lines = lines.other_lines;
    scene->detail = status == Io_Done ? "it closed the connection" : "it reset the connection";
    Step("line", scene->detail + " after " + std::to_string(scene->other_lines) +
                     " other lines, in " + Since(start));
    return Fail(Check_Failure::Broken, *scene);
  }
  Step("line", Shown_Line(lines.found) + " after " + Since(start));
  return Exit_Done;
}

}  // namespace

int Run_Check(const Host_Options& options) {
  Check_Scene scene;
  const int read = Read_Scene(options, &scene);
  if (read != Exit_Done) return read;
  const Query_Fields fields = Check_Fields(options, scene.kind);
  scene.key = Narrow(fields.key);
  scene.symbol = Narrow(fields.symbol);
  const bool request = scene.kind == Build_Kind::Request;
  const std::string sent =
      request ? Check_Request_Text(fields, scene.server.host) : Check_Subscription_Line(fields);
  if (sent.empty()) {
    const std::string warning = request ? "" : Stream_Key_Warning(scene.key);
    Report("the build sends nothing for --key " + scene.key + " and --symbol " + scene.symbol +
           (warning.empty() ? "" : ": " + warning));
    return Exit_Usage;
  }
  if (!Net_Start()) {
    Report("the system's socket service did not start");
    return Exit_Not_Started;
  }
  Step("bounds", Bounds_Text(scene));
  // The build's exchange limit counts from before its connect.
  const Deadline exchange_end = request ? Deadline_In(scene.exchange_ms) : No_Deadline;
  Socket_Handle socket = No_Socket;
  int status = Connect(&scene, exchange_end, &socket);
  if (status == Exit_Done) {
    status = request ? Check_Query(socket, sent, exchange_end, &scene)
                     : Check_Stream(socket, sent, &scene);
  }
  if (status == Exit_Done) Step("check", "done: the data server answers as a script needs");
  if (socket != No_Socket) Tcp_Close(socket);
  Net_Stop();
  return status;
}

std::string Probe_Server(const std::string& server_text) {
  Check_Server server;
  std::uint32_t address = 0;
  if (!Read_Check_Server(server_text, &server) || !Net_Start()) return "";
  std::string found;
  const Deadline deadline = Deadline_In(Probe_Limit_Ms);
  const Socket_Handle socket = Tcp_Open();
  if (Resolve_Ipv4(server.host.c_str(), &address, deadline) && socket != No_Socket) {
    switch (Tcp_Connect(socket, address, server.port, deadline)) {
      case Io_Done:
        found = "it accepts connections";
        break;
      case Io_Stalled:
        found = "a connect to it was not answered";
        break;
      default:
        found = "the connection was refused: nothing listens there";
        break;
    }
  }
  if (socket != No_Socket) Tcp_Close(socket);
  Net_Stop();
  return found;
}
