#include "server/net/stream_faults.h"

#include <chrono>

#include "server/console/fault_state.h"
#include "server/log.h"
#include "server/net/stream_client.h"
#include "server/sources/faults.h"

namespace {

// Every fault.seconds from the fault's start: a reset that ends the
// connection, the start or end of a quiet time, or a bad line among the
// lines of its subscriptions. The wait holds the connection weakly, so a
// closed one is freed at once.
void Arm_Stream_Fault(Server& server, const Client_Pointer& armed_client) {
  const unsigned armed = armed_client->fault_count;
  armed_client->fault_timer.expires_after(std::chrono::seconds(armed_client->fault.seconds));
  armed_client->fault_timer.async_wait([&server, held = std::weak_ptr<Stream_Client>(armed_client),
                                        armed](std::error_code error) {
    const Client_Pointer client = held.lock();
    if (error || !client || client->closed || armed != client->fault_count) return;
    const Stream_Fault& fault = client->fault;
    const std::string seconds = std::to_string(fault.seconds) + " s";
    switch (fault.kind) {
      case Stream_Fault_Kind::None:
        return;
      case Stream_Fault_Kind::Reset:
        return Reset_Client(server, client, "fault: reset after " + seconds);
      case Stream_Fault_Kind::Stall:
        client->quiet = !client->quiet;
        if (client->quiet) Log_Event("stream", client->peer, "fault: stall " + seconds);
        Journal_Fault(server, *client, client->quiet ? "stall " + seconds : "stall over");
        break;
      case Stream_Fault_Kind::Garbage:
      case Stream_Fault_Kind::Long: {
        if (client->subscriptions.empty()) break;
        const std::string named = fault.kind == Stream_Fault_Kind::Garbage
                                      ? "garbage line"
                                      : "long line (" + std::to_string(Long_Line_Size) + " bytes)";
        Log_Event("stream", client->peer, "fault: " + named);
        Journal_Fault(server, *client, named);
        Send_Bytes(server, client,
                   (fault.kind == Stream_Fault_Kind::Garbage
                        ? Garbage_Line(Fault_Draw())
                        : Long_Line(client->subscriptions.begin()->first)) +
                       Line_End);
        break;
      }
    }
    Arm_Stream_Fault(server, client);
  });
}

}  // namespace

void Start_Stream_Fault(Server& server, const Client_Pointer& client) {
  ++client->fault_count;
  client->fault_timer.cancel();
  client->quiet = false;
  client->fault = Current_Faults().stream;
  if (client->fault.kind != Stream_Fault_Kind::None) Arm_Stream_Fault(server, client);
}

void Restart_Stream_Faults(Server& server) {
  for (const Client_Pointer& client : Open_Stream_Clients(server)) {
    Start_Stream_Fault(server, client);
  }
}
