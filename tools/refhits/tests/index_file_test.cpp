#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "orvan/base/fastx.hpp"
#include "orvan/refhits/compress.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

void dump(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

int code(char c) {
  switch (c | 0x20) {
    case 'a':
      return 0;
    case 'c':
      return 1;
    case 'g':
      return 2;
    case 't':
      return 3;
    default:
      return -1;
  }
}

using Expected = std::map<std::uint64_t, std::vector<std::uint32_t>>;

// Adds every k-mer of the templates (no N) to the map and to the expected lists.
void add_templates(GenericHashMap& m, const std::vector<std::string>& seqs, Expected& want) {
  std::uint32_t t = 0;
  std::string first_wrong;
  for (const auto& s : seqs) {
    ++t;
    std::uint64_t key = 0;
    std::uint32_t valid = 0;
    for (char ch : s) {
      int c = code(ch);
      if (c < 0) {
        valid = 0;
        continue;
      }
      key = ((key << 2) | std::uint64_t(c)) & m.key_mask;
      if (++valid < m.mlen) continue;
      bool added = m.add(key, t);
      auto& list = want[key];
      // One assertion for the whole build: the first k-mer whose add result was wrong.
      bool fresh = list.empty() || list.back() != t;
      if (added != fresh && first_wrong.empty())
        first_wrong =
            "template " + std::to_string(t) + " key " + std::to_string(key) + " add gave " + (added ? "true" : "false");
      if (added) list.push_back(t);
    }
    m.db_size = t + 1;
  }
  EXPECT_EQ(first_wrong, "");
}

std::vector<std::string> resfinder_genes(std::size_t limit) {
  std::vector<std::string> out;
  auto reader = base::FastxReader::open("/usr/share/resfinder/db/beta-lactam.fsa");
  base::SeqRecord rec;
  while (out.size() < limit && reader.next(rec)) out.push_back(rec.seq);
  return out;
}

// Every expected key is found with exactly its list; one assertion naming the first key that differs.
void expect_same(const HashMapRefhits& map, const Expected& want) {
  for (const auto& [key, list] : want) {
    auto view = map.find(key);
    if (!view) {
      ADD_FAILURE() << "key " << key << " not found";
      return;
    }
    if (auto got = value_list_to_vec(*view); got != list) {
      EXPECT_EQ(got, list) << "key " << key;
      return;
    }
  }
}

struct Case {
  const char* name;
  std::uint64_t table;
  std::uint32_t mlen;
  std::uint32_t flag;
  std::uint64_t wide_at = kWideAt;
};

TEST(IndexFile, ResFinderGenesRoundTripInBothLoaders) {
  if (!fs::exists("/usr/share/resfinder/db/beta-lactam.fsa")) GTEST_SKIP() << "no ResFinder genes";
  auto genes = resfinder_genes(300);
  const Case cases[] = {{"hashed_mixed_k16", 1024, 16, 1},
                        {"hashed_plain_k17", 1024, 17, 0},
                        {"direct_k8", 65536, 8, 0},
                        {"grows_to_direct_k7", 64, 7, 0},
                        // The 8-byte exist and value-index forms, reached with a lowered limit.
                        {"hashed_wide", 1024, 16, 1, 1000},
                        {"direct_wide", 65536, 8, 0, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = testing::scratch_dir(c.name);
    GenericHashMap m(c.table, c.mlen, c.mlen, c.flag);
    Expected want;
    add_templates(m, genes, want);
    bool direct = m.direct();
    compress_db(std::move(m), (dir / "db").string(), c.wide_at);
    std::string bytes = slurp(dir / "db.comp.b");
    ASSERT_GE(bytes.size(), 52u);

    // Distinct lists are stored once: v_index sums their length + 1.
    std::set<std::vector<std::uint32_t>> distinct;
    std::uint64_t v_index = 0;
    for (const auto& [k, list] : want)
      if (distinct.insert(list).second) v_index += list.size() + 1;

    for (bool mapped : {false, true}) {
      auto map = mapped ? map_index_file((dir / "db.comp.b").string(), c.wide_at)
                        : HashMapRefhits::load((dir / "db.comp.b").string(), c.wide_at);
      EXPECT_EQ(map.in_memory, !mapped);
      // The file's length follows from the header and the width rules.
      auto w = index_widths(map.db_size, map.mlen, map.hashed ? map.size + 1 : map.size, map.n, map.v_index, c.wide_at);
      EXPECT_EQ(w.exist, c.wide_at == kWideAt ? 4u : 8u);
      std::uint64_t table = map.hashed ? map.size + 1 : map.size;
      std::uint64_t expect_len = 52 + table * w.exist + map.v_index * w.values + 8;
      if (map.hashed) expect_len += (map.n + 1) * w.key + map.n * w.value_index;
      EXPECT_EQ(bytes.size(), expect_len);
      EXPECT_EQ(map.hashed, !direct);
      EXPECT_EQ(map.n, want.size());
      EXPECT_EQ(map.v_index, v_index);
      EXPECT_EQ(map.db_size, genes.size() + 1);
      EXPECT_EQ(map.kmersize, c.mlen);
      EXPECT_EQ(map.flag, c.flag);
      expect_same(map, want);
      // The mapping run's loader adds the key filter to the hashed form: it keeps every key, and
      // for any key the filter, the slot check and the lookup agree with the key set.
      if (c.wide_at == kWideAt) {
        auto filtered = load_mapping_index((dir / "db.comp.b").string(), mapped);
        EXPECT_EQ(filtered.key_filter.empty(), direct);
        expect_same(filtered, want);
        std::uint64_t x = 12345, first_wrong = 0, rejected = 0;
        bool wrong = false;
        for (int i = 0; i < 20000 && !wrong; ++i) {
          x = x * 6364136223846793005ull + 1442695040888963407ull;
          const std::uint64_t k = (x >> 11) & key_mask_for(c.mlen);
          const bool held = want.count(k) != 0;
          if (!filtered.might_hold(k)) ++rejected;
          wrong = filtered.find(k).has_value() != held || (held && !filtered.might_hold(k)) ||
                  (held && !filtered.may_hold(k)) || map.find(k).has_value() != held;
          if (wrong) first_wrong = k;
        }
        EXPECT_FALSE(wrong) << "key " << first_wrong;
        // Random keys are nearly all absent, and the filter turns most of them away.
        if (!direct) {
          EXPECT_GT(rejected, 15000u);
        }
      }
      // Keys of no template are absent.
      std::uint64_t absent = 0;
      for (std::uint64_t k = 1; k < 2000 && absent < 50; k += 37)
        if (!want.count(k)) {
          ++absent;
          EXPECT_FALSE(map.find(k)) << k;
        }
      if (!direct)
        for (std::size_t i = 0; const auto& [key, list] : want)
          if (i++ % 97 == 0) {
            auto pos = map.find_key_position(key);
            ASSERT_TRUE(pos);
            EXPECT_EQ(map.key_index.get(*pos), key);
          }
    }

    // Every cut of the file inside the header or the arrays is refused by both loaders.
    std::size_t arrays_end = bytes.size() - 8;
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{51}, std::size_t{52}, std::size_t{60},
                            arrays_end / 2, arrays_end - 1}) {
      SCOPED_TRACE(cut);
      dump(dir / "cut.comp.b", bytes.substr(0, cut));
      try {
        HashMapRefhits::load((dir / "cut.comp.b").string(), c.wide_at);
        ADD_FAILURE() << "in-memory loader took a cut file";
      } catch (const base::Error& e) {
        EXPECT_EQ(e.root(), "failed to fill whole buffer");
      }
      try {
        map_index_file((dir / "cut.comp.b").string(), c.wide_at);
        ADD_FAILURE() << "mapped loader took a cut file";
      } catch (const base::Error& e) {
        EXPECT_EQ(e.root(), cut < 52 ? "failed to fill whole buffer" : "index mmap tronqué");
      }
      // A mapping run names the file and says it is cut short, whichever loader it uses.
      if (c.wide_at != kWideAt) continue;
      const std::string cut_path = (dir / "cut.comp.b").string();
      for (const bool mapped : {false, true}) {
        try {
          load_mapping_index(cut_path, mapped);
          ADD_FAILURE() << "a mapping run took a cut file";
        } catch (const base::Error& e) {
          EXPECT_EQ(e.top(), "index " + cut_path + " tronqué : le fichier finit avant ses tableaux") << mapped;
        }
      }
    }
    // A count of the header grown by a flipped high bit claims arrays far past the file's end:
    // both loaders refuse it before taking memory for them.
    // (The direct form sizes no array by `n`.)
    for (std::size_t field : {std::size_t{20}, std::size_t{28}, std::size_t{36}}) {
      SCOPED_TRACE(field);
      if (direct && field == 28) continue;
      std::string grown = bytes;
      grown[field + 5] = static_cast<char>(grown[field + 5] ^ 1);  // + 2^40
      dump(dir / "grown.comp.b", grown);
      try {
        HashMapRefhits::load((dir / "grown.comp.b").string(), c.wide_at);
        ADD_FAILURE() << "in-memory loader took a grown count";
      } catch (const base::Error& e) {
        EXPECT_EQ(e.root(), "failed to fill whole buffer");
      }
      EXPECT_THROW(map_index_file((dir / "grown.comp.b").string(), c.wide_at), base::Error);
    }
    // No trailer: kmersize is mlen and flag 0; half a trailer: only the mapped loader fails. A map
    // whose keys lie in mixed buckets (flag 1) read so would answer no lookup: it is refused.
    dump(dir / "bare.comp.b", bytes.substr(0, arrays_end));
    dump(dir / "half.comp.b", bytes.substr(0, arrays_end + 4));
    for (bool mapped : {false, true}) {
      const std::string bare = (dir / "bare.comp.b").string();
      if (c.flag != 0) {
        EXPECT_THROW(mapped ? map_index_file(bare, c.wide_at) : HashMapRefhits::load(bare, c.wide_at), base::Error);
        continue;
      }
      auto map = mapped ? map_index_file(bare, c.wide_at) : HashMapRefhits::load(bare, c.wide_at);
      EXPECT_EQ(map.kmersize, c.mlen);
      EXPECT_EQ(map.flag, 0u);
    }
    if (c.flag == 0)
      EXPECT_EQ(HashMapRefhits::load((dir / "half.comp.b").string(), c.wide_at).flag, 0u);
    else
      EXPECT_THROW(HashMapRefhits::load((dir / "half.comp.b").string(), c.wide_at), base::Error);
    EXPECT_THROW(map_index_file((dir / "half.comp.b").string(), c.wide_at), base::Error);
    try {
      HashMapRefhits::attach_shared((dir / "db.comp.b").string());
      ADD_FAILURE();
    } catch (const MissingShared& e) {
      EXPECT_STREQ(e.what(), "DB e not shared, see refhits_shm");
    }
  }
}

