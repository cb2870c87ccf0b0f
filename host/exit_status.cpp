/*
 * Holds the host's exit statuses with their meanings in one table and turns it into the
 * exit-status part of the usage text. Exit_Status_Lines walks the table from first to last, so the
 * order of the rows is the order shown.
 */
#include "host/exit_status.h"

#include "program_text/options.h"

namespace {

// Where a meaning starts on its line, after the status.
constexpr std::size_t Meaning_Column = 7;

}  // namespace

// A new Exit_Code needs a row here to appear in the usage text, as nothing ties the enum to this
// table. The codes jump from 18 to 130, so a code is not an index into it.
const Exit_Meaning Exit_Meanings[] = {
    {Exit_Done, "done (check: every step went as a script needs)"},
    {Exit_Timed_Out, "time-out: no answer, or no line in --seconds"},
    {Exit_Usage, "bad command line"},
    {Exit_Not_Loadable,
     "the module will not load (info, check: the file cannot be read, or is not a module "
     "or program of either system; check: nor a module of either build)"},
    {Exit_Missing_Export, "the module lacks an export"},
    {Exit_Not_Started, "the background thread did not start (check: the system's socket service)"},
    {Exit_No_Chart, "no chart written"},
    {Exit_No_Facts,
     "info, check: the file carries no build facts (built before 1.0.0, or not by this "
     "project)"},
    {Exit_Not_Resolved, "check: the data server's name does not resolve"},
    {Exit_Refused, "check: nothing listens at the data server's address (connection refused)"},
    {Exit_Connect_Timed_Out, "check: the connect was not answered within the stall limit"},
    {Exit_Silent, "check: the server took the query but answered nothing within the stall limit"},
    {Exit_Broken, "check: the server ended the exchange without a whole answer"},
    {Exit_Bad_Status, "check: the answer's status is not 200"},
    {Exit_Empty_Body, "check: the answer's body is empty, so a script gets the no-data text"},
    {Exit_No_Line, "check: no line under the key within --seconds"},
    {Exit_Too_Large,
     "check: the answer is larger than a module reads, so a script gets the no-data text"},
    {Exit_Too_Slow,
     "check: the answer came slower than a module waits for (less than 1 KiB within the stall "
     "limit, or not whole within the exchange limit), so a script gets the no-data text"},
    {Exit_Turned_Away,
     "check: the server turned this client away (status 503): it serves too many clients"},
    {Exit_Interrupted, "stopped with Ctrl-C"},
};
// Counted here, where the array is complete: the header declares it without a size, so sizeof on
// it would not compile elsewhere.
const std::size_t Exit_Meaning_Count = sizeof Exit_Meanings / sizeof Exit_Meanings[0];

std::string Exit_Status_Lines() {
  std::string lines;
  for (std::size_t i = 0; i < Exit_Meaning_Count; ++i) {
    // Two blanks and a code take at most five columns, as "  130" does, which leaves a gap before
    // the meaning.
    lines += Wrapped_Lines("  " + std::to_string(Exit_Meanings[i].code), Exit_Meanings[i].meaning,
                           Meaning_Column);
  }
  return lines;
}
