// Input file inspection: opening (gzip signature against extension), lines, FASTQ and FASTA
// structure, read pairing, fingerprints and format detection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "inputs/fingerprint.hpp"
#include "inputs/sample_inspection.hpp"
#include "inputs/sequence_reader.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::engine {
namespace {

using testing::ScratchDir;

const std::filesystem::path kFixtures = std::filesystem::path(ORVAN_TEST_DIR) / "tests" / "fixtures";

// The file as it is now, as the inspection's reader notes it.
platform::FileStamp stamp_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return platform::file_stamp(info);
}

// Waits until a change made now is stamped with another change time than `path` has: the system
// stamps changes from a clock that may move by ticks.
void wait_past_change_time(const std::filesystem::path& path) {
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
  timespec now{};
  do {
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < info.st_ctim.tv_sec ||
           (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec <= info.st_ctim.tv_nsec));
}

template <class F>
std::string outcome(F&& f) {
  try {
    f();
    return "OK";
  } catch (const base::Error& e) {
    return e.what();
  }
}

// The outcome, the file's path shown as "<file>".
std::string inspect_one(const std::string& kind, const std::string& name, const std::string& content) {
  ScratchDir dir;
  auto p = dir.write(name, content);
  std::string text = outcome([&] { inspect_sample_inputs(kind, {p}); });
  if (text.starts_with(p.string())) text.replace(0, p.string().size(), "<file>");
  return text;
}

TEST(SequenceInputs, FastqRecordChecks) {
  const std::pair<const char*, const char*> cases[] = {
      {"@r\nACGT\n+\nIIII\n", "OK"},
      {"@r x\r\nACGT\r\n+r x\r\nIIII\r\n", "OK"},
      {"@r\nACGT\n+\nIIII", "OK"},
      {"", "Fichier de séquences vide"},
      {"@r\n", "FASTQ tronqué : séquence absente"},
      {"@r\nACGT\n", "FASTQ tronqué : + absent"},
      {"@r\nACGT\n+\n", "FASTQ tronqué : qualité absente"},
      {"@r\nACGT\n+\nIIII\n\n", "FASTQ tronqué : séquence absente"},
      // A record that fails its checks is named by its file, its first line, its number and its name.
      {"@\nACGT\n+\nIIII\n", "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1)"},
      {"r\nACGT\n+\nIIII\n", "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : r)"},
      {"@r\nACGT\n-\nIIII\n", "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : r)"},
      {"@r\n\n+\n\n", "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : r)"},
      {"@r\nAC-T\n+\nIIII\n", "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : r)"},
      {"@r\nACGT\n+\nIIIII\n", "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : r)"},
      {"@r x/1\nACGT\n+\nII I\n",
       "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : r)"},
      {"@a\nACGT\n+\nIIII\n@b 1:N\nACGT\n+\nII\n",
       "<file>, ligne 5 : Enregistrement FASTQ standard à quatre lignes invalide (read 2 : b)"},
      {"@r x\nACGT\n+r\nIIII\n", "Identifiant de la ligne + incompatible avec l'en-tête"},
  };
  for (const auto& [content, expected] : cases) {
    EXPECT_EQ(inspect_one("fastq_single", "reads.fastq", content), expected) << content;
    // Old Mac line ends (a lone CR) read as LFs: the same outcome.
    std::string cr = content;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    if (std::string_view(content).find('\r') == std::string_view::npos) {
      EXPECT_EQ(inspect_one("fastq_single", "reads.fastq", cr), expected) << ::testing::PrintToString(cr);
    }
  }
}

