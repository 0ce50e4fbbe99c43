#include "orvan/profile/scan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>

#include "model_maker.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/profile/pressed.hpp"
#include "orvan/profile/profpress.hpp"

namespace orvan::profile {
namespace {

namespace fs = std::filesystem;

struct ScanFixture : ::testing::Test {
  fs::path dir;
  std::vector<Hmm> models;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("profile_scan_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    for (int m = 0; m < 5; ++m) {
      Hmm h = testing::random_model(40 + 7 * m, Alphabet::amino(), 100 + m);
      h.name = "fam" + std::to_string(m);
      h.accession = "PF0000" + std::to_string(m);
      h.description = "family number " + std::to_string(m);
      h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
      h.composition = NullModel::amino().frequencies;
      models.push_back(std::move(h));
    }
    // The four pressed files, as the press step writes them.
    std::string p3m;
    SsiIndex index;
    const std::string stem = (dir / "lib.hmm").string();
    index.add_file(stem + ".p3m");
    for (const auto& h : models) {
      index.primary.push_back({h.name, 0, p3m.size(), 0, 0});
      write_pressed_model(p3m, h);
    }
    std::string p3i;
    index.write(p3i);
    base::write_file_atomic(stem + ".p3m", p3m);
    base::write_file_atomic(stem + ".p3i", p3i);
    base::write_file_atomic(stem + ".p3f", std::string("\xf3\xe6\xe6\xb3", 4));
    base::write_file_atomic(stem + ".p3p", std::string("\xf3\xf0\xe6\xb3", 4));
    // Queries 1..4 carry a copy of family 3, 1, 4 and nothing; query 5 has a refused character.
    std::mt19937 rng(6);
    auto sample = [&](const Hmm& h) {
      std::string s;
      for (int k = 1; k <= h.m; ++k) {
        std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
        s.push_back(h.alphabet.symbols[pick(rng)]);
      }
      return s;
    };
    std::string fasta;
    const int family[] = {3, 1, 4, -1};
    for (int q = 0; q < 4; ++q) {
      std::string seq = testing::random_residues(models[0].alphabet, 30, rng);
      if (family[q] >= 0) seq += sample(models[family[q]]);
      seq += testing::random_residues(models[0].alphabet, 25, rng);
      fasta += ">" + std::to_string(q + 1) + " protein " + std::to_string(q + 1) + "\n" + seq + "\n";
    }
    fasta += ">5\nMKV1LL\n";
    base::write_file_atomic(dir / "q.faa", fasta);
  }
  void TearDown() override {
    if (!std::getenv("KEEP_SCAN")) fs::remove_all(dir);
  }

  ScanArgs args() {
    ScanArgs a;
    a.hmmdb = dir / "lib.hmm";
    a.seqfile = dir / "q.faa";
    a.output = dir / "report.txt";
    a.tblout = dir / "hits.tbl";
    a.domtblout = dir / "hits.domtbl";
    a.acc = true;
    a.program_arguments = {"annotwell", "run"};
    return a;
  }
};

// The rows as the annotation cascade reads them back: profile name, query name, description.
std::vector<std::array<std::string, 3>> read_table(const fs::path& p) {
  std::vector<std::array<std::string, 3>> rows;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ws(line);
    std::vector<std::string> f;
    for (std::string w; ws >> w;) f.push_back(w);
    if (f.size() < 19) continue;
    std::string desc;
    for (std::size_t i = 18; i < f.size(); ++i) desc += (i > 18 ? " " : "") + f[i];
    rows.push_back({f[0], f[2], desc});
  }
  return rows;
}

