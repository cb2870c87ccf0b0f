// What orvanta-host says about a module file from its facts: the report of
// info, and the reason a module of another platform will not load.
#pragma once

#include <string>

#include "host/module_facts.h"

// The lines info prints: file, platform, and build, version and server when
// the file carries its facts.
std::string Module_Report(const std::string& file, const Module_Facts& facts);

// Why a module that would not load cannot load here, when its headers say it
// is for another platform than host_platform (a Build_Platform), with the
// orvanta-host to use instead; empty when they do not say so.
std::string Other_Platform_Message(const std::string& file, const Module_Facts& facts,
                                   const std::string& host_platform);

// The refusal of a file that is neither a PE nor an ELF file, for a command
// that takes what (such as "a module").
std::string Not_A_Module_Text(const std::string& file, const std::string& what);
// The refusal of a file without build facts, with what follows for the
// command (such as ", so its data server is unknown", or "").
std::string No_Build_Facts_Text(const std::string& file, const std::string& consequence);
