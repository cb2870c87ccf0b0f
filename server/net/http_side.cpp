// The HTTP side: one GET per connection, answered and closed, as HTTP/1.0 has
// it. A connection's request head and the write of its answer each have a
// time limit, so a client that sends slowly or never reads costs a slot for a
// bounded time only. The making of an answer has none: its work is bounded by
// the query's limits, and an answer the server has begun is always sent, or
// its log line says it was not.
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "common/server_interface.h"
#include "server/console/api.h"
#include "server/console/events.h"
#include "server/console/fault_state.h"
#include "server/console/journal.h"
#include "server/log.h"
#include "server/net/answer_threads.h"
#include "server/net/listening.h"
#include "server/net/outage.h"
#include "server/net/server.h"
#include "server/net/stream_client.h"
#include "server/net/stream_faults.h"
#include "server/net/upstream.h"
#include "server/protocol/answer_text.h"
#include "server/protocol/http_request.h"
#include "server/protocol/query_text.h"
#include "server/sources/faults.h"
#include "server/sources/kind_answers.h"

namespace {

// How long a client may take from accept to the end of its request head.
constexpr int Head_Limit_Ms = 5000;
// How long a client may take to take its answer, from the start of the write
// to the end of the drain after it.
constexpr int Write_Limit_Ms = 10000;
// What is read at once: of the request head, and after the answer while the
// client closes its side, when the rest is dropped with the connection.
constexpr std::size_t Read_Size = 4096;
constexpr int Drain_Limit = 16;

// Where a connection is; its deadline, when armed, ends the stage it was
// armed for.
enum class Http_Stage { Head, Making, Writing, Draining, Silent };

struct Http_Client {
  explicit Http_Client(asio::io_context& io) : socket(io), deadline(io) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer deadline;
  asio::ip::address address;
  std::string peer;
  std::string input;
  std::string output;
  // The answer's log line once it is written, and its beginning and end when
  // it is not: "GET ... -> 200" and " (63 bytes)".
  std::string logged_head;
  std::string logged_tail;
  std::array<char, Read_Size> chunk;
  // The exchange as the journal keeps it, added once, when it ends, and the
  // query's account, masked in the answer's head it keeps.
  Journal_Entry entry;
  std::string account;
  bool journaled = false;
  int drains = 0;
  // Counts the deadlines armed, so a wait that expired as it was moved on
  // does nothing.
  unsigned deadline_count = 0;
  Http_Stage stage = Http_Stage::Head;
  bool counted = false;  // admitted, so released at its close
  bool closed = false;
};

using Client_Pointer = std::shared_ptr<Http_Client>;

void Close_Client(Server& server, const Client_Pointer& client) {
  if (client->closed) return;
  client->closed = true;
  if (client->counted) Release_Client(server.http_clients, client->address);
  std::error_code ignored;
  client->deadline.cancel();
  client->socket.close(ignored);
}

// Where the body of a raw answer begins, after the blank line that ends its
// head; 0 for an answer without a head, which is all body.
std::size_t Body_Start(const std::string& answer) {
  std::size_t body = answer.find("\r\n\r\n");
  body = body == std::string::npos ? answer.find("\n\n") : body + 2;
  return body == std::string::npos ? 0 : body + 2;
}

// Adds the exchange to the journal once: the answer's text when it was
// sent, or why it was not.
void Journal_Exchange(Server& server, Http_Client& client, const std::string& answer, bool sent,
                      const std::string& why) {
  if (client.journaled || !server.journal.keeping) return;
  client.journaled = true;
  Journal_Entry& entry = client.entry;
  entry.answered_ms = Utc_Now_Ms();
  entry.sent = sent;
  entry.not_sent = why;
  if (answer.size() > 12 && answer.compare(0, 5, "HTTP/") == 0) {
    entry.status = std::atoi(answer.c_str() + 9);
    entry.body_bytes = answer.size() - Body_Start(answer);
    entry.body_head =
        Body_Head(std::string_view(answer).substr(Body_Start(answer)), client.account);
    entry.response_headers = Head_Headers(answer.substr(0, Body_Start(answer)));
    const std::size_t type = answer.find("\r\nContent-Type: ");
    if (type != std::string::npos && type < Body_Start(answer)) {
      const std::size_t from = type + 16;
      entry.content_type = answer.substr(from, answer.find('\r', from) - from);
    }
  }
  Add_Entry(server.journal, std::move(entry));
}

// Reads whatever the client still sends until it closes, so closing our side
// does not reset a connection whose answer is still on its way.
void Drain(Server& server, const Client_Pointer& client) {
  client->socket.async_read_some(asio::buffer(client->chunk),
                                 [&server, client](std::error_code error, std::size_t) {
                                   if (error || ++client->drains >= Drain_Limit) {
                                     return Close_Client(server, client);
                                   }
                                   Drain(server, client);
                                 });
}

// The log line of an answer that was not sent, and why.
void Log_Unsent(Server& server, Http_Client& client, const std::string& why) {
  Journal_Exchange(server, client, client.output, false, why);
  Log_Event("http", client.peer,
            client.logged_head + " not sent" + client.logged_tail + ": " + why);
}

// Moves the connection to stage, ended after ms by the deadline.
void Arm_Deadline(Server& server, const Client_Pointer& client, Http_Stage stage, int ms) {
  client->stage = stage;
  const unsigned armed = ++client->deadline_count;
  client->deadline.expires_after(std::chrono::milliseconds(ms));
  client->deadline.async_wait([&server, client, armed](std::error_code error) {
    if (error || client->closed || armed != client->deadline_count) return;
    switch (client->stage) {
      case Http_Stage::Head:
        Log_Event("http", client->peer,
                  "closed: no whole request within " + std::to_string(Head_Limit_Ms / 1000) + " s");
        Journal_Exchange(server, *client, "", false, "no whole request");
        break;
      case Http_Stage::Writing:
        Log_Unsent(server, *client,
                   "not taken within " + std::to_string(Write_Limit_Ms / 1000) + " s");
        break;
      case Http_Stage::Silent:
        Log_Event("http", client->peer, "timed out");
        Journal_Exchange(server, *client, "", false, "held silent by the fault");
        break;
      case Http_Stage::Making:
      case Http_Stage::Draining:
        break;
    }
    Close_Client(server, client);
  });
}

// Moves the connection to stage with no deadline.
void Disarm_Deadline(const Client_Pointer& client, Http_Stage stage) {
  client->stage = stage;
  ++client->deadline_count;
  client->deadline.cancel();
}

// Writes text and then logs logged_head and logged_tail as one line, or that
// the answer was not sent, and why.
void Send_Text(Server& server, const Client_Pointer& client, std::string text,
               std::string logged_head, std::string logged_tail = "") {
  client->logged_head = std::move(logged_head);
  client->logged_tail = std::move(logged_tail);
  if (client->closed) return Log_Unsent(server, *client, "the connection was closed");
  client->output = std::move(text);
  Arm_Deadline(server, client, Http_Stage::Writing, Write_Limit_Ms);
  asio::async_write(client->socket, asio::buffer(client->output),
                    [&server, client](std::error_code error, std::size_t) {
                      if (client->closed) return;
                      if (error) {
                        Log_Unsent(server, *client, error.message());
                        return Close_Client(server, client);
                      }
                      Log_Event("http", client->peer, client->logged_head + client->logged_tail);
                      Journal_Exchange(server, *client, client->output, true, "");
                      client->stage = Http_Stage::Draining;
                      std::error_code ignored;
                      client->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                      Drain(server, client);
                    });
}

// The size of an answer's body as the log shows it.
std::string Body_Size(std::size_t bytes) { return " (" + std::to_string(bytes) + " bytes)"; }

void Send_Answer(Server& server, const Client_Pointer& client, const std::string& what,
                 const Answer& answer) {
  Send_Text(server, client, Http_Answer_Text(answer), what + " -> " + std::to_string(answer.status),
            Body_Size(answer.body.size()));
}

// The status of a raw answer, for the log.
std::string Status_Of(const std::string& answer) {
  const std::size_t space = answer.find(' ');
  return space == std::string::npos ? "?" : answer.substr(space + 1, 3);
}

// The size of a raw answer's body, so every log line counts the same bytes.
std::string Body_Bytes_Of(const std::string& answer) {
  return Body_Size(answer.size() - Body_Start(answer));
}

// Makes the answer from the kind table: at once, or on a worker when it may
// be long to make.
void Answer_From_Kinds(Server& server, const Client_Pointer& client, const std::string& what,
                       const std::string& path, Query_Values values) {
  if (!Is_Bulky_Path(path)) {
    return Send_Answer(server, client, what, Make_Answer(path, values, nullptr));
  }
  // A worker makes the answer from what it is given here and nothing else;
  // only io's thread touches the client, before and after.
  std::shared_ptr<const User_Data> data;
  if (server.options.source == Data_Source::User_Files) data = server.user_data;
  asio::post(server.workers, [&server, client = client, what = what, path = path,
                              values = std::move(values), data = std::move(data)]() mutable {
    Answer answer;
    try {
      answer = Make_Answer(path, values, data.get());
    } catch (const std::exception&) {
      // Out of memory on a worker costs this answer, not the server.
      answer = {503, "the answer could not be made\n"};
    }
    // The answer's text is made here too, so io's thread only writes and
    // logs it.
    asio::post(
        server.io,
        [&server, client = std::move(client), head = what + " -> " + std::to_string(answer.status),
         tail = Body_Size(answer.body.size()), text = Http_Answer_Text(answer)]() mutable {
          Send_Text(server, client, std::move(text), std::move(head), std::move(tail));
        });
  });
}

void Answer_From_Recording(Server& server, const Client_Pointer& client, const std::string& what,
                           const std::string& target) {
  const auto found = server.recording.answers.find(Mask_Account(target));
  if (found == server.recording.answers.end()) {
    return Send_Answer(server, client, what, {404, "not recorded\n"});
  }
  Send_Text(server, client, found->second, what + " -> replayed " + Status_Of(found->second),
            Body_Bytes_Of(found->second));
}

// The upstream exchange has a deadline of its own, then the answer gets the
// usual time to be written.
void Answer_From_Upstream(Server& server, const Client_Pointer& client, const std::string& what,
                          const std::string& target) {
  Fetch_From_Upstream(
      server, target, [&server, client, what, target](bool fetched, const std::string& answer) {
        if (!fetched) {
          return Send_Answer(server, client, what,
                             {502, "the upstream server could not be reached or did not answer\n"});
        }
        // A failed write is a warning of the recording's own, told once; the
        // answer's line says whether this one was kept.
        const bool recorded = Record_Answer(server.options.directory, target, answer);
        Send_Text(
            server, client, answer,
            what + (recorded ? " -> recorded " : " -> relayed, not recorded, ") + Status_Of(answer),
            Body_Bytes_Of(answer));
      });
}

void Answer_Request(Server& server, const Client_Pointer& client, const Http_Request& request) {
  const std::string what = "GET " + Log_Safe(request.target);
  Query_Values values;
  std::string reason;
  const Query_Verdict verdict = Decode_Query(request.query, &values, &reason);
  if (verdict == Query_Verdict::Broken_Escape) {
    return Send_Answer(server, client, what, Bad_Query(reason));
  }
  // The index is this server's own page whatever it serves from.
  if (request.path == "/") return Send_Answer(server, client, what, Index_Page());
  switch (server.options.source) {
    case Data_Source::Synthetic:
    case Data_Source::User_Files:
      // A control character would reach the answers made here; a recording
      // relays and looks up the query line as it came.
      if (verdict == Query_Verdict::Control_Character) {
        return Send_Answer(server, client, what, Bad_Query(reason));
      }
      return Answer_From_Kinds(server, client, what, request.path, std::move(values));
    case Data_Source::Replay:
      return Answer_From_Recording(server, client, what, request.target);
    case Data_Source::Record:
      return Answer_From_Upstream(server, client, what, request.target);
  }
}

// With an HTTP fault, a chosen request of those it is aimed at gets it in
// place of its answer, or before it when late; the index page never does.
void Answer_Or_Fault(Server& server, const Client_Pointer& client, const Http_Request& request) {
  const Fault_State faults = Current_Faults();
  const Http_Fault& fault = faults.http;
  if (fault.kind == Http_Fault_Kind::None || request.path == "/" ||
      !Fault_Aimed_At(faults, client->entry.kind_letter, client->entry.symbol) ||
      !Fault_Chosen(Choice_Of(faults), Next_Fault_Request(), Fault_Draw())) {
    return Answer_Request(server, client, request);
  }
  const std::string what = "GET " + Log_Safe(request.target) + " -> fault: ";
  std::error_code ignored;
  switch (fault.kind) {
    case Http_Fault_Kind::None:
      return;
    case Http_Fault_Kind::Late: {
      const int delay_ms = Late_Delay_Ms(fault, Fault_Draw());
      client->entry.fault = "late " + std::to_string(delay_ms) + " ms";
      Log_Event("http", client->peer, what + "late " + std::to_string(delay_ms) + " ms");
      auto timer =
          std::make_shared<asio::steady_timer>(server.io, std::chrono::milliseconds(delay_ms));
      timer->async_wait([&server, client, request, timer](std::error_code error) {
        if (!error && !client->closed) Answer_Request(server, client, request);
      });
      return;
    }
    case Http_Fault_Kind::Empty:
      client->entry.fault = "empty";
      return Send_Text(server, client, Http_Answer_Text({200, ""}), what + "empty");
    case Http_Fault_Kind::Status: {
      const std::string named = "status " + std::to_string(fault.status);
      client->entry.fault = named;
      return Send_Text(server, client, Http_Answer_Text({fault.status, "fault: " + named + "\n"}),
                       what + named);
    }
    case Http_Fault_Kind::Reset:
      // A linger of 0 makes the close a reset.
      Log_Event("http", client->peer, what + "reset");
      client->entry.fault = "reset";
      Journal_Exchange(server, *client, "", false, "reset by the fault");
      client->socket.set_option(asio::socket_base::linger(true, 0), ignored);
      return Close_Client(server, client);
    case Http_Fault_Kind::Silent:
      // The deadline, moved on, closes the connection.
      Log_Event("http", client->peer, what + "silent " + std::to_string(fault.seconds) + " s");
      client->entry.fault = "silent " + std::to_string(fault.seconds) + " s";
      return Arm_Deadline(server, client, Http_Stage::Silent, fault.seconds * 1000);
  }
}

void Read_Request(Server& server, const Client_Pointer& client);

// The console's own exchanges, its page's too, are left out of the journal,
// which a page that polls it would fill. A request's body is the
// Content-Length bytes after its head, read within the head's time limit.
void Answer_Api(Server& server, const Client_Pointer& client, std::size_t head_size,
                Http_Request request) {
  client->journaled = true;
  const std::string what = request.method + " " + Log_Safe(request.target);
  std::size_t body_size = 0;
  switch (Request_Body_Size(request, &body_size)) {
    case Body_Verdict::Bad_Length:
      Disarm_Deadline(client, Http_Stage::Making);
      return Send_Answer(server, client, what,
                         Error_Answer(400, "a Content-Length that is no number"));
    case Body_Verdict::Too_Large:
      Disarm_Deadline(client, Http_Stage::Making);
      return Send_Answer(
          server, client, what,
          Error_Answer(413, "a body over " + std::to_string(Request_Body_Limit) + " bytes"));
    case Body_Verdict::Good:
      break;
  }
  if (client->input.size() - head_size < body_size) return Read_Request(server, client);
  Disarm_Deadline(client, Http_Stage::Making);
  request.body = client->input.substr(head_size, body_size);
  Answer answer = Api_Answer(request, server.console, server.journal, Utc_Now_Ms());
  if (answer.content_type != nullptr && std::strcmp(answer.content_type, Event_Stream_Type) == 0) {
    if (Event_Stream_Room(server)) {
      // The stream owns the connection from here, and its count.
      client->closed = true;
      client->counted = false;
      return Open_Event_Stream(server, std::move(client->socket), client->peer, client->address,
                               request);
    }
    answer = Error_Answer(
        503, "at most " + std::to_string(Event_Stream_Limit) + " event streams at once");
  }
  Send_Answer(server, client, what, answer);
}

// What the journal keeps of a request: its path and kind, and its query's
// fields decoded, with the account masked as the log masks it; the account
// is given back.
void Note_Request(Journal_Entry& entry, const Http_Request& request, std::string* account) {
  entry.method = request.method;
  entry.path = request.path;
  entry.target = Mask_Account(request.target);
  entry.kind_letter = Path_Kind(request.path);
  entry.data_kind = Kind_Name(entry.kind_letter);
  Query_Values values;
  std::string reason;
  Decode_Query(request.query, &values, &reason);
  for (auto& [name, value] : values) {
    if (name == "account") *account = std::exchange(value, "***");
    if (name == "symbol") entry.symbol = value;
    entry.query.emplace_back(name, std::move(value));
  }
}

// Reads until the request head is whole: Request_Head_Size says when.
void Read_Request(Server& server, const Client_Pointer& client) {
  client->socket.async_read_some(
      asio::buffer(client->chunk), [&server, client](std::error_code error, std::size_t size) {
        if (error) {
          if (!client->closed) {
            Log_Event("http", client->peer, "closed before a whole request");
            Journal_Exchange(server, *client, "", false, "closed before a whole request");
          }
          return Close_Client(server, client);
        }
        client->input.append(client->chunk.data(), size);
        const std::size_t head_size = Request_Head_Size(client->input);
        if (head_size > Request_Head_Limit ||
            (head_size == 0 && client->input.size() >= Request_Head_Limit)) {
          return Send_Answer(server, client,
                             "request head over " + std::to_string(Request_Head_Limit) + " bytes",
                             {431, "request head too large\n"});
        }
        if (head_size == 0) return Read_Request(server, client);
        const std::string head = client->input.substr(0, head_size);
        Http_Request request;
        const Request_Verdict verdict = Parse_Request_Head(head, &request);
        if (verdict != Request_Verdict::Malformed &&
            Is_Console_Request(request, server.console.enabled)) {
          return Answer_Api(server, client, head_size, std::move(request));
        }
        // The answer is this server's to make from here, and takes the time
        // its work takes.
        Disarm_Deadline(client, Http_Stage::Making);
        Note_Request(client->entry, request, &client->account);
        client->entry.request_headers = Head_Headers(head);
        switch (verdict) {
          case Request_Verdict::Malformed:
            return Send_Answer(server, client,
                               "malformed request \"" + Log_Safe(Request_Line(head)) + "\"",
                               {400, "malformed request\n"});
          case Request_Verdict::Wrong_Method: {
            const std::string line = Request_Line(head);
            return Send_Answer(server, client, Log_Safe(line.substr(0, line.find(' '))),
                               {405, "only GET is served\n"});
          }
          case Request_Verdict::Good:
            return Answer_Or_Fault(server, client, request);
        }
      });
}

void Serve_Client(Server& server, Accepted_Client&& accepted) {
  auto client = std::make_shared<Http_Client>(server.io);
  client->socket = std::move(accepted.socket);
  client->peer = std::move(accepted.peer);
  client->address = accepted.address;
  client->entry.kind = Journal_Kind::Http;
  client->entry.arrived_ms = Utc_Now_Ms();
  client->entry.client_address = accepted.address.to_string();
  std::error_code ignored;
  client->entry.client_port = client->socket.remote_endpoint(ignored).port();
  switch (accepted.admission) {
    case Admission::Admitted:
      client->counted = true;
      Arm_Deadline(server, client, Http_Stage::Head, Head_Limit_Ms);
      Read_Request(server, client);
      break;
    // The body is empty, so the library files its no-data text rather than
    // the server's words as if they were data; the reason phrase says which
    // bound was met.
    case Admission::Too_Many:
      client->entry.reason = "turned away: too many clients";
      Send_Answer(server, client, "turned away",
                  {503, "", true, Turned_Away_Reason(accepted.admission)});
      break;
    case Admission::Too_Many_From_Peer:
      client->entry.reason = "turned away: too many clients from this address";
      Send_Answer(server, client,
                  "turned away: too many clients from " + client->address.to_string(),
                  {503, "", true, Turned_Away_Reason(accepted.admission)});
      break;
  }
}

const char* Source_Kind(Data_Source source) {
  switch (source) {
    case Data_Source::Synthetic:
      return "synthetic";
    case Data_Source::User_Files:
      return "data";
    case Data_Source::Record:
      return "record";
    case Data_Source::Replay:
      return "replay";
  }
  return "";
}

void Set_Console_Facts(Server& server) {
  const Server_Options& options = server.options;
  Console_Facts& facts = server.console;
  facts.address = options.address;
  std::error_code ignored;
  facts.http_port = server.http_acceptor.local_endpoint(ignored).port();
  facts.stream_port = server.stream_acceptor.local_endpoint(ignored).port();
  facts.source = Source_Kind(options.source);
  facts.folder = options.directory;
  if (options.source == Data_Source::Record) {
    facts.upstream = options.upstream_host + ":" + std::to_string(options.upstream_http_port);
  }
  facts.calendar = options.calendar == Trading_Calendar::Fx ? "fx" : "24x7";
  facts.started_ms = Utc_Now_Ms();
  facts.enabled = Console_Enabled(options.console, options.address, options.console_token);
  facts.token = options.console_token;
  server.journal.keeping = facts.enabled;
  // The chart's bars, made as the bars path (V's, the default server path)
  // answers a GET, on io's thread, the one that replaces what --data loaded.
  if (options.source == Data_Source::Synthetic || options.source == Data_Source::User_Files) {
    facts.make_bars = [&server](const Query_Values& values) {
      const bool files = server.options.source == Data_Source::User_Files;
      return Make_Answer(Default_Server_Path, values, files ? server.user_data.get() : nullptr);
    };
  }
  Console_Controls& controls = facts.controls;
  controls.faults = Current_Faults;
  controls.set_faults = [&server](const Fault_State& state) {
    Set_Faults(state);
    Log_Event("console", "-", "faults: " + Log_Safe(Faults_Text(state)));
    asio::post(server.stream_io, [&server] { Restart_Stream_Faults(server); });
  };
  controls.outage = [&server] { return Outage_Now(server); };
  controls.start_outage = [&server](int seconds, bool http, bool stream) {
    return Start_Outage(server, seconds, http, stream);
  };
  // The count is the journal's, known here; the drop itself is stream_io's.
  controls.drop_streams = [&server] {
    const std::size_t open = Read_Totals(server.journal).connections;
    asio::post(server.stream_io,
               [&server] { Drop_Stream_Clients(server, "dropped by the console", true); });
    return open;
  };
}

// The faults the flags ask for, the first state.
Fault_State Faults_Of_Options(const Server_Options& options) {
  Fault_State state;
  state.http = options.http_fault;
  state.stream = options.stream_fault;
  state.every = options.fault_choice.every;
  if (state.every == 0 && options.fault_choice.share_percent < 100) {
    state.share = options.fault_choice.share_percent;
  }
  return state;
}

}  // namespace

void Start_Http_Side(Server& server) {
  Set_Console_Facts(server);
  Start_Event_Streams(server);
  Set_Faults(Faults_Of_Options(server.options));
  Accept_Http_Clients(server);
}

void Accept_Http_Clients(Server& server) {
  Accept_Clients(server.http_acceptor, server.http_clients, [&server](Accepted_Client&& accepted) {
    Serve_Client(server, std::move(accepted));
  });
}