// A line that is not UTF-8 (a contig or a read named in Latin-1) is named by its file and its
// line before the decoder's words, in the second file of a pair too.
TEST(SequenceInputs, Utf8FaultNamesTheFileAndTheLine) {
  ScratchDir dir;
  struct Case {
    const char* kind;
    std::vector<std::pair<std::string, std::string>> files;
    std::string file;
    std::string where;
  };
  const std::vector<Case> cases = {
      {"fastq_single",
       {{"reads.fastq", "@r\nAC\xff\n+\nIIII\n"}},
       "reads.fastq",
       ", ligne 2 : invalid utf-8 sequence of 1 bytes from index 2"},
      {"fastq_single",
       {{"cut.fastq", "@r\nAC\xe2\x82\n+\nIIII\n"}},
       "cut.fastq",
       ", ligne 2 : incomplete utf-8 byte sequence from index 2"},
      {"fasta",
       {{"contigs.fasta", ">contig_1\nACGT\n>contig_\xe9 x\nACGT\n"}},
       "contigs.fasta",
       ", ligne 3 : invalid utf-8 sequence of 1 bytes from index 8"},
      {"fastq_paired",
       {{"r1.fastq", "@a/1\nACGT\n+\nIIII\n@b/1\nACGT\n+\nIIII\n"},
        {"r2.fastq", "@a/2\nACGT\n+\nIIII\n@b\xe9/2\nACGT\n+\nIIII\n"}},
       "r2.fastq",
       ", ligne 5 : invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const auto& c : cases) {
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, content] : c.files) paths.push_back(dir.write(name, content));
    EXPECT_EQ(outcome([&] { inspect_sample_inputs(c.kind, paths); }), (dir.path() / c.file).string() + c.where);
  }
}

TEST(SequenceInputs, FastaScan) {
  const std::pair<const char*, const char*> cases[] = {
      {">a\nACGT\n\n>b desc\nNNNN\nacgt\n", "OK"},
      {"\n\n", "Fichier de séquences vide"},
      // A refused sequence line is named by its file and line, and the byte found.
      {"ACGT\n>a\nAC\n", "<file>, ligne 1 : Séquence FASTA nucléotidique invalide (avant le premier en-tête)"},
      {"\n\nACGT\n>a\nAC\n", "<file>, ligne 3 : Séquence FASTA nucléotidique invalide (avant le premier en-tête)"},
      {">a\nAC-T\n", "<file>, ligne 2 : Séquence FASTA nucléotidique invalide (octet 0x2D '-')"},
      {">a\nACGT \n", "<file>, ligne 2 : Séquence FASTA nucléotidique invalide (octet 0x20)"},
      {">a\nACGT\n\n>b\nAC\tGT\n", "<file>, ligne 5 : Séquence FASTA nucléotidique invalide (octet 0x09)"},
      {">a\nAC\xc3\xa9\n", "<file>, ligne 2 : Séquence FASTA nucléotidique invalide (octet 0xC3)"},
      {">a\nACGT\nAC*", "<file>, ligne 3 : Séquence FASTA nucléotidique invalide (octet 0x2A '*')"},
      // Their valid twins: every IUPAC letter in either case, a last line without its line end.
      {">a\nACGTURYSWKMBDHVN\nacgturyswkmbdhvn", "OK"},
      {">a\n>b\nAC\n", "Contig FASTA vide : a"},
      {">a\nAC\n>b\n", "Dernier contig FASTA vide : b"},
      {">a\nAC\n> \nAC\n", "En-tête FASTA vide"},
      {">a x\nAC\n>a y\nAC\n", "Identifiants FASTA dupliqués : a"},
      // Assemblers' long names and "|" are taken (the annotation stage is given names of its own).
      {">NODE_17_length_111681_cov_0.635253_ID_2827\nAC\n>gi|0|ref|CP000649.1|\nAC\n", "OK"},
      {">a\nAC\n>A\nAC\n", "OK"},
  };
  for (const auto& [content, expected] : cases) {
    EXPECT_EQ(inspect_one("fasta", "contigs.fasta", content), expected) << content;
    std::string cr = content;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    EXPECT_EQ(inspect_one("fasta", "contigs.fasta", cr), expected) << ::testing::PrintToString(cr);
  }
  ScratchDir dir;
  auto p = dir.write("c.fa", ">a\nACGT\nAC\n>b\nGG\n");
  auto files = inspect_sample_inputs("fasta", {p});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].records, 2u);
  EXPECT_EQ(files[0].bases, 8u);
  EXPECT_EQ(files[0].size_bytes, 17u);
  EXPECT_EQ(files[0].path, std::filesystem::canonical(p));
  // The same counts with old Mac line ends, and with a CR LF split by the reader's buffer.
  for (const std::string& text :
       {std::string(">a\rACGT\rAC\r>b\rGG\r"), ">a\r\n" + std::string(64 * 1024 - 5, 'A') + "\r\n>b\r\nGG\r\n"}) {
    auto q = dir.write("cr.fa", text);
    auto counted = inspect_sample_inputs("fasta", {q});
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].records, 2u);
    EXPECT_EQ(counted[0].bases, text.size() > 100 ? 64u * 1024 - 5 + 2 : 8u);
  }
}

