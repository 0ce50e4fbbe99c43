// The profile search and press entries end to end: a library of hand-made models pressed and
// searched against proteins in which members of each model's family were planted.
#include "orvan/profile/profsearch.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>

#include "model_maker.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/profile/pressed.hpp"
#include "orvan/profile/profpress.hpp"
#include "orvan/profile/text_io.hpp"

namespace orvan::profile {
namespace {

namespace fs = std::filesystem;

// A family with a clear consensus: each node prefers one residue.
Hmm family_model(int M, std::uint32_t seed, const std::string& name) {
  Hmm h = testing::with_stats(testing::random_model(M, Alphabet::amino(), seed));
  std::mt19937 rng(seed);
  for (int k = 1; k <= M; ++k) {
    auto row = h.match(k);
    for (auto& p : row) p *= 0.4f;
    row[rng() % 20] += 0.6f;
  }
  h.name = name;
  return h;
}

std::string member_of(const Hmm& h, std::mt19937& rng) {
  std::string s;
  for (int k = 1; k <= h.m; ++k) {
    std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
    s.push_back(h.alphabet.symbols[pick(rng)]);
  }
  return s;
}

struct SearchRun : ::testing::Test {
  fs::path dir;
  std::vector<Hmm> models;
  // Target name -> the model planted in it and where (1-based start, end).
  struct Plant {
    std::string model;
    int from, to;
  };
  std::map<std::string, Plant> planted;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / fmt::format("profsearch_{}_{}", ::getpid(), info->name());
    fs::create_directories(dir);
    models = {family_model(50, 11, "famA"), family_model(70, 12, "famB"), family_model(40, 13, "famC")};
    models[1].accession = "PF99999.1";
    models[1].description = "second family";
    std::string lib;
    for (const auto& m : models) lib += write_ascii_hmm(m);
    base::write_file_atomic(dir / "lib.hmm", lib);

