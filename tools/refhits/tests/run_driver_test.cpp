#include "orvan/refhits/run_driver.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/scoped_env.hpp"
#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/mapping_entry.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/result_table.hpp"
#include "orvan/refhits/stream_steps.hpp"
#include "query_fixtures.hpp"
#include "run_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::gunzip;
using testing::random_dna;
using testing::read_all;
using testing::res_rows;
using testing::revcomp;
using testing::simulate_pairs;
using testing::write_all;

TEST(MappingRun, PlantedGenesAreReportedAlone) {
  const auto dir = testing::scratch_dir("mapping-run");
  std::vector<std::string> genes;
  std::string fasta;
  for (int i = 0; i < 6; ++i) {
    genes.push_back(random_dna(800 + 50 * i, 100 + i));
    fasta += ">gene" + std::to_string(i) + "\n" + genes.back() + "\n";
  }
  write_all(dir / "genes.fa", fasta);
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});

  // Genes 1, 2, 4 and 5 planted in a random genome; 0 and 3 absent.
  std::string genome = random_dna(30000, 7);
  for (int i : {5, 4, 2, 1}) genome.insert(5000 * static_cast<std::size_t>(i), genes[static_cast<std::size_t>(i)]);
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(genome, 30, r1, r2, 9);

  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const std::string out = (dir / (std::string("s") + threads)).string();
    // The engine's command line, unchanged.
    const MappingRoads roads = testing::standard_roads();
    std::ostringstream o, e;
    ASSERT_EQ(run_mapping_entry(
                  {"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db, "-t", threads, "-1t1", "-mem_mode", "-and"},
                  roads, o, e),
              0)
        << e.str();
    const auto rows = res_rows(out + ".res");
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> want = {"gene1", "gene2", "gene4", "gene5"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].name, want[i]);
      EXPECT_GE(rows[i].identity, 99.0);
      EXPECT_GE(rows[i].coverage, 99.0);
      EXPECT_NEAR(rows[i].depth, 30.0, 9.0);
    }
    const std::string fsa = read_all(out + ".fsa");
    EXPECT_EQ(fsa.rfind(">gene1\n" + genes[1].substr(0, 60) + "\n", 0), 0u);
  }

  // A p-value bound of 1 (as -p or -e, as mutscan gives it) is taken: the same four genes.
  for (const std::vector<std::string>& bound :
       {std::vector<std::string>{"-p", "1"}, std::vector<std::string>{"-e", "1.0"}}) {
    SCOPED_TRACE(bound[0]);
    const std::string out = (dir / ("bound" + bound[0])).string();
    std::vector<std::string> words = {"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db, "-1t1", "-mem_mode", "-and"};
    words.insert(words.end(), bound.begin(), bound.end());
    std::ostringstream o, e;
    ASSERT_EQ(run_mapping_entry(words, testing::standard_roads(), o, e), 0) << e.str();
    std::vector<std::string> names;
    for (const auto& row : res_rows(out + ".res")) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"gene1", "gene2", "gene4", "gene5"}));
  }

  // The optional tables list the same templates.
  {
    std::ostringstream o, e;
    const MappingRoads roads = testing::standard_roads();
    const std::string out = (dir / "extra").string();
    ASSERT_EQ(run_mapping_entry({"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db, "-1t1", "-mem_mode", "-and", "-tsv",
                                 "3", "-ef", "-vcf", "-nf", "-matrix"},
                                roads, o, e),
              0);
    EXPECT_EQ(read_all(out + ".tsv"),
              "Template_Name\tTemplate_Length\ngene1\t850\ngene2\t900\ngene4\t1000\ngene5\t1050\n");
    const std::string stats = read_all(out + ".mapstat");
    EXPECT_EQ(stats.rfind("## method\tREFHITS\n", 0), 0u);
    EXPECT_NE(stats.find("\ngene5\t"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(out + ".vcf.gz"));
    EXPECT_FALSE(std::filesystem::exists(out + ".frag.gz"));
    // One matrix block per reported gene: its name line, a line per column, an empty line.
    const std::string matrix = gunzip(out + ".mat.gz");
    std::size_t blocks = 0;
    for (std::size_t at = 0; (at = matrix.find('#', at)) != std::string::npos; ++at) ++blocks;
    EXPECT_EQ(blocks, 4u);
    const std::string first = matrix.substr(0, matrix.find("\n\n"));
    EXPECT_EQ(first.rfind("#gene1\n" + genes[1].substr(0, 1) + "\t", 0), 0u);
    EXPECT_GE(static_cast<std::size_t>(std::count(first.begin(), first.end(), '\n')), 850u);
  }

  // Reads of the genome without the genes report nothing.
  simulate_pairs(random_dna(30000, 7), 30, r1, r2, 10);
  MappingOptions none;
  none.paired_end_files = {r1, r2};
  none.template_dbs = {db};
  none.output_prefix = (dir / "none").string();
  none.one_to_one = none.mem_mode = none.both_thresholds = true;
  std::ostringstream progress;
  run_mapping(none, progress);
  EXPECT_TRUE(res_rows(none.output_prefix + ".res").empty());
}

