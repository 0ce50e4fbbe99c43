// Two refhits commands that meet one database: a command that replaces the database's files,
// stopped after each of its renames in turn, while a mapping run reads the database or a second
// command writes it; and the commands whose "-o" names outputs only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "orvan/refhits/db_switch.hpp"
#include "scratch.hpp"
#include "stored_db.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::scratch_dir;
using testing::write_all;
using testing::stored::lines_of;

using Files = std::map<std::string, std::string>;

const std::string& program() {
  static const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  return bin;
}

int sh(const fs::path& dir, const std::string& line) {
  const int status = std::system(("cd '" + dir.string() + "' && " + line).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string random_fasta(std::mt19937& rng, const std::string& name, int count) {
  std::string fasta;
  for (int t = 0; t < count; ++t) {
    fasta += ">" + name + std::to_string(t) + "\n";
    for (int i = 0; i < 400; ++i) fasta += "ACGT"[rng() % 4];
    fasta += '\n';
  }
  return fasta;
}

// Reads of 100 letters every 50 of each template of a FASTA text.
std::string reads_of(const std::string& fasta) {
  std::string reads;
  int r = 0;
  for (const std::string& line : lines_of(fasta)) {
    if (line.empty() || line[0] == '>') continue;
    for (std::size_t at = 0; at + 100 <= line.size(); at += 50)
      reads += "@r" + std::to_string(r++) + "\n" + line.substr(at, 100) + "\n+\n" + std::string(100, 'I') + "\n";
  }
  return reads;
}

// The files of database `db` with the given suffixes (absent ones as "(none)").
// The files of a database, each with its digest record, and the record of the whole set (which
// switch with them).
const std::vector<std::string> kDatabaseFiles = {".comp.b",      ".length.b",      ".name",
                                                 ".seq.b",       ".comp.b.sha256", ".length.b.sha256",
                                                 ".name.sha256", ".seq.b.sha256",  ".set.sha256"};

Files files_of(const std::string& db, const std::vector<std::string>& suffixes) {
  Files out;
  for (const auto& s : suffixes) out[s] = fs::exists(db + s) ? read_all(db + s) : "(none)";
  return out;
}

void lay(const std::string& db, const Files& files) {
  for (const auto& [suffix, bytes] : files) {
    fs::remove(db + suffix);
    if (bytes != "(none)") write_all(db + suffix, bytes);
  }
}

template <class T>
void put(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
T get(const std::string& s, std::size_t& at) {
  T v;
  std::memcpy(&v, s.data() + at, sizeof v);
  at += sizeof v;
  return v;
}

// The index of a small hashed database of 16-letter keys, rewritten in the 0.14 layout that
// update converts: 32-bit counts in the header, 32-bit values, no trailer. Its conversion is the
// index it was made from, but for the trailer.
std::string as_old_layout(const std::string& index) {
  std::size_t at = 0;
  const auto db_size = get<std::uint32_t>(index, at), mlen = get<std::uint32_t>(index, at),
             prefix_len = get<std::uint32_t>(index, at);
  const auto prefix = get<std::uint64_t>(index, at), size = get<std::uint64_t>(index, at),
             n = get<std::uint64_t>(index, at), v_index = get<std::uint64_t>(index, at),
             null_index = get<std::uint64_t>(index, at);
  EXPECT_EQ(mlen, 16u);
  EXPECT_LT(db_size, 65535u);
  std::string old;
  put<std::uint32_t>(old, db_size);
  put<std::uint32_t>(old, mlen);
  put<std::uint32_t>(old, prefix_len);
  put<std::uint64_t>(old, prefix);
  put<std::uint64_t>(old, size);
  put<std::uint32_t>(old, static_cast<std::uint32_t>(n));
  put<std::uint32_t>(old, 0);  // packed key words: none, the keys are stored as they are
  put<std::uint32_t>(old, static_cast<std::uint32_t>(v_index));
  put<std::uint32_t>(old, static_cast<std::uint32_t>(null_index));
  for (std::uint64_t i = 0; i < size; ++i) put(old, get<std::uint32_t>(index, at));
  for (std::uint64_t i = 0; i < v_index; ++i) put<std::uint32_t>(old, get<std::uint16_t>(index, at));
  for (std::uint64_t i = 0; i < 2 * n + 1; ++i) put(old, get<std::uint32_t>(index, at));
  EXPECT_EQ(at + 8, index.size());
  return old;
}

// Waits, a few milliseconds at a time, for `done`; false after half a minute.
bool wait_for(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int status_in(const fs::path& file) { return std::atoi(read_all(file).c_str()); }

// How two commands that met ended: their statuses and what they said on standard error.
struct Outcome {
  int first = -1, second = -1;
  std::string first_said, second_said;
  bool in_switch = false;  // the first was stopped with a record of a switch of the database in place
  long first_pid = 0;
};

// The leak checker of a sanitized build stops a traced process: a traced run goes without it.
const std::string kTracer = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -qqq ";

// The calls that rename a file, as strace names them: each kind is counted on its own (an
// architecture offers some of them only), and one unknown here is left out of the trace.
const char* const kRenameCalls[] = {"rename", "renameat", "renameat2"};
const std::string kTraceRenames = "-e trace=?rename,?renameat,?renameat2 ";

// One rename of a command: its call, and how many of that call the command has made with it.
struct Rename {
  std::string call;
  int nth = 0;
  std::string name() const { return call + " " + std::to_string(nth); }
};

// Runs `first` stopped by the tracer just after its rename `at`; once it is stopped, starts
// `second`, lets the first go on when the second has ended or says that it waits, and waits for
// both.
Outcome meet(const fs::path& dir, const std::string& db, const std::string& first, const Rename& at,
             const std::string& second) {
  for (const char* f : {"w.pid", "w.trace", "w.status", "o.status", "o.err"}) fs::remove(dir / f);
  const std::string traced = kTracer + "-o w.trace " + kTraceRenames + "-e inject=" + at.call +
                             ":signal=STOP:when=" + std::to_string(at.nth) + " ";
  Outcome o;
  sh(dir, "(" + traced + "sh -c 'echo $$ > w.pid; exec " + first + "' >w.out 2>w.err; echo $? >w.status) &");
  // Stopped for good (not in one of the tracer's own stops at each call) once the tracer says so.
  EXPECT_TRUE(wait_for([&] {
    return fs::exists(dir / "w.status") ||
           read_all(dir / "w.trace").find("--- stopped by SIGSTOP") != std::string::npos;
  }));
  EXPECT_FALSE(fs::exists(dir / "w.status")) << "ended before its " << at.name();
  const int stopped = std::atoi(read_all(dir / "w.pid").c_str());
  o.first_pid = stopped;
  o.in_switch = fs::exists(db + ".pending");
  sh(dir, "(" + second + " >o.out 2>o.err; echo $? >o.status) &");
  EXPECT_TRUE(wait_for([&] {
    return fs::exists(dir / "o.status") || read_all(dir / "o.err").find("waiting for") != std::string::npos;
  }));
  if (stopped > 0) ::kill(stopped, SIGCONT);
  // What the shells write can lag behind the files' creation by a moment.
  const bool ended =
      wait_for([&] { return !read_all(dir / "w.status").empty() && !read_all(dir / "o.status").empty(); });
  EXPECT_TRUE(ended);
  if (!ended && stopped > 0) ::kill(stopped, SIGKILL);  // no stray process when the case fails
  o.first = status_in(dir / "w.status");
  o.second = status_in(dir / "o.status");
  o.first_said = read_all(dir / "w.err");
  o.second_said = read_all(dir / "o.err");
  return o;
}

// The renames a command makes, in order, run alone under the tracer.
std::vector<Rename> renames_of(const fs::path& dir, const std::string& command) {
  EXPECT_EQ(sh(dir, kTracer + "-o trace " + kTraceRenames + command + " >/dev/null 2>&1"), 0);
  std::vector<Rename> renames;
  std::map<std::string, int> made;
  for (const auto& line : lines_of(read_all(dir / "trace")))
    for (const std::string call : kRenameCalls)
      if (line.rfind(call + "(", 0) == 0) renames.push_back({call, ++made[call]});
  return renames;
}

const char* const kNoRenameSeen =
    "strace sees no rename, renameat or renameat2 of the command here: nothing to stop it at";

// What a mapping run gives: its status and its result files.
Files mapping_result(const fs::path& dir, int status) {
  Files out{{"status", std::to_string(status)}};
  for (const char* suffix : {".res", ".aln", ".fsa", ".frag.gz"}) {
    out[suffix] = fs::exists(dir / ("res" + std::string(suffix))) ? read_all(dir / ("res" + std::string(suffix))) : "";
    fs::remove(dir / ("res" + std::string(suffix)));
  }
  return out;
}

// A command replacing a database's files where they lie ("-t_db" the same as "-o": an add, a
// decontamination map made anew, a conversion to the current layout), stopped after each of its
// renames in turn while (a) a mapping run reads the database: the command ends as it does alone,
// with the files it makes alone, and the mapping run gives what it gives on the old database or
// on the new one; (b) a second command writes the database: both end as they do one after the
// other, and the files are those of both (a second conversion finds the database converted and
// says so). No run rolls back another's live switch, and none reads a mix of the two.
TEST(TwoCommands, AWriterStoppedAtEachRenameMeetsAReaderAndASecondWriter) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to stop the writer with";
  auto dir = scratch_dir("two-commands");
  std::mt19937 rng(31);
  const std::string a = random_fasta(rng, "a", 3), b = random_fasta(rng, "b", 3), c = random_fasta(rng, "c", 3);
  write_all(dir / "a.fa", a);
  write_all(dir / "b.fa", b);
  write_all(dir / "c.fa", c);
  // Contaminations, each a whole template of the database.
  for (int k = 1; k <= 3; ++k) {
    const std::vector<std::string> lines = lines_of(k == 2 ? b : a);
    write_all(dir / ("k" + std::to_string(k) + ".fa"), ">k\n" + lines.at(k == 3 ? 3 : 1) + "\n");
  }
  write_all(dir / "reads.fq", reads_of(a + b + c));
  const std::string& bin = program();
  const std::string db = (dir / "db").string();
  const std::vector<std::string>& four = kDatabaseFiles;
  std::vector<std::string> five = four;
  five.push_back(".decon.comp.b");
  five.push_back(".decon.comp.b.sha256");
  five.push_back(".decon.set.sha256");
  struct Writer {
    std::string name, before, command, second, reader;
    std::vector<std::string> files;
    int second_status;
    std::string second_says = "";  // what the second says when it refuses
    bool old_layout = false;
    bool same_reads = false;  // the mapping run gives the same results on both databases
  };
  const Writer writers[] = {
      {"add in place", bin + " index -i a.fa -o db", bin + " index -i b.fa -o db -t_db db",
       bin + " index -i c.fa -o db -t_db db", "", four, 0},
      {"decontamination map made anew", bin + " index -i a.fa b.fa -o db -deCon k1.fa",
       bin + " index -deCon k2.fa -t_db db", bin + " index -deCon k3.fa -t_db db", " -deCon -1t1", five, 0, "", false,
       true},
      {"conversion", bin + " index -i a.fa b.fa -o db", bin + " update -t_db db -v 1415",
       bin + " update -t_db db -v 1415", "", four, 1, "(converted before); nothing changed", true},
  };
  int switching = 0;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("db.", 0) == 0) fs::remove(entry.path());
    ASSERT_EQ(sh(dir, w.before + " >/dev/null 2>&1"), 0);
    if (w.old_layout) {
      // A database of the old layout was made before digests were recorded.
      write_all(db + ".comp.b", as_old_layout(read_all(db + ".comp.b")));
      for (const auto& s : w.files)
        if (s.ends_with(".sha256")) fs::remove(db + s);
    }
    const Files old = files_of(db, w.files);
    const std::string reader = bin + " -i reads.fq -o res -t_db db" + w.reader;
    const Files read_old = mapping_result(dir, sh(dir, reader + " >/dev/null 2>&1"));
    const std::vector<Rename> renames = renames_of(dir, w.command);
    if (renames.empty()) GTEST_SKIP() << kNoRenameSeen;
    const Files fresh = files_of(db, w.files);
    ASSERT_NE(old, fresh);
    const Files read_new = mapping_result(dir, sh(dir, reader + " >/dev/null 2>&1"));
    ASSERT_EQ(read_new.at("status"), "0");
    if (!w.same_reads) {
      ASSERT_NE(read_old, read_new);
    }
    ASSERT_EQ(sh(dir, w.second + " >/dev/null 2>&1"), w.second_status);
    const Files both = files_of(db, w.files);
    ASSERT_GE(renames.size(), 3u);
    for (const Rename& at : renames) {
      SCOPED_TRACE("stopped after " + at.name());
      for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "a mapping run" : "a second writer");
        lay(db, old);
        fs::remove(db + ".pending");
        const Outcome o = meet(dir, db, w.command, at, reading ? reader : w.second);
        const bool waited = o.second_said.find("waiting for") != std::string::npos;
        switching += o.in_switch;
        // Stopped in its switch, the writer holds the other off until it has ended.
        if (o.in_switch) {
          EXPECT_TRUE(waited) << o.second_said;
        }
        EXPECT_EQ(o.first, 0) << o.first_said;
        EXPECT_EQ(o.first_said.find("was killed before its end"), std::string::npos) << o.first_said;
        EXPECT_EQ(o.second_said.find("was killed before its end"), std::string::npos) << o.second_said;
        EXPECT_FALSE(fs::exists(db + ".pending"));
        if (reading) {
          const Files got = mapping_result(dir, o.second);
          EXPECT_TRUE(got == read_old || got == read_new) << o.second_said;
          if (o.in_switch) {
            EXPECT_EQ(got, read_new);
          }
          EXPECT_EQ(files_of(db, w.files), fresh);
        } else {
          EXPECT_EQ(o.second, w.second_status) << o.second_said;
          EXPECT_NE(o.second_said.find(w.second_says), std::string::npos) << o.second_said;
          EXPECT_EQ(files_of(db, w.files), both);
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
          const std::string name = entry.path().filename().string();
          EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find(".old") == std::string::npos) << name;
        }
      }
    }
  }
  // Most stops fall inside the switch (from its record's first rename on).
  EXPECT_GE(switching, 10);
}

