#include "orvan/base/output_set.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "test_util.hpp"

namespace base = orvan::base;
namespace fs = std::filesystem;

namespace {

// The names in a folder, sorted.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A character device of /dev/null's numbers at `path`, where the process may make one (root); none
// otherwise (the caller then skips its case).
void private_device(const fs::path& path) { (void)::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)); }

// The bytes a pipe holds once its writing end is closed.
std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

std::string refusal(const std::function<void(base::OutputSet&)>& declare, bool keep_existing = false) {
  base::OutputSet set(keep_existing);
  try {
    declare(set);
  } catch (const base::Error& e) {
    return e.chain(": ");
  }
  return "";
}

TEST(OutputSet, RefusesOutputsThatAreInputsOrEachOther) {
  base::testing::TempDir dir;
  const fs::path in = dir / "in.fq", other = dir / "other.fq";
  base::testing::write_bytes(in, "@r\nA\n+\nI\n");
  base::testing::write_bytes(other, "x");
  fs::create_hard_link(in, dir / "hard.fq");
  fs::create_symlink(in, dir / "soft.fq");
  fs::create_directory(dir / "sub");
  const std::string d = dir.path().string();
  struct Case {
    const char* what;
    std::function<void(base::OutputSet&)> declare;
    bool keep_existing;
    std::string expected;  // a part of the message; empty: accepted
  };
  const std::vector<Case> cases = {
      {"same text",
       [&](auto& s) {
         s.add_input(in);
         s.add_output(in);
       },
       false, "is the input " + in.string()},
      {"other spelling",
       [&](auto& s) {
         s.add_input(in);
         s.add_output(d + "/sub/../in.fq");
       },
       false, "is the input"},
      {"hard link",
       [&](auto& s) {
         s.add_input(in);
         s.add_output(dir / "hard.fq");
       },
       false, "is the input"},
      {"symbolic link",
       [&](auto& s) {
         s.add_input(dir / "soft.fq");
         s.add_output(in);
       },
       false, "is the input"},
      {"two outputs, one existing file",
       [&](auto& s) {
         s.add_output(other);
         s.add_output(d + "/./other.fq");
       },
       false, "are the same file"},
      {"one output named twice",
       [&](auto& s) {
         s.add_output(dir / "x.fq");
         s.add_output(dir / "x.fq");
       },
       false, "named twice"},
      {"two outputs, one new name",
       [&](auto& s) {
         s.add_output(dir / "new.fq");
         s.add_output(d + "/sub/../new.fq");
       },
       false, "are the same file"},
      {"missing folder", [&](auto& s) { s.add_output(dir / "absent" / "x.json"); }, false, "cannot write"},
      {"a folder", [&](auto& s) { s.add_output(dir / "sub"); }, false, "is a folder"},
      {"existing, kept", [&](auto& s) { s.add_output(other); }, true, "already exists"},
      {"dangling link, kept",
       [&](auto& s) {
         fs::create_symlink(dir / "nowhere", dir / "dangling");
         s.add_output(dir / "dangling");
       },
       true, "already exists"},
      {"existing, replaced", [&](auto& s) { s.add_output(other); }, false, ""},
      {"new name, kept", [&](auto& s) { s.add_output(dir / "fresh.fq"); }, true, ""},
      {"a device twice",
       [&](auto& s) {
         s.add_output("/dev/null");
         s.add_output("/dev/null");
       },
       false, ""},
      {"standard streams",
       [&](auto& s) {
         s.add_input("-");
         s.add_output("-");
       },
       false, ""},
      {"an absent input",
       [&](auto& s) {
         s.add_input(dir / "none.fq");
         s.add_output(dir / "none.fq");
       },
       false, ""},
  };
  for (const auto& c : cases) {
    std::string msg = refusal(c.declare, c.keep_existing);
    if (c.expected.empty()) {
      EXPECT_EQ(msg, "") << c.what;
    } else {
      EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
    }
  }
  // Nothing was created or changed by a refusal.
  EXPECT_EQ(base::read_file(in), "@r\nA\n+\nI\n");
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"dangling", "hard.fq", "in.fq", "other.fq", "soft.fq", "sub"}));
}

// Scratch sets (not forced to disk) follow the same rules as synced ones.
TEST(OutputSet, RegularFilesAppearOnlyAtCommit) {
  for (bool synced : {true, false}) {
    SCOPED_TRACE(synced ? "synced" : "scratch");
    base::testing::TempDir dir;
    const fs::path old = dir / "old.fq", fresh = dir / "fresh.fq";
    base::testing::write_bytes(old, "previous");
    ::chmod(old.c_str(), 0640);
    {
      base::OutputSet set(false, synced);
      set.add_output(old);
      set.add_output(fresh);
      int fd = set.open(old);
      ASSERT_EQ(::write(fd, "new", 3), 3);
      set.close(fd);
      set.write(fresh, "fresh");
      EXPECT_EQ(base::read_file(old), "previous");
      EXPECT_FALSE(fs::exists(fresh));
      EXPECT_EQ(set.writing_name(fresh).parent_path(), dir.path());
      EXPECT_EQ(base::read_file(set.writing_name(fresh)), "fresh");
      set.commit();
    }
    EXPECT_EQ(base::read_file(old), "new");
    EXPECT_EQ(base::read_file(fresh), "fresh");
    struct stat st {};
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A new file gets the usual permissions, not the private ones of a temporary file.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"fresh.fq", "old.fq"}));
  }
}

