// Which answers the data server makes off its I/O thread, and on how many
// threads.
#pragma once

#include <cstddef>
#include <string>

// One worker per core, at least two, so one long answer never holds up all.
std::size_t Worker_Count();

// Whether an answer on path may be long to make (bars, ticks, deals): those
// go to the workers, the rest is answered at once, so a quote never waits
// behind them.
bool Is_Bulky_Path(const std::string& path);