// The other way round: a mapping run stopped as it puts its results in place still holds the
// database, so a command replacing the database's files waits for it to end before its switch (and
// says so); the run's results are those of the old database, the files then the new ones.
TEST(TwoCommands, AWriterWaitsForAReaderToEnd) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to stop the reader with";
  auto dir = scratch_dir("writer-waits");
  std::mt19937 rng(47);
  write_all(dir / "a.fa", random_fasta(rng, "a", 3));
  write_all(dir / "b.fa", random_fasta(rng, "b", 3));
  write_all(dir / "reads.fq", reads_of(read_all(dir / "a.fa") + read_all(dir / "b.fa")));
  const std::string& bin = program();
  const std::string db = (dir / "db").string(), reader = bin + " -i reads.fq -o res -t_db db",
                    writer = bin + " index -i b.fa -o db -t_db db";
  const std::vector<std::string>& four = kDatabaseFiles;
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o db >/dev/null 2>&1"), 0);
  const Files old = files_of(db, four);
  const Files read_old = mapping_result(dir, sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_EQ(sh(dir, writer + " >/dev/null 2>&1"), 0);
  const Files fresh = files_of(db, four);
  lay(db, old);
  const std::vector<Rename> renames = renames_of(dir, reader);
  if (renames.empty()) GTEST_SKIP() << kNoRenameSeen;
  mapping_result(dir, 0);  // the traced run's results go
  const Outcome o = meet(dir, db, reader, renames.front(), writer);
  EXPECT_EQ(o.first, 0) << o.first_said;
  EXPECT_EQ(o.second, 0) << o.second_said;
  EXPECT_NE(o.second_said.find("# db: waiting for the other refhits commands"), std::string::npos) << o.second_said;
  EXPECT_EQ(mapping_result(dir, o.first), read_old);
  EXPECT_EQ(files_of(db, four), fresh);
}

