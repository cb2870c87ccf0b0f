#include "streaming/stream_reader.h"

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "streaming/connection.h"
#include "streaming/intake_pace.h"
#include "streaming/line_splitter.h"
#include "streaming/stream_state.h"

namespace {

// After a receive that filled the buffer more is waiting, and the reader
// receives again at once. After one that emptied the socket it pauses, at
// most Receive_Pause_Ms, and less the faster lines arrive (intake_pace.h), so
// a quiet feed wakes it a few times a second and a fast one is taken as it
// comes: its newest line is never older than about one pause.
// Pause after a failed or ended stream, before connecting again.
constexpr int Reconnect_Pause_Ms = 200;
// A new connection that takes none of its kept lines and sends nothing for
// this long is ended, and another is made.
constexpr int Giving_Stall_Limit_Ms = 10000;

// Used by the reader thread alone.
char receive_buffer[Receive_Limit];
Line_Assembly assembly;
// The table's final buckets, made before they are wanted under the lock.
Table_Buckets* spare_buckets = nullptr;

// Lines made into records outside the lock, then filed this many at a time
// under one hold of it: a few records' work, so a pickup waits no longer.
constexpr std::size_t Filing_Batch = 16;
Keyed_Record* batch[Filing_Batch];
std::size_t batch_count = 0;

// The records the last batch replaced, taken out of the table and kept to
// hold the next lines of their lengths: a feed whose lines keep their
// lengths is filed without a block allocated or freed per line. At most one
// batch's worth; the next batch frees those it did not use.
Keyed_Record* spare_records[Filing_Batch];
std::size_t spare_count = 0;

// A spare record whose payload is length bytes long, or null.
Keyed_Record* Take_Spare_Record(std::size_t length) {
  for (std::size_t i = 0; i < spare_count; ++i) {
    Keyed_Record* spare = spare_records[i];
    if (spare->length == length) {
      spare_records[i] = spare_records[--spare_count];
      return spare;
    }
  }
  return nullptr;
}

void Release_Spare_Records() {
  for (std::size_t i = 0; i < spare_count; ++i) Release_Record(spare_records[i]);
  spare_count = 0;
}

// Files the batch's records as the newest, oldest first.
void File_Batch() {
  if (batch_count == 0) return;
  Keyed_Record* refused[Filing_Batch];
  std::size_t refused_count = 0;
  Keyed_Record* replaced[Filing_Batch];
  std::size_t replaced_count = 0;
  bool purge_goes_on = false;
  bool wants_buckets = false;
  {
    Lock_Hold hold(Result_Lock);
    for (std::size_t i = 0; i < batch_count; ++i) {
      Keyed_Record* older = nullptr;
      if (!Put_Record(Result_Table, batch[i], &older)) {
        refused[refused_count++] = batch[i];
      } else if (older != nullptr) {
        replaced[replaced_count++] = older;
      }
    }
    Release_Oldest_Beyond(Result_Table, Line_Table_Record_Limit, Line_Table_Byte_Limit);
    purge_goes_on = Purge_Expired_Up_To(Result_Table, Purge_Step_Records);
    if (spare_buckets != nullptr && Give_Table_Buckets(Result_Table, spare_buckets)) {
      spare_buckets = nullptr;
    }
    wants_buckets = Wants_Buckets(Result_Table);
  }
  batch_count = 0;
  for (std::size_t i = 0; i < refused_count; ++i) Release_Record(refused[i]);
  Release_Spare_Records();
  for (std::size_t i = 0; i < replaced_count; ++i) spare_records[i] = replaced[i];
  spare_count = replaced_count;
  if (purge_goes_on) Purge_Expired_Stepwise(Result_Table, Result_Lock);
  // A growing table gets its final buckets with a later batch, made here
  // without the lock.
  if (wants_buckets && spare_buckets == nullptr) spare_buckets = Make_Table_Buckets(Result_Table);
}

}  // namespace

// The splitter hands the line's length, so the line is not measured again.
void File_Line(const char* line, std::size_t length, void*) {
  Keyed_Record* spare = Take_Spare_Record(length);
  Keyed_Record* record = spare != nullptr ? Remake_Line_Record(spare, line, length, Line_Lifetime)
                                          : Make_Line_Record(line, length, Line_Lifetime);
  if (record == nullptr) return;
  batch[batch_count++] = record;
  if (batch_count == Filing_Batch) File_Batch();
}

