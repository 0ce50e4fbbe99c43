#include "orvan/readscrub/evaluator.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "orvan/readscrub/fastq_reader.hpp"

namespace orvan::readscrub::evaluator {

namespace {

constexpr std::size_t kMaxRecords = 262144;
constexpr std::uint64_t kMaxBases = 151ull * 262144ull;
constexpr std::size_t kMinRecords = 10000;
constexpr std::uint32_t kKeys = 1u << 20;
constexpr std::size_t kMinUnknownAdapter = 20;

constexpr std::array<std::pair<const char*, const char*>, 8> kKnown = {{
    {"AATGATACGGCGACCACCGAGATCTACACTCTTTCCCTACACGACGCTCTTCCGATCT", "Illumina TruSeq Universal Adapter"},
    {"AGATCGGAAGAGCACACGTCTGAACTCCAGTCA", "Illumina TruSeq Adapter Read 1"},
    {"AGATCGGAAGAGCGTCGTGTAGGGAAAGAGTGT", "Illumina TruSeq Adapter Read 2"},
    {"CTGTCTCTTATACACATCTCCGAGCCCACGAGAC", "Nextera Transposase Adapter 1"},
    {"CTGTCTCTTATACACATCTGACGCTGCCGACGA", "Nextera Transposase Adapter 2"},
    {"GATCGGAAGAGCACACGTCTGAACTCCAGTCAC", "Illumina TruSeq Adapter Read 1 (trimmed)"},
    {"GATCGTCGGACTGTAGAACTCTGAAC", "Illumina Small RNA Adapter 2"},
    {"TGGAATTCTCGGGTGCCAAGG", "Illumina Small RNA Adapter 1"},
}};

int code(char c) {
  switch (c) {
    case 'A':
      return 0;
    case 'T':
      return 1;
    case 'C':
      return 2;
    case 'G':
      return 3;
    default:
      return -1;
  }
}

// One direction of extension; nodes live in one array, children by base slot (byte & 7).
struct NucleotideTree {
  struct Node {
    std::array<std::int32_t, 8> child;
    std::uint64_t count = 0;
    char base = 0;
    Node() { child.fill(-1); }
  };
  std::vector<Node> nodes = std::vector<Node>(1);

  void add_walk(const std::string& seq, std::int64_t from, std::int64_t to, int step) {
    std::int32_t cur = 0;
    for (std::int64_t i = from; step > 0 ? i <= to : i >= to; i += step) {
      char b = seq[static_cast<std::size_t>(i)];
      if (b == 'N') break;
      unsigned slot = static_cast<unsigned char>(b) & 7u;
      std::int32_t next = nodes[static_cast<std::size_t>(cur)].child[slot];
      if (next < 0) {
        next = static_cast<std::int32_t>(nodes.size());
        nodes.emplace_back();
        nodes.back().base = b;
        nodes[static_cast<std::size_t>(cur)].child[slot] = next;
      }
      nodes[static_cast<std::size_t>(next)].count += 1;
      cur = next;
    }
  }

