// Ends the process while a module's background thread is busy, as a terminal
// that closes with a script running does. Started with "request" or
// "streaming", it loads that build, puts its thread to work with a loopback
// server that stays silent, and ends the process without unloading the
// module. Exit status 0 says the process got that far; a module whose exit
// handling waits for a thread the system has already ended keeps it from
// ending at all.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/script_host.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_stream_server.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const bool request = std::strcmp(argv[1], "request") == 0;
  // The servers' threads are still running when the process ends, as a
  // terminal's own threads would be: they are never stopped.
  Fake_Http_Server* http = nullptr;
  Fake_Stream_Server* stream = nullptr;
  Script_Module module;
  if (request) {
    http = new Fake_Http_Server(TEST_HTTP_PORT);
    Http_Script silent;
    silent.ending = Http_Script::Ending::Hold;
    http->Add_Script(silent);
    if (!Load_Script_Module(MODULE_FILE, Build_Kind::Request, module)) return 3;
  } else {
    stream = new Fake_Stream_Server(TEST_STREAM_PORT);
    if (!Load_Script_Module(ORVANTA_STREAMING_E2E_FILE, Build_Kind::Streaming, module)) return 3;
  }
  int started = 0;
  if (module.start(&started) != 1 || started != 1) return 4;
  Query_Fields fields;
  fields.key = u"EXIT0001";
  if (Submit(module, fields) != 1) return 5;
  const bool busy = request ? http->Wait_For_Requests(1) : stream->Wait_For_Received(1);
  if (!busy) return 6;
  // Ends the process at once: no unload, no destructors, every other thread
  // ended by the system.
  std::_Exit(0);
}
