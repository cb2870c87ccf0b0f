#include "server/net/answer_threads.h"

#include <algorithm>
#include <thread>

#include "common/server_interface.h"
#include "server/sources/kind_answers.h"

std::size_t Worker_Count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

bool Is_Bulky_Path(const std::string& path) {
  for (const Server_Path& server_path : Server_Paths) {
    if (path == server_path.path) return Is_Bulky_Kind(server_path.kind);
  }
  return false;
}
