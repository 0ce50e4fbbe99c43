#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "orvan/base/digest.hpp"
#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::read_all;
using testing::scratch_dir;
using testing::write_all;

template <class T>
void put(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::uint64_t key_at(const std::string& letters, std::size_t p, unsigned k) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < k; ++i) v = (v << 2) | std::uint64_t(std::strchr("ACGT", letters[p + i]) - "ACGT");
  return v;
}

// A 0.14 hashed map of 17-letter keys stored as positions in a packed key sequence.
struct OldMap {
  std::string bytes;
  std::uint64_t keys[2];
};

OldMap old_map(std::uint32_t n_field = 2) {
  const std::string letters = "ACGTTGCAAGGCTTACCGATCGGATCCATGCAGTCAGTTGCA";  // 42 letters, two words
  std::uint64_t words[2] = {0, 0};
  for (std::size_t j = 0; j < letters.size(); ++j)
    words[j / 32] |= std::uint64_t(std::strchr("ACGT", letters[j]) - "ACGT") << (62 - 2 * (j % 32));
  // Two key positions whose buckets (key & 3) differ, in ascending bucket order.
  std::uint32_t p0 = 0, p1 = 1;
  for (p1 = 1; (key_at(letters, p0, 17) & 3) == (key_at(letters, p1, 17) & 3); ++p1) {
  }
  if ((key_at(letters, p0, 17) & 3) > (key_at(letters, p1, 17) & 3)) std::swap(p0, p1);
  OldMap m;
  m.keys[0] = key_at(letters, p0, 17);
  m.keys[1] = key_at(letters, p1, 17);
  std::string& s = m.bytes;
  put<std::uint32_t>(s, 3);   // DB_size
  put<std::uint32_t>(s, 17);  // kmersize
  put<std::uint32_t>(s, 0);   // prefix_len
  put<std::uint64_t>(s, 0);   // prefix
  put<std::uint64_t>(s, 4);   // table size
  put<std::uint32_t>(s, n_field);
  put<std::uint32_t>(s, 2);  // packed words
  put<std::uint32_t>(s, 4);  // v_index
  put<std::uint32_t>(s, 2);  // null_index
  for (std::uint64_t b = 0; b < 4; ++b) put<std::uint32_t>(s, b == (m.keys[0] & 3) ? 0 : b == (m.keys[1] & 3) ? 1 : 2);
  put(s, words[0]);
  put(s, words[1]);
  for (std::uint32_t v : {1, 1, 1, 2}) put(s, v);
  for (std::uint32_t p : {p0, p1, p0}) put(s, p);
  for (std::uint32_t v : {0, 2}) put(s, v);
  return m;
}

int run_quiet(const std::vector<std::string>& words, std::string* err = nullptr) {
  ::testing::internal::CaptureStderr();
  int status = update_run(words);
  std::string e = ::testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return status;
}

TEST(Update, ConvertsLongKeysAndRotatesThreeLengthArrays) {
  auto dir = scratch_dir("update");
  const std::string db = (dir / "db").string();
  OldMap m = old_map();
  write_all(db + ".comp.b", m.bytes);
  write_all(db + ".b", "old");
  std::string len;
  for (std::uint32_t v : {3, 16, 40, 41, 5, 6, 7, 17, 8, 9}) put(len, v);
  write_all(db + ".length.b", len);
  std::string err;
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(db + ".b"));
  std::string want_len;
  for (std::uint32_t v : {3, 17, 8, 9, 16, 40, 41, 5, 6, 7}) put(want_len, v);
  EXPECT_EQ(read_all(db + ".length.b"), want_len);

  auto map = HashMapRefhits::load(db + ".comp.b");
  EXPECT_EQ(map.prefix, 1u);  // three arrays: a sparse database without prefix
  EXPECT_EQ(map.n, 2u);
  EXPECT_EQ(map.mlen, 17u);
  ASSERT_TRUE(map.find(m.keys[0]));
  EXPECT_EQ(value_list_to_vec(*map.find(m.keys[0])), std::vector<std::uint32_t>{1});
  ASSERT_TRUE(map.find(m.keys[1]));
  EXPECT_EQ(value_list_to_vec(*map.find(m.keys[1])), std::vector<std::uint32_t>{2});
}

