// The query command's chart file: the SVG of program_text/chart.h, written
// where --chart says.
#pragma once

#include <string>

// Writes svg to the file at path, replacing it; false with the system's reason
// ("No such file or directory") when it cannot.
bool Write_Chart_File(const std::string& path, const std::string& svg, std::string* reason);