TEST(OutputSet, FailureLeavesTheOldFilesAndNoTemporaries) {
  base::testing::TempDir dir;
  const fs::path old = dir / "old.fq";
  base::testing::write_bytes(old, "previous");
  {
    base::OutputSet set;
    set.write(old, "half a result");
    set.write(dir / "new.fq", "half");
    EXPECT_EQ(listing(dir.path()).size(), 3u);
  }  // destroyed without commit: the run failed
  EXPECT_EQ(base::read_file(old), "previous");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"old.fq"});

  base::OutputSet set;
  set.write(dir / "other.fq", "x");
  base::remove_pending_outputs();  // what a fatal exit does before _exit
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"old.fq"});
}

// A rename that fails part way through the set (here the last output's name has become a folder)
// puts back the files already renamed: the old one where there was one, none where there was none;
// no temporary and no second name stays.
TEST(OutputSet, ARenameFailingPartWayPutsBackTheFilesAlreadyRenamed) {
  base::testing::TempDir dir;
  const fs::path old = dir / "a.res", fresh = dir / "b.fsa", last = dir / "c.aln";
  base::testing::write_bytes(old, "previous");
  base::OutputSet set;
  set.write(old, "new a");
  set.write(fresh, "new b");
  set.write(last, "new c");
  fs::create_directory(last);
  base::testing::write_bytes(last / "inside", "x");
  try {
    set.commit();
    ADD_FAILURE() << "the last rename should fail";
  } catch (const base::Error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot rename into place " + last.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(base::read_file(old), "previous");
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.res", "c.aln"}));

  // The same set of names commits whole once the way is clear.
  fs::remove_all(last);
  base::OutputSet again;
  again.write(old, "new a");
  again.write(fresh, "new b");
  again.write(last, "new c");
  again.commit();
  EXPECT_EQ(base::read_file(old), "new a");
  EXPECT_EQ(base::read_file(last), "new c");
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.res", "b.fsa", "c.aln"}));
}

TEST(OutputSet, LinksAreFollowedAndFifosWrittenThrough) {
  base::testing::TempDir dir;
  const fs::path target = dir / "target.json", link = dir / "link.json", fifo = dir / "pipe";
  base::testing::write_bytes(target, "old");
  fs::create_symlink("target.json", link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string from_fifo;
  std::thread reader([&] { from_fifo = base::read_file(fifo); });
  {
    base::OutputSet set;
    set.add_output(link);
    set.add_output(fifo);
    set.write(link, "through the link");
    set.write(fifo, "into the pipe");
    set.commit();
  }
  reader.join();
  EXPECT_EQ(from_fifo, "into the pipe");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(base::read_file(target), "through the link");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"link.json", "pipe", "target.json"}));

  base::OutputSet set;
  set.write("/dev/null", "discarded");
  set.commit();
}

// At a name the program chooses itself, whatever a link there names (a file, a FIFO, a folder or
// nothing) keeps what it holds: the link is replaced by the new file, which gets the usual mode.
TEST(OutputSet, LinksAtMadeNamesAreReplacedNotFollowed) {
  base::testing::TempDir dir;
  const fs::path outside = dir / "outside";
  fs::create_directory(outside);
  base::testing::write_bytes(outside / "victim", "kept");
  ::chmod((outside / "victim").c_str(), 0600);
  ASSERT_EQ(::mkfifo((outside / "pipe").c_str(), 0600), 0);
  fs::create_directory(outside / "folder");
  const fs::path db = dir / "db";
  fs::create_directory(db);
  const char* targets[] = {"victim", "pipe", "folder", "nowhere"};
  for (const char* t : targets) fs::create_symlink(outside / t, db / (std::string(t) + ".tsd"));
  base::testing::write_bytes(db / "plain.tsd", "old");
  {
    base::OutputSet set;
    for (const char* t : targets) set.add_own_output(db / (std::string(t) + ".tsd"));
    set.add_own_output(db / "plain.tsd");
    set.add_own_output(db / "fresh.tsd");
    set.write(db / "fresh.tsd", "fresh");
    for (const char* t : targets) set.write(db / (std::string(t) + ".tsd"), std::string("new ") + t);
    set.write(db / "plain.tsd", "new plain");
    set.commit();
  }
  for (const char* t : targets) {
    SCOPED_TRACE(t);
    const fs::path made = db / (std::string(t) + ".tsd");
    EXPECT_FALSE(fs::is_symlink(made));
    EXPECT_EQ(base::read_file(made), std::string("new ") + t);
    EXPECT_EQ(fs::status(made).permissions(), fs::status(db / "fresh.tsd").permissions());
  }
  EXPECT_EQ(base::read_file(db / "plain.tsd"), "new plain");
  EXPECT_EQ(base::read_file(outside / "victim"), "kept");
  EXPECT_TRUE(fs::is_fifo(outside / "pipe"));
  EXPECT_TRUE(fs::is_empty(outside / "folder"));
  EXPECT_FALSE(fs::exists(outside / "nowhere"));
  EXPECT_EQ(listing(outside), (std::vector<std::string>{"folder", "pipe", "victim"}));
}