// Two alleles 1,500 bases long and 5 substitutions apart, indexed together with genes of their
// own, and read pairs drawn half from each: every read is assigned on its own, so a pair over a base
// only one allele has goes to that allele, and both alleles are reported (on the plain command line
// and on the engine's), neither folded into the other.
TEST(MappingRun, NearIdenticalAllelesAreReportedWithTheirOwnReads) {
  const auto dir = testing::scratch_dir("mapping-alleles");
  const std::string a = random_dna(1500, 61);
  std::string b = a;
  const std::vector<std::size_t> sites = {200, 500, 800, 1100, 1350};
  for (std::size_t p : sites) b[p] = b[p] == 'A' ? 'C' : b[p] == 'C' ? 'G' : b[p] == 'G' ? 'T' : 'A';
  std::string fasta = ">alleleA\n" + a + "\n>alleleB\n" + b + "\n";
  for (int i = 0; i < 6; ++i) fasta += ">other" + std::to_string(i) + "\n" + random_dna(1500, 70 + i) + "\n";
  write_all(dir / "genes.fa", fasta);
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});

  // 165 error-free pairs of each allele; a pair's name tells its allele and whether one of its
  // mates covers a site where the alleles differ.
  std::mt19937 rng(62);
  std::string r1_text, r2_text;
  std::map<std::string, std::string> origin;  // read name -> allele, for the pairs over a site
  for (const std::string* allele : std::vector<const std::string*>{&a, &b}) {
    const std::string name = allele == &a ? "alleleA" : "alleleB";
    for (int k = 0; k < 165; ++k) {
      const std::size_t length = 300 + rng() % 101, start = rng() % (allele->size() - length + 1);
      std::string fragment = allele->substr(start, length);
      bool over_site = false;
      for (std::size_t p : sites)
        over_site = over_site || (p >= start && p < start + 150) || (p >= start + length - 150 && p < start + length);
      if (rng() % 2) fragment = revcomp(fragment);
      const std::string read = name + "_" + std::to_string(k), quality(150, 'I');
      if (over_site) origin[read] = name;
      r1_text += "@" + read + "/1\n" + fragment.substr(0, 150) + "\n+\n" + quality + "\n";
      r2_text += "@" + read + "/2\n" + revcomp(fragment).substr(0, 150) + "\n+\n" + quality + "\n";
    }
  }
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  write_all(r1, r1_text);
  write_all(r2, r2_text);

  for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                  std::vector<std::string>{"-1t1", "-mem_mode", "-and"}}) {
    SCOPED_TRACE(options.empty() ? "plain" : "engine's options");
    const std::string out = (dir / (options.empty() ? "plain" : "engine")).string();
    std::vector<std::string> words = {"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db};
    words.insert(words.end(), options.begin(), options.end());
    std::ostringstream o, e;
    ASSERT_EQ(run_mapping_entry(words, testing::standard_roads(), o, e), 0) << e.str();
    std::vector<std::string> names;
    for (const auto& row : res_rows(out + ".res")) {
      names.push_back(row.name);
      EXPECT_GE(row.depth, 10.0) << row.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alleleA", "alleleB"}));
    // Fragment lines: bases, four numbers, the template, the read's name.
    std::istringstream frag(gunzip(out + ".frag.gz"));
    std::size_t checked = 0;
    for (std::string line; std::getline(frag, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
      ASSERT_EQ(f.size(), 7u) << line;
      const auto known = origin.find(f[6].substr(0, f[6].find('/')));
      if (known == origin.end()) continue;
      ++checked;
      EXPECT_EQ(f[5], known->second) << f[6];
    }
    EXPECT_GE(checked, 2 * origin.size() - 4);
  }
}

// The seed search as a read's SAM record and fragment line show it, on one template that holds a
// palindrome (a stretch that is its own reverse complement) and a repeated stretch. A read of the
// palindrome matches both strands alike and is kept forward (flag 0); a read inside the repeat is
// seeded at both copies and so has mapping quality 0; under -hmm a read whose anchored piece ends
// in an N is aligned without it (99 bases, ending at 799), its place in the read still 0 to 100.
TEST(MappingRun, SeedSearchKeepsTiesForwardSeedsEveryRepeatAndCutsEndNs) {
  const auto dir = testing::scratch_dir("mapping-seeds");
  std::string t = random_dna(3000, 91);
  const std::string half = t.substr(1000, 75);
  t.replace(1075, 75, revcomp(half));
  t.replace(1800, 300, t.substr(300, 300));
  write_all(dir / "t.fa", ">tmpl\n" + t + "\n");
  const std::string db = (dir / "t").string();
  testing::index_small({"-i", (dir / "t.fa").string(), "-o", db});
  std::string fq;
  for (const auto& [name, seq] : std::vector<std::pair<std::string, std::string>>{
           {"palindrome", t.substr(1000, 150)}, {"repeat", t.substr(1850, 200)}, {"n_end", t.substr(700, 99) + "N"}})
    fq += "@" + name + "\n" + seq + "\n+\n" + std::string(seq.size(), 'I') + "\n";
  write_all(dir / "r.fq", fq);

  struct Sam {
    int flag, pos, mapq;
  };
  struct Case {
    std::vector<std::string> options;
  };
  for (const Case& c : {Case{{}}, Case{{"-1t1"}}, Case{{"-hmm"}}}) {
    const std::string label = c.options.empty() ? "default" : c.options[0];
    SCOPED_TRACE(label);
    const std::string out = (dir / ("o" + label)).string();
    std::vector<std::string> words = {"refhits", "-i", (dir / "r.fq").string(), "-o", out, "-t_db", db, "-sam"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    // SAM goes to the process's standard output.
    const auto run = testing::capture([&] {
      std::ostringstream o, e;
      return run_mapping_entry(words, testing::standard_roads(), o, e);
    });
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, Sam> sam;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '@') continue;
      std::istringstream f(line);
      std::string name, ref;
      Sam r{};
      f >> name >> r.flag >> ref >> r.pos >> r.mapq;
      sam[name] = r;
    }
    ASSERT_TRUE(sam.count("repeat") && sam.count("palindrome")) << run.out;
    EXPECT_EQ(sam["repeat"].mapq, 0);
    EXPECT_EQ(sam["repeat"].flag & 0x4, 0);
    if (label != "default") {
      EXPECT_EQ(sam["palindrome"].flag, 0);
      EXPECT_EQ(sam["palindrome"].pos, 1001);
    }
    if (label == "-hmm") {
      std::istringstream frag(gunzip(out + ".frag.gz"));
      bool seen = false;
      for (std::string line; std::getline(frag, line);) {
        if (line.find("\tn_end\t") == std::string::npos) continue;
        seen = true;
        EXPECT_EQ(line.substr(0, line.find('\t')), t.substr(700, 99));
        // The piece's place in the read, after its name, still ends where the N stood.
        EXPECT_EQ(line.substr(line.find('\t')), "\t1\t99\t700\t799\ttmpl\tn_end\t0\t100");
      }
      EXPECT_TRUE(seen);
    }
  }
}

// A deletion in the sample and a template's end that no read covers, as the consensus and the
// variant table write them: without -ref_fsa the consensus record drops both gaps and the VCF
// calls each deleted base "<->"; with -ref_fsa 1 every gap is an "n", in the VCF and in the
// consensus, which keeps the template's length. The alignment shows the assembled consensus:
// "-" for the gaps without, "n" with.
// The run's progress on standard error, stage by stage; its tab-separated table's Query_Coverage
// and p-value forms; and the gzip header of its compressed files.
TEST(MappingRun, ProgressTsvAndGzipHeaders) {
  const auto dir = testing::scratch_dir("mapping-progress");
  std::string fasta;
  std::string genome = random_dna(12000, 21);
  for (int i = 0; i < 3; ++i) {
    const std::string gene = random_dna(900 + 100 * i, 40 + i);
    fasta += ">gene" + std::to_string(i) + "\n" + gene + "\n";
    // gene2 only in part: its query coverage is above its query identity.
    if (i != 1) genome.insert(3000 * static_cast<std::size_t>(i + 1), i == 2 ? gene.substr(300) : gene);
  }
  write_all(dir / "genes.fa", fasta);
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(genome, 20, r1, r2, 5);

  std::string progress;
  MappingRoads roads;
  roads.standard = [&progress](MappingOptions&& o) {
    std::ostringstream err;
    run_mapping(o, err);
    progress = err.str();
  };
  auto run = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = {"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream o, e;
    EXPECT_EQ(run_mapping_entry(args, roads, o, e), 0) << e.str();
    return progress;
  };
  // Each piece in this order, the timed ones with their figure left out.
  auto expect_in_order = [](const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const auto& piece : pieces) {
      const std::size_t found = text.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\nin:\n" << text;
      at = found + piece.size();
    }
  };

  const std::string plain = run((dir / "plain").string(), {"-tsv", "65535"});
  expect_in_order(plain, {"# Running REFHITS.\n#\n# Total time used for DB loading: ", " s.\n#\n# Finding k-mer ankers\n",
                          "# Reading inputfile:\t", "#\n# Total number of query fragment after trimming:\t",
                          "#\n# Query converted\n#\n", "# Query ankered\n#\n",
                          "# REFHITS mapping done\n#\n# Sort, output and select REFHITS alignments.\n",
                          "# Total time for sorting and outputting REFHITS alignment\t",
                          " s.\n#\n# Doing local assemblies of found templates, and output results\n",
                          "# Total time used for local assembly: ", " s.\n#\n# Closing files\n"});

  const std::string timed = run((dir / "timed").string(), {"-mem_mode", "-status"});
  EXPECT_EQ(timed.find("# Running REFHITS."), std::string::npos);
  expect_in_order(timed, {"#\n# Total time used for DB loading: ", "#\n# Total time used for converting query: ",
                          "#\n# Total time used ankering query: ", "#\n# Time for score collecting:\t",
                          " s.\n#\n# Sort, output and select k-mer alignments.\n",
                          "# Total time for sorting and outputting REFHITS alignment\t",
                          "# Total time used for local assembly: ", "# Closing files\n"});

  // The table's Query_Coverage is the result table's, with six decimals; its p-value is in its
  // shortest exponent form.
  const auto res = testing::lines_of(read_all(dir / "plain.res"));
  const auto tsv = testing::lines_of(read_all(dir / "plain.tsv"));
  ASSERT_EQ(res.size(), 3u);
  ASSERT_EQ(tsv.size(), 3u);
  EXPECT_EQ(testing::fields_of(tsv[0])[6], "Query_Coverage");
  for (std::size_t i = 1; i < res.size(); ++i) {
    const auto r = testing::fields_of(res[i]);
    const auto t = testing::fields_of(tsv[i]);
    ASSERT_EQ(t.size(), 16u);
    EXPECT_EQ(t[0], r[0]);
    EXPECT_NEAR(std::stod(t[6]), std::stod(r[7]), 0.006) << tsv[i];
    if (t[0] == "gene2") {
      EXPECT_GT(std::stod(t[6]), std::stod(t[5]) + 10) << tsv[i];
    }
    EXPECT_EQ(t[13], "1.000000e-26") << tsv[i];  // the mapping run's table: six decimals
  }

  // Every gzip output: no file name, no time, fastest level, system unknown.
  const std::string frag = read_all(dir / "plain.frag.gz");
  ASSERT_GE(frag.size(), 10u);
  EXPECT_EQ(frag.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x04\xff", 10));
  EXPECT_FALSE(gunzip((dir / "plain.frag.gz").string()).empty());
}

TEST(MappingRun, GapsAreLeftOutOrWrittenNByRefFsa) {
  const auto dir = testing::scratch_dir("mapping-gap-letter");
  const std::string gene = random_dna(900, 61), part = random_dna(900, 65);
  write_all(dir / "genes.fa", ">gene\n" + gene + "\n>part\n" + part + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  // Three bases of the gene missing from the sample's copy; of the other, only its first 700
  // bases, at the end of the sample's sequence.
  const std::string deleted = gene.substr(0, 450) + gene.substr(453);
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(random_dna(3000, 62) + deleted + random_dna(3000, 63) + part.substr(0, 700), 40, r1, r2, 64);

  for (const bool ref_fsa : {false, true}) {
    SCOPED_TRACE(ref_fsa);
    const std::string out = (dir / (ref_fsa ? "n" : "gap")).string();
    std::vector<std::string> words = {"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db, "-1t1", "-mem_mode", "-vcf"};
    if (ref_fsa) words.insert(words.end(), {"-ref_fsa", "1"});
    std::ostringstream o, e;
    ASSERT_EQ(run_mapping_entry(words, testing::standard_roads(), o, e), 0) << e.str();
    const char gap = ref_fsa ? 'n' : '-';
    std::map<std::string, std::string> records, aligned;
    std::string name;
    for (const auto& line : testing::lines_of(read_all(out + ".fsa"))) {
      if (!line.empty() && line[0] == '>')
        name = line.substr(1);
      else
        records[name] += line;
    }
    for (const auto& line : testing::lines_of(read_all(out + ".aln"))) {
      if (line.rfind("# ", 0) == 0) name = line.substr(2);
      if (line.rfind("query:", 0) == 0) aligned[name] += line.substr(line.find('\t') + 1);
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(aligned["gene"], gene.substr(0, 450) + std::string(3, gap) + gene.substr(453));
    EXPECT_EQ(records["gene"], ref_fsa ? aligned["gene"] : deleted);
    ASSERT_EQ(aligned["part"].size(), 900u);
    EXPECT_EQ(aligned["part"].substr(700), std::string(200, gap));
    if (ref_fsa) {
      EXPECT_EQ(records["part"], aligned["part"]);
    } else {
      EXPECT_LE(records["part"].size(), 700u);
      EXPECT_EQ(records["part"].find_first_of("n-"), std::string::npos) << records["part"];
    }
    std::vector<std::string> calls;
    for (const auto& line : testing::lines_of(gunzip(out + ".vcf.gz"))) {
      if (line.rfind("gene\t", 0) != 0) continue;
      const auto f = testing::fields_of(line);
      ASSERT_GE(f.size(), 5u) << line;
      calls.push_back(f[1] + " " + f[3] + " " + f[4]);
    }
    const std::string alt = ref_fsa ? "n" : "<->";
    EXPECT_EQ(calls, (std::vector<std::string>{"451 " + gene.substr(450, 1) + " " + alt,
                                               "452 " + gene.substr(451, 1) + " " + alt,
                                               "453 " + gene.substr(452, 1) + " " + alt}));
  }
}

// Reads whose sequence lines end in no-calls (`.`, `-`) map as the same reads without them: the
// result table and the consensus equal the clean reads'. A read whose quality line is longer than
// its sequence line stops the run, naming the file and the record.
// A genome as template: the assembly aligns every read against one long sequence. The run starts its
// threads once, whatever the number of reads and batches, and writes what one thread writes.
TEST(MappingRun, AGenomeIndexRunStartsItsThreadsOnce) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here to count the threads with";
  const auto dir = testing::scratch_dir("mapping-threads");
  const std::string genome = random_dna(1'500'000, 215);
  write_all(dir / "genome.fa", ">chromosome\n" + genome + "\n");
  // 20,000 pairs: 40,000 reads.
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(genome, 4, r1, r2, 31);
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", db = (dir / "genome").string();
  ASSERT_EQ(
      std::system((bin + " index -i '" + (dir / "genome.fa").string() + "' -o '" + db + "' >/dev/null 2>&1").c_str()),
      0);
  const auto map = [&](const std::string& threads) {
    return bin + " -ipe '" + r1 + "' '" + r2 + "' -o '" + (dir / threads).string() + "' -t_db '" + db + "' -t " +
           threads + " 2>'" + (dir / (threads + ".err")).string() + "'";
  };
  ASSERT_EQ(std::system(map("1").c_str()), 0) << read_all(dir / "1.err");
  const std::string trace = (dir / "2.trace").string();
  ASSERT_EQ(
      std::system(("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qqq --seccomp-bpf -e "
                   "trace=clone,clone3 -o '" +
                   trace + "' " + map("2"))
                      .c_str()),
      0)
      << read_all(dir / "2.err");
  std::size_t created = 0;
  std::istringstream lines(read_all(trace));
  for (std::string line; std::getline(lines, line);) created += line.find("CLONE_THREAD") != std::string::npos;
  EXPECT_GE(created, 1u) << "no thread seen: the trace counts nothing";
  EXPECT_LE(created, 16u);
  const auto rows = res_rows((dir / "2.res").string());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "chromosome");
  for (const std::string ext : {".res", ".fsa", ".aln"})
    EXPECT_TRUE(read_all(dir / ("1" + ext)) == read_all(dir / ("2" + ext))) << ext << " differs from one thread's";
  EXPECT_TRUE(gunzip((dir / "1.frag.gz").string()) == gunzip((dir / "2.frag.gz").string()));
}

TEST(MappingRun, ReadsEndingInNoCallsMapAsWithout) {
  const auto dir = testing::scratch_dir("no-call-reads");
  const std::string gene = random_dna(900, 31);
  write_all(dir / "gene.fa", ">gene\n" + gene + "\n");
  const std::string db = (dir / "gene").string();
  testing::index_small({"-i", (dir / "gene.fa").string(), "-o", db});
  std::string clean, dotted, longer;
  for (std::size_t at = 0, k = 0; at + 100 <= gene.size(); at += 20, ++k) {
    const std::string name = "@r" + std::to_string(k) + "\n", seq = gene.substr(at, 100);
    const std::string tail = k % 2 ? "." : "-.";
    clean += name + seq + "\n+\n" + std::string(100, 'I') + "\n";
    dotted += name + seq + tail + "\n+\n" + std::string(100 + tail.size(), 'I') + "\n";
    longer += name + seq + tail + "\n+\n" + std::string(k == 3 ? 100 + tail.size() + 1 : 100 + tail.size(), 'I') + "\n";
  }
  write_all(dir / "clean.fq", clean);
  write_all(dir / "dotted.fq", dotted);
  write_all(dir / "longer.fq", longer);
  const auto map = [&](const std::string& reads, std::string& said) {
    std::ostringstream o, e;
    const int status = run_mapping_entry(
        {"refhits", "-i", (dir / (reads + ".fq")).string(), "-o", (dir / reads).string(), "-t_db", db},
        testing::standard_roads(), o, e);
    said = e.str();
    return status;
  };
  std::string said;
  ASSERT_EQ(map("clean", said), 0) << said;
  ASSERT_EQ(res_rows((dir / "clean.res").string()).size(), 1u);
  ASSERT_EQ(map("dotted", said), 0) << said;
  EXPECT_EQ(read_all(dir / "dotted.res"), read_all(dir / "clean.res"));
  EXPECT_EQ(read_all(dir / "dotted.fsa"), read_all(dir / "clean.fsa"));
  EXPECT_NE(map("longer", said), 0);
  EXPECT_NE(said.find((dir / "longer.fq").string() + ": record 4: quality line longer than the sequence"),
            std::string::npos)
      << said;
}

// The assembly preset scores its reads' templates with soft proximity in the k-mer selection, but
// its alignments keep only the templates that score best: a read aligning to a close variant with
// three mismatches lists its own template alone, where "-proxi -0.9" alone lists both.
TEST(MappingRun, AssemblyPresetKeepsOnlyTheBestAlignedTemplates) {
  const auto dir = testing::scratch_dir("asm-proximity");
  const std::string a = random_dna(1200, 41);
  std::string b = a;
  for (std::size_t p : {560u, 600u, 640u}) b[p] = b[p] == 'A' ? 'C' : 'A';
  write_all(dir / "pair.fa", ">T1\n" + a + "\n>T2\n" + b + "\n");
  const std::string db = (dir / "pair").string();
  testing::index_small({"-i", (dir / "pair.fa").string(), "-o", db});
  std::string reads;
  for (int i = 0; i < 20; ++i)
    reads += "@q" + std::to_string(i) + "\n" + a.substr(520 + static_cast<std::size_t>(i), 150) + "\n+\n" +
             std::string(150, 'I') + "\n";
  write_all(dir / "reads.fq", reads);
  // The template count of every all-mappings line.
  const auto counts = [&](const std::string& preset, const std::string& value) {
    const std::string out = (dir / ("o" + preset)).string();
    std::vector<std::string> words = {"refhits", "-i", (dir / "reads.fq").string(), "-o", out, "-t_db", db, "-a",
                                      preset};
    if (!value.empty()) words.push_back(value);
    std::ostringstream o, e;
    EXPECT_EQ(run_mapping_entry(words, testing::standard_roads(), o, e), 0) << e.str();
    std::set<std::string> seen;
    for (const auto& line : testing::lines_of(gunzip(out + ".frag_raw.gz")))
      if (!line.empty()) seen.insert(testing::fields_of(line).at(1));
    return seen;
  };
  EXPECT_EQ(counts("-asm", ""), (std::set<std::string>{"1"}));
  EXPECT_EQ(counts("-proxi", "-0.9"), (std::set<std::string>{"2"}));
}

// Every name written from a prefix is checked against every input before anything is opened:
// an index over its own sequence file, or a run whose consensus would replace its reads, is
// refused and the input kept.
TEST(MappingRun, OutputsNamedFromThePrefixNeverReplaceAnInput) {
  const auto dir = testing::scratch_dir("prefix-over-input");
  const std::string gene = random_dna(900, 3);
  const std::string fasta = ">gene\n" + gene + "\n";
  write_all(dir / "bl.name", fasta);
  EXPECT_THROW(index_run({"-i", (dir / "bl.name").string(), "-o", (dir / "bl").string()}), base::Error);
  EXPECT_EQ(read_all(dir / "bl.name"), fasta);
  EXPECT_FALSE(std::filesystem::exists(dir / "bl.seq.b"));

  write_all(dir / "genes.fa", fasta);
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  const std::string reads = ">r1\n" + gene.substr(100, 300) + "\n>r2\n" + gene.substr(400, 300) + "\n";
  struct Case {
    std::string input, prefix;
  } cases[] = {
      {(dir / "x.fsa").string(), (dir / "x").string()},
      {(dir / "y.res").string(), (dir / "y").string()},
      {(dir / "reads.fa").string(), (dir / "z").string()},  // z.fsa links to the reads
  };
  write_all(dir / "reads.fa", reads);
  std::filesystem::create_symlink("reads.fa", dir / "z.fsa");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    if (!std::filesystem::exists(c.input)) write_all(c.input, reads);
    const std::string before = read_all(c.input);
    std::ostringstream o, e;
    EXPECT_NE(
        run_mapping_entry({"refhits", "-i", c.input, "-o", c.prefix, "-t_db", db}, testing::standard_roads(), o, e), 0);
    EXPECT_NE(e.str().find("refused, it would destroy the input"), std::string::npos) << e.str();
    EXPECT_EQ(read_all(c.input), before);
  }
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// A run whose disk fills while it writes its results (a file-size limit stands in for the full
// disk: the alignment text is the first result past it) fails, keeps every earlier result as it
// was, and leaves no temporary.
TEST(MappingRun, AWriteErrorLeavesThePreviousResults) {
  const auto dir = testing::scratch_dir("results-write-error");
  const std::string gene = random_dna(3000, 7);
  write_all(dir / "genes.fa", ">gene\n" + gene + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  std::string reads;
  for (int i = 0; i < 10; ++i) reads += ">r" + std::to_string(i) + "\n" + gene.substr(i * 300, 300) + "\n";
  write_all(dir / "reads.fa", reads);
  const std::string out = (dir / "out").string();
  std::ostringstream o, e;
  ASSERT_EQ(run_mapping_entry({"refhits", "-i", (dir / "reads.fa").string(), "-o", out, "-t_db", db},
                              testing::standard_roads(), o, e),
            0)
      << e.str();
  const std::string res = read_all(out + ".res"), fsa = read_all(out + ".fsa"), aln = read_all(out + ".aln");
  ASSERT_LT(2 * std::max(res.size(), fsa.size()), aln.size());
  const std::vector<std::string> names = {".res", ".fsa", ".aln", ".frag.gz"};
  for (const auto& n : names) write_all(out + n, "previous\n");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = static_cast<rlim_t>(aln.size() / 2);
    const rlimit lim{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::ostringstream co, ce;
    const int status = run_mapping_entry({"refhits", "-i", (dir / "reads.fa").string(), "-o", out, "-t_db", db},
                                         testing::standard_roads(), co, ce);
    ::_exit(status == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  for (const auto& n : names) EXPECT_EQ(read_all(out + n), "previous\n") << n;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A run's scratch files go to the folder "-tmp" names, else to TMPDIR's; a folder that cannot be
// used is refused naming it before anything is read or written. TMPDIR unusable shows where the
// scratch files do not go: a run given "-tmp" never needs it.
TEST(MappingRun, ScratchFilesGoToTheFolderGivenOrElseToTmpdirs) {
  const auto dir = testing::scratch_dir("scratch-folder");
  const std::string gene = random_dna(3000, 17);
  write_all(dir / "genes.fa", ">gene\n" + gene + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  std::string reads;
  for (int i = 0; i < 20; ++i) reads += ">r" + std::to_string(i) + "\n" + gene.substr(i * 140, 300) + "\n";
  write_all(dir / "reads.fa", reads);
  std::filesystem::create_directories(dir / "tmpdir");
  std::filesystem::create_directories(dir / "given");
  write_all(dir / "file", "x");
  const std::string tmpdir = (dir / "tmpdir").string(), given = (dir / "given").string() + "/",
                    missing = (dir / "no/such/folder").string(), file = (dir / "file").string();
  const auto map = [&](const std::string& out, const std::vector<std::string>& tmp, const std::string& env,
                       std::string& said) {
    base::ScopedEnv variable("TMPDIR", env);
    std::vector<std::string> args = {"refhits", "-i", (dir / "reads.fa").string(), "-o", (dir / out).string(),
                                     "-t_db",   db};
    args.insert(args.end(), tmp.begin(), tmp.end());
    std::ostringstream o, e;
    const int status = run_mapping_entry(args, testing::standard_roads(), o, e);
    said = e.str();
    return status;
  };
  std::string said;
  ASSERT_EQ(map("plain", {}, tmpdir, said), 0) << said;
  const std::string want = read_all(dir / "plain.res");
  ASSERT_EQ(res_rows((dir / "plain.res").string()).size(), 1u);
  struct Case {
    const char* what;
    std::vector<std::string> tmp;
    std::string env, error;  // no error: the plain run's result
  };
  const std::vector<Case> cases = {
      {"-tmp given, TMPDIR unusable", {"-tmp", given}, missing, ""},
      {"-tmp followed by an option: TMPDIR's", {"-tmp", "-t", "1"}, tmpdir, ""},
      {"-tmp missing",
       {"-tmp", missing + "/"},
       tmpdir,
       "refhits: temporary folder " + missing + "/ (-tmp) cannot be used: No such file or directory\n"},
      {"-tmp a file",
       {"-tmp", file + "/"},
       tmpdir,
       "refhits: temporary folder " + file + "/ (-tmp) cannot be used: Not a directory\n"},
      {"TMPDIR unusable, no -tmp",
       {},
       missing,
       "refhits: temporary folder " + missing + " (TMPDIR) cannot be used: No such file or directory\n"},
      {"TMPDIR unusable, -tmp followed by an option",
       {"-tmp", "-t", "1"},
       missing,
       "refhits: temporary folder " + missing + " (TMPDIR) cannot be used: No such file or directory\n"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = "case" + std::to_string(k++);
    const int status = map(out, c.tmp, c.env, said);
    if (c.error.empty()) {
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(read_all(dir / (out + ".res")), want);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(said, c.error);
      EXPECT_FALSE(std::filesystem::exists(dir / (out + ".res")));
    }
  }
  // Nothing left in either folder: the scratch files had no names.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "given"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmpdir"));
}

TEST(SingleTemplateRun, EveryReadOnOneTemplate) {
  const auto dir = testing::scratch_dir("mt1-run");
  const std::string gene0 = random_dna(900, 31), gene1 = random_dna(700, 32);
  write_all(dir / "genes.fa", ">first\n" + gene0 + "\n>second\n" + gene1 + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(random_dna(2000, 33) + gene1 + random_dna(2000, 34), 20, r1, r2, 35);

  MappingOptions o;
  o.paired_end_files = {r1, r2};
  o.template_dbs = {db};
  o.output_prefix = (dir / "out").string();
  o.single_template = 2;
  std::ostringstream err;
  run_single_template(o, err);
  const auto rows = res_rows(o.output_prefix + ".res");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "second");
  EXPECT_GE(rows[0].identity, 99.0);
  EXPECT_GE(rows[0].coverage, 99.0);
  EXPECT_NE(err.str().find("# Total time used for local assembly: "), std::string::npos);

  struct Case {
    std::int32_t number;
    std::string message;
  };
  for (const Case& c : {Case{3, db + ".length.b : template 3 hors de 2 templates"}}) {
    o.single_template = c.number;
    try {
      run_single_template(o, err);
      ADD_FAILURE();
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  testing::drop_digests(db);  // the name file's lines themselves, as of a database made before digests
  write_all(db + ".name", "first\n");
  o.single_template = 2;
  try {
    run_single_template(o, err);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), db + ".name : template 2 absent");
  }
}

// A database file that fails a run is named with the database's prefix on every road, where the
// plain run, the single-template run and the conversion step named only its ending (".name",
// ".length.b"); the sound database runs on the same roads.
TEST(DatabaseFileMessages, NameTheFileWithItsPrefix) {
  const auto dir = testing::scratch_dir("db-file-messages");
  const std::string gene0 = random_dna(900, 41), gene1 = random_dna(700, 42);
  write_all(dir / "genes.fa", ">first\n" + gene0 + "\n>second\n" + gene1 + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  testing::drop_digests(db);  // the name file's lines themselves, as of a database made before digests
  const std::string names = read_all(db + ".name");
  const std::string reads = (dir / "r.fq").string();
  write_all(reads, "@r1\n" + gene1.substr(100, 150) + "\n+\n" + std::string(150, 'I') + "\n");
  MappingRoads roads;
  roads.standard = [](MappingOptions&& o) {
    std::ostringstream progress;
    run_mapping(o, progress);
  };
  roads.single_template = [](MappingOptions&& o) {
    std::ostringstream progress;
    run_single_template(o, progress);
  };
  roads.stream_conversion = [](MappingOptions&& o) {
    std::FILE* f = std::tmpfile();
    std::ostringstream progress;
    try {
      run_conversion_step(o, f, progress);
    } catch (...) {
      std::fclose(f);
      throw;
    }
    std::fclose(f);
  };
  struct Case {
    const char* what;
    std::string names;  // the name file's bytes
    std::vector<std::string> options;
    std::string message;  // after "refhits: "; empty for a run that succeeds
  };
  const std::vector<Case> cases = {
      {"empty name file", "", {}, db + ".name : template 1 absent"},
      {"empty name file, one template", "", {"-Mt1", "2"}, db + ".name : template 2 absent"},
      {"a name short, one template", "first\n", {"-Mt1", "2"}, db + ".name : template 2 absent"},
      {"template past the lengths", names, {"-Mt1", "3"}, db + ".length.b : template 3 hors de 2 templates"},
      {"template past the lengths, conversion",
       names,
       {"-Mt1", "3", "-s1"},
       "template 3 hors du " + db + ".length.b (2 templates)"},
      {"sound", names, {}, ""},
      {"sound, one template", names, {"-Mt1", "2"}, ""},
      {"sound, conversion", names, {"-Mt1", "2", "-s1"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_all(db + ".name", c.names);
    std::vector<std::string> args = {"refhits", "-i", reads, "-o", (dir / "out").string(), "-t_db", db};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream o, e;
    const int status = run_mapping_entry(args, roads, o, e);
    if (c.message.empty()) {
      EXPECT_EQ(status, 0) << e.str();
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(e.str(), "refhits: " + c.message + "\n");
    }
  }
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// The single-template run's tab-separated row: the run computes no expected score, so Expected
// shows 0.000000 while Score and q_value hold the assembled score (the result table's Expected is 0).
TEST(SingleTemplateRun, TsvRowHasNoExpectedScore) {
  const auto dir = testing::scratch_dir("mt1-tsv");
  const std::string gene0 = random_dna(900, 51), gene1 = random_dna(700, 52);
  write_all(dir / "genes.fa", ">first\n" + gene0 + "\n>second\n" + gene1 + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  std::string fq;
  for (std::size_t at = 0; at + 100 <= gene1.size(); at += 20)
    fq += "@r" + std::to_string(at) + "\n" + gene1.substr(at, 100) + "\n+\n" + std::string(100, 'I') + "\n";
  write_all(dir / "r.fq", fq);
  MappingRoads roads;
  roads.single_template = [](MappingOptions&& o) {
    std::ostringstream progress;
    run_single_template(o, progress);
  };
  const std::string out = (dir / "out").string();
  std::ostringstream o, e;
  ASSERT_EQ(run_mapping_entry({"refhits", "-i", (dir / "r.fq").string(), "-o", out, "-t_db", db, "-Mt1", "2", "-tsv",
                               std::to_string(1 | 1024 | 2048 | 4096)},
                              roads, o, e),
            0)
      << e.str();
  const auto tsv = testing::lines_of(read_all(out + ".tsv"));
  ASSERT_EQ(tsv.size(), 2u);
  EXPECT_EQ(tsv[0], "Template_Name\tScore\tExpected\tq_value");
  const auto t = testing::fields_of(tsv[1]);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], "second");
  EXPECT_GT(std::stoll(t[1]), 0);
  EXPECT_EQ(t[2], "0.000000");
  EXPECT_EQ(t[3], t[1] + ".000000");
  const auto res = testing::fields_of(testing::lines_of(read_all(out + ".res"))[1]);
  EXPECT_EQ(std::stod(res[2]), 0.0) << res[2];

  // Its Query_Coverage repeats Query_Identity (the result table's is the length over the covered
  // positions) and its p-value has the shortest form.
  std::ostringstream o2, e2;
  ASSERT_EQ(run_mapping_entry({"refhits", "-i", (dir / "r.fq").string(), "-o", out, "-t_db", db, "-Mt1", "2", "-tsv",
                               std::to_string(32 | 64 | 8192)},
                              roads, o2, e2),
            0)
      << e2.str();
  const auto columns = testing::fields_of(testing::lines_of(read_all(out + ".tsv"))[1]);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[1], columns[0]);
  EXPECT_EQ(columns[2], "1e-26");
}

// One bit of the length file flipped: every change the file's sizes can show is refused before a
// length is used, by the plain run and the single-template run alike. (A
// length changed within its last packed word, or a k-mer size changed to another in range, leaves
// every size consistent and cannot be told from a sound file.)
TEST(DamagedDatabase, FlippedLengthBitsAreRefused) {
  const auto dir = testing::scratch_dir("damaged-lengths");
  const std::string gene0 = random_dna(900, 41), gene1 = random_dna(700, 42);
  write_all(dir / "genes.fa", ">first\n" + gene0 + "\n>second\n" + gene1 + "\n");
  const std::string db = (dir / "genes").string(), bad = (dir / "bad").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(random_dna(2000, 43) + gene1 + random_dna(2000, 44), 20, r1, r2, 45);
  for (const char* ext : {".comp.b", ".name", ".seq.b"})
    std::filesystem::copy_file(db + ext, bad + ext, std::filesystem::copy_options::overwrite_existing);
  const std::string lengths = read_all(db + ".length.b");
  ASSERT_EQ(lengths.size(), 16u);  // count 3, k-mer size, two lengths

  struct Case {
    std::size_t bit;  // bit of the file, from its first byte's lowest bit
    std::string message;
  };
  // The words the flipped lengths would need, against the 29 + 22 the file holds.
  const auto seq_b = [&](std::uint64_t first, std::uint64_t second) {
    return bad + ".seq.b: 408 bytes, but the lengths of " + bad + ".length.b need " +
           std::to_string(8 * (first / 32 + 1 + second / 32 + 1));
  };
  const Case cases[] = {
      {0 * 32 + 0,
       "DB_size incohérent entre .comp.b et .length.b: " + bad + ".length.b: count 2, but " + bad + ".comp.b: DB_size 3"},
      {1 * 32 + 7, bad + ".length.b: k-mer size 144 is outside 1 to 32"},
      {1 * 32 + 31, bad + ".length.b: k-mer size 2147483664 is outside 1 to 32"},
      {2 * 32 + 10, seq_b(900 ^ 1024, 700)},  // the first template grows into the second
      {2 * 32 + 31, seq_b(900 + (1u << 31), 700)},
      {3 * 32 + 31, seq_b(900, 700 + (1u << 31))},  // the last template far past the file
      {3 * 32 + 5, seq_b(900, 700 ^ 32)},           // one word fewer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    std::string flipped = lengths;
    flipped[c.bit / 8] = static_cast<char>(flipped[c.bit / 8] ^ (1 << (c.bit % 8)));
    write_all(bad + ".length.b", flipped);
    const std::string out = (dir / "out").string();
    std::ostringstream o, e;
    EXPECT_EQ(run_mapping_entry({"refhits", "-ipe", r1, r2, "-o", out, "-t_db", bad, "-1t1", "-mem_mode"},
                                testing::standard_roads(), o, e),
              1);
    EXPECT_NE(e.str().find(c.message), std::string::npos) << e.str();
    EXPECT_FALSE(std::filesystem::exists(out + ".res"));
    if (c.bit >= 2 * 32) {  // the single-template run reads the lengths the same way
      MappingOptions one;
      one.paired_end_files = {r1, r2};
      one.template_dbs = {bad};
      one.output_prefix = out;
      one.single_template = 2;
      std::ostringstream err;
      try {
        run_single_template(one, err);
        ADD_FAILURE();
      } catch (const std::exception& x) {
        EXPECT_EQ(x.what(), c.message);
      }
    }
  }
  // The sound file still runs.
  write_all(bad + ".length.b", lengths);
  std::ostringstream o, e;
  ASSERT_EQ(
      run_mapping_entry({"refhits", "-ipe", r1, r2, "-o", (dir / "good").string(), "-t_db", bad, "-1t1", "-mem_mode"},
                        testing::standard_roads(), o, e),
      0)
      << e.str();
  EXPECT_EQ(res_rows((dir / "good").string() + ".res").size(), 1u);
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// A template number or a list count of the index's value array changed: both loaders refuse the
// file, naming it, instead of handing a template outside the database to the run (a number past
// the 16-bit signed range went unnoticed and the run reported no hit).
TEST(DamagedDatabase, ValueListsOutsideTheDatabaseAreRefused) {
  const auto dir = testing::scratch_dir("damaged-values");
  write_all(dir / "genes.fa", ">first\n" + random_dna(900, 51) + "\n>second\n" + random_dna(700, 52) + "\n");
  const std::string db = (dir / "genes").string(), bad = (dir / "bad").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  const std::string comp = read_all(db + ".comp.b");
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, comp.data() + at, 4);
    return v;
  };
  auto u64 = [&](std::size_t at) {
    std::uint64_t v;
    std::memcpy(&v, comp.data() + at, 8);
    return v;
  };
  ASSERT_EQ(u32(0), 3u);  // two templates: 2-byte values
  const std::uint64_t size = u64(20), n = u64(28), v_index = u64(36);
  const bool direct = size - 1 == (std::uint64_t{1} << (2 * u32(4))) - 1;
  const std::size_t values = 52 + size * ((direct ? v_index : n) >= (std::uint64_t{1} << 32) ? 8 : 4);
  ASSERT_GE(v_index, 2u);
  ASSERT_EQ(static_cast<unsigned char>(comp[values]), 1u);  // the first list holds one template
  for (const char* ext : {".length.b", ".name", ".seq.b"})
    std::filesystem::copy_file(db + ext, bad + ext, std::filesystem::copy_options::overwrite_existing);

  const struct {
    std::size_t element;
    std::uint16_t value;
    std::string what;
  } cases[] = {
      {1, 0, "names template 0 of a database of 2"},
      {1, 4, "names template 4 of a database of 2"},
      {1, 40000, "names template 40000 of a database of 2"},
      {0, static_cast<std::uint16_t>(v_index), "holds " + std::to_string(v_index) + " templates, past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = comp;
    std::memcpy(changed.data() + values + 2 * c.element, &c.value, 2);
    write_all(bad + ".comp.b", changed);
    const std::string want = bad + ".comp.b: value list at element 0 " + c.what;
    for (const bool mapped : {false, true}) {
      try {
        mapped ? map_index_file(bad + ".comp.b") : HashMapRefhits::load(bad + ".comp.b");
        ADD_FAILURE() << "loaded, mapped " << mapped;
      } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what();
      }
    }
    std::ostringstream o, e;
    EXPECT_EQ(run_mapping_entry({"refhits", "-i", (dir / "genes.fa").string(), "-o", (dir / "out").string(), "-t_db",
                                 bad, "-1t1", "-mem_mode"},
                                testing::standard_roads(), o, e),
              1);
    EXPECT_NE(e.str().find(want), std::string::npos) << e.str();
  }
}

// A trim run refused on a read (record 200, its quality line cut) publishes nothing: no partial
// trimmed file (it held the 199 records before), and an earlier one keeps its bytes, with no
// temporary left; the valid twin (the read mended) replaces it whole. A prefix that names a device
// or a descriptor is refused before anything is made ("/dev/stdout.fq" was made in /dev).
TEST(MappingRun, ARefusedTrimLeavesWhatWasThere) {
  namespace fs = std::filesystem;
  const auto dir = testing::scratch_dir("trim-refused");
  std::string reads, mended;
  const std::string seq = random_dna(80, 5);
  for (int k = 1; k <= 300; ++k) {
    const std::string head = "@r" + std::to_string(k) + "\n" + seq + "\n+\n";
    reads += head + std::string(k == 200 ? 70 : 80, 'I') + "\n";
    mended += head + std::string(80, 'I') + "\n";
  }
  write_all(dir / "bad.fq", reads);
  write_all(dir / "good.fq", mended);
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits' trim ";
  const auto trim = [&](const std::string& words) {
    const std::string said = (dir / "said.txt").string();
    const int status = std::system(("cd '" + dir.string() + "' && " + bin + words + " 2>'" + said + "'").c_str());
    return std::pair{WEXITSTATUS(status), read_all(said)};
  };
  auto [status, said] = trim("-i bad.fq -o fresh");
  EXPECT_NE(status, 0) << said;
  EXPECT_NE(said.find("record 200"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(dir / "fresh.fq")) << "a partial trimmed file was published";
  write_all(dir / "kept.fq", "PREVIOUS RESULT\n");
  std::tie(status, said) = trim("-i bad.fq -o kept");
  EXPECT_NE(status, 0) << said;
  EXPECT_EQ(read_all((dir / "kept.fq").string()), "PREVIOUS RESULT\n");
  std::tie(status, said) = trim("-i good.fq -o kept");
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(read_all((dir / "kept.fq").string()), mended);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"bad.fq", "good.fq", "kept.fq", "said.txt"}));
  for (const std::string device : {"/dev/stdout", "/dev/null"}) {
    std::tie(status, said) = trim("-i good.fq -o " + device + " > /dev/null");
    EXPECT_NE(status, 0) << device;
    EXPECT_NE(said.find(device), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(device + ".fq")) << device;
    std::error_code ec;
    fs::remove(device + ".fq", ec);  // made by a run that took the prefix
  }
}

// Reads with CR LF line ends run as their LF twins on every road that reads them (mapping of single,
// gzip, paired and interleaved files, the one-template and sparse runs, the trim command): the
// quality scale is guessed from quality bytes only ("# Phred scale:\t33", not 0), so the low tails
// are cut and scored alike and every output equals the LF run's byte for byte. The twins keep the
// LF files' names in a folder of their own.
TEST(MappingRun, CrLfReadsRunAsTheirLfTwins) {
  namespace fs = std::filesystem;
  const auto dir = testing::scratch_dir("crlf-reads");
  const std::string gene = random_dna(1500, 41);
  write_all(dir / "gene.fa", ">chr1\n" + gene + "\n");
  const std::string db = (dir / "db").string(), sparse_db = (dir / "sdb").string();
  testing::index_small({"-i", (dir / "gene.fa").string(), "-o", db});
  testing::index_small({"-i", (dir / "gene.fa").string(), "-o", sparse_db, "-Sparse", "-"});
  // 300 reads (pairs) of 150 bases whose last 40 qualities are '#' (2, under the trimming's 20).
  std::mt19937 rng(43);
  std::string single, mate1, mate2, interleaved;
  const auto record = [](const std::string& name, const std::string& seq) {
    return "@" + name + "\n" + seq + "\n+\n" + std::string(110, 'I') + std::string(40, '#') + "\n";
  };
  for (int k = 0; k < 300; ++k) {
    const std::size_t at = rng() % (gene.size() - 400);
    const std::string a = gene.substr(at, 150), b = revcomp(gene.substr(at + 250, 150));
    const std::string n = "r" + std::to_string(k);
    single += record(n, k % 2 ? revcomp(a) : a);
    mate1 += record(n + "/1", a);
    mate2 += record(n + "/2", b);
    interleaved += record(n + "/1", a) + record(n + "/2", b);
  }
  const std::map<std::string, std::string> reads = {
      {"r.fq", single}, {"r_1.fq", mate1}, {"r_2.fq", mate2}, {"int.fq", interleaved}};
  const auto crlf = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  for (const std::string twin : {"lf", "crlf"}) {
    fs::create_directories(dir / twin);
    for (const auto& [name, text] : reads) write_all(dir / twin / name, twin == "lf" ? text : crlf(text));
    const std::string plain = (dir / twin / "r.fq").string();
    ASSERT_EQ(std::system(("gzip -n -c '" + plain + "' > '" + plain + ".gz'").c_str()), 0);
  }
  struct Road {
    std::string name, words;  // {in}: the reads' folder, {out}: the output folder
  };
  const Road roads[] = {
      {"map", "-i {in}/r.fq -o {out}/o -t_db " + db},
      {"map gzip", "-i {in}/r.fq.gz -o {out}/o -t_db " + db},
      {"map paired", "-ipe {in}/r_1.fq {in}/r_2.fq -o {out}/o -t_db " + db},
      {"map interleaved", "-int {in}/int.fq -o {out}/o -t_db " + db},
      {"map one template", "-i {in}/r.fq -o {out}/o -t_db " + db + " -Mt1 1"},
      {"map sparse", "-i {in}/r.fq -o {out}/o -t_db " + sparse_db + " -Sparse"},
      {"trim", "trim -i {in}/r.fq -o {out}/o"},
      {"trim gzip", "trim -i {in}/r.fq.gz -o {out}/o"},
      {"trim paired", "trim -ipe {in}/r_1.fq {in}/r_2.fq -o {out}/o"},
      {"trim interleaved", "trim -int {in}/int.fq -o {out}/o"},
  };
  const auto fill = [](std::string words, const fs::path& in, const fs::path& out) {
    for (const auto& [key, value] :
         {std::pair{std::string("{in}"), in.string()}, std::pair{std::string("{out}"), out.string()}})
      for (std::size_t at; (at = words.find(key)) != std::string::npos;) words.replace(at, key.size(), value);
    return words;
  };
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  for (std::size_t r = 0; r < std::size(roads); ++r) {
    const Road& road = roads[r];
    SCOPED_TRACE(road.name);
    std::map<std::string, std::map<std::string, std::string>> outputs;
    for (const std::string twin : {"lf", "crlf"}) {
      const fs::path out = dir / ("out" + std::to_string(r)) / twin;
      fs::create_directories(out);
      const std::string said = (out.parent_path() / (twin + ".err")).string();
      ASSERT_EQ(std::system((bin + " " + fill(road.words, dir / twin, out) + " 2>'" + said + "'").c_str()), 0)
          << read_all(said);
      EXPECT_NE(read_all(said).find("# Phred scale:\t33\n"), std::string::npos) << twin << ": " << read_all(said);
      for (const auto& [name, bytes] : testing::folder_files(out))
        outputs[twin][name] = name.ends_with(".gz") ? gunzip((out / name).string()) : bytes;
    }
    EXPECT_FALSE(outputs["lf"].empty());
    ASSERT_EQ(outputs["crlf"].size(), outputs["lf"].size());
    for (const auto& [name, bytes] : outputs["lf"])
      EXPECT_TRUE(outputs["crlf"][name] == bytes) << name << " differs from the LF run's";
    // The low tails are cut: every trimmed read keeps its 110 good bases (the file of a pair run's
    // singles is empty).
    if (road.words.rfind("trim", 0) == 0) {
      std::size_t trimmed = 0;
      for (const auto& [name, text] : outputs["lf"]) {
        SCOPED_TRACE(name);
        const auto lines = testing::lines_of(text);
        for (std::size_t i = 1; i < lines.size(); i += 4) {
          EXPECT_EQ(lines[i].size(), 110u);
          ++trimmed;
        }
      }
      EXPECT_EQ(trimmed, road.name == "trim paired" || road.name == "trim interleaved" ? 600u : 300u);
    }
  }
}

}  // namespace
}  // namespace orvan::refhits
