// The streaming build's start-up, pickup export and unload.
#include "common/pickup.h"
#include "platform.h"
#include "streaming/connection.h"
#include "streaming/stream_reader.h"
#include "streaming/stream_state.h"

Record_Table Result_Table;
Lock Result_Lock;

namespace {

// Unload waits this long for the reader to leave its loop.
constexpr int Unload_Wait_Ms = 750;

// Makes the test for a running reader and its start one step, so scripts
// that start at the same moment start one reader.
Lock start_lock;
Background_Thread reader;
bool reader_started = false;

}  // namespace

ORVANTA_EXPORT int ORVANTA_CALL Online_Init(int* result) {
  Lock_Hold hold(start_lock);
  if (reader_started) return 2;
  reader_started = Start_Thread(reader, Stream_Reader);
  *result = reader_started ? 1 : -1;
  return 1;
}

ORVANTA_EXPORT const char16_t* ORVANTA_CALL Online_Data(int* length_out, const char16_t* key) {
  return Pick_Up(Result_Table, Result_Lock, length_out, key);
}

void Module_Unload() {
  // The stop signal wakes the reader wherever it waits, a silent receive included.
  Raise_Stop();
  {
    Lock_Hold hold(start_lock);
    Finish_Thread(reader, Unload_Wait_Ms);
    reader_started = false;
  }
  {
    Lock_Hold hold(Result_Lock);
    Clear_Table(Result_Table);
  }
  Close_Connection();
  Release_Answers();
}
