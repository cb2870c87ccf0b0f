// The arguments of a build's submit export, as the host passes them, with
// the values its options take unless told.
#pragma once

#include <string>

struct Query_Fields {
  // What the reserved argument points at; neither build reads it.
  int reserved = 0;
  std::u16string key;
  std::u16string symbol = u"EURUSD";
  int timeframe = 60;
  std::u16string usertime = u"2026.12.01 00:00:00";
  std::u16string lastopen = u"2026.12.01 00:00:00";
  std::u16string instrument = u"EURUSD";
  std::u16string lastloaded = u"2026.12.01 00:00:00";
  std::u16string mtgmt = u"2";
  std::u16string ver = u"2.1";
  int days = 5;
  std::u16string customstart = u"2026.11.01 00:00:00";
  std::u16string customend = u"2026.12.01 00:00:00";
  std::u16string company = u"Demo Broker";
  int account = 12345;
};