namespace {

// Receives once on the reader's connection by the deadline and files every
// line completed; Nothing when none arrived by then.
Receive_Outcome Receive_Lines_By(Deadline deadline, std::size_t* taken) {
  const Socket_Handle socket = Reader_Socket();
  std::size_t received = 0;
  const Io_Status status =
      socket == No_Socket ? Io_Error
                          : Tcp_Receive(socket, receive_buffer, Receive_Limit, deadline, &received);
  if (status == Io_Stopped) return Receive_Outcome::Stopped;
  if (status == Io_Stalled) return Receive_Outcome::Nothing;
  if (taken != nullptr) *taken = received;
  if (status == Io_Done && received > 0) {
    Split_Lines(assembly, receive_buffer, received, File_Line, nullptr);
    File_Batch();
    return received == Receive_Limit ? Receive_Outcome::Full : Receive_Outcome::Partial;
  }
  // The server closed the stream (a line it ended without a line feed is
  // complete) or the connection failed (a held piece will never be completed).
  if (status == Io_Done) {
    Finish_Lines(assembly, File_Line, nullptr);
    File_Batch();
  } else {
    Drop_Held_Line(assembly);
  }
  return Receive_Outcome::Ended;
}

// One step of giving a new connection its kept lines: sends what it takes at
// once, then waits until it takes more or has bytes to receive, and receives
// those without waiting. Nothing once every line went out, or when nothing
// arrived; Ended, with the connection ended, when it failed or neither took
// nor sent anything by *stall_deadline, which each step of progress moves on.
Receive_Outcome Give_While_Receiving(Deadline* stall_deadline, std::size_t* taken) {
  std::size_t sent = 0;
  const Io_Status given = Give_Kept_Lines(&sent);
  if (given == Io_Stopped) return Receive_Outcome::Stopped;
  if (sent > 0) *stall_deadline = Deadline_In(Giving_Stall_Limit_Ms);
  // Every line went out: receives wait for data as usual from now on.
  if (given == Io_Done) return Receive_Outcome::Nothing;
  const Io_Status ready =
      given == Io_Stalled ? Tcp_Wait_Either(Reader_Socket(), *stall_deadline) : given;
  if (ready == Io_Stopped) return Receive_Outcome::Stopped;
  if (ready != Io_Done) {
    End_Reader_Connection();
    Drop_Held_Line(assembly);
    return Receive_Outcome::Ended;
  }
  const Receive_Outcome outcome = Receive_Lines_By(Already_Passed, taken);
  if (outcome == Receive_Outcome::Full || outcome == Receive_Outcome::Partial) {
    *stall_deadline = Deadline_In(Giving_Stall_Limit_Ms);
  }
  return outcome;
}

}  // namespace

// Silence is normal on a stream: a receive waits for data without bound and
// ends only with the connection or the stop signal.
Receive_Outcome Receive_Lines(std::size_t* taken) { return Receive_Lines_By(No_Deadline, taken); }

void Release_Spares() {
  Release_Table_Buckets(spare_buckets);
  spare_buckets = nullptr;
  Release_Spare_Records();
}

void Stream_Reader() {
  Connect_First();
  Intake_Pace pace;
  Restart_Pace(pace, Monotonic_Ms());
  Deadline giving_stall = Deadline_In(Giving_Stall_Limit_Ms);
  for (;;) {
    std::size_t taken = 0;
    // While a new connection is given its kept lines, the reader takes what
    // arrives as it goes and never pauses: the server may send much before it
    // reads.
    const bool giving = Giving_Kept_Lines();
    const Receive_Outcome outcome =
        giving ? Give_While_Receiving(&giving_stall, &taken) : Receive_Lines(&taken);
    if (outcome == Receive_Outcome::Stopped) break;
    Count_Received(pace, taken);
    if (outcome == Receive_Outcome::Full || outcome == Receive_Outcome::Nothing) continue;
    if (outcome == Receive_Outcome::Partial) {
      if (giving) continue;
      const int pause = Pause_After_Emptied(pace, Monotonic_Ms(), Receive_Pause_Ms);
      if (pause > 0 && !Pause_Ms(pause)) break;
      continue;
    }
    if (!Pause_Ms(Reconnect_Pause_Ms)) break;
    Connect_Server();
    Restart_Pace(pace, Monotonic_Ms());
    giving_stall = Deadline_In(Giving_Stall_Limit_Ms);
  }
  Release_Spares();
}
