// A client's text as the server shows it again, in its log, its answers and
// its recordings: pure functions over text.
#pragma once

#include <cstddef>
#include <string>

// text with each byte outside visible ASCII, and the backslash, written
// \xNN, so no control byte reaches a log line or an answer and every shown
// text reads back to its bytes. Once limit characters are shown the rest is
// cut, and "..." says so.
std::string Shown_Bytes(const std::string& text, std::size_t limit = std::string::npos);

// text with the value of every account field of a query line ("?account=" or
// "&account=") replaced by "***". Account numbers are the one field of a
// query kept out of logs and recordings alike.
std::string Mask_Account(const std::string& text);