// A reader that waited for a switch holds the database it then reads: the name file the switch put
// in place, not the one it waited on. A mapping run meets a command replacing the database's files
// stopped in its switch, and waits; the switch ends, and the run, its reads a FIFO that nothing is
// written to yet, is held past its hold of the database. A second command replacing the files then
// waits for the run, and switches once the run has ended.
TEST(TwoCommands, AReaderThatWaitedForASwitchHoldsOffTheNextOne) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to stop the writer with";
  auto dir = scratch_dir("waited-reader-holds");
  std::mt19937 rng(67);
  const std::string a = random_fasta(rng, "a", 3), b = random_fasta(rng, "b", 3), c = random_fasta(rng, "c", 3);
  write_all(dir / "a.fa", a);
  write_all(dir / "b.fa", b);
  write_all(dir / "c.fa", c);
  write_all(dir / "reads.fq", reads_of(a + b + c));
  const std::string& bin = program();
  const std::string db = (dir / "db").string(), first = bin + " index -i b.fa -o db -t_db db",
                    second = bin + " index -i c.fa -o db -t_db db";
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o db >/dev/null 2>&1"), 0);
  const Files old = files_of(db, kDatabaseFiles);
  const std::vector<Rename> renames = renames_of(dir, first);
  if (renames.empty()) GTEST_SKIP() << kNoRenameSeen;
  const Files read_after_first = mapping_result(dir, sh(dir, bin + " -i reads.fq -o res -t_db db >/dev/null 2>&1"));
  ASSERT_EQ(lines_of(read_after_first.at(".res")).size(), 7u) << read_after_first.at(".res");
  ASSERT_EQ(::mkfifo((dir / "reads.fifo").c_str(), 0600), 0);
  // The first rename at which the switch is under way (its record made).
  std::optional<long> writer;
  for (const Rename& at : renames) {
    lay(db, old);
    for (const char* f : {"w.pid", "w.trace", "w.status"}) fs::remove(dir / f);
    sh(dir, "(" + kTracer + "-o w.trace " + kTraceRenames + "-e inject=" + at.call +
                ":signal=STOP:when=" + std::to_string(at.nth) + " sh -c 'echo $$ > w.pid; exec " + first +
                "' >w.out 2>w.err; echo $? >w.status) &");
    ASSERT_TRUE(wait_for([&] {
      return fs::exists(dir / "w.status") ||
             read_all(dir / "w.trace").find("--- stopped by SIGSTOP") != std::string::npos;
    }));
    ASSERT_FALSE(fs::exists(dir / "w.status")) << "ended before its " << at.name();
    const long pid = std::atol(read_all(dir / "w.pid").c_str());
    if (fs::exists(db + ".pending")) {
      writer = pid;
      break;
    }
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    ASSERT_TRUE(wait_for([&] { return !read_all(dir / "w.status").empty(); }));
  }
  ASSERT_TRUE(writer) << "no rename of the command falls in its switch";
  sh(dir,
     "(sh -c 'echo $$ > r.pid; exec " + bin + " -i reads.fifo -o res -t_db db' >r.out 2>r.err; echo $? >r.status) &");
  EXPECT_TRUE(wait_for([&] { return read_all(dir / "r.err").find("waiting for") != std::string::npos; }))
      << read_all(dir / "r.err");
  ::kill(static_cast<pid_t>(*writer), SIGCONT);
  ASSERT_TRUE(wait_for([&] { return !read_all(dir / "w.status").empty(); }));
  EXPECT_EQ(status_in(dir / "w.status"), 0) << read_all(dir / "w.err");
  // The run holds the database again (a shared lock of its own): it is past its hold, at its reads.
  const std::string reader = lines_of(read_all(dir / "r.pid")).at(0);
  EXPECT_TRUE(wait_for([&] {
    for (const auto& line : lines_of(read_all("/proc/locks"))) {
      std::istringstream words(line);
      std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
      if (w.size() > 4 && w[1] == "FLOCK" && w[3] == "READ" && w[4] == reader) return true;
    }
    return false;
  }));
  sh(dir, "(" + second + " >s.out 2>s.err; echo $? >s.status) &");
  EXPECT_TRUE(wait_for([&] {
    return fs::exists(dir / "s.status") || read_all(dir / "s.err").find("waiting for") != std::string::npos;
  }));
  EXPECT_FALSE(fs::exists(dir / "s.status"))
      << "the second switch ran while the reader read: " << read_all(dir / "s.err");
  EXPECT_NE(read_all(dir / "s.err")
                .find("# db: waiting for the other refhits commands that use this database to "
                      "end, to switch its files"),
            std::string::npos)
      << read_all(dir / "s.err");
  EXPECT_EQ(sh(dir, "cat reads.fq > reads.fifo"), 0);
  ASSERT_TRUE(wait_for([&] { return !read_all(dir / "r.status").empty() && !read_all(dir / "s.status").empty(); }));
  EXPECT_EQ(status_in(dir / "s.status"), 0) << read_all(dir / "s.err");
  EXPECT_EQ(mapping_result(dir, status_in(dir / "r.status")), read_after_first) << read_all(dir / "r.err");
  EXPECT_EQ(lines_of(read_all(db + ".name")).size(), 9u);
}