// A CR LF FASTQ whose CR is the last byte of the reader's buffer (byte 65,536): its LF, first in the
// next buffer, still ends that line, so the next record's lines stay in step.
TEST(SequenceInputs, CrLfFastqSplitByTheBuffer) {
  ScratchDir dir;
  const std::size_t n = 64 * 1024 - 5;  // "@r\r\n" and the bases put the CR at byte 65,536
  const std::string text =
      "@r\r\n" + std::string(n, 'A') + "\r\n+\r\n" + std::string(n, 'I') + "\r\n@s\r\nAC\r\n+\r\nII\r\n";
  ASSERT_EQ(text[64 * 1024 - 1], '\r');
  auto p = dir.write("split.fq", text);
  auto counted = inspect_sample_inputs("fastq_single", {p});
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].records, 2u);
  EXPECT_EQ(counted[0].bases, n + 2);
}

// What the stages' shared reader reads of a file: records and bases.
std::pair<std::uint64_t, std::uint64_t> shared_reading(const std::filesystem::path& p) {
  auto reader = base::FastxReader::open(p);
  base::SeqRecord record;
  std::uint64_t records = 0, bases = 0;
  while (reader.next(record)) {
    ++records;
    bases += record.seq.size();
  }
  return {records, bases};
}

std::string bases_of(std::size_t n, std::size_t from) {
  std::string out(n, 'A');
  for (std::size_t i = 0; i < n; ++i) out[i] = "ACGT"[(from + i) % 4];
  return out;
}

// Reads `from` to `to` (60 bases each), each line ended by `end`.
std::string fastq_reads(std::size_t from, std::size_t to, const std::string& end) {
  std::string out;
  for (std::size_t i = from; i < to; ++i)
    out += "@read" + std::to_string(i) + end + bases_of(60, i) + end + "+" + end + std::string(60, 'I') + end;
  return out;
}

// Lone-CR reads up to a read whose header ends in the file's first LF, at byte `first_lf`, then
// LF reads: `reads` in all.
std::string fastq_first_lf_at(std::size_t first_lf, std::size_t reads) {
  std::string out;
  std::size_t i = 0;
  for (; out.size() + fastq_reads(i, i + 1, "\r").size() + 100 < first_lf; ++i) out += fastq_reads(i, i + 1, "\r");
  out += "@read" + std::to_string(i++) + "_";
  out.append(first_lf - out.size(), 'x');
  out += "\n" + bases_of(60, 0) + "\n+\n" + std::string(60, 'I') + "\n";
  return out + fastq_reads(i, reads, "\n");
}

// One contig of `bases` bases whose lines end in lone CRs up to the file's first LF, at byte
// `first_lf`, then in LFs.
std::string fasta_first_lf_at(std::size_t first_lf, std::size_t bases) {
  std::string out = ">contig_1";
  std::size_t placed = 0;
  while (out.size() < first_lf) {
    out += '\r';
    const std::size_t n = std::min<std::size_t>(60, first_lf - out.size());
    out += bases_of(n, placed);
    placed += n;
  }
  out += '\n';
  while (placed < bases) {
    const std::size_t n = std::min<std::size_t>(60, bases - placed);
    out += bases_of(n, placed) + "\n";
    placed += n;
  }
  return out;
}

