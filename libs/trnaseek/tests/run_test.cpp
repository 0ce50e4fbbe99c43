// Whole runs in process: the windows of the search, the batch report on a piece of a real
// genome, and bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tbb/global_control.h>

#include <cstdlib>
#include <random>
#include <regex>

#include "helpers.hpp"

namespace orvan::trnaseek {
namespace {

using test::run_finder;

test::fs::path examples() {
  return test::fs::path(std::string(ORVAN_SOURCE_DIR)) / "data/kaptive/usr/share/doc/kaptive/examples";
}

std::string random_bases(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back("ACGT"[rng() % 4]);
  return s;
}

// The ranges of the "Searching from a to b" lines of a verbose run, in order.
std::vector<std::pair<long, long>> searched_ranges(const std::string& errors) {
  std::vector<std::pair<long, long>> out;
  static const std::regex line(R"(Searching from (\d+) to (\d+))");
  for (auto it = std::sregex_iterator(errors.begin(), errors.end(), line); it != std::sregex_iterator(); ++it) {
    out.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
  }
  return out;
}

TEST(Run, WindowsCoverTheSequenceWithoutGapOrOverlap) {
  const std::string bases = random_bases(50000, 7);
  auto path = test::write_file("random50k.fa", ">r\n" + bases + "\n");
  for (const std::string topology : {"-l", "-c"}) {
    for (const std::string search : {"-t", "-m"}) {
      auto r = run_finder({"-w", "-v", topology, search, path.string()});
      auto ranges = searched_ranges(r.errors);
      ASSERT_GE(ranges.size(), 3u) << topology << search;
      // A linear record is searched from 1 to its end; a circular one from just past the first
      // window's overlap (122 bases for tRNAs, 786 with tmRNAs) round to it again.
      const long overlap = topology == "-l" ? 0 : search == "-t" ? 122 : 786;
      long next = overlap + 1;
      for (auto [a, b] : ranges) {
        EXPECT_EQ(a, next) << topology << search;
        next = b == 50000 ? 1 : b + 1;
      }
      EXPECT_EQ(next, overlap == 0 ? 1 : overlap + 1) << topology << search;
      if (overlap > 0) {
        // The circular record's last window runs across the origin: two lines for it.
        EXPECT_EQ(ranges[ranges.size() - 2].second, 50000);
        EXPECT_EQ(ranges.back(), (std::pair<long, long>{1, overlap}));
      }
    }
  }
  auto short_linear = test::write_file("random100.fa", ">s\n" + random_bases(100, 3) + "\n");
  auto r = run_finder({"-w", "-v", "-l", "-t", short_linear.string()});
  EXPECT_EQ(searched_ranges(r.errors), (std::vector<std::pair<long, long>>{{1, 100}}));
}

// A piece of a real Klebsiella contig holding the tmRNA gene and tRNA genes: the genes are
// found, and each reported anticodon and tag peptide reads so from the sequence itself.
TEST(Run, RealGenomePieceOnBothStrands) {
  auto records = test::read_fasta_gz(examples() / "exact_match.fasta.gz");
  ASSERT_FALSE(records.empty());
  std::string piece;
  for (auto& [name, seq] : records) {
    if (seq.size() > 40000 && seq.substr(26700, 500).find("GCAAACGACGAAAACTACGCTTTAGCAGCTTAA") != std::string::npos) {
      piece = seq.substr(20000, 12000);
    }
  }
  ASSERT_FALSE(piece.empty()) << "the tmRNA region was not found in the assembly";
  const std::string rc = test::reverse_complement(piece);
  for (const std::string& seq : {piece, rc}) {
    auto path = test::write_file("piece.fa", ">piece\n" + seq + "\n");
    auto r = run_finder({"-w", "-l", path.string()});
    EXPECT_FALSE(r.ended);
    auto genes = test::parse_batch(r.output);
    int tmrna = 0;
    for (const auto& g : genes) {
      std::string body = test::gene_bases(seq, g);
      if (g.kind == "tmRNA") {
        ++tmrna;
        EXPECT_EQ(g.peptide.substr(0, 10), "ANDENYALAA");
        EXPECT_NE(body.find("GCAAACGACGAAAACTACGCTTTAGCAGCT"), std::string::npos);
      } else {
        std::string ac = body.substr(static_cast<std::size_t>(g.anticodon_position - 1), 3);
        for (char& c : ac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(ac, g.anticodon) << g.amino_acid;
        // The amino acid of the name is the one the anticodon's codon encodes.
        std::string codon =
            test::reverse_complement(body.substr(static_cast<std::size_t>(g.anticodon_position - 1), 3));
        if (g.amino_acid != "SeC" && g.amino_acid != "Pyl" && g.amino_acid != "???") {
          EXPECT_NE(test::translate_standard(codon), '*') << g.amino_acid;
        }
      }
    }
    EXPECT_EQ(tmrna, 1);
  }
}

// Windows are searched side by side and filed in input order: one thread or many give the same
// report, for one long record and for many short ones in one batch.
TEST(Run, ReportDoesNotDependOnTheThreadCount) {
  auto records = test::read_fasta_gz(examples() / "exact_match.fasta.gz");
  std::string text;
  std::size_t total = 0;
  for (auto& [name, seq] : records) {
    if (seq.size() > 40000 && seq.substr(26700, 500).find("GCAAACGACGAAAACTACGCTTTAGCAGCTTAA") != std::string::npos) {
      text += ">long\n" + seq.substr(0, 120000) + "\n";
      for (int i = 0; i < 30; ++i)
        text += ">short" + std::to_string(i) + "\n" + seq.substr(26000 + 3000 * i, 2500) + "\n";
      total = seq.size();
    }
  }
  ASSERT_GT(total, 0u);
  auto path = test::write_file("threads.fa", text);
  std::string one, many;
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    one = run_finder({"-w", path.string()}).output;
  }
  many = run_finder({"-w", path.string()}).output;
  EXPECT_EQ(one, many);
  EXPECT_GT(test::parse_batch(one).size(), 5u);
}

TEST(Run, BatchSummaryAndCounts) {
  auto records = test::read_fasta_gz(examples() / "exact_match.fasta.gz");
  std::string trna_piece;
  for (auto& [name, seq] : records) {
    if (seq.size() > 40000 && seq.substr(26700, 500).find("GCAAACGACGAAAACTACGCTTTAGCAGCTTAA") != std::string::npos) {
      trna_piece = seq.substr(26500, 1000);
    }
  }
  ASSERT_FALSE(trna_piece.empty());
  auto path = test::write_file("three.fa",
                               ">a\n" + trna_piece + "\n>b\n" + random_bases(3000, 11) + "\n>c\n" + trna_piece + "\n");
  auto r = run_finder({"-w", "-l", path.string()});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      r.output, m,
      std::regex(
          R"(\n>end \t3 sequences (\d+) tRNA genes (\d+) tmRNA genes, nothing found in 1 sequences, \(66\.67% sensitivity\)\n$)")))
      << r.output;
  EXPECT_EQ(m[2], "2");
  EXPECT_NE(r.output.find(">b\n0 genes found\n"), std::string::npos);
  auto one = test::write_file("one.fa", ">a\n" + trna_piece + "\n");
  auto single = run_finder({"-w", "-l", one.string()});
  EXPECT_EQ(single.output.find(">end"), std::string::npos);
  EXPECT_NE(single.output.find("1 gene found\n"), std::string::npos);
}

