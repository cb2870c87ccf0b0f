#include "server/net/answer_threads.h"

#include <algorithm>
#include <thread>

#include "server/sources/kind_answers.h"

std::size_t Worker_Count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

bool Is_Bulky_Path(const std::string& path) { return Is_Bulky_Kind(Path_Kind(path)); }