TEST_F(ScanFixture, BestProfilePerQuery) {
  scan_run(args());
  auto rows = read_table(dir / "hits.tbl");
  std::map<std::string, std::string> best;
  for (auto& r : rows) best.emplace(r[1], r[0]);  // first row of a query is its best
  EXPECT_EQ(best["1"], "fam3");
  EXPECT_EQ(best["2"], "fam1");
  EXPECT_EQ(best["3"], "fam4");
  EXPECT_FALSE(best.count("5"));  // not digitisable: skipped
  for (auto& r : rows) {
    if (r[0] == "fam3") {
      EXPECT_EQ(r[2], "family number 3");
    }
  }
  const std::string report = base::read_file(dir / "report.txt");
  EXPECT_NE(report.find("# profprobe :: search sequence(s) against a profile database\n"), std::string::npos);
  EXPECT_NE(report.find("# prefer accessions over names:    yes\n"), std::string::npos);
  EXPECT_NE(report.find("Query:       1  [L="), std::string::npos);
  EXPECT_NE(report.find(">> PF00003  family number 3\n"), std::string::npos);
  EXPECT_NE(report.find("  Alignments for each domain:\n"), std::string::npos);
  EXPECT_NE(report.find(" PP\n"), std::string::npos);
  EXPECT_NE(report.find("   [No hits detected that satisfy reporting thresholds]\n"), std::string::npos);
  // A query with no reported profile: the empty list, the empty annotation, then the summary.
  const std::size_t q4 = report.find("Query:       4  [L=");
  ASSERT_NE(q4, std::string::npos);
  const std::string section = report.substr(q4, report.find("//\n", q4) - q4);
  EXPECT_NE(section.find("]\nDescription: protein 4\nScores for complete sequence (score includes all domains):\n"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find(" -----------\n\n   [No hits detected that satisfy reporting thresholds]\n\n\nDomain "
                         "annotation for each model (and alignments):\n\n   [No targets detected that satisfy "
                         "reporting thresholds]\n\n\nInternal pipeline statistics summary:\n"),
            std::string::npos)
      << section;
  EXPECT_EQ(report.substr(report.size() - 8), "//\n[ok]\n");
  const std::string tbl = base::read_file(dir / "hits.tbl");
  EXPECT_NE(tbl.find("# Pipeline mode:   SCAN\n# Query file:      "), std::string::npos);
  EXPECT_NE(tbl.find("# Option settings: annotwell run\n"), std::string::npos);
  const std::string dom = base::read_file(dir / "hits.domtbl");
  EXPECT_NE(dom.find("fam3 "), std::string::npos);
}

// Workers share the queries out and their texts are joined in query order: the tables and the
// report past its header (which names the worker count) are those of one worker. The first
// query is the one refused, so the tables' column widths come from a later one.
TEST_F(ScanFixture, WorkersGiveTheTextsOfOneWorker) {
  const std::string one = base::read_file(dir / "q.faa");
  std::string many = ">0\nMKV1LL\n";
  for (int copy = 0; copy < 9; ++copy) {
    std::string renamed = one;
    for (std::size_t at = renamed.find('>'); at != std::string::npos; at = renamed.find('>', at + 1))
      renamed.insert(at + 1, "copy" + std::string(copy, 'x'));
    many += renamed;
  }
  base::write_file_atomic(dir / "q.faa", many);
  std::vector<std::array<std::string, 3>> first;
  for (const char* cpu : {"", "2", "3", "8"}) {
    SCOPED_TRACE(cpu);
    ScanArgs a = args();
    if (*cpu) a.cpu = cpu;
    scan_run(a);
    const std::string report = base::read_file(dir / "report.txt");
    const std::array<std::string, 3> texts = {report.substr(report.find("Query:")), base::read_file(dir / "hits.tbl"),
                                              base::read_file(dir / "hits.domtbl")};
    if (first.empty()) {
      EXPECT_NE(texts[1].find("copyxxxxxxxx1 "), std::string::npos);  // the widest query name sets the widths
      first.push_back(texts);
    } else {
      for (std::size_t f = 0; f < texts.size(); ++f) EXPECT_TRUE(texts[f] == first[0][f]) << "text " << f;
    }
  }
}

TEST_F(ScanFixture, MissingFilesAndBadOptions) {
  fs::remove(dir / "lib.hmm.p3p");
  try {
    scan_run(args());
    FAIL();
  } catch (const ScanFatal& e) {
    EXPECT_EQ(e.top(), "Opened " + (dir / "lib.hmm").string() + ".p3m, a pressed HMM file; but no .p3p file found");
    EXPECT_EQ(e.exit_status, 1);
  }
  EXPECT_FALSE(fs::exists(dir / "hits.tbl"));
  ScanArgs a = args();
  a.hmmdb = dir / "nothing";
  EXPECT_THROW(scan_run(a), ScanFatal);
  base::write_file_atomic(dir / "lib.hmm.p3p", std::string("\xf3\xf0\xe6\xb3", 4));
  a = args();
  a.e_value = "ten";
  try {
    scan_run(a);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top().rfind("valeur d'option invalide « ten » : ", 0), 0u) << e.top();
  }
  // With --max the filter texts are never read.
  a = args();
  a.max = true;
  a.f1 = "bad";
  a.noali = true;
  EXPECT_NO_THROW(scan_run(a));
  base::write_file_atomic(dir / "lib.hmm.p3m", "");
  try {
    scan_run(args());
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "aucun profil lu dans " + (dir / "lib.hmm").string() + ".p3m");
  }
}