// A name the program chooses in its own folder: whatever is there is replaced by the rename, never
// written through, and the file a planted link names keeps its bytes; a folder there is refused.
TEST(OutputSet, OwnNamesReplaceWhatIsThere) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& dir);
    bool refused;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, false},
      {"a file", [](const fs::path& d) { base::testing::write_bytes(d / "run.log", "old"); }, false},
      {"a link to a file outside", [](const fs::path& d) { fs::create_symlink(d / "outside", d / "run.log"); }, false},
      {"a dangling link", [](const fs::path& d) { fs::create_symlink(d / "nowhere", d / "run.log"); }, false},
      {"a FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "run.log").c_str(), 0600), 0); }, false},
      // A private device of /dev/null's numbers: written into, it would take the log silently.
      {"a character device", [](const fs::path& d) { private_device(d / "run.log"); }, false},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "run.log"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::testing::TempDir dir;
    base::testing::write_bytes(dir / "outside", "keep me");
    c.plant(dir.path());
    if (std::string_view(c.what) == "a character device" && !fs::is_character_file(dir / "run.log")) continue;
    base::OutputSet set;
    try {
      set.add_own_output(dir / "run.log");
      set.write(dir / "run.log", "the log");
      set.commit();
      EXPECT_FALSE(c.refused);
    } catch (const base::Error& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_NE(std::string(e.what()).find("is a folder"), std::string::npos) << e.what();
      continue;
    }
    EXPECT_EQ(fs::symlink_status(dir / "run.log").type(), fs::file_type::regular);
    EXPECT_EQ(base::read_file(dir / "run.log"), "the log");
    EXPECT_EQ(base::read_file(dir / "outside"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    std::vector<std::string> names = listing(dir.path());
    EXPECT_EQ(names, (std::vector<std::string>{"outside", "run.log"}));
  }
}

// Once a program has told its command line, a link at a name it gave ("-o name", "--out=name" or
// "-oname") is followed (the file the link names gets the text), and a FIFO it gave is written into;
// at a name of the program's own (beside a given one, in a given folder) whatever is there, a link,
// a FIFO or a device, is replaced by the file written: what a link led to keeps its bytes, the FIFO
// is never opened (which would block the run) and the device takes nothing. Told in a child, which
// keeps the rule to itself.
TEST(OutputSet, ALinkIsFollowedOnlyAtANameTheCommandLineGave) {
  base::testing::TempDir dir;
  const fs::path outside = dir / "outside.txt", given = dir / "given.txt", own = dir / "given.txt.idx";
  const fs::path glued = dir / "glued.txt", fifo = dir / "given.pipe", own_fifo = dir / "own.pipe";
  const fs::path own_device = dir / "own.dev";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(own_fifo.c_str(), 0600), 0);
  private_device(own_device);
  const bool device = fs::is_character_file(own_device);
  for (const fs::path& link : {given, own, glued}) fs::create_symlink(outside, link);
  base::testing::write_bytes(outside, "the user's file");
  // The pipe's reading end is held from before the fork, with no thread: a thread running at a
  // fork may hold the allocator's lock, which the child then waits on for ever (the sanitizer's
  // allocator did, on a loaded machine). What the child writes waits in the pipe's buffer.
  const int reading = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) try {
    const std::string word = given.string(), option = "--out=" + (dir / "other.txt").string();
    const std::string glued_word = "-g" + glued.string(), fifo_word = fifo.string();
    const char* argv[] = {"program",         "-o",   word.c_str(), option.c_str(), glued_word.c_str(),
                          fifo_word.c_str(), nullptr};
    const bool before = base::follows_link_at(own);
    base::outputs_named_by_command_line(6, argv);
    const bool ok = before && base::follows_link_at(given) && base::follows_link_at(dir / "." / "given.txt") &&
                    base::follows_link_at(dir / "other.txt") && base::follows_link_at(glued) &&
                    !base::follows_link_at(own) && !base::follows_link_at(own_fifo);
    base::OutputSet set;
    set.write(own, "own index");
    set.write(fifo, "into the pipe");
    set.write(own_fifo, "own pipe");
    if (device) set.write(own_device, "own device");
    set.commit();
    base::write_file_atomic(given, "given text");
    base::write_file_atomic(own_fifo, "own pipe, whole");
    ::_exit(ok ? 0 : 1);
  } catch (...) {
    ::_exit(2);  // never back into the suite's own loop in the child
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string from_fifo;
  char buffer[256];
  for (ssize_t got; (got = ::read(reading, buffer, sizeof buffer)) > 0;) from_fifo.append(buffer, size_t(got));
  ::close(reading);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(from_fifo, "into the pipe");
  EXPECT_TRUE(fs::is_symlink(given));
  EXPECT_EQ(base::read_file(outside), "given text");
  EXPECT_FALSE(fs::is_symlink(own));
  EXPECT_EQ(base::read_file(own), "own index");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own_fifo)));
  EXPECT_EQ(base::read_file(own_fifo), "own pipe, whole");
  if (device) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own_device)));
    EXPECT_EQ(base::read_file(own_device), "own device");
  }
  std::vector<std::string> expected = {"given.pipe", "given.txt", "given.txt.idx", "glued.txt", "outside.txt"};
  if (device) expected.push_back("own.dev");
  expected.push_back("own.pipe");
  EXPECT_EQ(listing(dir.path()), expected);
}

