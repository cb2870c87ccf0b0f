// What the benchmark programs that write their own tables share: a table
// written into its section of a document.
#pragma once

#include <string>

// What Write_Section made of a document.
enum class Section_Outcome { Written, No_Markers, Not_Written };

// Replaces what lies between begin_marker and end_marker in document with
// section. No_Markers, with the document untouched, when either marker is
// missing or the end comes first; Not_Written when the document could not be
// written back.
Section_Outcome Write_Section(const std::string& document, const char* begin_marker,
                              const char* end_marker, const std::string& section);
