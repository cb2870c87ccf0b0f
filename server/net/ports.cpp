/*
 * Opens the server's acceptors and turns a failure into a message for the user. Open_Listeners
 * takes each port through Listen, which parses the address and calls Listen_At; a caller that
 * already has an endpoint uses Listen_At directly and gets the bare error code.
 */
#include "server/net/ports.h"

#include <cstdint>

#include "server/system/process.h"

namespace {

// What a user can do about a port the system will not give: the option
// that chooses the port and the build setting the modules must then carry.
struct Port_Setting {
  const char* option;
  const char* build_setting;
};
constexpr Port_Setting Http_Port_Setting{"--http-port", "HTTP_PORT"};
constexpr Port_Setting Stream_Port_Setting{"--stream-port", "STREAM_PORT"};

// For port 80 in use, the system's reason is followed by the note on privileges, --http-port and
// HTTP_PORT=<port>. Other errors get the system's reason alone, since choosing another port is no
// answer to them.
std::string Listen_Failure(const std::string& address, std::uint16_t port,
                           const std::error_code& code, const Port_Setting& setting) {
  std::string text =
      "cannot listen on " + address + ":" + std::to_string(port) + ": " + code.message();
  // Windows answers access denied for the ports it keeps for itself.
  if (code != asio::error::address_in_use && code != asio::error::access_denied) return text;
  text += std::string(": port ") + std::to_string(port) + " is taken or reserved" +
          (port < 1024 ? " (ports below 1024 need privileges)" : "") + "; choose another with " +
          setting.option + ", and build the modules for that port (make dist " +
          setting.build_setting + "=<port>)";
  return text;
}

}  // namespace

std::error_code Listen_At(asio::ip::tcp::acceptor& acceptor,
                          const asio::ip::tcp::endpoint& endpoint) {
  std::error_code code;
  acceptor.open(endpoint.protocol(), code);
  // Address reuse has to be set after the open and before the bind to have effect. Each step runs
  // only if those before it succeeded, so code keeps the first failure.
  if (!code && Reuse_Listening_Address()) {
    acceptor.set_option(asio::socket_base::reuse_address(true), code);
  }
  if (!code) acceptor.bind(endpoint, code);
  if (!code) acceptor.listen(asio::socket_base::max_listen_connections, code);
  if (code) {
    std::error_code ignored;
    // An acceptor left open would make the next open fail, and a retry calls this function again
    // with the same one. The separate error code keeps the close from overwriting the reason
    // returned.
    acceptor.close(ignored);
  }
  return code;
}

namespace {

bool Listen(asio::ip::tcp::acceptor& acceptor, const std::string& address, std::uint16_t port,
            const Port_Setting& setting, std::string* error) {
  std::error_code code;
  // Takes a numeric IPv4 or IPv6 address and looks up no names, so "localhost" is a bad address
  // here.
  const asio::ip::address ip = asio::ip::make_address(address, code);
  if (code) {
    *error = "bad address " + address;
    return false;
  }
  code = Listen_At(acceptor, asio::ip::tcp::endpoint(ip, port));
  if (code) {
    *error = Listen_Failure(address, port, code, setting);
    return false;
  }
  return true;
}

}  // namespace

bool Open_Listeners(Server& server, std::string* error) {
  const Server_Options& options = server.options;
  // A failure on the HTTP port skips the stream port, so error tells of the first failure. If only
  // the stream port fails, the HTTP acceptor is still open on return.
  return Listen(server.http_acceptor, options.address, options.http_port, Http_Port_Setting,
                error) &&
         Listen(server.stream_acceptor, options.address, options.stream_port, Stream_Port_Setting,
                error);
}
