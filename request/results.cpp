/*
 * Holds fetched answers until pickup, bounded by payload and by count. Room_For is asked first and
 * File_Result then files, each under its own hold of Result_Lock.
 */
#include "request/results.h"

#include <cstdint>

Record_Table Result_Table{Result_Bucket_Count_Log2};
Lock Result_Lock;

bool Room_For(const char* key, std::size_t length) {
  Lock_Hold hold(Result_Lock);
  const Keyed_Record* older = Find_Record(Result_Table, key);
  const std::size_t kept = Result_Table.payload_bytes - (older != nullptr ? older->length : 0);
  // Testing kept first stops the subtraction from wrapping: with 200 MiB kept, up to 56 MiB more
  // fits.
  return kept <= Result_Payload_Limit && length <= Result_Payload_Limit - kept;
}

bool File_Result(Keyed_Record* result) {
  bool filed = false;
  bool purge_goes_on = false;
  bool makes_buckets = false;
  {
    Lock_Hold hold(Result_Lock);
    filed = result != nullptr && Put_Record(Result_Table, result);
    // The payload's bound is kept where an answer is filed (Room_For), so
    // only the count releases results here.
    Release_Oldest_Beyond(Result_Table, Result_Record_Limit, SIZE_MAX);
    purge_goes_on = Purge_Expired_Up_To(Result_Table, Purge_Step_Records);
    makes_buckets = Claim_Bucket_Making(Result_Table);
  }
  if (!filed) Release_Record(result);
  // The flags carry what was decided under the lock out here, where the hold has ended.
  if (purge_goes_on) Purge_Expired_Stepwise(Result_Table, Result_Lock);
  if (makes_buckets) Make_Claimed_Buckets(Result_Table, Result_Lock);
  return filed;
}
