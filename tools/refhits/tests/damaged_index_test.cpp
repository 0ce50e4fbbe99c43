// A database whose index or length file has one byte changed in a header field is refused, naming
// the file, by both index loaders and by every command that reads the database; the sound forms
// the format allows still load. Before, a k-mer size of 0 in the trailer made a mapping run loop
// for ever, `db` and `index -t_db` end with exit 0, and a mapping run on the database so extended
// die of a segmentation fault.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/merge.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "query_fixtures.hpp"
#include "run_fixtures.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;
using testing::capture;
using testing::Outcome;
using testing::read_all;
using testing::write_all;

// A database of three templates (one the reads come from) built with `words` after its files.
std::string build(const fs::path& dir, const std::string& name, const std::vector<std::string>& words = {}) {
  write_all(dir / (name + ".fa"), ">one\n" + testing::random_dna(900, 11) + "\n>two\n" + testing::random_dna(700, 12) +
                                      "\n>three\n" + testing::random_dna(500, 13) + "\n");
  std::vector<std::string> all{"-i", (dir / (name + ".fa")).string(), "-o", (dir / name).string()};
  all.insert(all.end(), words.begin(), words.end());
  ::testing::internal::CaptureStderr();
  testing::index_small(all);
  ::testing::internal::GetCapturedStderr();
  return (dir / name).string();
}

// Both loaders refuse the index at `path`; the message names a file of database `db`, or says that
// the index ends before the arrays its header gives (which every command names the file in).
void expect_refused(const std::string& path, const std::string& db) {
  for (const bool mapped : {false, true}) {
    try {
      if (mapped)
        map_index_file(path);
      else
        HashMapRefhits::load(path);
      ADD_FAILURE() << (mapped ? "mapped" : "in memory") << ": loaded";
    } catch (const base::Error& e) {
      EXPECT_TRUE(is_short_read(e) || std::string(e.what()).find(db + ".") != std::string::npos) << e.what();
    }
  }
}

struct Field {
  const char* name;
  std::size_t offset, width;  // offsets below 0 count from the file's end
  bool from_end = false;
};
constexpr Field kIndexFields[] = {
    {"DB_size", 0, 4}, {"mlen", 4, 4},     {"prefix_len", 8, 4},  {"prefix", 12, 8},        {"size", 20, 8},
    {"n", 28, 8},      {"v_index", 36, 8}, {"null_index", 44, 8}, {"kmersize", 8, 4, true}, {"flag", 4, 4, true}};

TEST(DamagedIndex, EveryByteOfAHeaderFieldChangedIsRefused) {
  struct Form {
    const char* name;
    std::vector<std::string> words;
  };
  // The hashed table every database of the engine uses, and the direct one of short keys.
  const Form forms[] = {{"hashed", {}}, {"direct", {"-k", "5"}}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const auto dir = testing::scratch_dir(std::string("damaged-header-") + form.name);
    const std::string db = build(dir, "db", form.words);
    const std::string index = read_all(db + ".comp.b"), lengths = read_all(db + ".length.b");
    ASSERT_EQ(HashMapRefhits::load(db + ".comp.b").hashed, std::string(form.name) == "hashed");
    for (const Field& f : kIndexFields) {
      const std::size_t start = f.from_end ? index.size() - f.offset : f.offset;
      for (std::size_t at = start; at < start + f.width; ++at)
        for (const unsigned char change : {0x01, 0x80}) {
          // A direct table is looked up without its keys' transform: homopolymer compression
          // (flag 1) leaves every slot where it was, and nothing in the file can tell.
          if (std::string(form.name) == "direct" && std::string(f.name) == "flag" && at == start && change == 1)
            continue;
          SCOPED_TRACE(std::string(f.name) + " byte " + std::to_string(at - start) + " ^ " + std::to_string(change));
          std::string bytes = index;
          bytes[at] = static_cast<char>(bytes[at] ^ change);
          write_all(db + ".comp.b", bytes);
          expect_refused(db + ".comp.b", db);
        }
    }
    write_all(db + ".comp.b", index);
    // The length file's count: the index names templates the lengths do not describe.
    for (std::size_t at = 0; at < 4; ++at) {
      SCOPED_TRACE("count byte " + std::to_string(at));
      std::string bytes = lengths;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
      write_all(db + ".length.b", bytes);
      expect_refused(db + ".comp.b", db);
    }
    write_all(db + ".length.b", lengths);
    EXPECT_NO_THROW(HashMapRefhits::load(db + ".comp.b"));
  }
}

