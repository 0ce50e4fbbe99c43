#include "orvan/base/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/scoped_env.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "test_util.hpp"

namespace base = orvan::base;

TEST(AtomicFile, WritesReplacesAndCleansUp) {
  base::testing::TempDir dir;
  auto p = dir / "doc.json";
  base::write_file_atomic(p, "{}\n");
  EXPECT_EQ(base::read_file(p), "{}\n");
  base::write_file_atomic(p, "{\"a\":1}\n", dir / "doc.json.tmp");
  EXPECT_EQ(base::read_file(p), "{\"a\":1}\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "doc.json.tmp"));
  // A scratch file replaces the same way, without forcing it to disk.
  base::write_scratch_file(p, "scratch");
  EXPECT_EQ(base::read_file(p), "scratch");
}

TEST(AtomicFile, FailureKeepsTheOldContent) {
  base::testing::TempDir dir;
  auto p = dir / "doc.json";
  base::write_file_atomic(p, "old");
  // A temporary path in a missing folder cannot be created.
  EXPECT_THROW(base::write_file_atomic(p, "new", dir / "missing" / "t"), base::Error);
  EXPECT_EQ(base::read_file(p), "old");
  EXPECT_THROW(base::read_file(dir / "absent"), base::Error);
}

// Every whole-file writer follows the shared output rules: a link is followed (the file it
// names gets the text, the link stays a link), and a FIFO is written into, never replaced.
TEST(AtomicFile, WritersKeepLinksAndFifos) {
  const std::function<void(const std::filesystem::path&, const std::string&)> writers[] = {
      [](const auto& p, const auto& text) { base::write_file_atomic(p, text); },
      [](const auto& p, const auto& text) { base::write_file_atomic(p, text, p.string() + ".t"); },
      [](const auto& p, const auto& text) { base::write_scratch_file(p, text); },
      [](const auto& p, const auto& text) {
        auto out = base::open_output(p);
        out->write(text);
        out->finish();
      },
      [](const auto& p, const auto& text) {
        auto out = base::open_output(p, {.compression = base::Compression::gzip});
        out->write(text);
        out->finish();
      },
  };
  int index = 0;
  for (const auto& write : writers) {
    SCOPED_TRACE("writer " + std::to_string(index++));
    base::testing::TempDir dir;
    const auto real = dir / "real.txt", link = dir / "link.txt", dangling = dir / "dangling.txt";
    base::testing::write_bytes(real, "old");
    std::filesystem::create_symlink("real.txt", link);
    std::filesystem::create_symlink("absent.txt", dangling);
    write(link, "new text");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(base::read_file(real), "old");
    write(dangling, "made");
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "absent.txt"));

    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that does not wait for the writer, so the FIFO holds what is written.
    const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rfd, 0);
    write(fifo, "through the pipe");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    char buf[256];
    const ssize_t got = ::read(rfd, buf, sizeof buf);
    ::close(rfd);
    EXPECT_GT(got, 0) << "nothing came through the FIFO";
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++names;
    EXPECT_EQ(names, 5u) << "a temporary was left behind";
  }
}