// A name of one of the process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), given on the
// command line or not, is written through that descriptor: into a pipe (which has no name to write
// a temporary beside), and into a file opened for appending after what it held (a new file renamed
// over it would lose that, and opening the name again would write from its start). Each way of
// writing an output goes so: the set, a whole file, a stream. In a child, whose standard output
// may be taken.
// The standard output a program writes itself ("-", by default or as given) and a name of it
// (/dev/stdout, /dev/fd/1) are one output: declared together in a set, they are refused as one
// file, whatever the standard output is (a device, which may otherwise be named twice, too).
TEST(OutputSet, TheStandardOutputAndANameOfItAreOneOutput) {
  base::testing::TempDir dir;
  for (const auto& [first, second] : {std::pair<fs::path, fs::path>{"-", "/dev/stdout"},
                                      {"/dev/stdout", "-"},
                                      {"-", "-"},
                                      {"/dev/fd/1", "/dev/stdout"}}) {
    SCOPED_TRACE(first.string() + " " + second.string());
    base::OutputSet set;
    set.add_output(first);
    set.add_output(dir / "other.txt");
    try {
      set.add_output(second);
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "the outputs " + first.string() + " and " + second.string() + " are the same file");
    }
  }
  // Beside a file, and /dev/null named twice, as before.
  base::OutputSet set;
  EXPECT_NO_THROW(set.add_output("-"));
  EXPECT_NO_THROW(set.add_output(dir / "other.txt"));
  EXPECT_NO_THROW(set.add_output("/dev/null"));
  EXPECT_NO_THROW(set.add_output("/dev/null"));
}

