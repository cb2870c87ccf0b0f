// What orvanta-host reports of a module built for another platform.
#include <gtest/gtest.h>

#include <string>

#include "host/module_report.h"
#include "tests/programs/host/module_bytes.h"
#include "tests/support/module_files.h"

namespace {

// Builds module files for several platforms and checks what Other_Platform_Message says of each to
// a host of a given platform. A case's bytes go through Read, and the result goes into the message
// together with the host's platform name. Where an orvanta-host for the module's platform is
// released, the text says where to find it; otherwise it asks for one built for that platform. The
// last cases expect an empty message.
TEST(ModuleFacts, AModuleOfAnotherPlatformNamesTheHostThatTakesIt) {
  struct Case {
    Module_File file;
    // Passed in as text, so a case can play a host of another platform than the one running the
    // test.
    std::string host_platform;
    std::string message;  // after "m is a module for "
  };
  const Case cases[] = {
      {Pe_Module_File(false, Pe_I386, Facts), "windows-x86_64",
       "windows-x86 (32-bit Windows); this orvanta-host is for windows-x86_64: use the "
       "orvanta-host of that platform (win32/ in the release archive, dist/win32/bin/ after make "
       "dist)"},
      {Pe_Module_File(true, Pe_Amd64, ""), "linux-x86_64",
       "windows-x86_64 (64-bit Windows); this orvanta-host is for linux-x86_64: use the "
       "orvanta-host of that platform (win64/ in the release archive, dist/win64/bin/ after make "
       "dist)"},
      {Elf_Module_File(true, Elf_X86_64, Facts), "windows-x86",
       "linux-x86_64 (64-bit Linux); this orvanta-host is for windows-x86: use the orvanta-host "
       "of that platform (the Linux release archive, dist/linux/bin/ after make dist)"},
      {Elf_Module_File(false, Elf_386, Facts), "linux-x86_64",
       "linux-x86 (32-bit Linux); this orvanta-host is for linux-x86_64: use an orvanta-host "
       "built for that platform"},
      {Pe_Module_File(false, 0x1c4, Facts), "linux-aarch64",
       "windows-machine-0x1c4; this orvanta-host is for linux-aarch64: use an orvanta-host built "
       "for that platform"},
      // The same platform, or one whose name this host may know otherwise:
      // the load failed for another reason.
      {Elf_Module_File(true, Elf_X86_64, Facts), "linux-x86_64", ""},
      {Elf_Module_File(true, 183, Facts), "linux-aarch64", ""},
      {{{'t', 'e', 'x', 't'}}, "linux-x86_64", ""},
  };
  for (const Case& c : cases) {
    const std::string message = Other_Platform_Message("m", Read(c.file.bytes), c.host_platform);
    // The prefix is joined only to a non-empty message, so the last cases demand exactly "" and
    // not a bare "m is a module for ".
    EXPECT_EQ(message, c.message.empty() ? "" : "m is a module for " + c.message);
  }
}

}  // namespace
