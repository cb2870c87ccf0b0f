// The suite's loopback HTTP/1.0 server: answers each request at once with a
// reply made before it started, one connection at a time, and closes the
// connection once the reply is written, as the data server does. It makes no
// copy per request, so it costs every client the same and as little as it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Starts serving on 127.0.0.1:port with a reply for each body size; false when
// the port cannot be had.
bool Start_Bench_Server(std::uint16_t port, const std::size_t* body_sizes, std::size_t count);
// Closes the connection in hand, if any, and waits for the server's thread.
void Stop_Bench_Server();

// The request target (a query line) that a body of bytes answers, for one of
// the sizes the server was started with.
std::string Body_Target(std::size_t bytes);

// A query symbol whose request the server reads and then holds unanswered
// until the client leaves: an exchange in flight.
constexpr const char* Hold_Symbol = "HOLD";
// Requests held so far.
std::size_t Held_Requests();