// A database kept elsewhere and linked in is upgraded in the files the links name; the links
// stay.
TEST(Update, LinkedFilesAreUpgradedInPlace) {
  auto dir = scratch_dir("update-linked");
  std::filesystem::create_directory(dir / "store");
  const std::string db = (dir / "db").string(), stored = (dir / "store" / "db").string();
  OldMap m = old_map();
  write_all(stored + ".comp.b", m.bytes);
  std::string len;
  for (std::uint32_t v : {3, 16, 40, 41, 5, 6, 7, 17, 8, 9}) put(len, v);
  write_all(stored + ".length.b", len);
  for (const char* ext : {".comp.b", ".length.b"}) std::filesystem::create_symlink(stored + ext, db + ext);
  std::string err;
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 0) << err;
  for (const char* ext : {".comp.b", ".length.b"}) EXPECT_TRUE(std::filesystem::is_symlink(db + ext)) << ext;
  EXPECT_EQ(HashMapRefhits::load(stored + ".comp.b").prefix, 1u);
  std::string want_len;
  for (std::uint32_t v : {3, 17, 8, 9, 16, 40, 41, 5, 6, 7}) put(want_len, v);
  EXPECT_EQ(read_all(stored + ".length.b"), want_len);
}

TEST(Update, RefusalsAndTruncatedMaps) {
  auto dir = scratch_dir("update-refusals");
  const std::string db = (dir / "db").string();
  std::string len;
  for (std::uint32_t v : {2, 16, 40}) put(len, v);

  std::string err;
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1516"}, &err), 2);
  EXPECT_EQ(err, "Invalid version swifting specified.\nValid conversions:\n\t1415\t0.14 -> 0.15\n");
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "14a15"}, &err), 1);
  EXPECT_EQ(err, " Invalid version specified.\n");
  EXPECT_EQ(run_quiet({"-v", "1415"}, &err), 0);
  EXPECT_EQ(err, "Insuffient amount of arguments handed!!!\n");

  write_all(db + ".length.b", len);
  write_all(db + ".comp.b", old_map(0).bytes);
  write_all(db + ".b", "old");
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
  EXPECT_EQ(err, "DB is not of version 0.14\nFilename:\t" + db + ".comp.b\n");
  EXPECT_FALSE(std::filesystem::exists(db + ".b"));

  const std::string whole = old_map().bytes;
  for (std::size_t cut : {std::size_t{44}, whole.size() - 4}) {
    write_all(db + ".comp.b", whole.substr(0, cut));
    EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
    EXPECT_EQ(err, db + ".comp.b: ends inside its arrays; left as it was\nConversion error.\n");
    EXPECT_EQ(read_all(db + ".comp.b"), whole.substr(0, cut));
  }
  write_all(db + ".comp.b", whole.substr(0, 20));
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
  EXPECT_EQ(err, "Reading error.\nFilename:\t" + db + ".comp.b\n");

  // Both files are read and rewritten in place: a FIFO (whose read never ended, the program
  // holding its writing end) or a device is refused by name, and nothing is changed. So is a
  // length file that fits no count, where the refusal named no file.
  struct Case {
    const char* suffix;
    const char* kind;  // "fifo", "device", or the bytes of the file
    std::string error;
  };
  const std::string fifo_reason =
      "a FIFO, whose bytes can be read only once, and this input is read more than once: "
      "give a regular file\n";
  const Case cases[] = {
      {".length.b", "fifo", "\nFilename:\t" + db + ".length.b\nError: it is " + fifo_reason},
      {".comp.b", "fifo", "\nFilename:\t" + db + ".comp.b\nError: it is " + fifo_reason},
      {".comp.b", "device",
       "\nFilename:\t" + db +
           ".comp.b\nError: it is a character device, not a file (a device "
           "may never end)\n"},
      {".length.b", "\x02\0\0\0\x10\0", "DB is malformed.\nFilename:\t" + db + ".length.b\n"},
      // The decontamination maps: the old one is only looked for, its compressed one converted.
      {".decon.b", "fifo", "\nFilename:\t" + db + ".decon.b\nError: it is " + fifo_reason},
      {".decon.comp.b", "fifo", "\nFilename:\t" + db + ".decon.comp.b\nError: it is " + fifo_reason},
      {".decon.comp.b", "device",
       "\nFilename:\t" + db +
           ".decon.comp.b\nError: it is a character device, not a file (a device "
           "may never end)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + " " + c.kind);
    for (const char* suffix : {".length.b", ".comp.b", ".decon.b", ".decon.comp.b"})
      std::filesystem::remove(db + suffix);  // the last case's
    write_all(db + ".length.b", len);
    write_all(db + ".comp.b", whole);
    const bool decon = std::string(c.suffix).starts_with(".decon");
    if (decon) {
      write_all(db + ".decon.b", "old");
      write_all(db + ".decon.comp.b", whole);
    }
    const std::string file = db + c.suffix;
    std::filesystem::remove(file);
    if (std::string(c.kind) == "fifo") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else if (std::string(c.kind) == "device") {
      std::filesystem::create_symlink("/dev/zero", file);
    } else {
      write_all(file, std::string(c.kind, 6));
    }
    EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(read_all(db + (std::string(c.suffix) == ".comp.b" ? ".length.b" : ".comp.b")),
              std::string(c.suffix) == ".comp.b" ? len : whole);
    if (decon) {
      EXPECT_EQ(read_all(db + ".length.b"), len);
      if (std::string(c.suffix) == ".decon.b") {
        EXPECT_EQ(read_all(db + ".decon.comp.b"), whole);
      }
    }
  }
}

