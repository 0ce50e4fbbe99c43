#include "orvan/asmqual/whole_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "orvan/base/atomic_file.hpp"

namespace orvan::asmqual {

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// A chart or page file: written whole beside its name and renamed; a link or a FIFO at the name is
// replaced, never written through (the file a link names keeps its bytes); a failure is the
// system's error, with the name as it was and no temporary left.
TEST(WholeFile, WrittenAsTheOutputsAre) {
  const fs::path dir = fs::temp_directory_path() / ("asmqual_whole_file_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  struct Case {
    const char* what;
    void (*lay_out)(const fs::path& dir);
    const char* name;
    std::errc error;  // std::errc{} when written
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"a new file", [](const fs::path&) {}, "page.html", {}, {"page.html"}},
      {"a file replaced, its permissions kept",
       [](const fs::path& d) {
         base::write_file_atomic(d / "page.html", "old\n");
         fs::permissions(d / "page.html", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
       },
       "page.html",
       {},
       {"page.html"}},
      {"a link replaced",
       [](const fs::path& d) {
         base::write_file_atomic(d / "real.html", "outside\n");
         fs::create_symlink("real.html", d / "page.html");
       },
       "page.html",
       {},
       {"page.html", "real.html"}},
      {"a dangling link replaced",
       [](const fs::path& d) { fs::create_symlink("nowhere.html", d / "page.html"); },
       "page.html",
       {},
       {"page.html"}},
      {"into a missing folder", [](const fs::path&) {}, "missing/page.html", std::errc::no_such_file_or_directory, {}},
      {"a folder at the name",
       [](const fs::path& d) { fs::create_directory(d / "page.html"); },
       "page.html",
       std::errc::is_a_directory,
       {"page.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path d = dir / c.what;
    fs::create_directories(d);
    c.lay_out(d);
    const std::error_code e = replace_whole_file(d / c.name, "new\n");
    EXPECT_EQ(e.value(), static_cast<int>(c.error)) << e.message();
    EXPECT_EQ(names_in(d), c.names);
    if (c.error != std::errc{}) continue;
    EXPECT_EQ(base::read_file(d / c.name), "new\n");
    EXPECT_EQ(fs::symlink_status(d / c.name).type(), fs::file_type::regular);
    if (c.names.count("real.html")) {
      EXPECT_EQ(base::read_file(d / "real.html"), "outside\n");
    }
    if (std::string(c.what).find("permissions") != std::string::npos) {
      EXPECT_EQ(fs::status(d / c.name).permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
  }
  // A FIFO at the name is replaced: its reader gets nothing.
  const fs::path fifo = dir / "chart.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(replace_whole_file(fifo, "pdf\n"));
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 0);
  ::close(reader);
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::regular);
  EXPECT_EQ(base::read_file(fifo), "pdf\n");
  fs::remove_all(dir);
}

}  // namespace orvan::asmqual
