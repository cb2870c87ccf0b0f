// The connect and the send of platform.h, written once over each system's
// socket primitives (<system>/net.cpp) and the shared wait.
#include "platform/shared.h"

Io_Status Tcp_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port,
                      Deadline deadline) {
  const Progress started = Start_Connect(socket, address, port);
  // A connect can settle at once, either way; only a blocked one needs the wait.
  if (started != Progress_Blocked) return started == Progress_Done ? Io_Done : Io_Error;
  const Io_Status waited = Wait_For(Room_To_Send(socket, true), deadline);
  if (waited != Io_Done) return waited;
  // Ready means only that the attempt ended, so the socket is asked how.
  return Connect_Failed(socket) ? Io_Error : Io_Done;
}

// On an early return *sent still counts the bytes already taken.
Io_Status Tcp_Send(Socket_Handle socket, const char* bytes, std::size_t length, Deadline deadline,
                   std::size_t* sent) {
  *sent = 0;
  while (*sent < length) {
    // Wait_For runs only when the socket blocks, so without this look a socket that keeps taking
    // bytes would hide a raised stop.
    if (Stop_Raised()) return Io_Stopped;
    std::size_t moved = 0;
    const Progress progress = Send_Some(socket, bytes + *sent, length - *sent, &moved);
    *sent += moved;
    if (progress == Progress_Failed) return Io_Error;
    if (progress == Progress_Blocked) {
      const Io_Status waited = Wait_For(Room_To_Send(socket, false), deadline);
      if (waited != Io_Done) return waited;
    }
  }
  return Io_Done;
}