TEST(OutputSet, ADescriptorsNameIsWrittenThroughIt) {
  base::testing::TempDir dir;
  const fs::path kept = dir / "acc.txt";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    const auto check = [&](bool ok, const char* what) {
      if (!ok) std::fprintf(stderr, "not so: %s\n", what);
      failures += ok ? 0 : 1;
    };
    for (const bool told : {false, true}) try {
        if (told) {
          const char* argv[] = {"program", "-o", "/dev/stdout", nullptr};
          base::outputs_named_by_command_line(3, argv);
        }
        // Into a pipe, by each of its names.
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(90);
        const std::string fd = std::to_string(ends[1]);
        for (const auto& [name, text] :
             {std::pair{"/dev/fd/" + fd, "one "}, std::pair{"/proc/self/fd/" + fd, "two "}}) {
          base::OutputSet set;
          set.write(name, text);
          set.commit();
        }
        base::write_file_atomic("/proc/" + std::to_string(::getpid()) + "/fd/" + fd, "three ");
        auto stream = base::open_output("/dev/fd/" + fd);
        stream->write("four");
        stream->finish();
        ::close(ends[1]);
        const std::string piped = drain(ends[0]);
        check(piped == "one two three four", piped.c_str());
        ::close(ends[0]);
        // Into a file opened for appending (`>> acc.txt`), as the standard output.
        base::testing::write_bytes(kept, "PREVIOUS\n");
        const int appended = ::open(kept.c_str(), O_WRONLY | O_APPEND);
        if (appended < 0 || ::dup2(appended, STDOUT_FILENO) < 0) ::_exit(91);
        ::close(appended);
        base::write_file_atomic("/dev/stdout", "new\n");
        check(base::read_file(kept) == "PREVIOUS\nnew\n", "the file appended to keeps what it held");
        check(listing(dir.path()) == std::vector<std::string>{"acc.txt"}, "no other file made");
      } catch (const std::exception& e) {
        check(false, e.what());
      }
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Under a PublishedTogether the outputs committed one after another keep their temporary names:
// published, they all take their names; dropped (a run that failed part way), every earlier file
// keeps its bytes and no temporary is left. A scratch set, which the run reads back, is not held,
// and an inner guard leaves the holding to the outer one.
TEST(OutputSet, OutputsCommittedUnderAGuardArePublishedTogether) {
  base::testing::TempDir dir;
  const fs::path a = dir / "part_001.fq", b = dir / "part_002.fq", copy = dir / "copy.fa";
  base::testing::write_bytes(a, "earlier a");
  base::testing::write_bytes(b, "earlier b");
  for (const bool published : {false, true}) {
    SCOPED_TRACE(published ? "published" : "dropped");
    {
      base::PublishedTogether outputs;
      base::write_file_atomic(a, "new a");
      {
        base::PublishedTogether inner;
        auto stream = base::open_output(b);
        stream->write("new b");
        stream->finish();
        inner.publish();
      }
      base::write_scratch_file(copy, "read back");
      EXPECT_EQ(base::read_file(copy), "read back");
      EXPECT_EQ(base::read_file(a), "earlier a");
      EXPECT_EQ(base::read_file(b), "earlier b");
      // The run reads what it wrote by the held name; a name not held is itself.
      EXPECT_EQ(base::read_file(base::PublishedTogether::held_name(a)), "new a");
      EXPECT_EQ(base::read_file(base::PublishedTogether::held_name(dir / "." / "part_002.fq")), "new b");
      EXPECT_EQ(base::PublishedTogether::held_name(copy), copy);
      if (published) outputs.publish();
    }
    EXPECT_EQ(base::PublishedTogether::held_name(a), a);
    EXPECT_EQ(base::read_file(a), published ? "new a" : "earlier a");
    EXPECT_EQ(base::read_file(b), published ? "new b" : "earlier b");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"copy.fa", "part_001.fq", "part_002.fq"}));
  }
}

// A publication whose rename fails part way (here a folder put at the last name) puts back the
// files it had renamed already, and a name that had none is left without one: the earlier set stays
// whole, and no temporary nor second name is left.
TEST(OutputSet, APublicationFailingPartWayLeavesTheEarlierSet) {
  base::testing::TempDir dir;
  const fs::path a = dir / "report.txt", fresh = dir / "report.tsv", last = dir / "report.pdf";
  base::testing::write_bytes(a, "earlier a");
  {
    base::PublishedTogether outputs;
    base::write_file_atomic(a, "new a");
    base::write_file_atomic(fresh, "new");
    base::write_file_atomic(last, "new pdf");
    fs::create_directories(last / "in the way");
    try {
      outputs.publish();
      ADD_FAILURE() << "published";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(last.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(base::read_file(a), "earlier a");
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"report.pdf", "report.txt"}));
}

// A prefix that several output names are made from is refused when it names a device, a FIFO or a
// descriptor (the names would land in /dev: "/dev/stdout.fq"); a file name, new or there, and a
// folder are prefixes.
TEST(OutputSet, APrefixNamingADeviceIsRefused) {
  base::testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  base::testing::write_bytes(dir / "there", "x");
  for (const std::string refused : {"/dev/stdout", "/dev/null", "/dev/fd/2", "/proc/self/fd/1", "pipe"}) {
    SCOPED_TRACE(refused);
    const fs::path prefix = refused == "pipe" ? dir / "pipe" : fs::path(refused);
    try {
      base::refuse_device_prefix(prefix);
      ADD_FAILURE() << "not refused";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(prefix.string()), std::string::npos) << e.what();
    }
  }
  for (const fs::path& taken : {dir / "new", dir / "there", dir.path(), fs::path("-")})
    EXPECT_NO_THROW(base::refuse_device_prefix(taken)) << taken;
}