  std::pair<std::string, bool> dominant_path() const {
    std::string path;
    std::size_t cur = 0;
    for (;;) {
      const Node& n = nodes[cur];
      std::uint64_t total = 0;
      for (auto c : n.child)
        if (c >= 0) total += nodes[static_cast<std::size_t>(c)].count;
      if (total < 50) return {path, true};
      bool moved = false;
      for (auto c : n.child) {
        if (c < 0) continue;
        const Node& ch = nodes[static_cast<std::size_t>(c)];
        if (static_cast<double>(ch.count) / static_cast<double>(total) >= 0.95) {
          path.push_back(ch.base);
          cur = static_cast<std::size_t>(c);
          moved = true;
          break;
        }
      }
      if (!moved) return {path, false};
    }
  }
};

bool passes_over(std::uint32_t key) {
  std::array<int, 4> n{};
  for (int i = 0; i < 10; ++i) ++n[(key >> (2 * (9 - i))) & 3u];
  for (int c : n)
    if (c > 5) return true;
  if (n[2] + n[3] >= 8) return true;
  return (key >> 12) == 0xFFu;  // starts with GGGG
}

int changes(std::uint32_t key) {
  int c = 0;
  for (int i = 1; i < 10; ++i) {
    if (((key >> (2 * (9 - i))) & 3u) != ((key >> (2 * (10 - i))) & 3u)) ++c;
  }
  return c;
}

// Base codes by byte (A=0, T=1, C=2, G=3), -1 for every other byte: the scans below read one
// table entry per position instead of a call per position.
constexpr std::array<std::int8_t, 256> kCodes = [] {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  t['A'] = 0;
  t['T'] = 1;
  t['C'] = 2;
  t['G'] = 3;
  return t;
}();

// Calls f(read index, position, key) for every valid key of every scanned position. The key rolls
// from the previous position while that one was valid and is read afresh after an invalid one,
// as seq_to_int does; this loop runs tens of millions of times per input, so it is kept inline.
template <class F>
void scan(const std::vector<std::string>& seqs, std::int64_t skip, F&& f) {
  for (std::size_t r = 0; r < seqs.size(); ++r) {
    const std::string& s = seqs[r];
    const std::int64_t L = static_cast<std::int64_t>(s.size());
    if (L < skip + 30) continue;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::int64_t last = L - skip - 10;
    std::int64_t p = 20;
    while (p <= last) {
      // A fresh window: the first invalid byte in it restarts the window just after that byte.
      std::uint32_t key = 0;
      std::int64_t bad = -1;
      for (std::int64_t i = 9; i >= 0; --i) {
        if (kCodes[b[p + i]] < 0) {
          bad = p + i;
          break;
        }
      }
      if (bad >= 0) {
        p = bad + 1;
        continue;
      }
      for (std::int64_t i = 0; i < 10; ++i) key = (key << 2) | static_cast<std::uint32_t>(kCodes[b[p + i]]);
      f(r, p, key);
      for (++p; p <= last; ++p) {
        const std::int8_t c = kCodes[b[p + 9]];
        if (c < 0) {
          p += 10;  // every window holding this byte is invalid
          break;
        }
        key = ((key & 0x3FFFFu) << 2) | static_cast<std::uint32_t>(c);
        f(r, p, key);
      }
    }
  }
}

}  // namespace

std::optional<std::uint32_t> seq_to_int(std::string_view seq, std::size_t pos, bool rolling, std::uint32_t previous) {
  if (rolling) {
    int c = code(seq[pos + 9]);
    if (c < 0) return std::nullopt;
    return ((previous & 0x3FFFFu) << 2) | static_cast<std::uint32_t>(c);
  }
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    int c = code(seq[pos + i]);
    if (c < 0) return std::nullopt;
    key = (key << 2) | static_cast<std::uint32_t>(c);
  }
  return key;
}

std::string int_to_seq(std::uint32_t key) {
  static constexpr char kLetters[4] = {'A', 'T', 'C', 'G'};
  std::string s(10, 'A');
  for (int i = 0; i < 10; ++i) s[static_cast<std::size_t>(i)] = kLetters[(key >> (2 * (9 - i))) & 3u];
  return s;
}

std::optional<std::string> match_known_adapter(std::string_view assembled) {
  for (const auto& [seq, label] : kKnown) {
    std::string_view k(seq);
    if (k.size() <= assembled.size() && assembled.substr(0, k.size()) == k) return std::string(k);
  }
  return std::nullopt;
}

