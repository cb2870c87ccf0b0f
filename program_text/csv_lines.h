// Walking CSV text line by line, as both programs read the CSV files and
// answers they are given.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The line of csv that starts at *at, without its line feed or a carriage
// return before it, and *at moved to the next line. False once csv is done;
// a last line without a line feed still counts. Lines end in line_end: a
// carriage return alone reads text with old Mac line ends.
bool Next_Csv_Line(const std::string& csv, std::size_t* at, std::string* line,
                   char line_end = '\n');

// The comma-separated fields of line, as they stand: no quoting, and an empty
// line is one empty field.
std::vector<std::string> Csv_Fields(const std::string& line);