// A side file read as the program's own (an index beside its input) is read only when it is a
// regular file there (a link to one too): a FIFO would block, a device give what it gives.
TEST(OutputSet, ASideFileIsReadOnlyWhenItIsARegularFile) {
  base::testing::TempDir dir;
  base::testing::write_bytes(dir / "g.fa.fai", "index");
  fs::create_symlink(dir / "g.fa.fai", dir / "link.fai");
  ASSERT_EQ(::mkfifo((dir / "fifo.fai").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.fai");
  EXPECT_TRUE(base::regular_file_at(dir / "g.fa.fai"));
  EXPECT_TRUE(base::regular_file_at(dir / "link.fai"));
  EXPECT_FALSE(base::regular_file_at(dir / "fifo.fai"));
  EXPECT_FALSE(base::regular_file_at(dir / "folder.fai"));
  EXPECT_FALSE(base::regular_file_at(dir / "missing.fai"));
  EXPECT_FALSE(base::regular_file_at("/dev/null"));
}

TEST(OutputSet, ACaughtSignalRemovesTheTemporaries) {
  base::testing::TempDir dir;
  for (int sig : {SIGTERM, SIGINT}) {
    // A signal the suite was started with ignored (a background job's SIGINT) stays ignored:
    // the child then lives on past it.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
    const bool ignored = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      base::OutputSet set;
      int fd = set.open(dir / "out.fq");
      if (::write(fd, "part", 4) != 4) ::_exit(3);
      ::raise(sig);
      ::_exit(4);  // not reached unless the signal is ignored
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
      for (const auto& name : listing(dir.path())) std::filesystem::remove(dir / name);
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(listing(dir.path()).empty());
  }
}

// A finished file under a live guard goes with the temporaries on a signal; one whose guard is
// gone stays, and so does the guarded file of a run that ends normally.
TEST(OutputSet, ACaughtSignalRemovesTheGuardedFiles) {
  base::testing::TempDir dir;
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
  if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGHUP ignored by the suite";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    base::write_file_atomic(dir / "kept.txt", "kept");
    { const base::RemovedOnSignal released(dir / "kept.txt"); }
    base::write_file_atomic(dir / "scratch.faa", "scratch");
    const base::RemovedOnSignal guard(dir / "scratch.faa");
    const base::RemovedOnSignal not_made(dir / "never.tab");
    base::OutputSet set;
    int fd = set.open(dir / "out.fq");
    if (::write(fd, "part", 4) != 4) ::_exit(3);
    ::raise(SIGHUP);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"kept.txt"}));
  { const base::RemovedOnSignal guard(dir / "kept.txt"); }
  EXPECT_TRUE(std::filesystem::exists(dir / "kept.txt"));
}

// What a run killed before its commit left beside an output (its temporary, a second name) goes
// with the next run that writes that output: only names of a set's making, of a process that is
// gone; those of a running process, other names and another output's stay.
TEST(OutputSet, TheNextRunRemovesWhatAKilledRunLeft) {
  base::testing::TempDir dir;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    base::OutputSet set;
    int fd = set.open(dir / "out.fq");
    if (::write(fd, "part", 4) != 4) ::_exit(3);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const std::vector<std::string> left = listing(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".out.fq." + std::to_string(child) + ".")) << left[0];
  const std::string ended = std::to_string(child), running = "1";
  const std::vector<std::string> removed = {".out.fq." + ended + ".a1B2c3.old"};
  const std::vector<std::string> kept = {".out.fq." + running + ".a1B2c3.part", ".out.fq." + ended + ".a1B2c.part",
                                         ".out.fq." + ended + ".a1B2c3.tmp",    ".out.fq." + ended + ".part",
                                         ".other.fq." + ended + ".a1B2c3.part", "out.fq." + ended + ".a1B2c3.part",
                                         ".out.fq.x" + ended + ".a1B2c3.part"};
  for (const auto& name : removed) base::testing::write_bytes(dir / name, "left");
  for (const auto& name : kept) base::testing::write_bytes(dir / name, "mine");
  std::filesystem::create_directory(dir / (".out.fq." + ended + ".d1R2c3.part"));
  base::OutputSet set;
  set.write(dir / "out.fq", "whole");
  set.commit();
  std::vector<std::string> expected = kept;
  expected.push_back(".out.fq." + ended + ".d1R2c3.part");
  expected.push_back("out.fq");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> now = listing(dir.path());
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, expected);
}

// A folder is listed once per process for its clearings: what an ended run left beside any output
// written there later still goes, from that listing, and the others' leftovers stay; a folder made
// anew at the same name is listed anew.
TEST(OutputSet, OneListingOfAFolderServesEveryClearing) {
  base::testing::TempDir top;
  const fs::path dir = top / "out";
  const std::string ended = std::to_string(base::testing::ended_process_id());
  const auto plant = [&] {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      base::testing::write_bytes(dir / ("." + std::string(name) + "." + ended + ".a1B2c3.part"), "left");
      base::testing::write_bytes(dir / (std::string(name) + ".tmp" + ended + "-a1B2c3d4"), "left");
    }
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dir);
    fs::create_directory(dir);
    plant();
    {
      base::OutputSet set;
      set.write(dir / "a.txt", "a");
      set.commit();
    }
    fs::path made;
    const int fd = base::open_temp_beside(dir / "b.txt", made);
    ASSERT_GE(fd, 0);
    ::close(fd);
    fs::rename(made, dir / "b.txt");
    {
      base::OutputSet set;
      set.write(dir / "b.txt", "b");
      set.commit();
    }
    std::vector<std::string> expected = {"." + std::string("c.txt.") + ended + ".a1B2c3.part", "a.txt",
                                         "a.txt.tmp" + ended + "-a1B2c3d4", "b.txt", "c.txt.tmp" + ended + "-a1B2c3d4"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(dir), expected);
  }
}

