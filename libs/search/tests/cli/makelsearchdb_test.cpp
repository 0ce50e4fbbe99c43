// The database builder front end: base path and title rules, type check, and the volume it
// writes read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/volume.hpp"
#include "temp_dir.hpp"

namespace orvan::search::cli {
namespace {

using makelsearchdb::Args;
using testing::TempDir;

constexpr std::string_view kProteins = ">p1 first protein\nMKVLAAGIV\n>p2 second\nMSTNPKPQRK\n";
// The records hold 14 and 12 bases, N included, which makes the total_length of 26 checked below.
constexpr std::string_view kGenes = ">g1 gene one\nACGTACGTNNACGT\n>g2\nGGGCCCAAATTT\n";

// Runs from inside `dir` (the default base lands in the working directory).
struct InDir {
  explicit InDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // Runs on every way out of a test, an ASSERT that returns early included. The tests declare it
  // after their TempDir, so reverse destruction order leaves the directory while the TempDir still
  // exists.
  ~InDir() { std::filesystem::current_path(old_); }
  std::filesystem::path old_;
};

TEST(Makelsearchdb, LibraryRecords) {
  const Args a = Args::for_lib_call("in.fa", std::string("out/base"), "nucl");
  EXPECT_EQ(a.input, "in.fa");
  EXPECT_EQ(a.output, std::optional<std::string>("out/base"));
  EXPECT_EQ(a.dbtype, "nucl");
  EXPECT_EQ(a.title, "");
  EXPECT_EQ(a.max_file_sz, "0");
  EXPECT_FALSE(a.logfile);
  EXPECT_FALSE(a.parse_seqids);
  EXPECT_TRUE(Args::for_lib_call_parse_seqids("in.fa", std::nullopt, "prot").parse_seqids);
}

TEST(Makelsearchdb, ProteinDatabaseWithDefaultBaseAndTitle) {
  TempDir tmp;
  const std::string fasta = tmp.write("genes.fasta", kProteins);
  // The run starts in a folder other than the input's, so finding the base in work shows that the
  // default keeps the input's file name and drops its folder.
  std::filesystem::create_directory(tmp.path() / "work");
  InDir in(tmp.path() / "work");
  ::testing::internal::CaptureStderr();
  makelsearchdb::run(Args::for_lib_call(fasta, std::nullopt, "protein"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "\nAdding sequences from FASTA; added 2 sequences in 1 volume.\n");
  auto db = db::MultiVolDb::open((tmp.path() / "work" / "genes").string(), true);
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_EQ(db->title, "genes");
  EXPECT_EQ(db->total_seqs, 2u);
  // Record indexes start at 0, so 1 is the second sequence, p2. Without parse_seqids its stored
  // identifier is the generated ordinal, not the name in the FASTA header.
  auto lines = db::parse_header(db->volumes[0], 1);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->front().seqid.front().to_fasta_str(), "gnl|LS_ORD_ID|1");
}

TEST(Makelsearchdb, NucleotideDatabaseKeepsIdentifiersAndTitle) {
  TempDir tmp;
  const std::string fasta = tmp.write("x.tar.gz", kGenes);
  Args a = Args::for_lib_call_parse_seqids(fasta, tmp.file("nt"), "nucleotide");
  a.title = "mes genes";
  a.max_file_sz = "1GB";
  a.logfile = "ignored.log";
  ::testing::internal::CaptureStderr();
  makelsearchdb::run(std::move(a));
  ::testing::internal::GetCapturedStderr();
  auto db = db::MultiVolDb::open(tmp.file("nt"), false);
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_EQ(db->title, "mes genes");
  EXPECT_EQ(db->total_length, 26u);
  auto lines = db::parse_header(db->volumes[0], 0);
  ASSERT_TRUE(lines);
  // Only a part is matched: the name from the header must survive, whatever form the stored
  // identifier gives it.
  EXPECT_NE(lines->front().seqid.front().to_fasta_str().find("g1"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "ignored.log"));
}

TEST(Makelsearchdb, DefaultBaseDropsOnlyTheLastExtension) {
  TempDir tmp;
  // The text is plain FASTA under a .gz name: the refusal of compressed input goes by the bytes,
  // so this file builds.
  const std::string fasta = tmp.write("x.tar.gz", kGenes);
  InDir in(tmp.path());
  ::testing::internal::CaptureStderr();
  makelsearchdb::run(Args::for_lib_call(fasta, std::nullopt, "nucl"));
  ::testing::internal::GetCapturedStderr();
  // x.tar.gz loses .gz to give the base x.tar, and .nin is appended to that base; replacing its
  // extension would give x.nin.
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "x.tar.nin"));
  auto db = db::MultiVolDb::open((tmp.path() / "x.tar").string(), false);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->title, "x.tar");
}