// A destination that cannot be made fails the run before the search, and nothing is written:
// not the report either, whose own place was good.
TEST_F(ScanFixture, DestinationThatCannotBeMadeFailsBeforeTheSearch) {
  for (const char* which : {"output", "tblout", "domtblout"}) {
    SCOPED_TRACE(which);
    fs::remove(dir / "report.txt");
    fs::remove(dir / "hits.tbl");
    fs::remove(dir / "hits.domtbl");
    ScanArgs a = args();
    const fs::path bad = dir / "no" / "such" / "file";
    if (std::string(which) == "output") a.output = bad;
    if (std::string(which) == "tblout") a.tblout = bad;
    if (std::string(which) == "domtblout") a.domtblout = bad;
    try {
      scan_run(a);
      FAIL() << "a destination in a missing folder was accepted";
    } catch (const base::Error& e) {
      EXPECT_NE(e.top().find(bad.string()), std::string::npos) << e.top();
    }
    for (const char* f : {"report.txt", "hits.tbl", "hits.domtbl"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
  }
}

// Without arguments named by the caller, the tables' closing block gives the running program's own
// (the scan runs inside it); and the core's stage timers are printed at the scan's start and end
// when the timing diagnostic asks for them.
TEST_F(ScanFixture, ClosingBlockNamesTheRunningProgramAndTimersArePrinted) {
  ScanArgs a = args();
  a.program_arguments.clear();
  std::string joined;
  for (const auto& arg : collect_args()) joined += (joined.empty() ? "" : " ") + arg;
  ASSERT_FALSE(joined.empty());
  ::setenv("PROFILE_PROFENG", "1", 1);
  ::testing::internal::CaptureStderr();
  scan_run(a);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("PROFILE_PROFENG");
  const std::string tbl = base::read_file(dir / "hits.tbl");
  EXPECT_NE(tbl.find("# Option settings: " + joined + "\n"), std::string::npos) << tbl;
  std::size_t printed = 0;
  for (std::size_t at = err.find("[PROFENG PROFILE]"); at != std::string::npos; at = err.find("[PROFENG PROFILE]", at + 1))
    ++printed;
  EXPECT_EQ(printed, 2u) << err;
  // Without the diagnostic nothing is printed.
  ::testing::internal::CaptureStderr();
  scan_run(a);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("[PROFENG PROFILE]"), std::string::npos);
}

// A press that switches the set while a search opens it: the search waits for the switch and reads
// the new models with their own index, never the new models with the old index.
TEST_F(ScanFixture, ASearchWaitsForARunningPress) {
  const std::string stem = (dir / "lib.hmm").string();
  std::string p3m;
  SsiIndex index;
  index.add_file(stem + ".p3m");
  for (int m = 0; m < 3; ++m) {
    index.primary.push_back({models[m].name, 0, p3m.size(), 0, 0});
    write_pressed_model(p3m, models[m]);
  }
  std::string p3i;
  index.write(p3i);
  std::future<std::string> searched;
  std::optional<base::FolderLock> pressing(std::in_place, stem + ".p3m", base::FolderLock::Kind::exclusive);
  searched = std::async(std::launch::async, [&] {
    try {
      scan_run(args());
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  });
  EXPECT_EQ(searched.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
  base::write_file_atomic(stem + ".p3m", p3m);
  EXPECT_EQ(searched.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  base::write_file_atomic(stem + ".p3i", p3i);
  pressing.reset();
  EXPECT_EQ(searched.get(), "");
  std::map<std::string, std::string> best;
  for (auto& r : read_table(dir / "hits.tbl")) best.emplace(r[1], r[0]);
  EXPECT_EQ(best["2"], "fam1");
  for (const auto& [query, profile] : best) EXPECT_TRUE(profile == "fam0" || profile == "fam1" || profile == "fam2");
}

}  // namespace
}  // namespace orvan::profile
