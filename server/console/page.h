// The console page: its HTML, script and style, built into the program from
// server/console/page/, and the answers that serve them under /console.
#pragma once

#include <cstddef>
#include <string>

#include "server/protocol/answer_text.h"
#include "server/protocol/http_request.h"

// One of the page's files as the build wrote it into the program.
struct Page_File {
  const char* name;  // "console.html"
  const unsigned char* bytes;
  std::size_t size;
};

// Made by the build from the files of server/console/page/.
extern const Page_File Page_Files[];
extern const std::size_t Page_File_Count;

// Whether path is the page's: "/console" and anything below it.
bool Is_Console_Path(const std::string& path);

// Whether a request of "/" asks for the page: a browser's Accept holds
// text/html, while curl and the modules keep the text index.
bool Wants_Page(const Http_Request& request);

// The page for "/" and "/console", a file of it for "/console/NAME", each
// with headers that let it load nothing but from this server; 404 for a
// name the page has not.
Answer Page_Answer(const std::string& path);
