/*
 * Checks how settings read from the environment pick the way a hash table is opened, and which
 * combinations are refused. Settings come from a map wrapped as a lookup function, so the process
 * environment is never changed and cases can't affect one another. Each case runs the choice
 * against a small table on disk and compares both what was written to the error stream and how it
 * ended: a counters line or a refusal message. A last test opens a damaged table by several routes
 * and compares their messages.
 */
#include "orvan/taxsorter/table_choice.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "orvan/taxsorter/db_writer.hpp"
#include "orvan/taxsorter/files.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;
using Vars = std::map<std::string, std::string>;

// The map is captured by value because the returned function outlives the caller's temporary. An
// unset name gives nullopt, while a name set to an empty string gives that string; one case below
// depends on the difference.
Environment env_of(const Vars& vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Owns the folder with a table of 100 entries. The fixed seed gives the same keys on every run,
// and the cases share the one file, since choosing a table needs only its folder.
struct Db {
  TempDir dir{"choice"};
  Db() {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    std::mt19937_64 rng(9);
    for (int i = 0; i < 100; ++i) entries.emplace_back(rng(), 1 + i);
    dbwriter::write_file(dir.file("hash.tsd"), dbwriter::encode_hash(entries, 200, 16));
  }
  // The error-stream text and the refusal (or the front end's counters line, with stats on).
  std::pair<std::string, std::string> choose(Vars vars) const {
    char* text = nullptr;
    std::size_t size = 0;
    // An in-memory stream stands in for stderr so its text can be compared exactly.
    std::FILE* err = ::open_memstream(&text, &size);
    std::string outcome;
    try {
      // Set on this call's own copy of the settings, so that a successful choice has counters to
      // report.
      vars["ORVAN_EXPERIMENT_CACHE_STATS"] = "1";
      const ChosenTable t = choose_table(dir.str(), env_of(vars), err);
      outcome = cache_stats_line(*t.table, env_of(vars));
    } catch (const Sortie& s) {
      // Checked here so that every refusal in the table is also held to exit code 2.
      EXPECT_EQ(s.code(), 2);
      outcome = s.what();
    }
    // Closing flushes the stream and makes text and size final, so it must come before they are
    // read. The buffer then belongs to the caller and is freed after copying.
    std::fclose(err);
    std::string written(text, size);
    std::free(text);
    return {written, outcome};
  }
};

TEST(TableChoice, ProfilesBudgetsAndRefusals) {
  Db db;
  struct Case {
    Vars vars;
    std::string err;
    std::string outcome;  // a refusal, or the start of the counters line
  };
  const std::string profile_line = "\n[ORVAN experimental profile] ";
  // Order of checks matters: profile "a" is announced before it is refused, but "\xff" is refused
  // with nothing written. An empty block size still counts as set and clashes with a profile. A
  // query budget equal to the total passes the "exceeds" check, then fails because no room is left
  // for a block. Block size "x" is refused, while "\xff" is accepted as if unset. Accounted bytes
  // stay within their budgets: 983360 of 1000000, 9368 of 10000.
  const Case cases[] = {
      {{}, "", ""},
      {{{"ORVAN_EXPERIMENT_PROFILE", "C"}}, profile_line + "C\n", "[ORVAN experimental cache] mmap_checked=1\n"},
      {{{"ORVAN_EXPERIMENT_PROFILE", "B"}}, profile_line + "B\n", "[ORVAN experimental cache] query_hits=0 "},
      {{{"ORVAN_EXPERIMENT_PROFILE", "A"}}, profile_line + "A\n", "[ORVAN experimental cache] query_hits=0 "},
      {{{"ORVAN_EXPERIMENT_PROFILE", "a"}}, profile_line + "a\n", "experimental profile must be A, B or C"},
      {{{"ORVAN_EXPERIMENT_PROFILE", "A"}, {"ORVAN_EXPERIMENT_BLOCK_BYTES", ""}},
       "",
       "profile cannot be combined with legacy cache variables"},
      {{{"ORVAN_EXPERIMENT_PROFILE", "\xff"}}, "", "invalid experimental profile encoding"},
      {{{"ORVAN_EXPERIMENT_IO_READERS", "2"}}, "", "parallel readers require the experimental query cache"},
      {{{"ORVAN_EXPERIMENT_IO_READERS", "2"}, {"ORVAN_EXPERIMENT_QUERY_CACHE_BYTES", "5000"}},
       "",
       "query cache needs an explicit total cache budget"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "abc"}}, "", "invalid experimental cache budget"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "\xff"}}, "", "invalid experimental cache budget"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "1000000"}, {"ORVAN_EXPERIMENT_BLOCK_BYTES", "x"}},
       "",
       "invalid experimental cache block size"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "1000000"}, {"ORVAN_EXPERIMENT_QUERY_CACHE_BYTES", "2000000"}},
       "",
       "query-cache budget exceeds total cache budget"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "1000000"}, {"ORVAN_EXPERIMENT_QUERY_CACHE_BYTES", "1000000"}},
       "",
       "\ntaxsorter: hash.tsd : Invalid hash file format: cache budget cannot hold one block and metadata"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "+1000000"}, {"ORVAN_EXPERIMENT_BLOCK_BYTES", "\xff"}},
       "",
       "[ORVAN experimental cache] block_hits=0 block_misses=0 block_bytes_read=0 block_accounted_bytes=983360 "
       "block_slots=15"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "1000000"},
        {"ORVAN_EXPERIMENT_QUERY_CACHE_BYTES", "10000"},
        {"ORVAN_EXPERIMENT_BLOCK_BYTES", "4096"}},
       "",
       "[ORVAN experimental cache] query_hits=0 query_misses=0 query_errors=0 query_accounted_bytes=9368 "
       "query_slots=384 block_hits=0 "},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "1000000"},
        {"ORVAN_EXPERIMENT_QUERY_CACHE_BYTES", "10000"},
        {"ORVAN_EXPERIMENT_IO_READERS", "x"}},
       "",
       "invalid experimental reader count"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "1000000"},
        {"ORVAN_EXPERIMENT_QUERY_CACHE_BYTES", "10000"},
        {"ORVAN_EXPERIMENT_IO_READERS", "5"}},
       "",
       "\ntaxsorter: parallel hash : Invalid hash file format: parallel cache needs between one and four readers"},
      {{{"ORVAN_EXPERIMENT_CACHE_BYTES", "1000000"}, {"ORVAN_EXPERIMENT_QUERY_CACHE_BYTES", "100"}},
       "",
       "\ntaxsorter: query cache : Invalid hash file format: query cache budget cannot hold one entry per shard"},
  };
  for (const auto& c : cases) {
    const auto [err, outcome] = db.choose(c.vars);
    EXPECT_EQ(err, c.err) << outcome;
    // Only the start is compared, so a case may leave out the later counters.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << outcome;
    // An empty prefix matches anything, so a case expecting no counters needs this exact check.
    if (c.outcome.empty()) {
      EXPECT_EQ(outcome, "");
    }
  }
}

