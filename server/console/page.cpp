#include "server/console/page.h"

#include <cstring>

namespace {

constexpr const char* Page_Name = "console.html";
// The page loads its script, its style, the chart and the API's answers
// from this server, and runs no script written into the HTML.
constexpr const char* Page_Headers =
    "Content-Security-Policy: default-src 'self'; img-src 'self'; connect-src 'self'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Cache-Control: no-store\r\n";

struct File_Type {
  const char* ending;
  const char* content_type;
};

constexpr File_Type File_Types[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
};

bool Ends_With(const std::string& text, const char* ending) {
  const std::size_t size = std::strlen(ending);
  return text.size() >= size && text.compare(text.size() - size, size, ending) == 0;
}

const char* Content_Type(const std::string& name) {
  for (const File_Type& type : File_Types) {
    if (Ends_With(name, type.ending)) return type.content_type;
  }
  return "application/octet-stream";
}

}  // namespace

bool Is_Console_Path(const std::string& path) {
  return path == "/console" || path.rfind("/console/", 0) == 0;
}

bool Wants_Page(const Http_Request& request) {
  const auto accept = request.headers.find("accept");
  return request.path == "/" && accept != request.headers.end() &&
         accept->second.find("text/html") != std::string::npos;
}

Answer Page_Answer(const std::string& path) {
  const std::string name =
      path == "/" || path == "/console" ? Page_Name : path.substr(std::strlen("/console/"));
  for (std::size_t i = 0; i < Page_File_Count; ++i) {
    const Page_File& file = Page_Files[i];
    if (name != file.name) continue;
    Answer answer{200, std::string(reinterpret_cast<const char*>(file.bytes), file.size)};
    answer.content_type = Content_Type(name);
    answer.extra_headers = Page_Headers;
    return answer;
  }
  return {404, "unknown path\n", true};
}