// A mapping run and trim name outputs with "-o", never a database: a user's file at
// "<-o>.pending" is left as it is. The commands that write a database at "-o" still refuse it.
TEST(TwoCommands, AnOutputPrefixIsNoDatabase) {
  auto dir = scratch_dir("output-prefix");
  std::mt19937 rng(37);
  const std::string a = random_fasta(rng, "a", 2);
  write_all(dir / "a.fa", a);
  write_all(dir / "reads.fq", reads_of(a));
  const std::string& bin = program();
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o db >/dev/null 2>&1"), 0);
  const std::string mine = "my own notes\n";
  struct Case {
    const char* what;
    std::string command;
    int status;
  };
  const Case cases[] = {
      {"a mapping run", bin + " -i reads.fq -o res -t_db db", 0},
      {"trim", bin + " trim -i reads.fq -o res", 0},
      {"index", bin + " index -i a.fa -o res", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write_all(dir / "res.pending", mine);
    EXPECT_EQ(sh(dir, k.command + " >said.txt 2>&1"), k.status) << read_all(dir / "said.txt");
    EXPECT_EQ(read_all(dir / "res.pending"), mine);
    const bool refused =
        read_all(dir / "said.txt").find("res.pending: not the record of a switch") != std::string::npos;
    EXPECT_EQ(refused, k.status != 0) << read_all(dir / "said.txt");
  }
}

// The files trim names after its "-o" prefix are its own: a link left at each, to a file of the
// user's outside the folder, is replaced by the trimmed reads or the QC document, never written
// through.
TEST(TwoCommands, ALinkAtAFileNamedAfterThePrefixIsReplaced) {
  auto dir = scratch_dir("prefix-links");
  std::mt19937 rng(41);
  const std::string a = random_fasta(rng, "a", 2);
  write_all(dir / "a.fa", a);
  write_all(dir / "reads.fq", reads_of(a));
  const std::string mine = "my own notes\n";
  const std::string& bin = program();
  ASSERT_EQ(sh(dir, bin + " trim -i reads.fq -o plain -qc >/dev/null 2>&1"), 0);
  write_all(dir / "notes.txt", mine);
  for (const char* name : {"res.fq", "res.json"}) std::filesystem::create_symlink(dir / "notes.txt", dir / name);
  EXPECT_EQ(sh(dir, bin + " trim -i reads.fq -o res -qc >said.txt 2>&1"), 0) << read_all(dir / "said.txt");
  EXPECT_EQ(read_all(dir / "notes.txt"), mine);
  for (const char* end : {".fq", ".json"}) {
    SCOPED_TRACE(end);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / ("res" + std::string(end))));
    EXPECT_EQ(read_all(dir / ("res" + std::string(end))), read_all(dir / ("plain" + std::string(end))));
  }
}

// "Template database created." is said of a database left in place: not by a build whose
// decontamination file cannot be read (nothing is left), once by one whose map is made.
TEST(TwoCommands, CreatedIsSaidOnlyOfADatabaseLeft) {
  auto dir = scratch_dir("created-said");
  std::mt19937 rng(41);
  const std::string a = random_fasta(rng, "a", 2);
  write_all(dir / "a.fa", a);
  write_all(dir / "k.fa", ">k\n" + a.substr(a.find('\n') + 1, 120) + "\n");
  const std::string& bin = program();
  for (const char* contamination : {"nosuch.fa", "k.fa"}) {
    SCOPED_TRACE(contamination);
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("n.", 0) == 0) fs::remove(entry.path());
    const bool missing = std::string(contamination) == "nosuch.fa";
    EXPECT_EQ(sh(dir, bin + " index -i a.fa -o n -deCon " + contamination + " >said.txt 2>&1"), missing ? 2 : 0);
    const std::string said = read_all(dir / "said.txt");
    const std::size_t created = said.find("# Template database created.\n");
    EXPECT_EQ(created == std::string::npos, missing) << said;
    if (!missing) {
      EXPECT_EQ(said.find("# Template database created.\n", created + 1), std::string::npos) << said;
      EXPECT_GT(created, said.find("# Dumping DB.\n")) << said;
    }
    EXPECT_EQ(fs::exists(dir / "n.comp.b"), !missing);
    EXPECT_EQ(fs::exists(dir / "n.decon.comp.b"), !missing);
  }
}

// How a test runs a reader that cannot write the database's folder: as the test's own user in a
// folder made read-only, or, the super-user writing every folder, as the unprivileged user, which
// must reach the program, the test's folder `dir` (its "reads.fq") and the temporary folder: where
// one of them lies under a folder closed to others, `why_not` says so and the test is skipped.
struct Reader {
  std::string as;  // what the reader's command line begins with
  std::string why_not;
};

Reader reader_who_cannot_write(const fs::path& dir) {
  if (::geteuid() != 0) return {};
  const std::string as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (std::system((as + "true 2>/dev/null").c_str()) != 0)
    return {"", "run as the super-user, and no way to run as another user: the folder's permissions would not bite"};
  const std::string reach = as +
                            "sh -c 'test -x \"$1\" -a -r \"$2\" && t=\"${TMPDIR:-/tmp}\" && test -d \"$t\" -a -w "
                            "\"$t\" -a -x \"$t\"' reach " +
                            program() + " '" + (dir / "reads.fq").string() + "'";
  if (std::system(reach.c_str()) != 0)
    return {"", "the unprivileged user cannot reach the program, " + dir.string() + " or the temporary folder"};
  return {as, ""};
}

// The folder of a test where a reader that cannot write the database's folder meets a command
// replacing its files: "a.fa" and "b.fa" of `count` templates each, "reads.fq" read from both, an
// empty "shared" for the database and an "out" that every user may write.
fs::path folder_for_a_reader_and_a_switch(const std::string& name, unsigned seed, int count) {
  auto dir = scratch_dir(name);
  std::mt19937 rng(seed);
  const std::string a = random_fasta(rng, "a", count), b = random_fasta(rng, "b", count);
  write_all(dir / "a.fa", a);
  write_all(dir / "b.fa", b);
  write_all(dir / "reads.fq", reads_of(a + b));
  fs::create_directory(dir / "shared");
  fs::create_directory(dir / "out");
  fs::permissions(dir / "out", fs::perms::all);
  fs::permissions(dir, fs::perms::all);
  return dir;
}