// A temporary name that could be known before the run: a link planted there, or a folder, or a
// file left there, is refused naming it and never followed; a link to a folder is no folder made.
TEST(TempFiles, PlantedNamesAreRefusedNeverFollowed) {
  base::testing::TempDir dir;
  const auto victim = dir / "victim.txt", victim_folder = dir / "victims";
  base::testing::write_bytes(victim, "precious");
  std::filesystem::create_directory(victim_folder);
  const auto link = dir / "planted", folder_link = dir / "planted_folder", premade = dir / "premade";
  std::filesystem::create_symlink(victim, link);
  std::filesystem::create_directory_symlink(victim_folder, folder_link);
  std::filesystem::create_directory(premade);
  for (const auto& at : {link, folder_link, premade}) {
    SCOPED_TRACE(at.string());
    try {
      ::close(base::create_new_file(at));
      ADD_FAILURE() << "a file made over what was there";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(at.string()), std::string::npos) << e.what();
    }
    try {
      base::create_new_folder(at);
      ADD_FAILURE() << "a folder made over what was there";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(at.string()), std::string::npos) << e.what();
    }
    const auto p = dir / "doc.txt";
    EXPECT_THROW(base::write_file_atomic(p, "new", at), base::Error);
    EXPECT_FALSE(std::filesystem::exists(p));
  }
  EXPECT_EQ(base::read_file(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_empty(victim_folder));

  // Beside a target, under a name no one knows before the run: a link at the target's ".tmp" name
  // is passed over, and each call makes a file of its own.
  std::filesystem::create_symlink(victim, dir / "doc.txt.tmp");
  std::filesystem::path first, second;
  const int a = base::open_temp_beside(dir / "doc.txt", first), b = base::open_temp_beside(dir / "doc.txt", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ::close(a);
  ::close(b);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), dir.path());
  EXPECT_EQ(first.filename().string().rfind("doc.txt.tmp", 0), 0u) << first;
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(first)));
  EXPECT_EQ(base::read_file(victim), "precious");

  // The valid twins: a new name, a new folder with its missing parents (private to its owner).
  const int fd = base::create_new_file(dir / "new.tmp");
  EXPECT_GE(fd, 0);
  ::close(fd);
  base::create_new_folder(dir / "a" / "b" / "scratch");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "a" / "b" / "scratch").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// A program's own names in its own folder: what an earlier run left at a file's name, a file or a
// link of any kind, is removed (the link, never what it points to) and the name is free for an
// exclusive create; a folder there is refused and kept. At a folder's name, a folder already
// there is kept with what it holds, and anything else is removed for a new folder.
TEST(TempFiles, OwnLeftoversAreClearedNeverFollowed) {
  base::testing::TempDir dir;
  const auto victim = dir / "victim.txt", victim_folder = dir / "victims";
  base::testing::write_bytes(victim, "precious");
  std::filesystem::create_directory(victim_folder);
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> plant;
    bool file_name_refused;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const std::filesystem::path&) {}, false},
      {"a file left there", [](const std::filesystem::path& at) { base::testing::write_bytes(at, "old run"); }, false},
      {"a link to a file", [&](const std::filesystem::path& at) { std::filesystem::create_symlink(victim, at); },
       false},
      {"a link to a folder",
       [&](const std::filesystem::path& at) { std::filesystem::create_directory_symlink(victim_folder, at); }, false},
      {"a dangling link", [&](const std::filesystem::path& at) { std::filesystem::create_symlink(dir / "absent", at); },
       false},
      {"a folder",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directory(at);
         base::testing::write_bytes(at / "kept", "kept");
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir / ("file" + std::to_string(n)), folder = dir / ("folder" + std::to_string(n));
    ++n;
    c.plant(file);
    c.plant(folder);
    errno = 0;
    const int cleared = base::clear_own_name(file);
    if (c.file_name_refused) {
      EXPECT_EQ(cleared, -1);
      EXPECT_EQ(errno, EISDIR);
      EXPECT_EQ(base::read_file(file / "kept"), "kept");
    } else {
      EXPECT_EQ(cleared, 0);
      const int fd = base::open_new_file(file, 0644);
      EXPECT_GE(fd, 0) << std::strerror(errno);
      ::close(fd);
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    }
    EXPECT_EQ(base::make_own_folder(folder), 0) << std::strerror(errno);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
    if (c.file_name_refused) {
      EXPECT_EQ(base::read_file(folder / "kept"), "kept");
    }
    base::testing::write_bytes(folder / "new", "new");
  }
  EXPECT_EQ(base::read_file(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_empty(victim_folder));
  // Only the last step is made: a missing parent is an error, not made.
  EXPECT_EQ(base::make_own_folder(dir / "absent" / "x"), -1);
  EXPECT_EQ(errno, ENOENT);
}