TEST(Makelsearchdb, RefusesUnknownTypesBeforeTouchingFiles) {
  TempDir tmp;
  const std::string fasta = tmp.write("a.fa", kProteins);
  // Matching is case-sensitive, and an empty type is refused too, not taken as the command line's
  // default prot.
  for (const char* type : {"PROT", "Nucl", "dna", ""}) {
    try {
      makelsearchdb::run(Args::for_lib_call(fasta, tmp.file("db"), type));
      ADD_FAILURE() << type;
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("makelsearchdb : type de base inconnu '") + type +
                                           "'. Valeurs acceptées : 'prot' ou 'nucl'.");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.file("db.pin")));
}

// Input that is not FASTA builds no database: an error naming the file and the line (or what
// compressed it, where its bytes read as text before the first header), and no
// volume files left behind. An empty input is refused on the command line; in-process callers,
// which build from sets they wrote, get an empty database.
TEST(Makelsearchdb, NonFastaOrEmptyInputBuildsNothing) {
  TempDir tmp;
  std::string packed;
  base::gzip_member(kGenes, 6, packed);
  struct Case {
    // why is what follows the path in the root message: for bare.fa, the path and then ", ligne 2
    // : ...", as the blank first line is counted.
    std::string name, text, why;
    bool in_process;  // refused by run as well as by run_command
  };
  const std::vector<Case> cases = {
      {"reads.fq", "@r1\nACGT\n+\nIIII\n", ", ligne 1 : enregistrement FASTQ, pas FASTA", true},
      {"bare.fa", "\nACGTACGT\nACGT\n", ", ligne 2 : texte avant le premier en-tête '>' (pas FASTA)", true},
      {"table.tsv", "gene\tscore\nblaTEM\t10\n", ", ligne 1 : texte avant le premier en-tête '>' (pas FASTA)", true},
      {"genes.fa.gz", packed,
       " : fichier compressé (gzip) : makelsearchdb lit du FASTA non compressé (décompressez-le d'abord)", true},
      {"genes.fa.bz2", "BZh91AY&SY\x01\x02",
       " : fichier compressé (bzip2) : makelsearchdb lit du FASTA non compressé (décompressez-le d'abord)", true},
      {"empty.fa", "", " : aucune séquence FASTA", false},
      {"blank.fa", "\n  \n", " : aucune séquence FASTA", false},
  };
  for (const auto& c : cases) {
    const std::string path = tmp.write(c.name, c.text);
    for (const char* type : {"nucl", "prot"}) {
      for (const bool command : {true, false}) {
        SCOPED_TRACE(c.name + " " + type + (command ? " command" : " in process"));
        // The four runs of a case share this base, so each must clear its files before the next
        // looks for leftovers.
        const std::string base = tmp.file(c.name + "-db");
        ::testing::internal::CaptureStderr();
        try {
          if (command)
            makelsearchdb::run_command(Args::for_lib_call(path, base, type));
          else
            makelsearchdb::run(Args::for_lib_call(path, base, type));
          // Reached when nothing was thrown, which is right for one combination: an in-process
          // call on empty.fa or blank.fa.
          EXPECT_TRUE(!command && !c.in_process) << "no error";
        } catch (const base::Error& e) {
          EXPECT_TRUE(command || c.in_process) << e.what();
          // root() is the cause at the bottom of the error, top() the context put around it.
          EXPECT_EQ(e.root(), path + c.why);
          // Wrapping "nucl" in a string compares text; two char pointers would compare addresses.
          // The context names the type for nucl and leaves it out for prot.
          EXPECT_EQ(e.top(),
                    std::string(type == std::string("nucl") ? "Erreur lors de la création de la base nucl depuis : "
                                                            : "Erreur lors de la création de la base depuis : ") +
                        path);
        }
        ::testing::internal::GetCapturedStderr();
        // An in-process run on an empty input succeeds and may leave volume files, so it is
        // exempt.
        if (command || c.in_process) {
          // Both sets of extensions are checked for each type, so files of the wrong kind are
          // caught as well.
          for (const char* ext : {".nin", ".nsq", ".nhr", ".pin", ".psq", ".phr"})
            EXPECT_FALSE(std::filesystem::exists(base + ext)) << ext;
        }
        // rfind from position 0 is a prefix test. The -db ending keeps the input, genes.fa.gz say,
        // out of the match, as the later runs read it again.
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
          if (e.path().string().rfind(base, 0) == 0) std::filesystem::remove(e.path());
      }
    }
  }
  // FASTA shorter than the bytes looked at for a compression, or in CR LF lines, still builds.
  for (const std::string text : {">a\nMK", ">a\r\nMKV\r\n"}) {
    // The first text is 5 bytes long and ends without a newline; its record must still be counted.
    SCOPED_TRACE(text);
    const std::string base = tmp.file("short-db");
    ::testing::internal::CaptureStderr();
    makelsearchdb::run_command(Args::for_lib_call(tmp.write("short.fa", text), base, "prot"));
    ::testing::internal::GetCapturedStderr();
    auto db = db::MultiVolDb::open(base, true);
    ASSERT_TRUE(db) << db.error().message();
    EXPECT_EQ(db->total_seqs, 1u);
  }
}

