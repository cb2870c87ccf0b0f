// Texts the Windows sources of server/system/ share: the system's UTF-16 made
// UTF-8, and the reason for the last failed call.
#pragma once

#include <string>

std::string Utf8_Text(const wchar_t* text);

// The system's message for GetLastError(), without its closing full stop, as
// the POSIX sources give strerror's.
std::string Last_Error_Text();
