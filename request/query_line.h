// The query line: the server path chosen by the key's kind letter and the
// percent-encoded query string of the converted arguments. Pure functions.
#pragma once

#include <cstddef>

#include "common/query_arguments.h"

// Holds the longest query line (963 characters) with room to spare.
constexpr std::size_t Query_Line_Capacity = 1024;

// The server path for a narrow query key.
const char* Server_Path_For(const char* key);

// Percent-encodes text into out, which has room for 3 * strlen(text) + 1
// bytes: ASCII letters and digits pass, every other byte becomes "%XX".
void Url_Encode(const char* text, char* out);

// Formats the query line; false if it would not fit (it always fits for
// texts within their limits).
bool Build_Query_Line(const Query_Arguments& arguments, char (&line)[Query_Line_Capacity]);
