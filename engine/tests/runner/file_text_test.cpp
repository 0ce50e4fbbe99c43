// A file the engine reads whole (a program's report, a table, a log) that cannot be opened or read
// is named in the error beside the system's reason; the valid twin, a file without a final line
// end, reads whole.
#include "runner/file_text.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"
#include "platform/regular_file.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FileText, AFileThatCannotBeReadIsNamed) {
  TempDir dir;
  testing::spit(dir.path / "report.txt", "C\tread1\t562");
  EXPECT_EQ(read_utf8_file(dir.path / "report.txt"), "C\tread1\t562");
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir.path / "folder");
  struct Case {
    const char* name;
    std::string said;  // after "<path>: "
  };
  for (const Case& c : {Case{"missing.txt", "No such file or directory (os error 2)"},
                        Case{"pipe", std::string(platform::kNotRegularFileText) + " (tube nommé)"},
                        Case{"folder", "Is a directory (os error 21)"}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path / c.name;
    std::string error;
    try {
      read_utf8_file(path);
    } catch (const base::Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, path.string() + ": " + c.said);
  }
}

}  // namespace
}  // namespace orvan::engine