// A one-level private folder made as create_new_folder makes it, refused at a taken name
// whatever is there, without throwing.
TEST(TempFiles, NewFolderWithoutThrowingRefusesATakenName) {
  base::testing::TempDir dir;
  std::filesystem::create_directory(dir / "victims");
  std::filesystem::create_directory_symlink(dir / "victims", dir / "link");
  base::testing::write_bytes(dir / "file", "x");
  for (const char* name : {"link", "file", "victims"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(base::make_new_folder(dir / name), -1);
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "victims"));
  ASSERT_EQ(base::make_new_folder(dir / "scratch"), 0);
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "scratch").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}

namespace {

// base::temp_folder's answer in a child process, as an unprivileged user when the tests run as
// root (who may write in a read-only folder): its path, or "refused: " and the message.
std::string temp_folder_answer() {
  int ends[2];
  if (::pipe(ends) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    std::string answer;
    if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) {
      answer = "could not leave root";
    } else {
      try {
        answer = base::temp_folder().string();
      } catch (const base::Error& e) {
        answer = std::string("refused: ") + e.what();
      }
    }
    (void)!::write(ends[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  ::waitpid(pid, nullptr, 0);
  return answer;
}

}  // namespace

// The temporary folder comes from the first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not
// empty, "/tmp" otherwise; one that cannot be used is refused naming it and its variable.
TEST(TempFiles, TemporaryFolderThatCannotBeUsedIsNamed) {
  base::testing::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  std::filesystem::create_directory(dir / "open");
  std::filesystem::permissions(dir / "open", std::filesystem::perms::all);
  std::filesystem::create_directory(dir / "read-only");
  std::filesystem::permissions(dir / "read-only",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  base::testing::write_bytes(dir / "file", "x");
  const std::string open = (dir / "open").string(), missing = (dir / "missing").string(),
                    file = (dir / "file").string(), read_only = (dir / "read-only").string();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> variables;  // nullptr: unset
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"TMPDIR, usable", {{"TMPDIR", open.c_str()}}, open},
      {"TMP when TMPDIR is empty", {{"TMPDIR", ""}, {"TMP", open.c_str()}}, open},
      {"none set", {}, "/tmp"},
      {"TMPDIR missing",
       {{"TMPDIR", missing.c_str()}, {"TMP", open.c_str()}},
       "refused: temporary folder " + missing + " (TMPDIR) cannot be used: No such file or directory"},
      {"TMPDIR a file",
       {{"TMPDIR", file.c_str()}},
       "refused: temporary folder " + file + " (TMPDIR) cannot be used: Not a directory"},
      {"TMPDIR read-only",
       {{"TMPDIR", read_only.c_str()}},
       "refused: temporary folder " + read_only + " (TMPDIR) cannot be used: Permission denied"},
      {"TEMPDIR missing",
       {{"TEMPDIR", missing.c_str()}},
       "refused: temporary folder " + missing + " (TEMPDIR) cannot be used: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::ScopedEnv tmpdir("TMPDIR", nullptr), tmp("TMP", nullptr), temp("TEMP", nullptr), tempdir("TEMPDIR", nullptr);
    for (const auto& [name, value] : c.variables) ::setenv(name, value, 1);
    EXPECT_EQ(temp_folder_answer(), c.answer);
  }
}

namespace {

// Where a descriptor's file lies, as the system shows it ("<folder>/<name> (deleted)" once it has
// no name).
std::string shown_path(int fd) {
  char buffer[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

// A scratch file lies in the folder it was asked in, holds what is written there and leaves no
// name behind (unnamed, or removed at once where the volume makes no unnamed file).
TEST(TempFiles, ScratchFilesLieInTheirFolderWithoutAName) {
  base::testing::TempDir dir;
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  for (const auto& [what, open] : std::vector<std::pair<const char*, std::function<int()>>>{
           {"unnamed", [&] { return base::open_scratch_file(folder); }},
           {"removed at once", [&] { return base::open_removed_file(folder); }}}) {
    SCOPED_TRACE(what);
    const int fd = open();
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(shown_path(fd).rfind(folder + "/", 0), 0u) << shown_path(fd);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    char back[3] = {};
    ASSERT_EQ(::pread(fd, back, 3, 0), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    ::close(fd);
  }
  std::FILE* f = base::create_scratch_stream(folder);
  ASSERT_NE(f, nullptr);
  EXPECT_GE(std::fputs("stream", f), 0);
  std::rewind(f);
  char back[8] = {};
  EXPECT_EQ(std::fread(back, 1, 6, f), 6u);
  EXPECT_EQ(std::string(back), "stream");
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A folder that cannot hold scratch files is refused naming it: by the scratch file itself, and by
// the check of a folder given for temporary files, which names what gave it.
TEST(TempFiles, FolderGivenForTemporaryFilesThatCannotBeUsedIsNamed) {
  base::testing::TempDir dir;
  base::testing::write_bytes(dir / "file", "x");
  const std::string missing = (dir / "missing").string(), file = (dir / "file").string();
  EXPECT_EQ(base::open_scratch_file(missing), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(base::open_removed_file(missing), -1);
  try {
    std::fclose(base::create_scratch_stream(missing));
    ADD_FAILURE() << "a scratch file in a missing folder";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "scratch file in " + missing + ": No such file or directory");
  }
  EXPECT_EQ(base::usable_temp_folder(dir.path(), "-tmp"), dir.path());
  // A folder named with a trailing slash, as options take it.
  EXPECT_EQ(base::usable_temp_folder(dir.path().string() + "/", "-tmp"), dir.path().string() + "/");
  for (const auto& [folder, reason] : std::vector<std::pair<std::string, std::string>>{
           {missing + "/", "No such file or directory"}, {file, "Not a directory"}}) {
    try {
      base::usable_temp_folder(folder, "-tmp");
      ADD_FAILURE() << folder << " taken";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), "temporary folder " + folder + " (-tmp) cannot be used: " + reason);
    }
  }
}

// A program's own names made of a process id: the regular files of processes that have ended go;
// those of a running process, a folder at such a name, and names with more after the id stay.
TEST(AtomicFile, FilesOfEndedProcessesAtOwnNamesGo) {
  base::testing::TempDir dir;
  const pid_t child = base::testing::ended_process_id();
  ASSERT_GT(child, 0);
  const std::string ended = std::to_string(child);
  const std::vector<std::string> removed = {"out.txt.tmp-" + ended};
  const std::vector<std::string> kept = {"out.txt.tmp-1",         "out.txt.tmp-" + ended + "x", "out.txt.tmp-",
                                         "out.txt.tmp-0" + ended, "other.txt.tmp-" + ended,     "out.txt",
                                         "out.txt.tmp" + ended};
  for (const auto& name : removed) base::testing::write_bytes(dir / name, "left");
  for (const auto& name : kept) base::testing::write_bytes(dir / name, "mine");
  std::filesystem::create_directory(dir / ("out.txt.tmp-" + ended + "0"));
  base::remove_ended_processes_files(dir / "out.txt.tmp-");
  for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(base::read_file(dir / name), "mine") << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / ("out.txt.tmp-" + ended + "0")));
}

// A temporary made beside a target takes the place of what runs that have ended left at such names.
TEST(AtomicFile, ATemporaryBesideItsTargetClearsWhatEndedRunsLeft) {
  base::testing::TempDir dir;
  const pid_t child = base::testing::ended_process_id();
  ASSERT_GT(child, 0);
  const std::string ended = std::to_string(child);
  const std::vector<std::string> removed = {"doc.txt.tmp" + ended + "-a1B2c3D4"};
  const std::vector<std::string> kept = {"doc.txt.tmp1-a1B2c3D4", "doc.txt.tmp" + ended + "-a1B2c3D",
                                         "doc.txt.tmpa1B2c3D4", "doc.txt.tmp" + ended + "-a1B2c3D4.x",
                                         "other.txt.tmp" + ended + "-a1B2c3D4"};
  for (const auto& name : removed) base::testing::write_bytes(dir / name, "left");
  for (const auto& name : kept) base::testing::write_bytes(dir / name, "mine");
  std::filesystem::path made;
  const int fd = base::open_temp_beside(dir / "doc.txt", made);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(made.filename().string().rfind("doc.txt.tmp" + std::to_string(::getpid()) + "-", 0), 0u) << made;
  for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(base::read_file(dir / name), "mine") << name;
}
