#include "request/http_get.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "platform.h"
#include "platform/allocation.h"
#include "request/http_answer.h"

namespace {

// The answer grows by at least this much whenever it is full.
constexpr std::size_t Answer_Growth = 16384;
// The most the answer's storage ever needs: the limit, one more receive that
// goes past it, and a NUL.
constexpr std::size_t Answer_Capacity_Limit = Answer_Limit + Receive_Limit + 1;

std::atomic<bool> service_started{false};

// The server's address as last resolved; used by the worker thread alone.
bool address_known = false;
std::uint32_t server_address = 0;

// The answer as received so far; the caller owns bytes.
struct Answer {
  char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t capacity = 0;
};

// Room for another receive and a NUL at the end of the answer; false when
// memory ran out.
bool Make_Room(Answer& answer) {
  if (answer.capacity - answer.length > Receive_Limit) return true;
  std::size_t capacity = answer.capacity * 2 + Answer_Growth;
  if (capacity > Answer_Capacity_Limit) capacity = Answer_Capacity_Limit;
  auto* grown = static_cast<char*>(Mem_Realloc(answer.bytes, capacity));
  if (grown == nullptr) return false;
  answer.bytes = grown;
  answer.capacity = capacity;
  return true;
}

enum class Outcome { Complete, Failed, Not_Connected };

// The deadline of a step that must make progress within the stall limit (a
// lookup, a connect, a send, or Progress_Bytes of the answer), so neither a
// silent nor a trickling server can hold up every later query; no step
// outlasts the exchange's end, Exchange_Limit_Ms after its start.
Deadline Step_Deadline(Deadline exchange_end) {
  return Earlier_Deadline(Deadline_In(Stall_Limit_Ms), exchange_end);
}

// Sends the request and reads the answer, by the exchange's end: to the end
// of the body its Content-Length gives, or else until the server closes.
Outcome Read_Answer(Socket_Handle socket, const char* query_line, Deadline exchange_end,
                    Answer& answer) {
  if (Tcp_Connect(socket, server_address, Http_Port, Step_Deadline(exchange_end)) != Io_Done) {
    return Outcome::Not_Connected;
  }
  const int request_length = std::snprintf(nullptr, 0, Request_Format, query_line, Server_Host);
  if (request_length < 0) return Outcome::Failed;
  const std::size_t request_size = static_cast<std::size_t>(request_length);
  auto* request = static_cast<char*>(Mem_Alloc(request_size + 1));
  if (request == nullptr) return Outcome::Failed;
  std::snprintf(request, request_size + 1, Request_Format, query_line, Server_Host);
  std::size_t sent = 0;
  const Io_Status sending =
      Tcp_Send(socket, request, request_size, Step_Deadline(exchange_end), &sent);
  Mem_Free(request);
  if (sending != Io_Done) return Outcome::Failed;

  // Each Progress_Bytes of the answer must arrive within the stall limit of
  // the last.
  std::size_t progress_mark = answer.length;
  Deadline progress_deadline = Step_Deadline(exchange_end);
  Answer_Frame frame;
  for (;;) {
    if (answer.length > Answer_Limit || !Make_Room(answer)) return Outcome::Failed;
    std::size_t received = 0;
    if (Tcp_Receive(socket, answer.bytes + answer.length, Receive_Limit, progress_deadline,
                    &received) != Io_Done) {
      return Outcome::Failed;
    }
    // A close before the body its length gives has all arrived cuts it.
    if (received == 0) {
      return frame.framing == Answer_Framing::Framed ? Outcome::Failed : Outcome::Complete;
    }
    answer.length += received;
    Feed_Answer_Frame(answer.bytes, answer.length, &frame);
    if (frame.framing == Answer_Framing::Over_Limit ||
        frame.framing == Answer_Framing::Conflicting) {
      return Outcome::Failed;
    }
    // The server need not close: bytes past the body are not the answer's.
    if (Answer_Whole(frame, answer.length)) {
      answer.length = frame.body_offset + frame.body_length;
      return Outcome::Complete;
    }
    if (answer.length - progress_mark >= Progress_Bytes) {
      progress_mark = answer.length;
      progress_deadline = Step_Deadline(exchange_end);
    }
  }
}

Outcome Exchange(const char* query_line, Deadline exchange_end, Answer& answer) {
  const Socket_Handle socket = Tcp_Open();
  if (socket == No_Socket) return Outcome::Failed;
  const Outcome outcome = Read_Answer(socket, query_line, exchange_end, answer);
  Tcp_Close(socket);
  return outcome;
}

// Starts the socket service once; false when it cannot be started.
bool Service_Ready() {
  if (service_started.load()) return true;
  if (!Net_Start()) return false;
  service_started.store(true);
  return true;
}

}  // namespace

bool Resolve_Server() {
  if (!Service_Ready()) return false;
  std::uint32_t address = 0;
  if (!Resolve_Ipv4(Server_Host, &address, Deadline_In(Stall_Limit_Ms))) return false;
  server_address = address;
  address_known = true;
  return true;
}

bool Http_Get(const char* query_line, Http_Body* body) {
  *body = Http_Body{};
  if (!Service_Ready()) return false;
  const bool resolved_now = !address_known;
  if (resolved_now && !Resolve_Server()) return false;
  const Deadline exchange_end = Deadline_In(Exchange_Limit_Ms);
  Answer answer;
  Outcome outcome = Exchange(query_line, exchange_end, answer);
  if (outcome == Outcome::Not_Connected && !resolved_now && !Stop_Raised()) {
    // The server may have moved: its name is looked up again, and only then.
    const std::uint32_t known = server_address;
    if (Resolve_Server() && server_address != known) {
      outcome = Exchange(query_line, exchange_end, answer);
    }
  }

  std::size_t offset = 0;
  std::size_t length = 0;
  if (outcome != Outcome::Complete || !Answer_Body(answer.bytes, answer.length, &offset, &length)) {
    Mem_Free(answer.bytes);
    return false;
  }
  answer.bytes[offset + length] = '\0';
  *body = Http_Body{answer.bytes, offset, length};
  return true;
}

void Stop_Socket_Service() {
  if (service_started.exchange(false)) Net_Stop();
}
