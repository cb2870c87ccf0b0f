// The query command's chart file: written whole, or the system's reason
// given.
#include "host/chart_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

// The chart's file is written whole, and a file that cannot be written says
// what the system said of it.
TEST(Chart_File, TheFileIsWrittenOrTheSystemsReasonGiven) {
  // A folder of its own, since other builds of this test may run at once.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("chart_test_" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "old.svg") << "an older and longer chart than the new one";
  struct Case {
    std::filesystem::path path;
    std::string reason;  // "" when it is written
  };
  const Case cases[] = {
      {folder / "new.svg", ""},
      {folder / "old.svg", ""},
      {folder / "missing" / "x.svg", "No such file or directory"},
      {folder, "Is a directory"},
  };
  const std::string svg = "<svg></svg>\n";
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(Write_Chart_File(c.path.string(), svg, &reason), c.reason.empty()) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    if (!c.reason.empty()) continue;
    std::ifstream written(c.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), svg) << c.path;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
