/* orvanta.h: the exports of the orvanta module, for C (C99 on) and C++.
 *
 * orvanta comes as two builds with the same module name; a terminal loads
 * one of them and binds its three exports by their plain names:
 *
 *   request build:   InitDLL, Send_Query, Receive_Information
 *                    one HTTP request to the data server per query; the
 *                    answer is filed under the query's key.
 *   streaming build: Online_Init, Online_Subscribe, Online_Data
 *                    one connection to the data server; every line it sends
 *                    is filed under the line's first eight characters.
 *
 * The data server each build reaches is fixed when it is built; orvanta-host
 * info MODULE tells which.
 *
 * Calling convention: __stdcall on 32-bit Windows (the export removes its
 * arguments from the stack; its plain name carries no @ suffix), the
 * platform's own elsewhere. Integers are signed 32-bit. Texts are
 * NUL-terminated UTF-16. A text is cut to its first N characters (N per
 * parameter below) before anything else; a character above U+00FF among
 * those makes the whole text empty.
 *
 * Keys: a query key names a query or subscription and its result. Only its
 * first eight characters count: "EURH1REQ01" and "EURH1REQ" are the same
 * key. Its fourth character is the kind letter: in the request build it
 * chooses the server path; the streaming build sends no subscription for the
 * kind letters B, C, P and W.
 *
 * Results: each result is handed out once, by the first pickup of its key
 * after it was filed; later pickups answer the empty text until a newer one
 * is filed. A newer result replaces an older one of the same key. Results
 * nobody picks up are dropped after 600 seconds (request build) or 180
 * seconds (streaming build). A request that fails (no connection, no
 * answer, an empty or oversized answer) is answered with the no-data text,
 * ORVANTA_NO_DATA.
 *
 * Every export returns within 10 seconds whatever the server does, and may
 * be called from several threads at once. A null int pointer is never
 * written through.
 */
#ifndef ORVANTA_H
#define ORVANTA_H

#if defined(_WIN32) && !defined(_WIN64)
#define ORVANTA_CALL __stdcall
#else
#define ORVANTA_CALL
#endif

#ifdef __cplusplus
/* One UTF-16 code unit. */
typedef char16_t Orvanta_Char;
extern "C" {
#else
#include <stdint.h>
/* One UTF-16 code unit (C11's char16_t, and wchar_t on Windows, are the
 * same 16 bits). */
typedef uint16_t Orvanta_Char;
#endif

/* The request build's answer to a query that failed or came back empty: a
 * space and a line feed. */
#define ORVANTA_NO_DATA " \n"

/* ---- Start-up: InitDLL (request build), Online_Init (streaming build) ----
 *
 * Starts the build's background thread (the request build's worker, the
 * streaming build's reader) unless it runs. Call once, before the first
 * query or subscription (a query sent earlier waits for the worker).
 *
 * result  integer by reference: receives 1 when the thread runs, -1 when it
 *         could not be started.
 * Returns 1. Online_Init returns 2, and writes nothing, when its reader was
 * already running.
 */
int ORVANTA_CALL InitDLL(int* result);
int ORVANTA_CALL Online_Init(int* result);

/* ---- Submission: Send_Query (request build), Online_Subscribe (streaming
 * build) ----
 *
 * Both take the same fifteen parameters and return at once: -1 when any of
 * the eleven texts is null (nothing happens), 1 otherwise. Send_Query also
 * returns -1 when memory ran out and nothing was filed.
 *
 * Send_Query files a request under key, replacing a pending request of that
 * key; the worker sends it to the server, oldest first, and files the answer
 * under key for Receive_Information. Every text except key is sent
 * percent-encoded, every integer in decimal.
 *
 * Online_Subscribe sends the line "TICKER:<instrument>:<timeframe>:<key>"
 * (the symbol in place of an instrument "AUTO", "auto" or "Auto") unless the
 * key's kind letter is B, C, P or W; the server's lines then arrive under
 * their first eight characters, for Online_Data. It uses only key, symbol,
 * timeframe and instrument; the other texts must not be null. The build keeps
 * what it subscribed and subscribes again after a reconnect.
 *
 *  #  parameter    type                  characters  sent as
 *  1  reserved     integer by reference  -           never read or written; may be null
 *  2  key          text                  9           the query key (see above); not sent
 *  3  symbol       text                  12          symbol
 *  4  timeframe    integer               -           timeframe
 *  5  usertime     text                  19          usertime
 *  6  lastopen     text                  19          lastopen
 *  7  instrument   text                  12          instrument
 *  8  lastloaded   text                  19          lastloaded
 *  9  mtgmt        text                  5           mtgmt
 * 10  ver          text                  5           ver
 * 11  days         integer               -           days
 * 12  customstart  text                  19          customstart
 * 13  customend    text                  19          customend
 * 14  company      text                  128         company
 * 15  account      integer               -           account
 */
int ORVANTA_CALL Send_Query(int* reserved, const Orvanta_Char* key, const Orvanta_Char* symbol,
                            int timeframe, const Orvanta_Char* usertime,
                            const Orvanta_Char* lastopen, const Orvanta_Char* instrument,
                            const Orvanta_Char* lastloaded, const Orvanta_Char* mtgmt,
                            const Orvanta_Char* ver, int days, const Orvanta_Char* customstart,
                            const Orvanta_Char* customend, const Orvanta_Char* company,
                            int account);
int ORVANTA_CALL Online_Subscribe(int* reserved, const Orvanta_Char* key,
                                  const Orvanta_Char* symbol, int timeframe,
                                  const Orvanta_Char* usertime, const Orvanta_Char* lastopen,
                                  const Orvanta_Char* instrument, const Orvanta_Char* lastloaded,
                                  const Orvanta_Char* mtgmt, const Orvanta_Char* ver, int days,
                                  const Orvanta_Char* customstart, const Orvanta_Char* customend,
                                  const Orvanta_Char* company, int account);

/* ---- Pickup: Receive_Information (request build), Online_Data (streaming
 * build) ----
 *
 * Hands back the result filed under key, once, and forgets it; poll until
 * the length is not 0.
 *
 * length_out  integer by reference: receives the number of UTF-16 characters
 *             of the returned text before its NUL; 0 when nothing is filed
 *             under key (or key is null).
 * key         text, 12 characters: the query key (first eight count).
 * Returns the text, never null: the empty text when nothing is filed. It
 * stays valid until the same thread's next pickup from this module, or
 * until the module is unloaded: copy it at once.
 */
const Orvanta_Char* ORVANTA_CALL Receive_Information(int* length_out, const Orvanta_Char* key);
const Orvanta_Char* ORVANTA_CALL Online_Data(int* length_out, const Orvanta_Char* key);

/* The exports' types, for a caller that loads the module and looks them up
 * by name (GetProcAddress, dlsym). */
typedef int(ORVANTA_CALL* Orvanta_Start_Function)(int* result);
typedef int(ORVANTA_CALL* Orvanta_Submit_Function)(
    int* reserved, const Orvanta_Char* key, const Orvanta_Char* symbol, int timeframe,
    const Orvanta_Char* usertime, const Orvanta_Char* lastopen, const Orvanta_Char* instrument,
    const Orvanta_Char* lastloaded, const Orvanta_Char* mtgmt, const Orvanta_Char* ver, int days,
    const Orvanta_Char* customstart, const Orvanta_Char* customend, const Orvanta_Char* company,
    int account);
typedef const Orvanta_Char*(ORVANTA_CALL* Orvanta_Pickup_Function)(int* length_out,
                                                                   const Orvanta_Char* key);

#ifdef __cplusplus
}
#endif

#endif /* ORVANTA_H */
