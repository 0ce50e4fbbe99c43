// The mutscan program run as users run it: its folder per test, the small database of real
// genes and the planted sample shared by the program's test files.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/mutscan/hitcore.hpp"

namespace orvan::mutscan::test {

namespace fs = std::filesystem;

inline const fs::path kData = fs::path(ORVAN_TEST_DIR) / "tests" / "data";
inline const fs::path kDb = kData / "db";
inline const fs::path kProgram = fs::path(ORVAN_BINARY_DIR) / "bin" / "mutscan";

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Seconds a case gives a run that it hands a FIFO or a device: a run that blocked on one, or read
// one for ever, fails its case at once instead of holding the suite until its time-out.
inline constexpr int kFifoOrDeviceRunSeconds = 10;

struct Outcome {
  int status = -1;
  std::string err;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mutscan-program-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A run given `limit` seconds is stopped after them (status 124, or 137 when it ignored the stop).
  Outcome run(const std::vector<std::string>& args, const std::string& env = "", int limit = 0) {
    std::string cmd =
        env + (limit > 0 ? " timeout -k 5 " + std::to_string(limit) : "") + " " + quote(kProgram.string());
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " 2>" + quote((dir_ / "stderr.txt").string()) + " >/dev/null";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "stderr.txt")};
  }

  fs::path dir_;
};

inline std::string gene(const std::string& name) {
  auto records = read_fasta_records(kDb / "klebsiella_pneumoniae" / (name + ".fsa"));
  return records.at(0).sequence;
}

// Deterministic filler bases.
inline std::string filler(std::size_t n, unsigned seed) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out += "ACGT"[(seed >> 16) & 3];
  }
  return out;
}

inline std::string codon_set(std::string s, int codon, const std::string& bases) {
  return s.replace(static_cast<std::size_t>(3 * (codon - 1)), 3, bases);
}

// The planted sample: a known and an unknown substitution (gyrA, on the reverse strand), a
// frameshift (parC), a codon insertion (pmrB), a codon deletion and a promoter change
// (ompK36 with its upstream stretch), a premature stop (mgrB).
inline std::string planted_sample() {
  std::string gyra = codon_set(codon_set(gene("gyrA"), 83, "TTG"), 10, "TGG");
  std::string parc = gene("parC");
  parc.erase(150, 1);
  std::string pmrb = gene("pmrB");
  pmrb.insert(600, "GAC");
  std::string promoter = gene("ompK36-promoter-size-30bp").substr(0, 30);
  promoter[18] = 'C';
  std::string ompk36 = gene("ompK36");
  ompk36.erase(447, 3);
  std::string mgrb = codon_set(gene("mgrB"), 30, "TAG");
  std::string out;
  auto add = [&](const std::string& name, const std::string& body, unsigned seed) {
    out += ">" + name + "\n" + filler(150, seed) + body + filler(150, seed + 1) + "\n";
  };
  add("contig_1 gyrA reverse", reverse_complement(gyra), 1);
  add("contig_2", parc, 3);
  add("contig_3", pmrb, 5);
  add("contig_4", promoter + ompk36, 7);
  add("contig_5", mgrb, 9);
  return out;
}

}  // namespace orvan::mutscan::test
