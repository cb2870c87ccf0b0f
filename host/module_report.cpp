#include "host/module_report.h"

#include "program_text/version_text.h"

namespace {

struct Known_Platform {
  const char* name;
  const char* description;
  // Where the orvanta-host of this platform comes from; null when the kit
  // builds none.
  const char* host_source;
};

// Names are compared whole and case-sensitively with the platform in the facts, so the spelling
// here must match it exactly. A row may have a description and still a null host_source, as
// linux-x86 does, so a match alone does not make that pointer usable.
constexpr Known_Platform Known_Platforms[] = {
    {"windows-x86", "32-bit Windows",
     "win32/ in the release archive, dist/win32/bin/ after make dist"},
    {"windows-x86_64", "64-bit Windows",
     "win64/ in the release archive, dist/win64/bin/ after make dist"},
    {"linux-x86_64", "64-bit Linux", "the Linux release archive, dist/linux/bin/ after make dist"},
    {"linux-x86", "32-bit Linux", nullptr},
};

const Known_Platform* Find_Platform(const std::string& platform) {
  for (const Known_Platform& known : Known_Platforms) {
    if (platform == known.name) return &known;
  }
  return nullptr;
}

// "32-bit Windows" for windows-x86 and the like; empty for a platform this
// kit does not build for.
std::string Platform_Description(const std::string& platform) {
  const Known_Platform* known = Find_Platform(platform);
  return known != nullptr ? known->description : "";
}

std::string Named_Platform(const std::string& platform) {
  const std::string description = Platform_Description(platform);
  return description.empty() ? platform : platform + " (" + description + ")";
}

// The part before the first dash, so linux-machine-183 gives linux. Without a dash, find returns
// npos and the whole text comes back.
std::string System_Of(const std::string& platform) {
  return platform.substr(0, platform.find('-'));
}

}  // namespace

std::string Module_Report(const std::string& file, const Module_Facts& facts) {
  std::string report =
      "file:      " + file + "\nplatform:  " + Named_Platform(facts.platform) + "\n";
  if (!Has_Build_Facts(facts)) return report;
  report += "build:     " + facts.build + "\nversion:   " + facts.version + "\n";
  const std::string servers = Server_List(facts.http, facts.stream);
  if (!servers.empty()) report += "server:    " + servers + "\n";
  return report;
}

std::string Other_Platform_Message(const std::string& file, const Module_Facts& facts,
                                   const std::string& host_platform) {
  if (facts.format == Module_Format::Unknown || facts.platform == host_platform) return "";
  // A linux-machine-183 module has no row, so it gets no message on a linux-x86_64 host but does
  // on windows-x86_64. A linux-x86 module has one and gets the message on both.
  const Known_Platform* known = Find_Platform(facts.platform);
  // A processor we cannot name may still be this host's, under the name its
  // build gave it: only another system is then sure to be another platform.
  if (known == nullptr && System_Of(facts.platform) == System_Of(host_platform)) return "";
  const std::string use =
      known != nullptr && known->host_source != nullptr
          ? "use the orvanta-host of that platform (" + std::string(known->host_source) + ")"
          : "use an orvanta-host built for that platform";
  return file + " is a module for " + Named_Platform(facts.platform) +
         "; this orvanta-host is for " + host_platform + ": " + use;
}

std::string Not_A_Module_Text(const std::string& file, const std::string& what) {
  return file + " is not " + what + ": neither a Windows (PE) nor an ELF file";
}

std::string No_Build_Facts_Text(const std::string& file, const std::string& consequence) {
  return file + " carries no build facts" + consequence +
         ": it was built before 1.0.0, or not by this project";
}
