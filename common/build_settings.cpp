// The values of build_settings.h. The build passes each module variant's
// values as ORVANTA_* definitions when it compiles this file; what it does
// not pass takes the shipped value below.
#include "common/build_settings.h"

#include "platform.h"

#ifndef ORVANTA_VERSION
// A replacement passed by the build must bring its own quotes, because the macro's text becomes
// the initialiser of a char pointer.
#define ORVANTA_VERSION "0.0.0"
#endif
#ifndef ORVANTA_PLATFORM_NAME
#define ORVANTA_PLATFORM_NAME "unknown"
#endif
#ifndef ORVANTA_SERVER_HOST
#define ORVANTA_SERVER_HOST "localhost"
#endif
#ifndef ORVANTA_SERVER_ADDRESS
#define ORVANTA_SERVER_ADDRESS "127.0.0.1"
#endif
#ifndef ORVANTA_HTTP_PORT
#define ORVANTA_HTTP_PORT 80
#endif
#ifndef ORVANTA_STREAM_PORT
#define ORVANTA_STREAM_PORT 25052
#endif
#ifndef ORVANTA_STALL_LIMIT_MS
#define ORVANTA_STALL_LIMIT_MS 60000
#endif
#ifndef ORVANTA_EXCHANGE_LIMIT_MS
// Milliseconds for the whole exchange: 300000 is five minutes, so five steps that each use the
// full 60000 stall limit exhaust it.
#define ORVANTA_EXCHANGE_LIMIT_MS 300000
#endif
#ifndef ORVANTA_WORKER_PAUSE_MS
#define ORVANTA_WORKER_PAUSE_MS 100
#endif
#ifndef ORVANTA_LINE_LIFETIME_S
// Counted in seconds, unlike the _MS values: 180 is three minutes.
#define ORVANTA_LINE_LIFETIME_S 180
#endif
#ifndef ORVANTA_RECEIVE_PAUSE_MS
#define ORVANTA_RECEIVE_PAUSE_MS 100
#endif
#ifndef ORVANTA_LOOKUP_DELAY_MS
#define ORVANTA_LOOKUP_DELAY_MS 0
#endif

// A namespace-scope const is private to its file by default; the extern declarations in
// build_settings.h let other files link to these.
const char* const Build_Version = ORVANTA_VERSION;
const char* const Build_Platform = ORVANTA_PLATFORM_NAME;

const char* const Server_Host = ORVANTA_SERVER_HOST;
// The conversion to 16 bits keeps the value modulo 65536, so a passed 65537 would become port 1.
const std::uint16_t Http_Port = ORVANTA_HTTP_PORT;
const int Stall_Limit_Ms = ORVANTA_STALL_LIMIT_MS;
const int Exchange_Limit_Ms = ORVANTA_EXCHANGE_LIMIT_MS;
const int Worker_Pause_Ms = ORVANTA_WORKER_PAUSE_MS;

const char* const Server_Address = ORVANTA_SERVER_ADDRESS;
const std::uint16_t Stream_Port = ORVANTA_STREAM_PORT;
const std::int64_t Line_Lifetime = ORVANTA_LINE_LIFETIME_S;
const int Receive_Pause_Ms = ORVANTA_RECEIVE_PAUSE_MS;

const int Lookup_Delay_Ms = ORVANTA_LOOKUP_DELAY_MS;