    std::mt19937 rng(5);
    std::string fasta;
    for (int t = 0; t < 30; ++t) {
      std::string name = fmt::format("prot{:02}", t);
      std::string s = testing::random_residues(Alphabet::amino(), 120 + t * 3, rng);
      if (t % 3 == 0) {
        const Hmm& m = models[(t / 3) % 3];
        const std::string member = member_of(m, rng);
        const int at = 20 + t;
        s.insert(static_cast<std::size_t>(at), member);
        planted[name] = {m.name, at + 1, at + static_cast<int>(member.size())};
      }
      fasta += ">" + name + (t % 2 ? " protein number " + std::to_string(t) : "") + "\n";
      for (std::size_t i = 0; i < s.size(); i += 60) fasta += s.substr(i, 60) + "\n";
    }
    base::write_file_atomic(dir / "targets.fa", fasta);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  ProfsearchArgs args(const std::string& tag) const {
    ProfsearchArgs a;
    a.hmm_file = dir / "lib.hmm";
    a.seq_file = dir / "targets.fa";
    a.output = dir / (tag + ".out");
    a.tblout = dir / (tag + ".tbl");
    a.domtblout = dir / (tag + ".domtbl");
    return a;
  }
  std::string read(const std::string& name) const { return base::read_file(dir / name); }
};

// The per-sequence table as the marker finder reads it: target, query, E-value, score, bias.
struct Row {
  std::string target, query;
  double evalue, score, bias;
};
std::vector<Row> table_rows(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    if (f.size() < 7) continue;
    rows.push_back({f[0], f[2], std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
  }
  return rows;
}

TEST_F(SearchRun, PlantedFamiliesAreFoundAndTabulated) {
  profsearch::run(args("one"));
  const std::string report = read("one.out"), tbl = read("one.tbl"), domtbl = read("one.domtbl");

  // Every planted member is found by its own model, strongly; nothing else is included.
  const auto rows = table_rows(tbl);
  std::map<std::pair<std::string, std::string>, Row> by_pair;
  for (const auto& r : rows) by_pair[{r.target, r.query}] = r;
  for (const auto& [target, plant] : planted) {
    auto it = by_pair.find({target, plant.model});
    ASSERT_NE(it, by_pair.end()) << target << " " << plant.model;
    EXPECT_LT(it->second.evalue, 1e-5) << target;
    EXPECT_GT(it->second.score, 20.0) << target;
  }
  for (const auto& r : rows) {
    auto p = planted.find(r.target);
    if (p == planted.end() || p->second.model != r.query) {
      EXPECT_GT(r.evalue, 0.01) << r.target << " " << r.query;
    }
  }

  // Per-domain rows: the planted copy's alignment lies inside the planted stretch, the
  // columns hold the target and model lengths, and the accession of the second model.
  int domain_rows = 0;
  std::istringstream in(domtbl);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    ASSERT_GE(f.size(), 23u) << line;
    auto p = planted.find(f[0]);
    if (p == planted.end() || p->second.model != f[3] || std::stod(f[12]) > 1e-3) continue;
    ++domain_rows;
    const Hmm& m = *std::find_if(models.begin(), models.end(), [&](const Hmm& h) { return h.name == f[3]; });
    EXPECT_EQ(std::stoi(f[5]), m.m);
    EXPECT_EQ(f[4], m.accession ? *m.accession : "-");
    const int ali_from = std::stoi(f[17]), ali_to = std::stoi(f[18]);
    EXPECT_GE(ali_from, p->second.from - 3) << line;
    EXPECT_LE(ali_to, p->second.to + 3) << line;
    EXPECT_GT(std::stoi(f[16]), std::stoi(f[15])) << "model coordinates come from the alignment step: " << line;
  }
  EXPECT_GE(domain_rows, static_cast<int>(planted.size()));

  // The report: three sections, each closed by "//", the statistics of 30 targets, the
  // alignments of the planted domains, and "[ok]" once at the end.
  std::size_t sections = 0;
  for (std::size_t at = 0; (at = report.find("\n//\n", at)) != std::string::npos; ++at) ++sections;
  EXPECT_EQ(sections, 3u);
  EXPECT_NE(report.find("Query:       famB  [M=70]\nAccession:   PF99999.1\nDescription: second family\n"),
            std::string::npos);
  EXPECT_NE(report.find("Target sequences:                         30  ("), std::string::npos);
  EXPECT_NE(report.find("Domain annotation for each sequence (and alignments):\n>> prot"), std::string::npos);
  EXPECT_NE(report.find("  == domain 1  score: "), std::string::npos);
  EXPECT_TRUE(report.ends_with("//\n[ok]\n"));
  // Table headers once, then the closing block.
  EXPECT_EQ(tbl.find("# target name"), tbl.rfind("# target name"));
  EXPECT_NE(tbl.find("#\n# Program:         profsearch\n"), std::string::npos);
  EXPECT_TRUE(tbl.ends_with("# [ok]\n"));
}

TEST_F(SearchRun, ThreadCountDoesNotChangeAnyOutput) {
  profsearch::run(args("seq"));
  for (std::uint64_t threads : {2u, 4u, 16u}) {
    ProfsearchArgs a = args("par");
    a.threads = threads;
    profsearch::run(a);
    std::string expected = read("seq.out");
    // Only the banner's thread line and the output names differ.
    for (const char* ext : {".out", ".tbl", ".domtbl"}) {
      std::string from = "seq" + std::string(ext), to = "par" + std::string(ext);
      for (std::size_t at; (at = expected.find(from)) != std::string::npos;) expected.replace(at, from.size(), to);
    }
    const std::string rule = "# - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n";
    const std::size_t second_rule = expected.find(rule, expected.find(rule) + 1);
    expected.insert(second_rule, fmt::format("# number of worker threads:        {}\n", threads));
    EXPECT_EQ(read("par.out"), expected) << threads;
    EXPECT_EQ(table_rows(read("par.tbl")).size(), table_rows(read("seq.tbl")).size());
    std::string seq_tbl = read("seq.tbl"), par_tbl = read("par.tbl");
    EXPECT_EQ(par_tbl.substr(0, par_tbl.find("#\n# Program")), seq_tbl.substr(0, seq_tbl.find("#\n# Program")));
    std::string seq_dom = read("seq.domtbl"), par_dom = read("par.domtbl");
    EXPECT_EQ(par_dom.substr(0, par_dom.find("#\n# Program")), seq_dom.substr(0, seq_dom.find("#\n# Program")));
  }
}

// A discarded report ("NUL") leaves both tables as they are beside a written one, the domain
// table's alignment coordinates included, whether or not the domain table is asked for.
TEST_F(SearchRun, DiscardedReportLeavesTheTablesAlike) {
  profsearch::run(args("kept"));
  const auto body = [&](const std::string& name) {
    const std::string text = read(name);
    return text.substr(0, text.find("#\n# Program"));
  };
  ASSERT_FALSE(table_rows(body("kept.tbl")).empty());
  struct Case {
    const char* tag;
    bool domain_table;
  };
  for (const Case& c : {Case{"both", true}, Case{"tbl", false}}) {
    ProfsearchArgs a = args(c.tag);
    a.output = "NUL";
    if (!c.domain_table) a.domtblout.reset();
    profsearch::run(a);
    EXPECT_FALSE(fs::exists(dir / "NUL")) << c.tag;
    EXPECT_EQ(body(std::string(c.tag) + ".tbl"), body("kept.tbl")) << c.tag;
    if (c.domain_table) {
      EXPECT_EQ(body(std::string(c.tag) + ".domtbl"), body("kept.domtbl"));
    }
    EXPECT_EQ(fs::exists(dir / (std::string(c.tag) + ".domtbl")), c.domain_table) << c.tag;
  }
}

TEST_F(SearchRun, BannerAndSettingsLines) {
  ProfsearchArgs a = args("opt");
  a.max = true;
  a.f1 = 0.5;
  a.seed = 0;
  a.z = 1000;
  a.no_ali = true;
  a.textw = 0;
  profsearch::run(a);
  const std::string report = read("opt.out");
  for (const char* line :
       {"# Max sensitivity mode:            on [all heuristic filters off]\n",
        "# MSV filter P threshold:       <= 0.5\n", "# random number seed:              one-time arbitrary\n",
        "# sequence search space set to:    1000\n", "# show alignments in output:       no\n",
        "# max ASCII text line length:      0\n",
        "Initial search space (Z):               1000  [as set by --Z on cmdline]\n",
        // Under max every filter passes every target, whatever F1 says.
        "Passed MSV filter:                        30  (1); expected 30.0 (1)\n",
        "Passed bias filter:                       30  (1); expected 30.0 (1)\n",
        "Domain annotation for each sequence:\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(report.find("Alignments for each domain"), std::string::npos);
}

TEST_F(SearchRun, DescriptionsCutToTheLineWidth) {
  std::mt19937 rng(7);
  const std::string desc(300, 'd');
  const std::string fasta = ">ten_bytes_ " + desc + "\n" + testing::random_residues(Alphabet::amino(), 30, rng) +
                            member_of(models[0], rng) + "\n";
  base::write_file_atomic(dir / "targets.fa", fasta);
  for (bool unlimited : {false, true}) {
    ProfsearchArgs a = args("cut");
    a.textw = 200;
    a.no_textw = unlimited;
    profsearch::run(a);
    const std::string report = read("cut.out");
    // Hit list: 200 - 10 - 61 = 129 bytes; ">>" line: 200 - 10 - 5 = 185 bytes.
    const std::size_t list = unlimited ? 300 : 129, header = unlimited ? 300 : 185;
    EXPECT_NE(report.find("  ten_bytes_  " + std::string(list, 'd') + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find(">> ten_bytes_  " + std::string(header, 'd') + "\n"), std::string::npos);
    // The per-sequence table keeps the whole description.
    EXPECT_NE(read("cut.tbl").find(" " + desc + "\n"), std::string::npos);
  }
}

// The table columns are sized by the hits that passed the reporting test when they were found,
// against the targets seen so far: the first target's hit is measured against a search space of
// one target, so with a reporting E-value below its own it does not widen the name column.
TEST_F(SearchRun, TableColumnsSizedByHitsReportableWhenFound) {
  std::mt19937 rng(3);
  const std::string name(30, 'n');
  std::string fasta = ">" + name + "\n" + testing::random_residues(Alphabet::amino(), 20, rng) +
                      member_of(models[0], rng) + "\n";
  for (int t = 0; t < 3; ++t) fasta += fmt::format(">t{}\n{}\n", t, testing::random_residues(Alphabet::amino(), 90, rng));
  base::write_file_atomic(dir / "targets.fa", fasta);
  struct Case {
    double e_value;
    std::size_t width;  // of the target name column
    std::size_t rows;
  };
  for (const Case c : {Case{1e-300, 20, 0}, Case{10, 30, 1}}) {
    SCOPED_TRACE(c.e_value);
    ProfsearchArgs a = args("width");
    a.e_value = c.e_value;
    profsearch::run(a);
    std::istringstream in(read("width.tbl"));
    std::string titles;
    std::getline(in, titles);
    std::getline(in, titles);
    EXPECT_EQ(titles.substr(0, c.width + 11), "#" + fmt::format("{:<{}}", " target name", c.width - 1) + " accession ")
        << titles;
    std::size_t found = 0;
    for (const Row& r : table_rows(read("width.tbl"))) found += r.target == name && r.query == "famA";
    EXPECT_EQ(found, c.rows);
  }
}

TEST_F(SearchRun, TargetFileEdgeCases) {
  struct Case {
    std::string fasta;
    std::string expect;  // a report line, or the error message
    bool fails;
  };
  const std::string targets = (dir / "targets.fa").string();
  std::string packed;
  base::gzip_member(">a\nMKV\n", 6, packed);
  auto stat = [](const char* label, int n, const char* rest) { return fmt::format("{:<37}{:>7}  {}", label, n, rest); };
  const std::string zero = stat("Target sequences:", 0, "(0 residues searched)\n"),
                    zero_msv = stat("Passed MSV filter:", 0, "(nan); expected 0.0 (0.02)\n"),
                    one = stat("Target sequences:", 1, "(3 residues searched)\n"),
                    two = stat("Target sequences:", 2, "(6 residues searched)\n");
  const Case cases[] = {
      {"", zero, false},
      {"", zero_msv, false},
      {"\n\n>a\nMKV\n", one, false},
      // A residue outside the alphabet: searched as empty, its text still counted.
      {">a\nMK1V\n>b\nAC\n", two, false},
      {"junk\n>a\nMKV\n", "ligne avant header FASTA : junk", true},
      // A compressed file is named as such; other bytes that are not UTF-8 keep their message.
      {packed, targets + ": gzip-compressed; profsearch reads plain FASTA only (decompress it first)", true},
      {">a\nMK\xffV\n", targets + ": stream did not contain valid UTF-8", true},
  };
  for (const auto& c : cases) {
    base::write_file_atomic(dir / "targets.fa", c.fasta);
    fs::remove(dir / "edge.tbl");
    ProfsearchArgs a = args("edge");
    if (c.fails) {
      try {
        profsearch::run(a);
        ADD_FAILURE() << c.fasta;
      } catch (const base::Error& e) {
        EXPECT_EQ(std::string(e.what()), c.expect);
      }
      EXPECT_FALSE(fs::exists(dir / "edge.tbl")) << "a failed search leaves no table";
    } else {
      profsearch::run(a);
      EXPECT_NE(read("edge.out").find(c.expect), std::string::npos) << c.fasta << "\n" << read("edge.out");
    }
  }
  // Header names: a space right after ">" gives an empty name and the rest as description.
  const auto records = profsearch::parse_targets(">  x y \nAC\r\n>n1\tdesc\nM K\n>last");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].name, "");
  EXPECT_EQ(records[0].description, "x y");
  EXPECT_EQ(records[0].sequence, "AC");
  EXPECT_EQ(records[1].name, "n1");
  EXPECT_EQ(records[1].description, "desc");
  EXPECT_EQ(records[1].sequence, "M K");
  EXPECT_EQ(records[2].name, "last");
}

TEST_F(SearchRun, LibraryFailures) {
  base::write_file_atomic(dir / "empty.hmm", "");
  ProfsearchArgs a = args("bad");
  a.hmm_file = dir / "empty.hmm";
  EXPECT_THROW(profsearch::run(a), base::Error);
  EXPECT_FALSE(fs::exists(dir / "bad.out"));
  // A damaged second model fails the search after the first model's section.
  std::string lib = write_ascii_hmm(models[0]) + "PROFENG3/f\nNAME x\nLENG 2\nALPH amino\nHMM A\n  m->m\n";
  base::write_file_atomic(dir / "broken.hmm", lib);
  a.hmm_file = dir / "broken.hmm";
  try {
    profsearch::run(a);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_NE(std::string(e.what()).find("HMM header alphabet count 1"), std::string::npos) << e.what();
  }
  // A library that is missing or a folder: the system's message, for both programs.
  for (const fs::path& lib : {dir / "missing.hmm", dir}) {
    a = args("none");
    a.hmm_file = lib;
    for (int program = 0; program < 2; ++program) {
      try {
        if (program == 0) {
          profsearch::run(a);
        } else {
          profpress::run({lib, true});
        }
        ADD_FAILURE() << lib;
      } catch (const base::Error& e) {
        const std::string why = lib == dir ? "Is a directory" : "No such file or directory";
        EXPECT_EQ(std::string(e.what()), lib.string() + ": " + why);
      }
    }
  }
  // An output that is an input is refused before anything is written.
  a = args("same");
  a.tblout = a.seq_file;
  EXPECT_THROW(profsearch::run(a), base::Error);
  EXPECT_EQ(table_rows(read("targets.fa")).size(), 0u);
  EXPECT_EQ(read("targets.fa").substr(0, 7), ">prot00");
}

TEST_F(SearchRun, PressWritesFourFilesAndIndex) {
  const std::string base = (dir / "lib.hmm").string();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  profpress::run({dir / "lib.hmm", false});
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with("WARNING: .p3f and .p3p produced as STUBS"));
  EXPECT_TRUE(said.starts_with("# profpress :: prepare an HMM database for faster profscan searches\n"));
  EXPECT_NE(said.find("Working...    done.\nPressed and indexed 3 HMMs (from " + base + ").\n"), std::string::npos);
  EXPECT_NE(said.find("Profiles (remainder) pressed into: " + base + ".p3p (STUB v0.5.1)\n"), std::string::npos);
  auto back = read_pressed_models(base + ".p3m");
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back.value().size(), 3u);
  EXPECT_EQ(back.value()[1].name, "famB");
  EXPECT_EQ(back.value()[1].accession, models[1].accession);
  EXPECT_EQ(read("lib.hmm.p3f"), std::string("\xf3\xe6\xe6\xb3", 4));
  EXPECT_EQ(read("lib.hmm.p3p"), std::string("\xf3\xf0\xe6\xb3", 4));
  // The index holds each model's record offset: the sizes of the records before it.
  SsiIndex expected;
  expected.add_file(base + ".p3m");
  std::string p3m;
  for (const auto& m : back.value()) {
    expected.primary.push_back({m.name, 0, p3m.size(), 0, 0});
    write_pressed_model(p3m, m);
  }
  std::string p3i;
  expected.write(p3i);
  EXPECT_EQ(read("lib.hmm.p3i"), p3i);
  EXPECT_EQ(read("lib.hmm.p3m"), p3m);