TEST(IndexFile, LayoutOfSmallMaps) {
  auto dir = testing::scratch_dir("small");
  // Two keys with equal lists share one stored list; 4-byte keys for mlen 16, 8 for 17.
  for (std::uint32_t mlen : {16u, 17u}) {
    GenericHashMap m(8, mlen, mlen, 0);
    m.add(1, 1);
    m.add(2, 1);
    m.add(9, 1);  // bucket 1 again: the terminating key comes from another bucket
    m.db_size = 2;
    compress_db(std::move(m), (dir / "s").string());
    std::string b = slurp(dir / "s.comp.b");
    unsigned kw = mlen == 16 ? 4 : 8;
    EXPECT_EQ(b.size(), 52 + 8 * 4 + 2 * 2 + 4 * kw + 3 * 4 + 8);
    auto map = HashMapRefhits::load((dir / "s.comp.b").string());
    EXPECT_EQ(map.v_index, 2u);
    EXPECT_EQ(map.null_index, 3u);
    EXPECT_EQ(map.key_index.get(3), 1u);  // key_index is 1 9 2: the first key outside bucket 2
    EXPECT_EQ(map.key_index.get(0), 1u);
    EXPECT_EQ(map.key_index.get(1), 9u);
  }
  // An empty hashed map: n 0, exist all 0, one key element 0, no values.
  {
    GenericHashMap m(8, 12, 12, 1);
    compress_db(std::move(m), (dir / "e").string());
    auto map = map_index_file((dir / "e.comp.b").string());
    EXPECT_EQ(map.n, 0u);
    EXPECT_EQ(map.key_index.size(), 1u);
    EXPECT_EQ(map.exist.get(3), 0u);
    EXPECT_FALSE(map.find(5));
  }
  // Every key in one bucket has no terminating key.
  {
    GenericHashMap m(8, 12, 12, 0);
    m.add(3, 1);
    m.add(11, 1);
    EXPECT_THROW(compress_db(std::move(m), (dir / "one").string()), base::Error);
  }
  // 65534 templates store 2-byte values; 65535 (DB_size) and more store 4-byte values.
  for (std::uint32_t db_size : {65534u, 65535u}) {
    GenericHashMap m(16, 2, 2, 0);
    m.add(5, 7);
    m.db_size = db_size;
    compress_db(std::move(m), (dir / "w").string());
    auto map = HashMapRefhits::load((dir / "w.comp.b").string());
    EXPECT_EQ(map.values.width(), db_size == 65535 ? 4u : 2u);
    EXPECT_EQ(map.exist.get(4), 1u);
    EXPECT_EQ(value_list_to_vec(*map.find(5)), (std::vector<std::uint32_t>{7}));
  }
}