std::string detect_adapter_in(const std::vector<std::string>& seqs, std::int32_t trim_tail1,
                              std::uint64_t max_gathered) {
  if (seqs.size() < kMinRecords) return {};
  const std::int64_t skip = trim_tail1 >= 2 ? trim_tail1 : 1;
  std::vector<std::uint32_t> counts(kKeys, 0);
  scan(seqs, skip, [&](std::size_t, std::int64_t, std::uint32_t key) { ++counts[key]; });
  counts[0] = 0;

  std::array<std::pair<std::uint32_t, std::uint64_t>, 10> top{};  // (key, count), highest first
  std::uint64_t total = 0;
  for (std::uint32_t key = 0; key < kKeys; ++key) {
    if (passes_over(key)) continue;
    const std::uint64_t c = counts[key];
    total += c;
    int at = 0;
    for (int i = 9; i >= 0; --i) {
      if (top[static_cast<std::size_t>(i)].second > c) {
        at = i + 1;
        break;
      }
    }
    if (at >= 10) continue;
    for (int i = 9; i > at; --i) top[static_cast<std::size_t>(i)] = top[static_cast<std::size_t>(i - 1)];
    top[static_cast<std::size_t>(at)] = {key, c};
  }

  // The seeds to try, in rank order, up to the first one below the thresholds (which ends the search).
  std::vector<std::uint32_t> seeds;
  std::uint64_t occurrences = 0;
  for (const auto& [seed, count] : top) {
    if (seed == 0) continue;
    if (count < 10 || count * static_cast<std::uint64_t>(kKeys) < 20 * total) break;
    if (changes(seed) < 3) continue;
    seeds.push_back(seed);
    occurrences += count;
  }
  if (seeds.empty()) return {};

  // The occurrences of every seed, gathered in one scan in scan order, when they are few enough to
  // hold (a read set of one repeated motif can make them tens of millions): each seed's trees are
  // then built from its list instead of from a scan of its own.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> found;
  if (occurrences <= max_gathered) {
    std::vector<std::uint64_t> wanted(kKeys / 64, 0);
    found.resize(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      wanted[seeds[i] >> 6] |= std::uint64_t(1) << (seeds[i] & 63u);
      found[i].reserve(counts[seeds[i]]);
    }
    scan(seqs, skip, [&](std::size_t r, std::int64_t p, std::uint32_t key) {
      if (((wanted[key >> 6] >> (key & 63u)) & 1u) == 0) return;
      for (std::size_t i = 0; i < seeds.size(); ++i)
        if (seeds[i] == key) found[i].emplace_back(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(p));
    });
  }

  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::uint32_t seed = seeds[i];
    // Both trees from one pass over the occurrences: each tree still receives its walks in scan order.
    NucleotideTree forward, backward;
    auto walk = [&](std::size_t r, std::int64_t p) {
      const std::string& s = seqs[r];
      forward.add_walk(s, p + 10, static_cast<std::int64_t>(s.size()) - skip - 1, 1);
      backward.add_walk(s, p - 1, 0, -1);
    };
    if (!found.empty()) {
      for (const auto& [r, p] : found[i]) walk(r, p);
    } else {
      scan(seqs, skip, [&](std::size_t r, std::int64_t p, std::uint32_t key) {
        if (key == seed) walk(r, p);
      });
    }
    auto [fpath, fthin] = forward.dominant_path();
    auto [bpath, bthin] = backward.dominant_path();
    std::string assembled(bpath.rbegin(), bpath.rend());
    assembled += int_to_seq(seed);
    assembled += fpath;
    if (assembled.size() > 60) assembled.erase(60);
    if (auto known = match_known_adapter(assembled)) return *known;
    // Both ends thin, or a read-through adapter that is not in the table: the backward extension
    // stops where the diverse inserts end, and the adapter itself extends well beyond the seed.
    // One return for both: GCC 12 at -O2 reported a false out-of-bounds copy in the move of the
    // string under the length test alone when <string> comes from a precompiled header.
    if ((fthin && bthin) || (!bthin && assembled.size() >= kMinUnknownAdapter)) return assembled;
  }
  return {};
}

std::string detect_adapter_or_throw(const Options& options, bool read2) {
  const std::string& path = read2 ? options.in2 : options.in1;
  auto reader = std::make_unique<FastqReader>(path, options.phred64);
  std::vector<std::string> seqs;
  seqs.reserve(kMaxRecords);
  std::uint64_t bases = 0;
  Read read;
  while (reader->try_read(read)) {
    seqs.push_back(read.seq);
    if (seqs.size() >= kMaxRecords) break;
    bases += read.seq.size();
    if (bases >= kMaxBases) break;
  }
  return detect_adapter_in(seqs, options.trim.trim_tail1);
}

std::string detect_adapter(const Options& options, bool read2) {
  try {
    return detect_adapter_or_throw(options, read2);
  } catch (const InputError& e) {
    e.exit();
  }
}

}  // namespace orvan::readscrub::evaluator
