#include "server/net/stream_faults.h"

#include <chrono>

#include "server/log.h"
#include "server/net/stream_client.h"
#include "server/sources/faults.h"

namespace {

// With --stream-fault, every fault.seconds from the connection on: a reset
// that ends it, the start or end of a quiet time, or a bad line among the
// lines of its subscriptions. The timer holds the connection weakly, so a
// closed one is freed at once, and ends at its next expiry.
void Stream_Fault_Timer(Server& server, const std::weak_ptr<Stream_Client>& held,
                        const std::shared_ptr<asio::steady_timer>& timer) {
  const Stream_Fault& fault = server.options.stream_fault;
  timer->expires_after(std::chrono::seconds(fault.seconds));
  timer->async_wait([&server, held, timer, &fault](std::error_code error) {
    const Client_Pointer client = held.lock();
    if (error || !client || client->closed) return;
    const std::string seconds = std::to_string(fault.seconds) + " s";
    switch (fault.kind) {
      case Stream_Fault_Kind::None:
        return;
      case Stream_Fault_Kind::Reset: {
        // A linger of 0 makes the close a reset.
        std::error_code ignored;
        client->socket.set_option(asio::socket_base::linger(true, 0), ignored);
        return Close_Client(server, client, "fault: reset after " + seconds);
      }
      case Stream_Fault_Kind::Stall:
        client->quiet = !client->quiet;
        if (client->quiet) Log_Event("stream", client->peer, "fault: stall " + seconds);
        break;
      case Stream_Fault_Kind::Garbage:
      case Stream_Fault_Kind::Long:
        if (client->subscriptions.empty()) break;
        if (fault.kind == Stream_Fault_Kind::Garbage) {
          Log_Event("stream", client->peer, "fault: garbage line");
          Send_Bytes(server, client, Garbage_Line(Fault_Draw()) + Line_End);
        } else {
          Log_Event("stream", client->peer,
                    "fault: long line (" + std::to_string(Long_Line_Size) + " bytes)");
          Send_Bytes(server, client, Long_Line(client->subscriptions.begin()->first) + Line_End);
        }
        break;
    }
    Stream_Fault_Timer(server, held, timer);
  });
}

}  // namespace

void Start_Stream_Fault(Server& server, const Client_Pointer& client) {
  if (server.options.stream_fault.kind == Stream_Fault_Kind::None) return;
  Stream_Fault_Timer(server, client, std::make_shared<asio::steady_timer>(server.stream_io));
}
