#include "server/protocol/answer_text.h"

const char* Reason_Phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 431:
      return "Request Header Fields Too Large";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

Answer Bad_Query(const std::string& reason) { return {400, "bad query: " + reason + "\n"}; }

std::string Http_Answer_Text(const Answer& answer) {
  const char* type = answer.content_type != nullptr               ? answer.content_type
                     : answer.status == 200 && !answer.plain_text ? "text/csv"
                                                                  : "text/plain";
  const char* reason = answer.reason != nullptr ? answer.reason : Reason_Phrase(answer.status);
  return "HTTP/1.0 " + std::to_string(answer.status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n" +
         answer.extra_headers + "Connection: close\r\n\r\n" + answer.body;
}