// The names a program may take for its set's temporaries when it clears a stopped run's folder:
// the form written now, the older one, and nothing else.
TEST(OutputSet, TemporaryNamesAreKnownInBothForms) {
  struct Case {
    const char* entry;
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {".data.json.1365.18HNwH.part", "data.json", true},  // process id and random part
      {".data.json.18HNwH.part", "data.json", true},       // older builds: random part only
      {".data.json.123456.part", "data.json", true},       // an all-digit random part
      {".mark.7.a1B2c3.part", "mark", true},
      {".data.json.0123.18HNwH.part", "data.json", false},   // no process id starts with 0
      {".data.json.1365.18HN.part", "data.json", false},     // random part too short
      {".data.json.1365.18HNwH.old", "data.json", false},    // a second name, not a temporary
      {"data.json.1365.18HNwH.part", "data.json", false},    // not hidden
      {".other.json.1365.18HNwH.part", "data.json", false},  // another file's
      {".data.json.1365.18H-wH.part", "data.json", false},
      {".data.json.part", "data.json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(base::is_output_temporary(c.entry, c.name), c.temporary) << c.entry;
}

TEST(OutputSet, EmptyGzipIsAValidStream) {
  base::testing::TempDir dir;
  base::testing::write_bytes(dir / "e.gz", std::string(base::empty_gzip()));
  auto in = base::open_input(dir / "e.gz");
  EXPECT_EQ(base::read_all(*in), "");
  EXPECT_EQ(base::empty_gzip().size(), 20u);
}

// Outputs named from a prefix, checked all at once: one that is an input (by its own name, a
// hard link or a symbolic link) is refused; one that does not exist yet, or a device named
// on both sides, is not.
TEST(OutputSet, PrefixOutputsOverInputsAreRefused) {
  base::testing::TempDir dir;
  base::testing::write_bytes(dir / "x.fsa", ">r\nACGT\n");
  fs::create_hard_link(dir / "x.fsa", dir / "hard.fsa");
  fs::create_symlink("x.fsa", dir / "soft.fsa");
  const std::vector<fs::path> inputs = {dir / "x.fsa"};
  for (const char* name : {"x.fsa", "hard.fsa", "soft.fsa"}) {
    SCOPED_TRACE(name);
    try {
      base::refuse_outputs_over_inputs(inputs, {dir / "x.res", dir / name});
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "the output " + (dir / name).string() + " is the input " + (dir / "x.fsa").string() +
                             ": refused, it would destroy the input");
    }
  }
  EXPECT_NO_THROW(base::refuse_outputs_over_inputs(inputs, {dir / "x.res", dir / "x.aln", "-"}));
  EXPECT_NO_THROW(base::refuse_outputs_over_inputs({"/dev/null"}, {"/dev/null"}));
  EXPECT_EQ(base::read_file(dir / "x.fsa"), ">r\nACGT\n");
}

// Outputs opened one by one: a later one that is an earlier one (by name, another spelling of
// a name not yet made, or a link to a file that exists) is refused.
TEST(OutputSet, RepeatedOutputsAreRefused) {
  base::testing::TempDir dir;
  base::testing::write_bytes(dir / "f", "old\n");
  fs::create_symlink("f", dir / "f.link");
  const struct {
    fs::path first, second;
  } cases[] = {{dir / "f", dir / "f"}, {dir / "f", dir / "f.link"}, {dir / "new", dir / "." / "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second.string());
    try {
      base::refuse_repeated_outputs({c.first, dir / "other", c.second});
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "the outputs " + c.first.string() + " and " + c.second.string() + " are the same file");
    }
  }
  EXPECT_NO_THROW(base::refuse_repeated_outputs({dir / "f", dir / "g", "-", "/dev/null", "/dev/null"}));
  // The standard output is one stream, however it is named: two outputs there would be mixed.
  for (const auto& [first, second] : {std::pair<fs::path, fs::path>{"-", "-"},
                                      {"-", "/dev/stdout"},
                                      {"/dev/stdout", "-"},
                                      {"/dev/stdout", "/dev/fd/1"}}) {
    SCOPED_TRACE(first.string() + " " + second.string());
    try {
      base::refuse_repeated_outputs({first, dir / "other", second});
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "the outputs " + first.string() + " and " + second.string() + " are the same file");
    }
  }
}

