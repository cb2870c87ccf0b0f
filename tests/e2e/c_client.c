/* A script's cycle written in C against orvanta.h alone, as a user of the
 * header would write it: loads one build of the module by file name, binds
 * its three exports by name, starts it, submits one query or subscription
 * and polls the pickup until the result comes, which it prints.
 *
 * Usage: c_client request|streaming MODULE KEY SECONDS
 * Exit status: 0 with the result printed, 1 when none came in time, 2 for a
 * usage or loading failure, 3 when an export broke its contract. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvanta.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

/* The answer's bytes as they came, line feeds included. */
static void Prepare_Output(void) { _setmode(_fileno(stdout), _O_BINARY); }

static void* Open_Module(const char* path) { return (void*)LoadLibraryA(path); }

static void (*Find_Export(void* module, const char* name))(void) {
  return (void (*)(void))GetProcAddress((HMODULE)module, name);
}

static void Close_Module(void* module) { FreeLibrary((HMODULE)module); }

static void Pause_Ms(int ms) { Sleep((DWORD)ms); }
#else
#include <dlfcn.h>
#include <time.h>

static void Prepare_Output(void) {}

static void* Open_Module(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

static void (*Find_Export(void* module, const char* name))(void) {
  void (*found)(void) = NULL;
  void* symbol = dlsym(module, name);
  /* POSIX guarantees that a function's address survives this copy. */
  memcpy(&found, &symbol, sizeof found);
  return found;
}

static void Close_Module(void* module) { dlclose(module); }

static void Pause_Ms(int ms) {
  struct timespec pause;
  pause.tv_sec = ms / 1000;
  pause.tv_nsec = (long)(ms % 1000) * 1000000L;
  nanosleep(&pause, NULL);
}
#endif

enum { Text_Capacity = 64, Poll_Ms = 50 };

/* An ASCII text as the UTF-16 the exports take. */
static void Wide(const char* text, Orvanta_Char* wide) {
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < Text_Capacity; ++i)
    wide[i] = (Orvanta_Char)(unsigned char)text[i];
  wide[i] = 0;
}

static int Broken(const char* what) {
  fprintf(stderr, "c_client: %s\n", what);
  return 3;
}

int main(int argc, char** argv) {
  int request = 0;
  void* module = NULL;
  Orvanta_Start_Function start = NULL;
  Orvanta_Submit_Function submit = NULL;
  Orvanta_Pickup_Function pickup = NULL;
  Orvanta_Char key[Text_Capacity], symbol[Text_Capacity], instrument[Text_Capacity];
  Orvanta_Char moment[Text_Capacity], mtgmt[Text_Capacity], ver[Text_Capacity];
  Orvanta_Char company[Text_Capacity];
  int started = 0, polls = 0, status = 1;

  if (argc != 5 || (strcmp(argv[1], "request") != 0 && strcmp(argv[1], "streaming") != 0)) {
    fprintf(stderr, "usage: c_client request|streaming MODULE KEY SECONDS\n");
    return 2;
  }
  Prepare_Output();
  request = strcmp(argv[1], "request") == 0;
  module = Open_Module(argv[2]);
  if (module == NULL) {
    fprintf(stderr, "c_client: cannot load %s\n", argv[2]);
    return 2;
  }
  start = (Orvanta_Start_Function)Find_Export(module, request ? "InitDLL" : "Online_Init");
  submit =
      (Orvanta_Submit_Function)Find_Export(module, request ? "Send_Query" : "Online_Subscribe");
  pickup =
      (Orvanta_Pickup_Function)Find_Export(module, request ? "Receive_Information" : "Online_Data");
  if (start == NULL || submit == NULL || pickup == NULL) {
    fprintf(stderr, "c_client: %s lacks an export of the %s build\n", argv[2], argv[1]);
    Close_Module(module);
    return 2;
  }

  Wide(argv[3], key);
  Wide("EURUSD", symbol);
  Wide("AUTO", instrument);
  Wide("2026.12.01 00:00:00", moment);
  Wide("2", mtgmt);
  Wide("2.1", ver);
  Wide("Demo Broker", company);

  if (start(&started) != 1 || started != 1) {
    status = Broken("the start-up export did not start its thread");
  } else if (!request && start(&started) != 2) {
    status = Broken("a second Online_Init did not answer 2");
  } else if (submit(NULL, key, symbol, 60, moment, moment, NULL, moment, mtgmt, ver, 5, moment,
                    moment, company, 12345) != -1) {
    status = Broken("a null text was not refused");
  } else if (submit(NULL, key, symbol, 60, moment, moment, instrument, moment, mtgmt, ver, 5,
                    moment, moment, company, 12345) != 1) {
    status = Broken("the submission was refused");
  } else {
    const int limit = atoi(argv[4]) * (1000 / Poll_Ms);
    for (polls = 0; polls < limit; ++polls) {
      int length = -1, i = 0;
      const Orvanta_Char* answer = pickup(&length, key);
      if (answer == NULL || length < 0) {
        status = Broken("the pickup answered no text");
        break;
      }
      if (length > 0) {
        /* The answer lives until this thread's next pickup: printed at once. */
        for (i = 0; i < length; ++i) putchar(answer[i] < 0x100 ? (int)answer[i] : '?');
        status = 0;
        break;
      }
      Pause_Ms(Poll_Ms);
    }
  }
  fflush(stdout);
  Close_Module(module);
  return status;
}