TEST(Makelsearchdb, WriterFailureGetsContext) {
  TempDir tmp;
  const std::string missing = tmp.file("absent.fa");
  try {
    makelsearchdb::run(Args::for_lib_call(missing, tmp.file("db"), "nucl"));
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Erreur lors de la création de la base nucl depuis : " + missing);
    // At least two messages means that the cause is kept under the context; its wording is left
    // open.
    EXPECT_GE(e.messages().size(), 2u);
  }
  try {
    makelsearchdb::run(Args::for_lib_call(missing, tmp.file("db"), "prot"));
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Erreur lors de la création de la base depuis : " + missing);
  }
}

TEST(Makelsearchdb, CommandLine) {
  // --parse_seqids takes no value: --title right after it must be read as the next option.
  const char* argv[] = {"makelsearchdb", "--in", "a.fa", "--dbtype", "nucl", "--parse_seqids", "--title", "T"};
  auto a = makelsearchdb::parse_command_line(8, argv);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->input, "a.fa");
  EXPECT_FALSE(a->output);
  EXPECT_EQ(a->dbtype, "nucl");
  EXPECT_EQ(a->title, "T");
  EXPECT_EQ(a->max_file_sz, "0");
  EXPECT_TRUE(a->parse_seqids);
  // A missing input throws instead of returning an empty result, and the message names it input,
  // not --in.
  const char* none[] = {"makelsearchdb", "--dbtype", "prot"};
  try {
    makelsearchdb::parse_command_line(3, none);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "the following required argument was not provided: input");
  }
  const char* defaults[] = {"makelsearchdb", "--in", "b.fa", "--out", "o"};
  a = makelsearchdb::parse_command_line(5, defaults);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->dbtype, "prot");
  EXPECT_EQ(a->output, std::optional<std::string>("o"));
}

}  // namespace
}  // namespace orvan::search::cli
