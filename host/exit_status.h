// How the script host's commands end: every exit status, and what each means,
// as one table that --help lists.
#pragma once

#include <string>

enum Exit_Code {
  Exit_Done = 0,
  Exit_Timed_Out = 1,
  Exit_Usage = 2,
  Exit_Not_Loadable = 3,
  Exit_Missing_Export = 4,
  Exit_Not_Started = 5,
  Exit_No_Chart = 6,
  Exit_No_Facts = 7,
  // check: the step that failed.
  Exit_Not_Resolved = 8,
  Exit_Refused = 9,
  Exit_Connect_Timed_Out = 10,
  Exit_Silent = 11,
  Exit_Broken = 12,
  Exit_Bad_Status = 13,
  Exit_Empty_Body = 14,
  Exit_No_Line = 15,
  Exit_Too_Large = 16,
  Exit_Too_Slow = 17,
  Exit_Turned_Away = 18,
  // As a shell reports a program that SIGINT ended.
  Exit_Interrupted = 130,
};

struct Exit_Meaning {
  Exit_Code code;
  const char* meaning;
};

// Every exit status, in the order --help lists them.
extern const Exit_Meaning Exit_Meanings[];
extern const std::size_t Exit_Meaning_Count;

// The usage text's exit-status lines, wrapped to the usage text's width.
std::string Exit_Status_Lines();