TEST(Run, BadInput) {
  auto empty = test::write_file("empty.fa", "");
  auto r = run_finder({"-w", empty.string()});
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(r.output, "");

  std::string bytes;
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(rng() & 0xFF));
  auto binary = test::write_file("binary.bin", bytes);
  auto b = run_finder({"-w", binary.string()});
  EXPECT_TRUE(b.ended);  // binary bytes are no sequence file
  EXPECT_EQ(b.errors.rfind(binary.string() + " is not a sequence file: byte 0x", 0), 0u) << b.errors;
  EXPECT_EQ(b.output, "");

  auto genbank = test::write_file("noseq.gb", "LOCUS       NOSEQ   50 bp  DNA\nDEFINITION  no data.\nFEATURES\n");
  auto g = run_finder({"-w", genbank.string()});
  EXPECT_FALSE(g.ended);
  EXPECT_EQ(g.errors, "ERROR - unable to read Genbank sequence NOSEQ no data.\n");
  EXPECT_EQ(g.output, "");

  auto s = run_finder({"-w", "--threads", empty.string()});
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.errors, "--threads not recognised, type trnaseek -h for help\n");
}

TEST(Run, OutputThatNamesTheSequenceFileIsRefused) {
  const std::string content = ">x\n" + random_bases(500, 2) + "\n";
  auto path = test::write_file("self.fa", content);
  testing::internal::CaptureStderr();
  bool ended = false;
  try {
    run({"trnaseek", "-w", path.string(), path.string()});
  } catch (const RunEnded&) {
    ended = true;
  }
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended);
  EXPECT_EQ(errors, "the output " + path.string() + " is the input " + path.string() +
                        ": refused, it would destroy the input\n");
  EXPECT_EQ(test::read_file(path), content);
}

