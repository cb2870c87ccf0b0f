#include "request/http_get.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/server_interface.h"
#include "platform.h"
#include "request/http_answer.h"

#ifndef ORVANTA_STALL_LIMIT_MS
#define ORVANTA_STALL_LIMIT_MS 60000
#endif

namespace {

// An exchange that makes no progress for this long (connect, send or one
// receive) fails, so one silent server cannot hold up every later query.
constexpr int Stall_Limit_Ms = ORVANTA_STALL_LIMIT_MS;

// The answer grows by at least this much whenever it is full.
constexpr std::size_t Answer_Growth = 16384;

std::atomic<bool> service_started{false};

// The answer as received so far; the caller owns bytes.
struct Answer {
  char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t capacity = 0;
};

// Room for another receive at the end of the answer; false when memory ran out.
bool Make_Room(Answer& answer) {
  if (answer.capacity - answer.length > static_cast<std::size_t>(Receive_Limit)) return true;
  const std::size_t capacity = answer.capacity * 2 + Answer_Growth;
  auto* grown = static_cast<char*>(Mem_Realloc(answer.bytes, capacity));
  if (grown == nullptr) return false;
  answer.bytes = grown;
  answer.capacity = capacity;
  return true;
}

// Sends the request and reads the answer until the server closes. True when
// the whole answer arrived.
bool Exchange(Socket_Handle socket, const char* query_line, Answer& answer) {
  std::uint32_t address = 0;
  if (!Resolve_Ipv4(Server_Host, &address)) return false;
  if (Tcp_Connect(socket, address, Http_Port, Stall_Limit_Ms) != 0) return false;

  const int request_length = std::snprintf(nullptr, 0, Request_Format, query_line, Server_Host);
  if (request_length < 0) return false;
  auto* request = static_cast<char*>(Mem_Alloc(static_cast<std::size_t>(request_length) + 1));
  if (request == nullptr) return false;
  std::snprintf(request, static_cast<std::size_t>(request_length) + 1, Request_Format, query_line,
                Server_Host);
  const long sent =
      Tcp_Send(socket, request, static_cast<std::size_t>(request_length), Stall_Limit_Ms);
  Mem_Free(request);
  if (sent != request_length) return false;

  for (;;) {
    if (!Make_Room(answer)) return false;
    const long received =
        Tcp_Receive(socket, answer.bytes + answer.length, Receive_Limit, Stall_Limit_Ms);
    if (received == 0) return true;
    if (received < 0) return false;
    answer.length += static_cast<std::size_t>(received);
  }
}

}  // namespace

const char* Http_Get(const char* query_line, char** storage) {
  *storage = nullptr;
  if (!service_started.load()) {
    if (!Net_Start()) return "";
    service_started.store(true);
  }
  const Socket_Handle socket = Tcp_Open();
  if (socket == No_Socket) return "";
  Answer answer;
  const bool complete = Exchange(socket, query_line, answer);
  Tcp_Close(socket);

  std::size_t body_length = 0;
  const long body = complete ? Answer_Body(answer.bytes, answer.length, &body_length) : -1;
  if (body < 0) {
    Mem_Free(answer.bytes);
    return "";
  }
  answer.bytes[body + static_cast<long>(body_length)] = '\0';
  *storage = answer.bytes;
  return answer.bytes + body;
}

void Stop_Socket_Service() {
  if (service_started.exchange(false)) Net_Stop();
}