// The forms a sound database may take load, each beside a damaged twin that is refused.
TEST(DamagedIndex, SoundFormsLoadBesideTheirDamagedTwins) {
  const auto dir = testing::scratch_dir("damaged-twins");
  const std::string db = build(dir, "db");
  const std::string index = read_all(db + ".comp.b"), lengths = read_all(db + ".length.b");
  const std::string comp = db + ".comp.b";
  auto loads = [&](bool mapped) {
    try {
      mapped ? map_index_file(comp) : HashMapRefhits::load(comp);
      return std::string();
    } catch (const base::Error& e) {
      return std::string(e.what());
    }
  };
  struct Case {
    const char* name;
    std::string index, lengths;
    bool in_memory, mapped;  // loads
  };
  std::string three = lengths + std::string(lengths.size() * 2 - 8, '\0');  // count, then three arrays
  const Case cases[] = {
      {"sound", index, lengths, true, true},
      {"no trailer", index.substr(0, index.size() - 8), lengths, true, true},
      {"half a trailer: the k-mer size alone", index.substr(0, index.size() - 4), lengths, true, false},
      {"bytes after the trailer", index + "more", lengths, true, true},
      // The upgrade of an older database leaves three length arrays beside a plain index.
      {"three length arrays", index, three, true, true},
      {"half a trailer of k-mer size 0", index.substr(0, index.size() - 8) + std::string("\0\0\0\0", 4), lengths, false,
       false},
      {"length file of one array and a word", index, lengths + "1234", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_all(comp, c.index);
    write_all(db + ".length.b", c.lengths);
    EXPECT_EQ(loads(false).empty(), c.in_memory) << loads(false);
    EXPECT_EQ(loads(true).empty(), c.mapped) << loads(true);
  }
  write_all(db + ".length.b", lengths);

  // A sparse database counts windows and keys in two more length arrays; cut to one, it is refused.
  const std::string sparse = build(dir, "sparse", {"-Sparse", "-"});
  EXPECT_NO_THROW(HashMapRefhits::load(sparse + ".comp.b"));
  const std::string sparse_lengths = read_all(sparse + ".length.b");
  write_all(sparse + ".length.b", sparse_lengths.substr(0, (sparse_lengths.size() - 4) / 3 + 4));
  expect_refused(sparse + ".comp.b", sparse);

  // A decontaminated map keeps the header of the map it marks; its flag changed (which its direct
  // table cannot show) is refused against it.
  write_all(dir / "contamination.fa", ">c\n" + testing::random_dna(900, 11).substr(100, 300) + "\n");
  const std::string decon = build(dir, "decon", {"-k", "5", "-deCon", (dir / "contamination.fa").string()});
  EXPECT_NO_THROW(HashMapRefhits::load(decon + ".decon.comp.b"));
  std::string marked = read_all(decon + ".decon.comp.b");
  marked[marked.size() - 4] ^= 1;
  write_all(decon + ".decon.comp.b", marked);
  expect_refused(decon + ".decon.comp.b", decon);
  try {
    HashMapRefhits::load(decon + ".decon.comp.b");
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), decon + ".decon.comp.b: flag 1, but " + decon + ".comp.b holds 0 (damaged index)");
  }
}