// The check tells line ends as the stages' reader does, from as many first bytes: it counts the
// records and bases they read (a first LF only just inside or outside the first MiB). A file whose
// LF lines hold lone CRs before a record or one of its lines, or several lone CRs (an old Mac file
// joined to an LF one: a contig whose first lines end in lone CRs, whether its first LF is inside
// the check's buffer or past it), is refused at that line, named; the stages would read those
// records or lines as one line, a header swallowing the bases. Wholly old Mac and CR LF files
// still count as their LF twin.
TEST(SequenceInputs, LineEndsToldAsTheStagesTellThem) {
  ScratchDir dir;
  std::string gz_first_lf_at_71680;
  base::gzip_member(fasta_first_lf_at(71'680, 1'150'000), 6, gz_first_lf_at_71680);
  const struct {
    const char* name;
    std::string content;
    std::uint64_t records, bases;  // the check's counts
    std::size_t refused_line;      // 0: read
  } cases[] = {
      {"joined.fastq", fastq_reads(0, 6'630, "\r") + fastq_reads(6'630, 12'000, "\n"), 0, 0, 1},
      {"joined_after.fastq", fastq_reads(0, 5'370, "\n") + fastq_reads(5'370, 12'000, "\r"), 0, 0, 4 * 5'370 + 1},
      {"old_mac.fastq", fastq_reads(0, 12'000, "\r"), 12'000, 720'000, 0},
      {"crlf.fastq", fastq_reads(0, 12'000, "\r\n"), 12'000, 720'000, 0},
      {"lf.fastq", fastq_reads(0, 12'000, "\n"), 12'000, 720'000, 0},
      {"lf_at_1048575.fastq", fastq_first_lf_at(1'048'575, 12'000), 0, 0, 1},
      {"lf_at_1048576.fastq", fastq_first_lf_at(1'048'576, 12'000), 12'000, 720'000, 0},
      {"lf_at_71680.fa", fasta_first_lf_at(71'680, 1'150'000), 0, 0, 1},
      {"lf_at_71680.fa.gz", gz_first_lf_at_71680, 0, 0, 1},
      {"lf_at_1048575.fa", fasta_first_lf_at(1'048'575, 1'150'000), 0, 0, 1},
      {"lf_at_1048576.fa", fasta_first_lf_at(1'048'576, 1'150'000), 1, 1'150'000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = dir.write(c.name, c.content);
    const std::string kind =
        std::string_view(c.name).find(".fastq") != std::string_view::npos ? "fastq_single" : "fasta";
    if (c.refused_line > 0) {
      EXPECT_EQ(outcome([&] { inspect_sample_inputs(kind, {p}); }),
                p.string() + ", ligne " + std::to_string(c.refused_line) + " : " + kJoinedLineEnds);
      // The stages' shared reader refuses it at the same line, in its own words.
      try {
        shared_reading(p);
        ADD_FAILURE() << "read by the shared reader";
      } catch (const base::JoinedLineEnds& e) {
        EXPECT_EQ(e.line, c.refused_line);
        EXPECT_EQ(e.french(), p.string() + ", ligne " + std::to_string(c.refused_line) + " : " + kJoinedLineEnds);
      }
      continue;
    }
    const auto files = inspect_sample_inputs(kind, {p});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].records, c.records);
    EXPECT_EQ(files[0].bases, c.bases);
    EXPECT_EQ(shared_reading(p), std::make_pair(files[0].records, files[0].bases));
  }
}

// A lone CR elsewhere in a line of an LF file is a byte of that line, checked as such (before a CR
// LF's too); before "@", ">" or "+", or with a second one, it is refused, named by its line.
TEST(SequenceInputs, LoneCrInsideAnLfLine) {
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"fasta", ">a x\ry\nACGT\n", "OK"},
      {"fasta", ">a x\ry\r\nACGT\r\n>b\r\nAC\r\n", "OK"},
      {"fasta", ">a\rAC\rGT\nTT\n", std::string("<file>, ligne 1 : ") + kJoinedLineEnds},
      {"fasta", ">a\nAC\nGT\n>b x\ry\rz\nTT\n", std::string("<file>, ligne 4 : ") + kJoinedLineEnds},
      {"fastq_single", "@r x\ry\rz\nACGT\n+\nIIII\n", std::string("<file>, ligne 1 : ") + kJoinedLineEnds},
      {"fastq_single", "@r x\ry\nACGT\n+\nIIII\n", "OK"},
      {"fasta", ">a\nACGT\r\n>b\nAC\r", "OK"},
      {"fasta", ">a\nAC\rGT\n", "<file>, ligne 2 : Séquence FASTA nucléotidique invalide (octet 0x0D)"},
      {"fastq_single", "@r\nAC\rT\n+\nIIII\n",
       "<file>, ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : r)"},
      {"fasta", ">a\r>b\nACGT\n", std::string("<file>, ligne 1 : ") + kJoinedLineEnds},
      {"fasta", ">a\nACGT\r\r>b\nAC\n", std::string("<file>, ligne 2 : ") + kJoinedLineEnds},
      {"fastq_single", "@r\r+\nACGT\n+\nIIII\n", std::string("<file>, ligne 1 : ") + kJoinedLineEnds},
      {"fastq_single", "@r\nACGT\n+\nIIII\r@s\nAC\n+\nII\n", std::string("<file>, ligne 4 : ") + kJoinedLineEnds},
  };
  for (const auto& [kind, content, expected] : cases)
    EXPECT_EQ(inspect_one(kind, std::string(kind) == "fasta" ? "c.fa" : "r.fq", content), expected)
        << ::testing::PrintToString(content);
}

TEST(SequenceInputs, KindsAndFileCounts) {
  ScratchDir dir;
  auto p = dir.write("r.fq", "@r\nA\n+\nI\n");
  EXPECT_EQ(outcome([&] {
              inspect_sample_inputs("fastq_single", {p, p});
            }),
            "Un fichier requis pour un échantillon simple");
  EXPECT_EQ(outcome([&] { inspect_sample_inputs("bam", {p}); }), "Type d'entrée inconnu");
  EXPECT_EQ(outcome([&] { inspect_sample_inputs("bam", {dir.path() / "missing.fq"}); }),
            "Entrée absente ou fichier non régulier");
  EXPECT_EQ(outcome([&] { inspect_sample_inputs("fastq_single", {dir.path()}); }),
            "Entrée absente ou fichier non régulier");
  EXPECT_EQ(outcome([&] { inspect_sample_inputs("fastq_paired", {p}); }), "Deux fichiers R1/R2 distincts sont requis");
}

TEST(SequenceInputs, GzipSignatureAndExtensionMustAgree) {
  ScratchDir dir;
  auto plain_gz = dir.write("reads.fastq.gz", "@r\nA\n+\nI\n");
  EXPECT_EQ(outcome([&] { open_sequence_reader(plain_gz); }), "Extension et signature gzip incompatibles");
  auto gz_plain = dir.path() / "reads.fastq";
  std::filesystem::copy_file(kFixtures / "reads_two_members.fastq.gz", gz_plain);
  EXPECT_EQ(outcome([&] { open_sequence_reader(gz_plain); }), "Extension et signature gzip incompatibles");
  auto upper = dir.path() / "READS.FQ.GZ";
  std::filesystem::copy_file(kFixtures / "reads_two_members.fastq.gz", upper);
  EXPECT_EQ(detect_sequence_format(upper), "fastq");
}

TEST(SequenceInputs, GzipEveryMemberAndTruncation) {
  auto files = inspect_sample_inputs("fastq_single", {kFixtures / "reads_two_members.fastq.gz"});
  EXPECT_EQ(files[0].records, 2u);
  EXPECT_EQ(files[0].bases, 8u);
  EXPECT_EQ(files[0].size_bytes, std::filesystem::file_size(kFixtures / "reads_two_members.fastq.gz"));
  EXPECT_EQ(files[0].sha256, sha256_file(kFixtures / "reads_two_members.fastq.gz"));
  auto truncated = outcome([&] { inspect_sample_inputs("fastq_single", {kFixtures / "reads_truncated.fastq.gz"}); });
  EXPECT_NE(truncated, "OK");
  EXPECT_EQ(truncated.find("FASTQ"), std::string::npos) << truncated;  // the decoder's own text
}

TEST(SequenceInputs, LineLengthLimit) {
  ScratchDir dir;
  auto read_all = [&](const std::string& content) {
    auto p = dir.write("long.fa", content);
    return outcome([&] {
      auto s = open_sequence_reader(p);
      std::string line;
      while (s.read_line(line)) {
      }
    });
  };
  EXPECT_EQ(read_all(std::string(kMaxLineBytes - 1, 'A') + "\n"), "OK");
  EXPECT_EQ(read_all(std::string(kMaxLineBytes, 'A') + "\n"), "Ligne supérieure à 16 Mio : format hors périmètre");
  EXPECT_EQ(read_all(">a\n" + std::string(kMaxLineBytes, 'A')), "OK");
  EXPECT_EQ(read_all(std::string(kMaxLineBytes + 1, 'A')), "Ligne supérieure à 16 Mio : format hors périmètre");
}

TEST(SequenceInputs, DetectFormat) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"a.fasta", ">x\nAC\n", "fasta"},
      {"a.FNA", ">x\n", "fasta"},
      {"a.fq", "@x\n", "fastq"},
      {"a.fastq", ">x\n", "Extension et contenu FASTA/FASTQ incompatibles"},
      {"a.txt", ">x\n", "Extension et contenu FASTA/FASTQ incompatibles"},
      {"a.fa", "", "Fichier de séquences vide"},
      {"a.fa", "\n>x\n", "Contenu inconnu : en-tête FASTA ou FASTQ attendu"},
      {"a.fa", "x\n", "Contenu inconnu : en-tête FASTA ou FASTQ attendu"},
  };
  ScratchDir dir;
  for (const auto& [name, content, expected] : cases) {
    auto p = dir.write(name, content);
    std::string got;
    try {
      got = detect_sequence_format(p);
    } catch (const base::Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, expected) << name;
    std::filesystem::remove(p);
  }
  std::string gz;
  base::gzip_member(">x\nACGT\n", 6, gz);
  for (const char* name : {".fa.gz", "C.FASTA.GZ"}) {
    auto p = dir.write(name, gz);
    EXPECT_EQ(detect_sequence_format(p), "fasta") << name;
  }
  for (const char* name : {"ab.gz", "x.fa.gz"}) {
    auto p = dir.path() / name;
    std::filesystem::copy_file(kFixtures / "reads_two_members.fastq.gz", p);
    EXPECT_EQ(outcome([&] { detect_sequence_format(p); }), "Extension et contenu FASTA/FASTQ incompatibles") << name;
  }
}

TEST(SequenceInputs, PairReadIdentifier) {
  EXPECT_EQ(pair_read_identifier("r7/1", 1), "r7");
  EXPECT_EQ(pair_read_identifier("r7/2 x", 2), "r7");
  EXPECT_EQ(pair_read_identifier("r7 2:N:0:1", 2), "r7");
  EXPECT_EQ(pair_read_identifier("r7\xc2\xa0"
                                 "1:N",
                                 1),
            "r7");
  EXPECT_EQ(outcome([] { pair_read_identifier("r7/2", 1); }), "Marqueur R1/R2 inversé");
  EXPECT_EQ(outcome([] { pair_read_identifier("r7 1:N:0:1", 2); }), "Marqueur R1/R2 inversé");
  EXPECT_EQ(outcome([] { pair_read_identifier("  ", 1); }), "Identifiant read vide");
}

std::string fastq(const std::vector<std::string>& headers) {
  std::string out;
  for (const auto& h : headers) out += "@" + h + "\nACG\n+\nIII\n";
  return out;
}

TEST(SequenceInputs, ReadPairs) {
  ScratchDir dir;
  auto pair = [&](const std::vector<std::string>& h1, const std::vector<std::string>& h2) {
    auto a = dir.write("R1.fq", fastq(h1));
    auto b = dir.write("R2.fq", fastq(h2));
    return outcome([&] { inspect_sample_inputs("fastq_paired", {a, b}); });
  };
  EXPECT_EQ(pair({"r1/1", "r2/1"}, {"r1/2", "r2/2"}), "OK");
  EXPECT_EQ(pair({"r7 1:N:0:1"}, {"r7 2:N:0:1"}), "OK");
  EXPECT_EQ(pair({"r7 1:N:0:1"}, {"r7 1:N:0:1"}), "Marqueur R1/R2 inversé");
  EXPECT_EQ(pair({"r7/2"}, {"r7/2"}), "Marqueur R1/R2 inversé");
  EXPECT_EQ(pair({"a", "b", "c"}, {"a", "b", "c", "d"}), "Les fichiers R1/R2 n'ont pas le même nombre de reads");
  EXPECT_EQ(pair({"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "x"}), "Identifiants R1/R2 incompatibles au read 5");

  auto a = dir.write("R1.fq", fastq({"a/1", "b/1"}));
  auto b = dir.write("R2.fq", "@a/2\nAC\n+\nII\n@b/2\nA\n+\nI\n");
  auto files = inspect_sample_inputs("fastq_paired", {a, b});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].records, 2u);
  EXPECT_EQ(files[1].records, 2u);
  EXPECT_EQ(files[0].bases, 6u);
  EXPECT_EQ(files[1].bases, 3u);

  // A broken record is named in the file it is in, R2 as well as R1.
  const auto bad_r2 = dir.write("R2.fq", "@a/2\nAC\n+\nII\n@b/2\nAZ\n+\nII\n");
  EXPECT_EQ(outcome([&] {
              inspect_sample_inputs("fastq_paired", {a, bad_r2});
            }),
            bad_r2.string() + ", ligne 5 : Enregistrement FASTQ standard à quatre lignes invalide (read 2 : b/2)");
  const auto bad_r1 = dir.write("R1.fq", "@a/1\nAC\n+\nI\n@b/1\nAC\n+\nII\n");
  EXPECT_EQ(outcome([&] {
              inspect_sample_inputs("fastq_paired", {bad_r1, bad_r2});
            }),
            bad_r1.string() + ", ligne 1 : Enregistrement FASTQ standard à quatre lignes invalide (read 1 : a/1)");

  auto link = dir.path() / "link.fq";
  std::filesystem::create_symlink(a, link);
  EXPECT_EQ(outcome([&] {
              inspect_sample_inputs("fastq_paired", {a, link});
            }),
            "Deux fichiers R1/R2 distincts sont requis");
  EXPECT_EQ(outcome([&] {
              inspect_sample_inputs("fastq_paired", {dir.path() / "none.fq", b});
            }),
            "No such file or directory (os error 2)");

  // Reads without a mate marker pair with themselves: a hard link of R1 as R2 (another canonical
  // path, the same file) is one file, refused as the same path is; a copy is another file.
  const auto unmarked = dir.write("U1.fq", fastq({"a", "b"}));
  const auto hard = dir.path() / "hard.fq";
  std::filesystem::create_hard_link(unmarked, hard);
  const auto copy = dir.write("U2.fq", fastq({"a", "b"}));
  EXPECT_EQ(outcome([&] {
              inspect_sample_inputs("fastq_paired", {unmarked, hard});
            }),
            "Deux fichiers R1/R2 distincts sont requis");
  EXPECT_EQ(outcome([&] {
              inspect_sample_inputs("fastq_paired", {hard, unmarked});
            }),
            "Deux fichiers R1/R2 distincts sont requis");
  EXPECT_EQ(outcome([&] { inspect_sample_inputs("fastq_paired", {unmarked, copy}); }), "OK");
}

// A read file compressed otherwise than with gzip is named as such, not reported as a UTF-8 fault;
// the start of the file alone decides, whatever its name says.
TEST(SequenceInputs, OtherCompressionsAreNamed) {
  const std::string tail = std::string("\x01\x02\xff\xfe rest of the stream", 22);
  const struct {
    const char* name;
    std::string content;
    std::string expected;
  } cases[] = {
      {"r.fastq.bz2", "BZh91AY&SY" + tail, "bzip2"},
      {"r.fastq.gz", "BZh11AY&SY" + tail, "bzip2"},
      {"r.fastq.xz",
       std::string("\xfd"
                   "7zXZ\0",
                   6) +
           tail,
       "xz"},
      {"r.fastq.zst", std::string("\x28\xb5\x2f\xfd", 4) + tail, "zstd"},
      {"r.fastq", std::string("\x28\xb5\x2f\xfd", 4) + tail, "zstd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inspect_one("fastq_single", c.name, c.content), "Compression " + c.expected + kForeignCompression)
        << c.name;
  }
  // Lookalikes stay what they are: a short "BZh" start, a block size out of range.
  EXPECT_EQ(inspect_one("fastq_single", "r.fq", "BZh91AY&"), "FASTQ tronqué : séquence absente");
  EXPECT_EQ(inspect_one("fasta", "r.fa", "BZh01AY&SY\n"),
            "<file>, ligne 1 : Séquence FASTA nucléotidique invalide (avant le premier en-tête)");
}

// A named pipe without a writer, a folder or a device is refused at once, not waited on.
TEST(Fingerprint, NonRegularFilesAreRefusedWithoutWaiting) {
  ScratchDir dir;
  const auto fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(outcome([&] { sha256_file(fifo); }), fifo.string() + ": " + kNotRegularFile + " (tube nommé)");
  EXPECT_EQ(outcome([&] { sha256_file(dir.path()); }), dir.path().string() + ": " + kNotRegularFile + " (dossier)");
  EXPECT_EQ(outcome([&] { sha256_file("/dev/null"); }),
            std::string("/dev/null: ") + kNotRegularFile + " (périphérique)");
  EXPECT_EQ(outcome([&] { inspect_sample_inputs("fastq_single", {fifo}); }), kNotRegularFile);
}

TEST(Fingerprint, Sha256AndValidatedFiles) {
  ScratchDir dir;
  auto empty = dir.write("empty", "");
  EXPECT_EQ(sha256_file(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  auto abc = dir.write("abc", "abc");
  EXPECT_EQ(sha256_file(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto missing = dir.path() / "nope";
  EXPECT_EQ(outcome([&] { sha256_file(missing); }), missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(outcome([&] { validated_file_for(abc, 0, 0, stamp_of(abc)); }), "Fichier de séquences vide");
  auto copy = dir.write("copy", "abc");
  EXPECT_EQ(validated_file_for(abc, 1, 3, stamp_of(abc)).sha256, validated_file_for(copy, 1, 3, stamp_of(copy)).sha256);
  EXPECT_NE(validated_file_for(abc, 1, 3, stamp_of(abc)).path, validated_file_for(copy, 1, 3, stamp_of(copy)).path);
}

// The file's records are counted through one open and its fingerprint is taken by name after:
// a file renamed over the name in between, or the file written to, is refused naming it, so that
// no record joins one file's counts to another's digest; so is the file rewritten in place with
// its size and modification time put back (`cp -p`, `rsync --inplace`), which only its change
// time tells, and with it a change of its inode alone (another name linked to it). Nothing done
// in between: the file counted is the file fingerprinted.
TEST(Fingerprint, TheFileFingerprintedIsTheFileCounted) {
  const std::string reads = "@r1\nACGT\n+\nIIII\n@r2\nACGT\n+\nIIII\n";
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& dir)> between;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"nothing in between", [](const auto&, const auto&) {}, true},
      {"a hard link of the file renamed over it",
       [](const auto& file, const auto& dir) {
         wait_past_change_time(file);
         ASSERT_EQ(::link(file.c_str(), (dir / "same").c_str()), 0);
         std::filesystem::rename(dir / "same", file);
       },
       false},
      {"the file rewritten in place, its size and time put back",
       [&](const auto& file, const auto&) {
         struct stat before {};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         wait_past_change_time(file);
         std::string other = reads;
         other[5] = 'T';
         std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << other;
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       false},
      {"another file renamed over it",
       [&](const auto& file, const auto& dir) {
         testing::spit(dir / "other", "@x1\nACGT\n+\nIIII\n");
         std::filesystem::rename(dir / "other", file);
       },
       false},
      {"the same bytes in another file renamed over it",
       [&](const auto& file, const auto& dir) {
         testing::spit(dir / "other", reads);
         std::filesystem::rename(dir / "other", file);
       },
       false},
      {"a read appended to the file",
       [](const auto& file, const auto&) { std::ofstream(file, std::ios::app) << "@r3\nACGT\n+\nIIII\n"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const auto file = dir.write("R1.fastq", reads);
    // The inspection's own steps: the reads counted through the reader, then the record made.
    SequenceSource source = open_sequence_reader(file);
    FastqRecordReader reader(source);
    FastqSummary record;
    std::uint64_t records = 0, bases = 0;
    while (reader.next(record)) {
      ++records;
      bases += record.length;
    }
    c.between(file, dir.path());
    const std::string said = outcome([&] {
      const ValidatedFile made = validated_file_for(file, records, bases, source.stamp());
      EXPECT_EQ(made.sha256, sha256_file(file));
      EXPECT_EQ(made.size_bytes, reads.size());
    });
    EXPECT_EQ(said, c.kept ? "OK" : file.string() + " : " + kInputChangedDuringValidation);
  }
}

}  // namespace
}  // namespace orvan::engine