// A file of 10 zero bytes is shorter than the 32-byte header. Each route detects this in its own
// way, so the wording after the common "taxsorter:" prefix differs with the profile.
TEST(TableChoice, LoadFailuresNameTheFrontEnd) {
  TempDir dir("choice_bad");
  dbwriter::write_file(dir.file("hash.tsd"), std::vector<std::uint8_t>(10, 0));
  const auto refusal = [&](Vars vars) {
    try {
      choose_table(dir.str(), env_of(vars), stderr);
    } catch (const Sortie& s) {
      return std::string(s.what());
    }
    // Reached only if the damaged table was accepted; the empty string then fails the comparison.
    return std::string();
  };
  EXPECT_EQ(refusal({}),
            "\ntaxsorter: hash.tsd : Invalid hash file format: file too small : 10 bytes (need >= 32 for header)");
  EXPECT_EQ(refusal({{"ORVAN_EXPERIMENT_PROFILE", "C"}}),
            "\ntaxsorter: checked mmap : Invalid hash file format: hash header shorter than 32 bytes");
  EXPECT_EQ(refusal({{"ORVAN_EXPERIMENT_PROFILE", "A"}}),
            "\ntaxsorter: parallel hash : I/O error: hash table read incomplete");
}

}  // namespace
}  // namespace orvan::taxsorter