// Sound indexes at the edges of the checks: a key of all T (the largest k-mer, the key mask itself)
// and both k-mer transforms at once (flag 3) load in both loaders; the all-T one maps its reads.
TEST(DamagedIndex, SoundIndexesAtTheEdgesLoad) {
  const auto dir = testing::scratch_dir("damaged-edges");
  const std::string gene = testing::random_dna(400, 31) + std::string(40, 'T') + testing::random_dna(400, 32);
  write_all(dir / "t.fa", ">polyT\n" + gene + "\n");
  std::string fq;
  for (std::size_t at = 0; at + 100 <= gene.size(); at += 20)
    fq += "@r" + std::to_string(at) + "\n" + gene.substr(at, 100) + "\n+\n" + std::string(100, 'I') + "\n";
  write_all(dir / "reads.fq", fq);
  struct Form {
    const char* name;
    std::vector<std::string> words;
    bool maps;  // mapping on homopolymer-compressed keys is stopped by the program itself
  };
  const Form forms[] = {{"all-T key", {}, true}, {"flag 3", {"-hc", "-m", "12"}, false}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string db = (dir / form.name).string();
    std::vector<std::string> words{"-i", (dir / "t.fa").string(), "-o", db};
    words.insert(words.end(), form.words.begin(), form.words.end());
    ::testing::internal::CaptureStderr();
    testing::index_small(words);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NO_THROW(HashMapRefhits::load(db + ".comp.b"));
    EXPECT_NO_THROW(map_index_file(db + ".comp.b"));
    if (!form.maps) continue;
    const std::string out = (dir / (std::string(form.name) + "-res")).string();
    const Outcome r = capture([&] {
      std::ostringstream o, e;
      const int status = run_mapping_entry({"refhits", "-i", (dir / "reads.fq").string(), "-o", out, "-t_db", db},
                                           testing::standard_roads(), o, e);
      std::cerr << e.str();
      return status;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = testing::res_rows(out + ".res");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "polyT");
    EXPECT_EQ(rows[0].coverage, 100.0);
  }
}

// A mapping run of `reads` on the database `db` into `out`, with the words `extra`; its status.
int map_reads(const std::string& reads, const std::string& out, const std::string& db,
              const std::vector<std::string>& extra) {
  std::vector<std::string> words{"refhits", "-i", reads, "-o", out, "-t_db", db};
  words.insert(words.end(), extra.begin(), extra.end());
  std::ostringstream o, e;
  const int status = run_mapping_entry(words, testing::standard_roads(), o, e);
  std::cerr << e.str();
  return status;
}

// The reads every command maps (100 bases every 40 of one 900-base gene, as reads.fq) and a contig
// (ctg.fa), in `dir`.
void write_reads_and_contig(const std::filesystem::path& dir) {
  const std::string gene = testing::random_dna(900, 11);
  std::string fq;
  for (std::size_t at = 0; at + 100 <= gene.size(); at += 40)
    fq += "@r" + std::to_string(at) + "\n" + gene.substr(at, 100) + "\n+\n" + std::string(100, 'I') + "\n";
  write_all(dir / "reads.fq", fq);
  write_all(dir / "ctg.fa", ">ctg\n" + testing::random_dna(600, 21) + "\n");
}

// The reported cases, through every command that reads the database: the trailer's k-mer size set
// to 0, a byte of the table's exist array (an empty bucket's mark) and one of the prefix. Each is
// refused naming the index, and leaves every file as it was. The database is one made before
// digests were recorded: its structure alone tells.
TEST(DamagedIndex, EveryCommandRefusesTheReportedDamage) {
  const auto dir = testing::scratch_dir("damaged-commands");
  const std::string db = build(dir, "db"), other = build(dir, "other");
  testing::drop_digests(db);
  const std::string reads = (dir / "reads.fq").string();
  write_reads_and_contig(dir);
  const std::string sound = read_all(db + ".comp.b");
  struct Damage {
    const char* name;
    std::size_t at;  // from the end when `from_end`
    bool from_end;
    char value;
    std::string what;
    bool in_header = true;
  };
  const Damage damages[] = {
      {"k-mer size 0", 8, true, 0, "k-mer size 0 in the trailer, outside 1 to 32 letters"},
      {"a byte of bucket 3's exist element", 0x40, false, 0, "bucket 3 ", false},
      {"a byte of the prefix", 0x11, false, 1, "prefix 1099511627776 in the header without a prefix length"},
  };
  using Words = std::vector<std::string>;
  struct Command {
    const char* name;
    std::function<int()> run;
    std::string ends;          // the end of its report, after the index's own message
    bool header_only = false;  // reads the index's header, not its arrays
    std::string prints;        // what it prints before it reads the index
  };
  const std::string out = (dir / "res").string();
  const auto mapping = [&](const Words& extra) { return map_reads(reads, out, db, extra); };
  const auto db_words = [&] { return db_run({"-t_db", db}); };
  const auto cmp_words = [&] { return cmp_run({"-t_db", db, "-s_db", other}); };
  const auto adding = [&] {
    return index_run({"-i", (dir / "ctg.fa").string(), "-o", (dir / "new").string(), "-t_db", db});
  };
  const auto merging = [&] {
    std::ostringstream o, e;
    const int status = merge_run({"-o", (dir / "merged").string(), "-t_db", db, "-s_db", other}, o, e);
    std::cerr << e.str();
    return status;
  };
  const auto exporting = [&] { return seq2fasta_run({"-t_db", db}); };
  const std::string db_lines =
      "DB:\t" + db + "\n# nucleotides:\t" + std::to_string(4 * read_all(db + ".seq.b").size()) + "\n";
  const Command commands[] = {
      {"mapping", [&] { return mapping({}); }, "", false, ""},
      {"mapping -mmap", [&] { return mapping({"-mmap"}); }, "", false, ""},
      {"db", db_words, "Wrong format of DB.\n", false, db_lines},
      {"cmp", cmp_words, "Error: 22 (Invalid argument)\n", false, ""},
      {"index -t_db", adding, "", false, ""},
      {"merge", merging, "", false, ""},
      {"seq2fasta", exporting, "", true, ""},
  };
  const auto before = testing::folder_files(dir);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bytes = sound;
    bytes[d.from_end ? bytes.size() - d.at : d.at] = d.value;
    write_all(db + ".comp.b", bytes);
    auto damaged = before;
    damaged["db.comp.b"] = bytes;
    for (const Command& c : commands) {
      if (c.header_only && !d.in_header) continue;
      SCOPED_TRACE(c.name);
      const Outcome r = capture(c.run);
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(db + ".comp.b: " + d.what), std::string::npos) << r.err;
      EXPECT_TRUE(r.err.ends_with(c.ends)) << r.err;
      EXPECT_EQ(r.out, c.prints);
      EXPECT_EQ(testing::folder_files(dir), damaged);
    }
  }
  write_all(db + ".comp.b", sound);
  for (const Command& c : commands) {
    SCOPED_TRACE(std::string("sound: ") + c.name);
    EXPECT_EQ(capture(c.run).status, 0);
  }
}