// A database in a folder that the reader cannot write is read as in any other: the locks that keep
// a switch off make no file, and a folder opened for reading takes them.
TEST(TwoCommands, ADatabaseInAFolderTheReaderCannotWriteIsRead) {
  auto dir = scratch_dir("read-only-folder");
  std::mt19937 rng(43);
  const std::string a = random_fasta(rng, "a", 2);
  write_all(dir / "a.fa", a);
  write_all(dir / "reads.fq", reads_of(a));
  fs::create_directory(dir / "shared");
  fs::create_directory(dir / "out");
  const std::string& bin = program();
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o shared/db >/dev/null 2>&1"), 0);
  ASSERT_EQ(sh(dir, bin + " -i reads.fq -o out/mine -t_db shared/db >/dev/null 2>&1"), 0);
  fs::permissions(dir / "shared", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "out", fs::perms::all);
  fs::permissions(dir, fs::perms::all);
  const Reader reader = reader_who_cannot_write(dir);
  if (!reader.why_not.empty()) {
    fs::permissions(dir / "shared", fs::perms::owner_all, fs::perm_options::add);
    GTEST_SKIP() << reader.why_not;
  }
  const int status = sh(dir, reader.as + bin + " -i reads.fq -o out/theirs -t_db shared/db >out/said.txt 2>&1");
  fs::permissions(dir / "shared", fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(status, 0) << read_all(dir / "out/said.txt");
  for (const char* suffix : {".res", ".aln", ".fsa"})
    EXPECT_EQ(read_all(dir / ("out/theirs" + std::string(suffix))), read_all(dir / ("out/mine" + std::string(suffix))))
        << suffix;
}

// A reader that cannot write the database's folder meets a switch of the database as any other:
// stopped at each rename of a command replacing the database's files (a user who may write the
// folder), the reader gives the old result or the new one, and meeting the switch it waits for its
// end and gives the new one; the command ends as it does alone.
TEST(TwoCommands, AReaderThatCannotWriteTheFolderWaitsForASwitch) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to stop the writer with";
  if (::geteuid() != 0) GTEST_SKIP() << "not the super-user: no other user here to write the folder the reader cannot";
  const fs::path dir = folder_for_a_reader_and_a_switch("read-only-folder-switch", 59, 2);
  const Reader as = reader_who_cannot_write(dir);
  if (!as.why_not.empty()) GTEST_SKIP() << as.why_not;
  fs::permissions(dir / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  const std::string& bin = program();
  const std::string db = (dir / "shared/db").string(), writer = bin + " index -i b.fa -o shared/db -t_db shared/db",
                    reader = as.as + bin + " -i reads.fq -o out/res -t_db shared/db";
  const std::vector<std::string>& four = kDatabaseFiles;
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o shared/db >/dev/null 2>&1"), 0);
  const Files old = files_of(db, four);
  const Files read_old = mapping_result(dir / "out", sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_EQ(read_old.at("status"), "0");
  const std::vector<Rename> renames = renames_of(dir, writer);
  if (renames.empty()) GTEST_SKIP() << kNoRenameSeen;
  const Files fresh = files_of(db, four);
  const Files read_new = mapping_result(dir / "out", sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_NE(read_old, read_new);
  int waited = 0;
  for (const Rename& at : renames) {
    SCOPED_TRACE("stopped after " + at.name());
    lay(db, old);
    const Outcome o = meet(dir, db, writer, at, reader);
    EXPECT_EQ(o.first, 0) << o.first_said;
    const Files got = mapping_result(dir / "out", o.second);
    EXPECT_TRUE(got == read_old || got == read_new) << o.second_said;
    if (o.in_switch) {
      ++waited;
      EXPECT_NE(o.second_said.find("# shared/db: another refhits command is switching the files"), std::string::npos)
          << o.second_said;
      EXPECT_EQ(got, read_new) << o.second_said;
    }
    EXPECT_EQ(files_of(db, four), fresh);
    EXPECT_FALSE(fs::exists(db + ".pending"));
  }
  EXPECT_GE(waited, 1);
}

// A command replacing a database's files (a user who may write the folder), killed at each of its
// renames and removals in turn, leaves a switch that a reader who may only traverse the folder
// (mode 711) cannot settle. That reader reads the set that settling keeps, writing nothing: the
// database as it was (its 3 templates) while the record is not marked done, the new one (6) once
// it is; the next command that may write the folder settles the switch and reads the same.
TEST(TwoCommands, AReaderThatCannotWriteTheFolderReadsWhatAKilledSwitchKeeps) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to kill the writer with";
  if (::geteuid() != 0) GTEST_SKIP() << "not the super-user: no other user here to write the folder the reader cannot";
  const fs::path dir = folder_for_a_reader_and_a_switch("killed-switch-reader", 61, 3);
  const Reader as = reader_who_cannot_write(dir);
  if (!as.why_not.empty()) GTEST_SKIP() << as.why_not;
  const auto traverse_only = [&](bool on) {
    fs::permissions(dir / "shared",
                    on ? fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec : fs::perms::all);
  };
  const std::string& bin = program();
  const std::string db = (dir / "shared/db").string(), old_index = bin + " index -i a.fa -o shared/db",
                    writer = bin + " index -i b.fa -o shared/db -t_db shared/db",
                    reader = bin + " -i reads.fq -o out/res -t_db shared/db";
  const auto fresh_old = [&] {
    for (const auto& entry : fs::directory_iterator(dir / "shared")) fs::remove(entry.path());
    ASSERT_EQ(sh(dir, old_index + " >/dev/null 2>&1"), 0);
  };
  fresh_old();
  traverse_only(true);
  const Files read_old = mapping_result(dir / "out", sh(dir, as.as + reader + " >/dev/null 2>&1"));
  traverse_only(false);
  ASSERT_EQ(read_old.at("status"), "0");
  ASSERT_EQ(lines_of(read_old.at(".res")).size(), 4u) << read_old.at(".res");
  ASSERT_EQ(sh(dir, kTracer + "-o trace -e trace=?rename,?renameat,?renameat2,?unlink,?unlinkat " + writer +
                        " >/dev/null 2>&1"),
            0);
  std::map<std::string, int> calls;
  for (const auto& line : lines_of(read_all(dir / "trace")))
    for (const char* call : {"rename", "renameat", "renameat2", "unlink", "unlinkat"})
      if (line.rfind(std::string(call) + "(", 0) == 0) ++calls[call];
  if (calls.empty()) GTEST_SKIP() << kNoRenameSeen;
  const Files read_new = mapping_result(dir / "out", sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_EQ(lines_of(read_new.at(".res")).size(), 7u) << read_new.at(".res");
  int before = 0, done = 0;
  for (const auto& [call, count] : calls)
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(call + " " + std::to_string(n));
      fresh_old();
      EXPECT_NE(sh(dir, kTracer + "-o /dev/null -e trace=" + call + " -e inject=" + call +
                            ":signal=KILL:when=" + std::to_string(n) + " " + writer + " >/dev/null 2>&1"),
                0);
      if (!fs::exists(db + ".pending")) continue;
      const bool marked_done = read_all(db + ".pending").ends_with("\ndone\n");
      (marked_done ? done : before) += 1;
      // What is on disk, each name with its file, before and after the reader.
      const auto disk = [&] {
        std::map<std::string, std::pair<std::uintmax_t, std::string>> out;
        for (const auto& entry : fs::directory_iterator(dir / "shared"))
          out[entry.path().filename().string()] = {fs::hard_link_count(entry.path()), read_all(entry.path())};
        return out;
      };
      const auto left = disk();
      traverse_only(true);
      const int status = sh(dir, as.as + reader + " >out/said.txt 2>&1");
      traverse_only(false);
      const std::string said = read_all(dir / "out/said.txt");
      const Files got = mapping_result(dir / "out", status);
      EXPECT_EQ(got, marked_done ? read_new : read_old) << said;
      EXPECT_NE(said.find("# shared/db: a switch of its files was killed before its end, and this command may not "
                          "settle it (shared: Permission denied); it reads " +
                          std::string(marked_done ? "the new database" : "the database as it was before")),
                std::string::npos)
          << said;
      EXPECT_TRUE(disk() == left) << "the reader changed the folder";
      // The next command that may write the folder settles the switch, to the same set.
      const int settled = sh(dir, reader + " >out/said.txt 2>&1");
      EXPECT_EQ(mapping_result(dir / "out", settled), got) << read_all(dir / "out/said.txt");
      EXPECT_FALSE(fs::exists(db + ".pending"));
    }
  // Killed at its sixth rename or near it, the switch is not marked done; killed while it removes
  // the old files' second names, it is.
  EXPECT_GE(before, 6);
  EXPECT_GE(done, 1);
}

// Where no lock can be had (every lock of the second command refused here, as a file system
// without such locks refuses them), a record of a switch is settled only once its process has
// ended. Stopped at each rename of a command replacing the database's files, a mapping run and a
// second writer that find its record refuse, naming its process, and change nothing; the command
// then ends as it does alone. Elsewhere the mapping run gives the old result or the new one. A
// record left by a process that has ended is still rolled back, and so is one whose process id is
// in use again, by a command that holds the lock (a switch holds it from before its record is made
// to after it is gone).
TEST(TwoCommands, ACommandWithoutLocksSettlesOnlyARecordWhoseProcessHasEnded) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to stop the writer with";
  auto dir = scratch_dir("without-locks");
  std::mt19937 rng(53);
  const std::string a = random_fasta(rng, "a", 2), b = random_fasta(rng, "b", 2), c = random_fasta(rng, "c", 2);
  write_all(dir / "a.fa", a);
  write_all(dir / "b.fa", b);
  write_all(dir / "c.fa", c);
  write_all(dir / "reads.fq", reads_of(a + b + c));
  const std::string& bin = program();
  const std::string no_locks = kTracer + "-o /dev/null -e trace=flock -e inject=flock:error=ENOLCK ";
  const std::string db = (dir / "db").string(), reader = bin + " -i reads.fq -o res -t_db db",
                    writer = bin + " index -i b.fa -o db -t_db db", second = bin + " index -i c.fa -o db -t_db db";
  const std::vector<std::string>& four = kDatabaseFiles;
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o db >/dev/null 2>&1"), 0);
  const Files old = files_of(db, four);
  const Files read_old = mapping_result(dir, sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_EQ(read_old.at("status"), "0");
  const std::vector<Rename> renames = renames_of(dir, writer);
  if (renames.empty()) GTEST_SKIP() << kNoRenameSeen;
  const Files fresh = files_of(db, four);
  const Files read_new = mapping_result(dir, sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_NE(read_old, read_new);
  int refused = 0;
  for (const Rename& at : renames) {
    SCOPED_TRACE("stopped after " + at.name());
    // Two writers without the lock, neither in its switch, have nothing to keep them apart: the
    // second writer meets only a writer in its switch.
    bool met_switch = true;
    for (const bool reading : {true, false}) {
      if (!met_switch) break;
      SCOPED_TRACE(reading ? "a mapping run" : "a second writer");
      lay(db, old);
      const Outcome o = meet(dir, db, writer, at, no_locks + (reading ? reader : second));
      const Files got = mapping_result(dir, o.second);
      EXPECT_EQ(o.first, 0) << o.first_said;
      EXPECT_EQ(o.second_said.find("was killed before its end"), std::string::npos) << o.second_said;
      EXPECT_EQ(files_of(db, four), fresh);
      EXPECT_FALSE(fs::exists(db + ".pending"));
      met_switch = o.in_switch;
      if (o.in_switch) {
        refused += reading;
        EXPECT_EQ(o.second, 1) << o.second_said;
        EXPECT_NE(o.second_said.find("db.pending: the switch of the files of db by process " +
                                     std::to_string(o.first_pid) + " is not over"),
                  std::string::npos)
            << o.second_said;
        EXPECT_EQ(got.at(".res"), "");
      } else {
        EXPECT_TRUE(got == read_old || got == read_new) << o.second_said;
      }
    }
  }
  // The record is there from its first rename to the last.
  EXPECT_GE(refused, 4);

  // Records laid by hand: the new files in place, the old ones under their second names.
  ASSERT_EQ(sh(dir, "sh -c 'echo $$' >ended.txt"), 0);
  const std::string ended = lines_of(read_all(dir / "ended.txt")).at(0);
  const std::string running = std::to_string(::getpid());
  struct Case {
    const char* what;
    std::string pid, how;
    bool settled;
  };
  const Case cases[] = {
      {"a process that has ended, no lock", ended, no_locks, true},
      {"a process id in use, no lock", running, no_locks, false},
      {"a process id in use, the lock held", running, "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    lay(db, fresh);
    std::string record = "refhits database switch\npid " + k.pid + "\n";
    for (const auto& suffix : four) {
      write_all(db + suffix + ".old" + k.pid, old.at(suffix));
      record += "replace " + suffix + " old\n";
    }
    record += "begun\n";
    write_all(db + ".pending", record);
    const int status = sh(dir, k.how + reader + " >said.txt 2>&1");
    const std::string said = read_all(dir / "said.txt");
    const Files got = mapping_result(dir, status);
    if (k.settled) {
      EXPECT_EQ(got, read_old) << said;
      EXPECT_NE(said.find("# db: a switch of its files was killed before its end; rolled it back"), std::string::npos)
          << said;
      EXPECT_EQ(files_of(db, four), old);
      EXPECT_FALSE(fs::exists(db + ".pending"));
    } else {
      EXPECT_EQ(status, 1) << said;
      EXPECT_NE(said.find("by process " + k.pid +
                          " is not over, and no lock can be had here to wait for it; "
                          "nothing changed (run this command again once process " +
                          k.pid + " has ended)"),
                std::string::npos)
          << said;
      EXPECT_EQ(files_of(db, four), fresh);
      EXPECT_EQ(read_all(db + ".pending"), record);
    }
    for (const auto& suffix : four) {
      EXPECT_EQ(fs::exists(db + suffix + ".old" + k.pid), !k.settled) << suffix;
      fs::remove(db + suffix + ".old" + k.pid);
    }
    fs::remove(db + ".pending");
  }
}

// The names in `folder` (a listing to compare).
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A command waits only for the commands that use the database it changes. Beside a mapping run of
// db/d1 held open on a pipe (it holds d1 from its start), an index of a new database and an add to
// another database of the same folder end at once; an add to d1 waits for the run, and so does each
// of four more, each stopped while it waits by another signal. What they leave beside d1 is gone once
// the next add to d1 has ended; the run gives what it gives alone.
TEST(TwoCommands, ACommandWaitsOnlyForTheDatabaseItChanges) {
  auto dir = scratch_dir("lock-per-database");
  std::mt19937 rng(61);
  const std::string a = random_fasta(rng, "a", 3), b = random_fasta(rng, "b", 3), c = random_fasta(rng, "c", 3);
  write_all(dir / "a.fa", a);
  write_all(dir / "b.fa", b);
  write_all(dir / "c.fa", c);
  const std::string reads = reads_of(a + c);
  write_all(dir / "reads.fq", reads);
  fs::create_directory(dir / "db");
  const std::string& bin = program();
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o db/d1 >/dev/null 2>&1"), 0);
  ASSERT_EQ(sh(dir, bin + " index -i b.fa -o db/d2 >/dev/null 2>&1"), 0);
  const std::string reader = bin + " -i reads.fifo -o res -t_db db/d1";
  const Files alone = mapping_result(dir, sh(dir, bin + " -i reads.fq -o res -t_db db/d1 >/dev/null 2>&1"));
  ASSERT_EQ(alone.at("status"), "0");
  ASSERT_EQ(::mkfifo((dir / "reads.fifo").c_str(), 0600), 0);
  sh(dir, "(" + reader + " >r.out 2>r.err; echo $? >r.status) &");
  // The run opens its reads once it holds its database: the pipe's other end opens then.
  int pipe = -1;
  ASSERT_TRUE(wait_for([&] {
    pipe = ::open((dir / "reads.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return pipe >= 0 || fs::exists(dir / "r.status");
  }));
  ASSERT_GE(pipe, 0) << read_all(dir / "r.err");
  // A guard only: a command waiting for the run would wait for as long as the pipe is open.
  const std::string guard = "timeout -s KILL 120 ";
  EXPECT_EQ(sh(dir, guard + bin + " index -i c.fa -o db/d3 >new.err 2>&1"), 0) << read_all(dir / "new.err");
  EXPECT_EQ(sh(dir, guard + bin + " index -i c.fa -o db/d2 -t_db db/d2 >other.err 2>&1"), 0)
      << read_all(dir / "other.err");
  for (const char* said : {"new.err", "other.err"})
    EXPECT_EQ(read_all(dir / said).find("waiting for"), std::string::npos) << said;
  const std::set<std::string> kept = names_in(dir / "db");
  struct Stop {
    const char* how;
    int signal;
  };
  const Stop stops[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}};
  // A command started in the background has SIGINT ignored: the writer gets it back.
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.how);
    for (const char* f : {"w.pid", "w.err", "w.status"}) fs::remove(dir / f);
    sh(dir, "(sh -c 'echo $$ > w.pid; exec env --default-signal=INT " + bin +
                " index -i c.fa -o db/d1 -t_db db/d1' >/dev/null 2>w.err; echo $? >w.status) &");
    EXPECT_TRUE(wait_for([&] {
      return fs::exists(dir / "w.status") || read_all(dir / "w.err").find("waiting for") != std::string::npos;
    }));
    EXPECT_FALSE(fs::exists(dir / "w.status")) << read_all(dir / "w.err");
    EXPECT_NE(read_all(dir / "w.err").find("# db/d1: waiting for the other refhits commands that use this database"),
              std::string::npos)
        << read_all(dir / "w.err");
    ::kill(std::atoi(read_all(dir / "w.pid").c_str()), stop.signal);
    EXPECT_TRUE(wait_for([&] { return !read_all(dir / "w.status").empty(); }));
  }
  // They were stopped with their new files made: the files stay until the next writer of d1.
  EXPECT_NE(names_in(dir / "db"), kept);
  EXPECT_FALSE(fs::exists(dir / "r.status"));
  ASSERT_EQ(::write(pipe, reads.data(), reads.size()), static_cast<ssize_t>(reads.size()));
  ::close(pipe);
  EXPECT_TRUE(wait_for([&] { return !read_all(dir / "r.status").empty(); }));
  EXPECT_EQ(mapping_result(dir, status_in(dir / "r.status")), alone) << read_all(dir / "r.err");
  EXPECT_EQ(sh(dir, guard + bin + " index -i c.fa -o db/d1 -t_db db/d1 >w.err 2>&1"), 0) << read_all(dir / "w.err");
  EXPECT_EQ(names_in(dir / "db"), kept);
  // One add made it: c's templates once after a's.
  EXPECT_EQ(read_all(dir / "db/d1.name"), "a0\na1\na2\nc0\nc1\nc2\n");
}

// The next writer of a database removes what writers of it that have ended left: names refhits
// gives its temporaries and the old files' second names, of processes that are gone. A name of a
// process that runs, a name refhits never makes, another database's temporary and a folder at such
// a name stay.
TEST(TwoCommands, TheNextWriterRemovesWhatEndedWritersLeft) {
  auto dir = scratch_dir("ended-writers");
  std::mt19937 rng(67);
  write_all(dir / "a.fa", random_fasta(rng, "a", 2));
  write_all(dir / "b.fa", random_fasta(rng, "b", 2));
  const std::string& bin = program();
  ASSERT_EQ(sh(dir, bin + " index -i a.fa -o db >/dev/null 2>&1"), 0);
  ASSERT_EQ(sh(dir, "sh -c 'echo $$' >ended.txt"), 0);
  const std::string ended = lines_of(read_all(dir / "ended.txt")).at(0), running = "1";
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {"db.comp.b.tmp" + ended, true},
      {"db.comp.b.tmp" + ended + ".tmp" + ended, true},
      {"db.seq.b.tmp" + ended, true},
      {"db.name.tmp" + ended, true},
      {"db.length.b.tmp" + ended, true},
      {"db.decon.comp.b.tmp" + ended, true},
      {"db.name.old" + ended, true},
      {"db.pending.tmp" + ended, true},
      {"db.comp.b.tmp" + running, false},
      {"db.comp.b.tmp" + ended + ".tmp" + running, false},
      {"db.name.old" + running, false},
      {"db.comp.b.tmp" + ended + ".bak", false},
      {"db.comp.b.tmp", false},
      {"db.comp.b.tmpx", false},
      {"db.comp.b.old" + ended + ".old" + ended, false},
      {"db.pending.old" + ended, false},
      {"db.notes.tmp" + ended, false},
      {"other.comp.b.tmp" + ended, false},
      {"db.length.b.tmp" + ended + "x", false},
  };
  for (const Case& k : cases) {
    fs::remove_all(dir / k.name);
    write_all(dir / k.name, "left\n");
  }
  fs::create_directory(dir / ("db.name.tmp" + ended + "7"));
  ASSERT_EQ(sh(dir, bin + " index -i b.fa -o db -t_db db >said.txt 2>&1"), 0) << read_all(dir / "said.txt");
  for (const Case& k : cases) EXPECT_EQ(fs::exists(dir / k.name), !k.removed) << k.name;
  EXPECT_TRUE(fs::is_directory(dir / ("db.name.tmp" + ended + "7")));
}

// A mapping run as another user, in a folder that user may traverse but not list, held just before
// its work opens the database's sequence file while the database is indexed anew with its templates in
// another order, gives the old result or the new one: with the lock (the index waits for the run),
// and without (every lock refused to it: it opens the files again once they moved).
TEST(TwoCommands, AReaderInAFolderItCannotListReadsOneDatabase) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to hold the reader with";
  if (::geteuid() != 0) GTEST_SKIP() << "not the super-user: no other user here to read the folder it cannot list";
  auto dir = scratch_dir("unlisted-folder");
  std::mt19937 rng(71);
  const std::string a = random_fasta(rng, "a", 3);
  std::vector<std::string> records;
  for (std::size_t at = 0; at < a.size();) {
    const std::size_t end = a.find('>', at + 1);
    records.push_back(a.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? a.size() : end;
  }
  ASSERT_EQ(records.size(), 3u);
  write_all(dir / "old.fa", a);
  write_all(dir / "new.fa", records[2] + records[0] + records[1]);
  write_all(dir / "reads.fq", reads_of(a));
  fs::create_directory(dir / "x");
  fs::create_directory(dir / "out");
  fs::permissions(dir / "out", fs::perms::all);
  fs::permissions(dir, fs::perms::all);
  const Reader as = reader_who_cannot_write(dir);
  if (!as.why_not.empty()) GTEST_SKIP() << as.why_not;
  fs::permissions(dir / "x", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string& bin = program();
  const std::string db = (dir / "x/db").string(), reader = as.as + bin + " -i reads.fq -o out/res -t_db x/db",
                    old_index = bin + " index -i old.fa -o x/db", new_index = bin + " index -i new.fa -o x/db";
  const std::vector<std::string> four = {".comp.b", ".length.b", ".name", ".seq.b"};
  ASSERT_EQ(sh(dir, new_index + " >/dev/null 2>&1"), 0);
  const Files fresh = files_of(db, four);
  const Files read_new = mapping_result(dir / "out", sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_EQ(sh(dir, old_index + " >/dev/null 2>&1"), 0);
  const Files read_old = mapping_result(dir / "out", sh(dir, reader + " >/dev/null 2>&1"));
  ASSERT_EQ(read_old.at("status"), "0");
  ASSERT_EQ(read_new.at("status"), "0");
  EXPECT_EQ(lines_of(read_old.at(".res")).size(), 4u) << read_old.at(".res");
  const std::string no_locks = "-e trace=openat,flock -e inject=flock:error=ENOLCK ";
  // The reader's calls up to its work's first opening of the sequence file (once its reads are
  // open, by its name or through the descriptor it opened it with), counted in a run alone.
  EXPECT_EQ(sh(dir, kTracer + "-o trace -e trace=openat " + reader + " >/dev/null 2>&1"), 0);
  mapping_result(dir / "out", 0);
  int opens = 0, seq = 0;
  std::string through;
  bool reads_open = false;
  for (const auto& line : lines_of(read_all(dir / "trace"))) {
    if (line.rfind("openat(", 0) != 0) continue;
    ++opens;
    const bool names_seq = line.find("x/db.seq.b\"") != std::string::npos;
    if (names_seq && through.empty() && line.rfind("= ") != std::string::npos)
      through = "\"/proc/self/fd/" + line.substr(line.rfind("= ") + 2) + "\"";
    if (line.find("reads.fq\"") != std::string::npos) reads_open = true;
    if (seq == 0 && reads_open && (names_seq || (!through.empty() && line.find(through) != std::string::npos)))
      seq = opens;
  }
  ASSERT_GT(seq, 1) << read_all(dir / "trace");
  int met = 0;
  for (const bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "with the lock" : "without locks");
    ASSERT_EQ(sh(dir, old_index + " >/dev/null 2>&1"), 0);
    for (const char* f : {"r.trace", "r.status", "w.status"}) fs::remove(dir / f);
    const std::string traced = kTracer + "-o r.trace " + (locks ? "-e trace=openat " : no_locks) +
                               "-e inject=openat:delay_enter=3000000:when=" + std::to_string(seq) + " ";
    sh(dir, "(" + traced + reader + " >r.out 2>r.err; echo $? >r.status) &");
    // The call before it has ended: the reader is at the held one.
    EXPECT_TRUE(wait_for([&] {
      int seen = 0;
      for (const auto& line : lines_of(read_all(dir / "r.trace"))) seen += line.rfind("openat(", 0) == 0;
      return seen >= seq - 1 || fs::exists(dir / "r.status");
    }));
    sh(dir, "(" + new_index + " >/dev/null 2>w.err; echo $? >w.status) &");
    EXPECT_TRUE(wait_for([&] { return !read_all(dir / "w.status").empty() && !read_all(dir / "r.status").empty(); }));
    met += !locks && fs::last_write_time(dir / "w.status") < fs::last_write_time(dir / "r.status");
    EXPECT_EQ(status_in(dir / "w.status"), 0) << read_all(dir / "w.err");
    const Files got = mapping_result(dir / "out", status_in(dir / "r.status"));
    EXPECT_TRUE(got == read_old || got == read_new) << read_all(dir / "r.err") << got.at(".res");
    EXPECT_EQ(files_of(db, four), fresh);
  }
  // Without locks the index ran while the reader was held.
  EXPECT_EQ(met, 1);
}

// Holding the databases of many folders one after the other (tests and callers in one process do),
// a process keeps no descriptor of a folder it holds no more: neither after reading nor after a
// switch made while it reads.
TEST(TwoCommands, AFolderNoLongerHeldKeepsNoDescriptor) {
  auto dir = scratch_dir("folder-descriptors");
  const auto descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const int before = descriptors();
  for (int k = 0; k < 40; ++k) {
    const fs::path folder = dir / std::to_string(k);
    fs::create_directory(folder);
    const std::string db = (folder / "db").string();
    { const DatabaseReading reading({db}, stderr); }
    {
      const DatabaseReading reading({db, (folder / "other").string()}, stderr);
      write_all(switch_temp(db + ".name", ::getpid()), "a name\n");
      switch_database(db, {".name"});
    }
    EXPECT_EQ(read_all(db + ".name"), "a name\n");
  }
  EXPECT_EQ(descriptors(), before);
}

}  // namespace
}  // namespace orvan::refhits