  // Without force, any existing pressed file stops the run before anything is written.
  fs::remove(base + ".p3m");
  try {
    profpress::run({dir / "lib.hmm", false});
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), base + ".p3f already exists (use -f to overwrite)");
  }
  EXPECT_FALSE(fs::exists(base + ".p3m"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  profpress::run({dir / "lib.hmm", true});
  EXPECT_EQ(read("lib.hmm.p3m"), p3m);

  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();

  // A library that is empty, not a library, or damaged in a model: an error naming the library
  // and the model, and no pressed file, never a press of the models before the damage.
  const std::string two = write_ascii_hmm(models[0]) + write_ascii_hmm(models[1]);
  const std::string third = write_ascii_hmm(models[2]);
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"", "no profile in the library"},
      {"\n\n", "model 1: expected magic PROFENG3/f ou PROFENG3/e, trouvé: "},
      // A blank line where a model's magic line is due, here between two models.
      {two + "\n" + third, "model 3: expected magic PROFENG3/f ou PROFENG3/e, trouvé: "},
      {"garbage\nmore garbage\n", "model 1: expected magic PROFENG3/f ou PROFENG3/e, trouvé: garbage"},
      {two + "PROFENG3/f\nNAME broken\n", "model 3: format: header not terminated"},
      {two + third.substr(0, third.find('\n', third.size() / 2) + 1),
       "model 3: format: truncated model (unexpected end of file)"},
      {two + third.substr(0, third.size() - 3), "model 3: format: truncated model (unexpected end of file)"},
  };
  int n = 0;
  for (const auto& [text, why] : bad) {
    const fs::path damaged = dir / ("damaged" + std::to_string(n++) + ".hmm");
    SCOPED_TRACE(damaged.string());
    base::write_file_atomic(damaged, text);
    try {
      profpress::run({damaged, false});
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), damaged.string() + ": " + why);
    }
    for (const char* ext : {".p3m", ".p3i", ".p3f", ".p3p"}) EXPECT_FALSE(fs::exists(damaged.string() + ext)) << ext;
  }
  // The whole library, its models back to back, presses all three.
  base::write_file_atomic(dir / "whole.hmm", two + third);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  profpress::run({dir / "whole.hmm", false});
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(dir / "whole.hmm.p3m"));
}