// A database whose files carry their digests: any byte changed in one of them (or in a record) is
// refused by every command that reads it, naming the file, before any work and with every file left
// as it was. Before, a template length raised by one base kept the sequences file's size, passed
// every check of the structure and made mapping runs find no template; a database made before
// digests (no records) is still read so, and its sound twins are read whole.
TEST(DamagedIndex, ADigestedDatabaseIsRefusedByEveryCommandNamingTheFile) {
  const auto dir = testing::scratch_dir("damaged-digests");
  const std::string db = build(dir, "db"), other = build(dir, "other");
  const std::string reads = (dir / "reads.fq").string();
  write_reads_and_contig(dir);
  write_all(dir / "contamination.fa", ">c\n" + testing::random_dna(900, 11).substr(200, 300) + "\n");
  const auto sound = testing::folder_files(dir);
  const auto differs = [&](const std::string& file) {
    return db + file + ": its SHA-256 digest differs from the one " + db + file + ".sha256 holds (damaged index)";
  };
  const auto changed = [](std::size_t at, unsigned char mask) {
    return [at, mask](std::string bytes) {
      bytes[at] = static_cast<char>(bytes[at] ^ mask);
      return bytes;
    };
  };
  struct Damage {
    const char* name;
    std::string file;  // in the database's folder; empty: removed
    std::function<std::string(std::string)> change;
    std::string what;
  };
  const Damage damages[] = {
      {"a template length raised by one base (900 to 901)", ".length.b", changed(8, 0x01), differs(".length.b")},
      {"byte 12 of the lengths (700 to 702)", ".length.b", changed(12, 0x02), differs(".length.b")},
      {"byte 16 of the lengths (500 to 496)", ".length.b", changed(16, 0x04), differs(".length.b")},
      {"a letter of a name", ".name", changed(1, 0x20), differs(".name")},
      {"a letter of a template", ".seq.b", changed(3, 0x40), differs(".seq.b")},
      {"a template number of a value list", ".comp.b", changed(0x200, 0x01), differs(".comp.b")},
      {"a digit of the index's record", ".comp.b.sha256",
       [](std::string b) {
         b[5] = b[5] == '0' ? '1' : '0';
         return b;
       },
       differs(".comp.b")},
      {"a record cut short", ".length.b.sha256", [](std::string b) { return b.substr(0, 20); },
       db + ".length.b.sha256: no SHA-256 digest to read in it (damaged index)"},
      {"a record removed", ".name.sha256", nullptr,
       db + ".name.sha256: absent, while the other files of the database have their SHA-256 digest (damaged index)"},
  };
  using Words = std::vector<std::string>;
  const std::string out = (dir / "res").string();
  const auto mapping = [&](const Words& extra) { return map_reads(reads, out, db, extra); };
  struct Command {
    const char* name;
    std::function<int()> run;
  };
  const Command commands[] = {
      {"mapping", [&] { return mapping({}); }},
      {"mapping -mmap", [&] { return mapping({"-mmap"}); }},
      {"db",
       [&] {
         return db_run({"-t_db", db});
       }},
      {"cmp",
       [&] {
         return cmp_run({"-t_db", db, "-s_db", other});
       }},
      {"seq2fasta",
       [&] {
         return seq2fasta_run({"-t_db", db});
       }},
      {"index -t_db",
       [&] {
         return index_run({"-i", (dir / "ctg.fa").string(), "-o", (dir / "new").string(), "-t_db", db});
       }},
      {"index -deCon -t_db",
       [&] {
         return index_run({"-t_db", db, "-deCon", (dir / "contamination.fa").string()});
       }},
      {"merge",
       [&] {
         std::ostringstream o, e;
         const int status = merge_run({"-o", (dir / "merged").string(), "-t_db", db, "-s_db", other}, o, e);
         std::cerr << e.str();
         return status;
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    auto damaged = sound;
    const std::string name = "db" + d.file;
    if (d.change) {
      damaged[name] = d.change(sound.at(name));
      write_all(dir / name, damaged[name]);
    } else {
      damaged.erase(name);
      fs::remove(dir / name);
    }
    for (const Command& c : commands) {
      SCOPED_TRACE(c.name);
      const Outcome r = capture(c.run);
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(d.what), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(testing::folder_files(dir), damaged);
    }
    write_all(dir / name, sound.at(name));
  }
  // The reported length, in a database made before digests: the structure cannot tell, and the run
  // is read as before.
  {
    testing::drop_digests(db);
    write_all(db + ".length.b", changed(8, 0x01)(sound.at("db.length.b")));
    EXPECT_EQ(capture([&] { return mapping({}); }).status, 0);
    for (const auto& [name, bytes] : sound) write_all(dir / name, bytes);
  }
  // Sound twins: the records as written, and one as a checksum tool may write it (upper case, no
  // file name).
  std::string upper = sound.at("db.comp.b.sha256").substr(0, 64);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& record : {sound.at("db.comp.b.sha256"), upper + "\n"}) {
    write_all(db + ".comp.b.sha256", record);
    for (const Command& c : commands) {
      SCOPED_TRACE(std::string("sound: ") + c.name);
      const Outcome r = capture(c.run);
      EXPECT_EQ(r.status, 0) << r.err;
    }
    fs::remove(db + ".decon.comp.b");
    fs::remove(db + ".decon.comp.b.sha256");
  }
}

// Every command that writes a database records the digest of each file it writes, in the form
// checksum tools read ("<hex>  <name>"). A decontamination map added to a database made before
// digests has its own, and the database is read with it, the other files on their structure.
TEST(DamagedIndex, EveryWriterRecordsEachFileItWrites) {
  const auto dir = testing::scratch_dir("digest-writers");
  const std::vector<std::string> four = {".comp.b", ".length.b", ".name", ".seq.b"};
  const auto records = [&](const std::string& db, const std::vector<std::string>& files) {
    for (const auto& file : files) {
      SCOPED_TRACE(db + file);
      EXPECT_EQ(read_all(db + file + ".sha256"),
                base::sha256_file(db + file) + "  " + fs::path(db + file).filename().string() + "\n");
    }
  };
  // The records of the whole set: a line for each file of the database, in one order; the record
  // of its decontaminated form has the map in place of the index.
  const auto whole = [&](const std::string& db, bool decon = false) {
    std::string expected;
    for (const char* file : {decon ? ".decon.comp.b" : ".comp.b", ".length.b", ".name", ".seq.b"})
      expected += base::sha256_file(db + file) + "  " + fs::path(db + file).filename().string() + "\n";
    EXPECT_EQ(read_all(db + (decon ? ".decon.set.sha256" : ".set.sha256")), expected) << db;
  };
  write_all(dir / "contamination.fa", ">c\n" + testing::random_dna(900, 11).substr(100, 300) + "\n");
  const std::string contamination = (dir / "contamination.fa").string();
  const std::string db = build(dir, "db"), other = build(dir, "other");
  records(db, four);
  whole(db);
  const std::string decon = build(dir, "decon", {"-deCon", contamination});
  records(decon, {".comp.b", ".length.b", ".name", ".seq.b", ".decon.comp.b"});
  whole(decon);
  whole(decon, true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(index_run({"-t_db", db, "-deCon", contamination}), 0);
  std::ostringstream o, e;
  EXPECT_EQ(merge_run({"-o", (dir / "merged").string(), "-t_db", db, "-s_db", other}, o, e), 0) << e.str();
  EXPECT_EQ(index_run({"-i", contamination, "-o", (dir / "added").string(), "-t_db", other}), 0);
  ::testing::internal::GetCapturedStderr();
  records(db, {".decon.comp.b"});
  records((dir / "merged").string(), four);
  records((dir / "added").string(), four);
  for (const std::string& made : {db, (dir / "merged").string(), (dir / "added").string()}) whole(made);
  whole(db, true);

  // A database made before digests: decontaminated, its map has a record (the other files still
  // none) and a run on the map reads it; added to, the new database has them all.
  testing::drop_digests(other);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(index_run({"-t_db", other, "-deCon", contamination}), 0);
  EXPECT_EQ(index_run({"-i", contamination, "-o", (dir / "added").string(), "-t_db", other}), 0);
  ::testing::internal::GetCapturedStderr();
  for (const auto& file : four) EXPECT_FALSE(fs::exists(other + file + ".sha256")) << file;
  records(other, {".decon.comp.b"});
  records((dir / "added").string(), four);
  // The map's step records the decontaminated set it leaves, the files it kept with the map; the
  // database's own set it leaves as it was.
  whole(other, true);
  EXPECT_FALSE(fs::exists(other + ".set.sha256"));
  write_all(dir / "reads.fq",
            "@r\n" + testing::random_dna(700, 12).substr(100, 100) + "\n+\n" + std::string(100, 'I') + "\n");
  const Outcome r = capture([&] {
    std::ostringstream o, e;
    const int status = run_mapping_entry(
        {"refhits", "-i", (dir / "reads.fq").string(), "-o", (dir / "res").string(), "-t_db", other, "-deCon", "-1t1"},
        testing::standard_roads(), o, e);
    std::cerr << e.str();
    return status;
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // Its damage is refused all the same.
  std::string map = read_all(other + ".decon.comp.b");
  map[0x100] = static_cast<char>(map[0x100] ^ 1);
  write_all(other + ".decon.comp.b", map);
  const Outcome damaged = capture([&] {
    std::ostringstream o, e;
    const int status = run_mapping_entry(
        {"refhits", "-i", (dir / "reads.fq").string(), "-o", (dir / "res").string(), "-t_db", other, "-deCon", "-1t1"},
        testing::standard_roads(), o, e);
    std::cerr << e.str();
    return status;
  });
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find(other + ".decon.comp.b: its SHA-256 digest differs"), std::string::npos) << damaged.err;
}

// Two versions of one database, the same three template lengths under other names and letters. A
// file of the other version copied over this one's with its own digest record passes that record,
// and is refused by the record of the whole set, naming the file, by the mapping runs (in memory
// and mapped) and the export, every file left as it was. Before, the run ended with exit 0 and the
// other version's names on this version's hits. A database made before records (none of either
// kind) is still read, the copied file with it.
TEST(DamagedIndex, AFileOfAnotherVersionIsRefusedNamingTheFile) {
  const auto dir = testing::scratch_dir("mixed-versions");
  write_all(dir / "contamination.fa", ">c\n" + testing::random_dna(900, 11).substr(200, 300) + "\n");
  const std::string contamination = (dir / "contamination.fa").string();
  const std::string db = build(dir, "db", {"-deCon", contamination}), other = (dir / "v2").string();
  write_all(dir / "v2.fa", ">uno\n" + testing::random_dna(900, 31) + "\n>dos\n" + testing::random_dna(700, 32) +
                               "\n>tres\n" + testing::random_dna(500, 33) + "\n");
  ::testing::internal::CaptureStderr();
  testing::index_small({"-i", (dir / "v2.fa").string(), "-o", other, "-deCon", contamination});
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(read_all(db + ".length.b"), read_all(other + ".length.b"));
  write_reads_and_contig(dir);
  const auto sound = testing::folder_files(dir);
  const std::string out = (dir / "res").string(), reads = (dir / "reads.fq").string();
  const struct {
    const char* name;
    std::function<int()> run;
  } commands[] = {
      {"mapping", [&] { return map_reads(reads, out, db, {}); }},
      {"mapping -mmap", [&] { return map_reads(reads, out, db, {"-mmap"}); }},
      {"seq2fasta",
       [&] {
         return seq2fasta_run({"-t_db", db});
       }},
  };
  // The decontaminated form is checked against its own record (the map in place of the index).
  const auto decontaminated = [&] { return map_reads(reads, out, db, {"-deCon", "-1t1"}); };
  for (const std::string file : {".name", ".seq.b", ".comp.b", ".decon.comp.b"}) {
    SCOPED_TRACE(file);
    for (const std::string& suffix : {file, file + ".sha256"}) write_all(db + suffix, read_all(other + suffix));
    const auto mixed = testing::folder_files(dir);
    const bool map = file == ".decon.comp.b";
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name);
      const Outcome r = capture(map ? std::function<int()>(decontaminated) : c.run);
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(db + file + ": not of this database's set: its SHA-256 digest differs from the one " + db +
                           (map ? ".decon.set.sha256" : ".set.sha256") +
                           " holds for it (a file of another version of the database) (damaged index)"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(testing::folder_files(dir), mixed);
    }
    for (const auto& [name, bytes] : sound) write_all(dir / name, bytes);
  }
  EXPECT_EQ(capture(commands[0].run).status, 0);
  EXPECT_EQ(testing::res_rows(out + ".res").at(0).name, "one");
  // Made before records: the copied names are read, as they always were.
  testing::drop_digests(db);
  write_all(db + ".name", read_all(other + ".name"));
  const Outcome old = capture(commands[0].run);
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_EQ(testing::res_rows(out + ".res").at(0).name, "uno");
}

}  // namespace
}  // namespace orvan::refhits