// What is no sequence file is a failed run naming the file, never a search of one "Unnamed
// sequence" ending with 0: a folder, a FIFO (refused before it is opened, so no writer is
// awaited), binary bytes and FASTQ reads. Text with only white space, comments and FASTA or
// bare sequence still runs.
TEST(Run, WhatIsNoSequenceFileIsRefused) {
  const test::fs::path dir = test::temp_dir() / "refusals";
  test::fs::create_directories(dir / "folder");
  const test::fs::path fifo = dir / "fifo";
  test::fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string random(2000, '\0');
  std::mt19937 rng(11);
  for (char& c : random) c = static_cast<char>(rng());
  const std::string p = dir.string() + "/";
  struct Case {
    std::string name, content, message;  // content empty with a made folder or FIFO
  };
  const Case cases[] = {
      {"folder", "", "Could not open " + p + "folder: it is a folder"},
      {"fifo", "",
       "Could not open " + p + "fifo: not a regular file (a sequence file is read twice, a stream cannot be)"},
      {"random.bin", random, ""},
      {"nul.fa", std::string(">x\nACGT\nAC\0GT\n", 15), p + "nul.fa is not a sequence file: byte 0x00 on line 3"},
      {"reads.fq", "@r1\nACGTACGT\n+\nIIIIIIII\n",
       p + "reads.fq is a FASTQ file: give the sequences in FASTA or GenBank form"},
      {"commented.fq", "# made today\n\n  @r1\nACGT\n+\nIIII\n",
       p + "commented.fq is a FASTQ file: give the sequences in FASTA or GenBank form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.content.empty()) test::write_file("refusals/" + c.name, c.content);
    auto r = run_finder({"-w", p + c.name});
    EXPECT_TRUE(r.ended);
    if (c.message.empty()) {
      EXPECT_EQ(r.errors.rfind(p + c.name + " is not a sequence file: byte 0x", 0), 0u) << r.errors;
    } else {
      EXPECT_EQ(r.errors, c.message + "\n");
    }
  }
  for (const std::string& content : {std::string("# note\n>x\n@ACGT\n"), std::string("ACGTACGT\n"), std::string("\n")}) {
    auto ok = run_finder({"-w", test::write_file("refusals/ok.fa", content).string()});
    EXPECT_FALSE(ok.ended) << content << ok.errors;
  }
}

// What the finder cannot read or write is a failed run: compressed input is refused, and a
// report that did not reach its file is an error, not an empty success.
TEST(Run, CompressedInputAndFailedWritesAreErrors) {
  const std::string fasta = ">x\n" + random_bases(500, 3) + "\n";
  struct Case {
    std::string name, content;
  };
  for (const Case& c : std::vector<Case>{{"c.fa.gz", std::string("\x1f\x8b\x08\x00\x00\x00", 6) + "rest"},
                                         {"c.fa.bz2", "BZh91AY&SY"},
                                         {"c.fa.xz", std::string("\xfd"
                                                                 "7zXZ\0",
                                                                 6) +
                                                         "rest"},
                                         {"c.fa.zst", std::string("\x28\xb5\x2f\xfd", 4) + "rest"}}) {
    auto path = test::write_file(c.name, c.content);
    testing::internal::CaptureStderr();
    int status = -1;
    try {
      run({"trnaseek", "-w", path.string()});
    } catch (const RunEnded& e) {
      status = e.status();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path.string() + " is compressed: give the uncompressed sequence file\n");
    EXPECT_EQ(status, 1) << c.name;
  }
  auto path = test::write_file("full.fa", fasta);
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    run({"trnaseek", "-w", "-o", "/dev/full", path.string()});
  } catch (const RunEnded& e) {
    status = e.status();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not write /dev/full: No space left on device\n");
  EXPECT_EQ(status, 1);
}

// The program's exit statuses: failures are not 0, help and version are.
TEST(Run, ProgramStatuses) {
  auto path = test::write_file("status.fa", ">x\n" + random_bases(500, 4) + "\n");
  const std::string program = ORVAN_BINARY_DIR + "/bin/trnaseek";
  struct Case {
    std::string arguments;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"--help > /dev/null", 0},
                                         {"--version > /dev/null", 0},
                                         {"-w " + path.string() + " > /dev/null", 0},
                                         {"-w " + path.string() + " > /dev/full", 1},
                                         {"-w /nonexistent/none.fa", 1},
                                         {"-zzz " + path.string(), 1},
                                         {"", 1}}) {
    const int raw = std::system((program + " " + c.arguments + " 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(raw)) << c.arguments;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.arguments;
  }
}

TEST(Run, InteractiveHeaderAndConfiguration) {
  auto path = test::write_file("tiny.fa", ">t\nACGTACGTAC\n");
  auto r = run_finder({"-l", "-gcvert,aga=Trp", path.string()});
  EXPECT_EQ(r.output.rfind("------------------------------\nTRNASEEK v1.2.41\n------------------------------\n", 0),
            0u);
  EXPECT_NE(r.output.find("Assuming linear topology, search will not wrap around ends\n"), std::string::npos);
  EXPECT_NE(r.output.find("Using vertebrate mitochondrial genetic code\nSpecified modifications:\naga\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("Configuration: trnaseek -l -gcvert,aga=Trp " + path.string()), std::string::npos);
  auto batch = run_finder({"-w", path.string()});
  EXPECT_EQ(batch.output, ">t\n0 genes found\n");

  // The configuration line loses the trailing white space of its last word, a CR included.
  const test::fs::path out = test::temp_dir() / "config_out.txt";
  run({"trnaseek", "-o", out.string(), path.string(), "-l\r \t"});
  const std::string report = test::read_file(out);
  EXPECT_NE(report.find("Assuming linear topology"), std::string::npos);
  EXPECT_TRUE(report.ends_with("\nConfiguration: trnaseek -o " + out.string() + " " + path.string() + " -l\n"))
      << report.substr(report.size() > 200 ? report.size() - 200 : 0);
}

}  // namespace
}  // namespace orvan::trnaseek