// A press of a set that a search is opening renames none of its files until the search has them:
// the old set stays whole meanwhile.
TEST_F(SearchRun, APressWaitsWhileASearchOpensTheSet) {
  const std::string base = (dir / "lib.hmm").string();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  profpress::run({dir / "lib.hmm", false});
  base::write_file_atomic(dir / "lib.hmm", write_ascii_hmm(models[0]));
  std::future<void> pressed;
  std::optional<base::FolderLock> opening(std::in_place, base + ".p3m", base::FolderLock::Kind::shared);
  pressed = std::async(std::launch::async, [&] { profpress::run({dir / "lib.hmm", true}); });
  EXPECT_EQ(pressed.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
  auto before = read_pressed_models(base + ".p3m");
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(before.value().size(), 3u);
  opening.reset();
  pressed.get();
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  auto after = read_pressed_models(base + ".p3m");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value().size(), 1u);
}

TEST(Tail, ClosingBlockOfTables) {
  const std::string t = tabular_tail("q.hmm", "t.fa", {"prog", "-E", "1"});
  EXPECT_TRUE(t.starts_with("#\n# Program:         profsearch\n# Version:         3.4 ("));
  EXPECT_NE(t.find("# Pipeline mode:   SEARCH\n# Query file:      q.hmm\n# Target file:     t.fa\n"
                   "# Option settings: prog -E 1\n# Current dir:     "),
            std::string::npos);
  EXPECT_TRUE(t.ends_with("# Date:            -\n# [ok]\n"));
  ::testing::internal::CaptureStderr();
  auto clock = std::chrono::steady_clock::now();
  profsearch::phase_mark(true, "read_hmm", clock);
  profsearch::phase_mark(false, "hidden", clock);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("PHASE             read_hmm : ")) << err;
  EXPECT_TRUE(err.ends_with(" ms\n"));
  EXPECT_EQ(err.find("hidden"), std::string::npos);
}

}  // namespace
}  // namespace orvan::profile
