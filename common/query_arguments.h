// The fifteen arguments that Send_Query and Online_Subscribe both take,
// converted once for both exports: each text cut to its limit and made narrow
// (common/text.h), the numbers as they came. The reserved pointer is never
// read.
#pragma once

#include "common/text.h"

struct Query_Arguments {
  char key[Key_Limit + 1];
  char symbol[Symbol_Limit + 1];
  int timeframe;
  char usertime[Time_Limit + 1];
  char lastopen[Time_Limit + 1];
  char instrument[Instrument_Limit + 1];
  char lastloaded[Time_Limit + 1];
  char mtgmt[Mtgmt_Limit + 1];
  char ver[Ver_Limit + 1];
  int days;
  char customstart[Time_Limit + 1];
  char customend[Time_Limit + 1];
  char company[Company_Limit + 1];
  int account;
};

// Converts the arguments into out. False, with nothing converted, when any
// text is null: the exports then refuse the call.
bool Convert_Query_Arguments(const char16_t* key, const char16_t* symbol, int timeframe,
                             const char16_t* usertime, const char16_t* lastopen,
                             const char16_t* instrument, const char16_t* lastloaded,
                             const char16_t* mtgmt, const char16_t* ver, int days,
                             const char16_t* customstart, const char16_t* customend,
                             const char16_t* company, int account, Query_Arguments& out);
