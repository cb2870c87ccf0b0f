// What orvanta-host says about a module file from its facts: the report of
// info, and the reason a module of another platform will not load.
#pragma once

#include <string>

#include "host/module_facts.h"

// "32-bit Windows" for windows-x86 and the like; empty for a platform this
// kit does not build for.
std::string Platform_Description(const std::string& platform);

// The lines info prints: file, platform, and build, version and server when
// the file carries its facts.
std::string Module_Report(const std::string& file, const Module_Facts& facts);

// Why a module that would not load cannot load here, when its headers say it
// is for another platform than host_platform (a Build_Platform), with the
// orvanta-host to use instead; empty when they do not say so.
std::string Other_Platform_Message(const std::string& file, const Module_Facts& facts,
                                   const std::string& host_platform);