// A run's own folders, whose file names it makes up as it goes: an input anywhere inside one
// (itself, a hard link or a symbolic link to it, in a sub-folder too) is refused; a folder not
// yet made, or one holding other files only, is not.
TEST(OutputSet, InputsInsideOwnFoldersAreRefused) {
  base::testing::TempDir dir;
  base::testing::write_bytes(dir / "reads.fq", "@r\nACGT\n+\nIIII\n");
  fs::create_directories(dir / "K21" / "deep");
  fs::create_directories(dir / "tmp");
  base::testing::write_bytes(dir / "K21" / "other", "x\n");
  const std::vector<fs::path> inputs = {dir / "reads.fq"};
  EXPECT_NO_THROW(base::refuse_inputs_in_folders(inputs, {dir / "K21", dir / "K33", dir / "tmp"}));
  EXPECT_EQ(base::files_under(dir / "K21").size(), 2u);  // the sub-folder and the file
  EXPECT_TRUE(base::files_under(dir / "K33").empty());
  EXPECT_TRUE(base::files_under(dir / "reads.fq").empty());
  fs::create_hard_link(dir / "reads.fq", dir / "K21" / "deep" / "hard");
  fs::create_symlink(dir / "reads.fq", dir / "tmp" / "soft");
  for (const auto& [folder, file] :
       {std::pair{dir / "K21", dir / "K21" / "deep" / "hard"}, std::pair{dir / "tmp", dir / "tmp" / "soft"}}) {
    SCOPED_TRACE(file.string());
    try {
      base::refuse_inputs_in_folders(inputs, {dir / "K33", folder});
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "the output " + file.string() + " is the input " + (dir / "reads.fq").string() +
                             ": refused, it would destroy the input");
    }
  }
}

// A folder a run empties (a forced output folder) holds an input through any spelling of either
// name or any link: each is refused, naming both as given. An input beside the folder, in a
// folder of a like name or in its parent, and a folder not made yet, are not.
TEST(OutputSet, EmptyingAFolderThatHoldsAnInputIsRefused) {
  base::testing::TempDir dir;
  fs::create_directories(dir / "d" / "sub");
  fs::create_directories(dir / "dx");
  for (const char* name : {"d/contigs.fa", "d/sub/deep.fa", "dx/contigs.fa", "hard.fa", "soft.fa", "free.fa"})
    base::testing::write_bytes(dir / name, ">a\nACGT\n");
  fs::create_directory_symlink("d", dir / "L");
  fs::create_symlink("d/contigs.fa", dir / "in.link");
  fs::create_hard_link(dir / "hard.fa", dir / "d" / "hard");
  fs::create_symlink("../soft.fa", dir / "d" / "soft");
  // The relative spellings are taken from the folder; the working folder is put back however the case ends.
  struct InFolder {
    fs::path was = fs::current_path();
    explicit InFolder(const fs::path& p) { fs::current_path(p); }
    ~InFolder() { fs::current_path(was); }
  } in_folder(dir.path());
  const std::string abs = dir.path().string();
  const struct {
    std::string input, folder;
    bool refused;
    std::string as = {};  // the entry of the folder named, when it is not the input's own name
  } cases[] = {
      {"d/contigs.fa", "d", true},
      {"d/contigs.fa", "./d", true},
      {"d/contigs.fa", "d/", true},
      {"d/contigs.fa", abs + "/d", true},
      {abs + "/d/contigs.fa", "d", true},
      {"./dx/../d/contigs.fa", "d", true},
      {"d/contigs.fa", "L", true},             // a link to the folder
      {"L/contigs.fa", "d", true},             // the input through that link
      {"in.link", "d", true, "d/contigs.fa"},  // a link to the input in the folder
      {"hard.fa", "d", true, "d/hard"},        // a hard link of the input in it
      {"soft.fa", "d", true, "d/soft"},        // a symbolic link to it in it
      {"d/sub/deep.fa", "d", true},            // in a sub-folder
      {"d/sub", "d", true},                    // a folder read as an input
      {"d/contigs.fa", "d/contigs.fa", true},  // an entry removed is itself the input
      {"in.link", "d/contigs.fa", true},       // ... given through a link, the entry named as its target
      {"hard.fa", "d/hard", true},             // ... under another name, a hard link of it
      {"free.fa", "d", false},
      {"dx/contigs.fa", "d", false},
      {"d/contigs.fa", "d/sub", false},
      {"d/contigs.fa", "new", false},  // not made yet
      {"gone.fa", "d", false},         // no such input: its reader says so
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " in " + c.folder);
    try {
      base::refuse_emptying_folders_of_inputs({"free.fa", c.input}, {"new", c.folder});
      EXPECT_FALSE(c.refused) << "accepted";
    } catch (const base::Error& e) {
      EXPECT_TRUE(c.refused) << e.top();
      EXPECT_EQ(e.top(), "refusing to empty the output folder " + c.folder + ": it holds the input " + c.input +
                             (c.as.empty() ? "" : " (as " + c.as + ")"));
    }
  }
  EXPECT_TRUE(fs::exists(dir / "d" / "contigs.fa"));
}

}  // namespace