TEST(Files, OpenWithModeErrors) {
  try {
    open_with_mode("/nonexistent/x", "r");
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "sfopen: mode inconnu r");
  }
  try {
    open_with_mode("/nonexistent/x", "rb");
    ADD_FAILURE();
  } catch (const ExitError& e) {
    EXPECT_EQ(e.status(), ENOENT);
    EXPECT_EQ(std::string(e.what()).rfind("\nFilename:\t/nonexistent/x\nError: 2 (", 0), 0u);
  }
}

TEST(IndexFile, DamagedTerminatingKeyEndsTheBucketScan) {
  // Keys 1 9 | 2 and the terminating key 1; the damaged file's terminating key 18 lies in bucket 2,
  // so a scan for a missing key of bucket 2 must stop at the end of the keys instead of reading on.
  auto dir = testing::scratch_dir("damaged_terminator");
  GenericHashMap m(8, 16, 16, 0);
  m.add(1, 1);
  m.add(2, 1);
  m.add(9, 1);
  m.db_size = 2;
  compress_db(std::move(m), (dir / "s").string());
  std::string bytes = slurp(dir / "s.comp.b");
  const std::size_t terminator = 52 + 8 * 4 + 2 * 2 + 3 * 4;
  ASSERT_LT(terminator + 4, bytes.size());
  bytes[terminator] = 18;
  dump(dir / "d.comp.b", bytes);
  for (bool mapped : {false, true}) {
    auto map = mapped ? map_index_file((dir / "d.comp.b").string()) : HashMapRefhits::load((dir / "d.comp.b").string());
    ASSERT_EQ(map.key_index.get(3), 18u);
    EXPECT_FALSE(map.find(26)) << mapped;
    EXPECT_TRUE(map.find(2)) << mapped;
    EXPECT_TRUE(map.find(9)) << mapped;
  }
}

}  // namespace
}  // namespace orvan::refhits