// A damaged old map is refused by name and left as it was, before any memory is taken on a
// count's word: a converted map that no reader takes, a key length that would shift past a word,
// a length file whose count asks for gigabytes; the current generation's map is no old one.
TEST(Update, DamagedDatabasesAreRefusedAndLeftAsTheyWere) {
  auto dir = scratch_dir("update-damaged");
  const std::string db = (dir / "db").string();
  std::string len;
  for (std::uint32_t v : {3, 16, 40, 41}) put(len, v);
  struct Case {
    const char* name;
    std::size_t at;  // the byte of the file changed
    const char* file;
    char value;
    std::string error;
  };
  const OldMap sound = old_map();
  const std::size_t buckets = 44;  // the bucket array follows the nine header fields
  std::size_t empty = 0;
  while (empty == (sound.keys[0] & 3) || empty == (sound.keys[1] & 3)) ++empty;
  const Case cases[] = {
      {"an empty bucket's mark", buckets + 4 * empty, ".comp.b", 7,
       "DB is not of version 0.14\nFilename:\t" + db + ".comp.b\n" + db + ".comp.b: bucket " +
           std::to_string(empty) +
           " holds 7, neither the position of one of its keys nor the empty-bucket mark 2 (damaged index)\n"},
      {"a key length of 40 letters", 4, ".comp.b", 40,
       "DB is not of version 0.14\nFilename:\t" + db +
           ".comp.b\nkey length 40 in the header, outside 1 to 32 letters (damaged index)\n"},
      {"a count of some 1.7 billion templates", 3, ".length.b", 0x67, "DB is malformed.\nFilename:\t" + db + ".length.b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string comp = sound.bytes, lengths = len;
    (std::string(c.file) == ".comp.b" ? comp : lengths)[c.at] = c.value;
    write_all(db + ".comp.b", comp);
    write_all(db + ".length.b", lengths);
    std::string err;
    EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(read_all(db + ".comp.b"), comp);
    EXPECT_FALSE(std::filesystem::exists(db + ".comp.b.tmp" + std::to_string(::getpid())));
  }
  // The valid twin of the first two.
  write_all(db + ".comp.b", sound.bytes);
  write_all(db + ".length.b", len);
  std::string err;
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 0) << err;
  // Converted, it is said to be so, and nothing is changed.
  const std::string converted = read_all(db + ".comp.b"), converted_lengths = read_all(db + ".length.b");
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
  EXPECT_EQ(err, db + ".comp.b: already of version 0.15 (converted before); nothing changed\n");
  EXPECT_EQ(read_all(db + ".comp.b"), converted);
  EXPECT_EQ(read_all(db + ".length.b"), converted_lengths);
  // A converted map damaged since is still named damaged: its value list runs past the array.
  std::string damaged = converted;
  damaged[52 + 4 * 4] = 9;  // the first value list's count, after the header and four buckets
  write_all(db + ".comp.b", damaged);
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
  EXPECT_NE(err.find("(damaged index)\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("already"), std::string::npos) << err;
}

// A database that `index` wrote, or that `update` converted, is in the current form: updating it
// says so and changes nothing, its length file of three arrays not rotated again, a run stopped
// between its two maps included; the old twin is converted.
TEST(Update, ConvertedDatabasesAreSaidSoAndLeftAsTheyAre) {
  auto dir = scratch_dir("update-again");
  const std::string db = (dir / "db").string();
  OldMap m = old_map();
  std::string len;
  for (std::uint32_t v : {3, 16, 40, 41, 5, 6, 7, 17, 8, 9}) put(len, v);
  for (const char* prefix : {"", ".decon"}) write_all(db + prefix + ".comp.b", m.bytes);
  write_all(db + ".decon.b", "old");
  write_all(db + ".length.b", len);
  std::string err;
  ASSERT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 0) << err;
  const std::string lengths = read_all(db + ".length.b"), comp = read_all(db + ".comp.b");
  ASSERT_NE(lengths, len);
  // The converted database is recorded whole, each file's digest beside it.
  for (const char* file : {".comp.b", ".length.b", ".decon.comp.b"})
    EXPECT_EQ(read_all(db + file + ".sha256"), base::sha256_file(db + file) + "  db" + file + "\n") << file;
  for (const bool decon : {false, true})
    EXPECT_EQ(read_all(db + (decon ? ".decon.set.sha256" : ".set.sha256")),
              base::sha256_file(db + (decon ? ".decon.comp.b" : ".comp.b")) + "  db" +
                  (decon ? ".decon.comp.b" : ".comp.b") + "\n" + base::sha256_file(db + ".length.b") +
                  "  db.length.b\n")
        << decon;
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
  EXPECT_EQ(err, db + ".comp.b: already of version 0.15 (converted before); nothing changed\n");
  EXPECT_EQ(read_all(db + ".length.b"), lengths);
  EXPECT_EQ(read_all(db + ".comp.b"), comp);
  // A run whose decontamination map ends inside its arrays converts the main map only; run again,
  // that map is said converted, and the length file is not rotated a second time.
  write_all(db + ".length.b", len);
  write_all(db + ".comp.b", m.bytes);
  write_all(db + ".decon.b", "old");
  write_all(db + ".decon.comp.b", m.bytes.substr(0, m.bytes.size() - 4));
  testing::drop_digests(db);  // a database of the old layout has none
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
  EXPECT_EQ(err, db + ".decon.comp.b: ends inside its arrays; left as it was\nConversion error.\n");
  EXPECT_EQ(read_all(db + ".length.b"), lengths);
  EXPECT_EQ(read_all(db + ".comp.b"), comp);
  EXPECT_EQ(run_quiet({"-t_db", db, "-v", "1415"}, &err), 1);
  EXPECT_EQ(err, db + ".comp.b: already of version 0.15 (converted before); nothing changed\n");
  EXPECT_EQ(read_all(db + ".length.b"), lengths);
  EXPECT_EQ(read_all(db + ".comp.b"), comp);

  // Made by `index`: a direct table (8-letter keys) and a hashed one (16).
  write_all((dir / "genes.fsa").string(),
            ">g1\nACGTACGTTGCAAGGCTTACCGATCGGATCCATGCAGTCAGTTGCAACGTTTGACCA\n"
            ">g2\nTTGACCAGGTACCATGGCATTACGGATTACAGGCATTTACAGGATACAAAGTTTGCA\n");
  for (const char* k : {"8", "16"}) {
    SCOPED_TRACE(k);
    const std::string made = (dir / (std::string("made") + k)).string();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = index_run({"-i", (dir / "genes.fsa").string(), "-o", made, "-k", k});
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0);
    const std::string made_comp = read_all(made + ".comp.b"), made_lengths = read_all(made + ".length.b");
    EXPECT_EQ(run_quiet({"-t_db", made, "-v", "1415"}, &err), 1);
    EXPECT_EQ(err, made + ".comp.b: already of version 0.15 (converted before); nothing changed\n");
    EXPECT_EQ(read_all(made + ".comp.b"), made_comp);
    EXPECT_EQ(read_all(made + ".length.b"), made_lengths);
  }
}

}  // namespace
}  // namespace orvan::refhits
