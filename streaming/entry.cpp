// The streaming build's start-up, pickup export and unload.
#include "common/background.h"
#include "common/pickup.h"
#include "orvanta.h"
#include "platform.h"
#include "streaming/connection.h"
#include "streaming/stream_reader.h"
#include "streaming/stream_state.h"

Record_Table Result_Table;
Lock Result_Lock;

namespace {

Background_Worker reader;

}  // namespace

ORVANTA_EXPORT int ORVANTA_CALL Online_Init(int* result) {
  const Start_Outcome outcome = Start_Once(reader, Stream_Reader);
  if (outcome != Start_Outcome::Failed) Mark_Reader_Started();
  if (outcome == Start_Outcome::Running) return 2;
  if (result != nullptr) *result = outcome == Start_Outcome::Started ? 1 : -1;
  return 1;
}

ORVANTA_EXPORT const char16_t* ORVANTA_CALL Online_Data(int* length_out, const char16_t* key) {
  return Pick_Up(Result_Table, Result_Lock, length_out, key);
}

void Module_Unload() {
  // The stop signal wakes the reader wherever it waits, a silent receive included.
  Finish_Worker(reader);
  {
    Lock_Hold hold(Result_Lock);
    Clear_Table(Result_Table);
  }
  Close_Connection();
  Release_Answers();
}
