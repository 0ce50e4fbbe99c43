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

// One direction of extension; nodes live in one array, children by base slot (byte & 7). Only
// for a seed with too many occurrences to hold: a tree holds a node per base of every walk
// that leaves the others, millions for the walks of read-through adapters into the inserts.
struct NucleotideTree {
  struct Node {
    std::array<std::int32_t, 8> child;
    std::uint64_t count = 0;
    char base = 0;
    Node() { child.fill(-1); }
  };
  std::vector<Node> nodes = std::vector<Node>(1);

  void add_walk(std::string_view seq, std::int64_t from, std::int64_t to, int step) {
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
void scan(const Sequences& seqs, std::int64_t skip, F&& f) {
  for (std::size_t r = 0; r < seqs.size(); ++r) {
    const std::string_view s = seqs[r];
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

// A seed occurrence: read index and start of the 10-mer.
using Occurrence = std::pair<std::uint32_t, std::uint32_t>;

// The path that NucleotideTree::dominant_path gives for the walks from these occurrences (in
// their order), forward (step 1: from the base after the 10-mer to the last before the skipped
// tail) or backward (step -1: from the base before it down to the first), found level by level:
// the walks still on the path are the node's walks, their slots at the level its children, the
// first walk with a slot giving that child's base. Walks that leave the path drop out, so nothing
// beyond the path is held. The slots of 8 levels are read at a time into one word per walk: the
// walks lie far apart in memory, and one read of a walk's bases serves the 8 levels.
std::pair<std::string, bool> dominant_path(const Sequences& seqs, std::int64_t skip, int step,
                                           std::vector<Occurrence>& walks) {
  constexpr int kLevels = 8;
  // The walk's base at `depth`, or -1 once it has ended (its end, or an N).
  auto base_at = [&](const Occurrence& w, std::int64_t depth) -> int {
    const std::string_view s = seqs[w.first];
    const std::int64_t i =
        step > 0 ? static_cast<std::int64_t>(w.second) + 10 + depth : static_cast<std::int64_t>(w.second) - 1 - depth;
    if (step > 0 ? i > static_cast<std::int64_t>(s.size()) - skip - 1 : i < 0) return -1;
    const char b = s[static_cast<std::size_t>(i)];
    return b == 'N' ? -1 : static_cast<unsigned char>(b);
  };
  // Byte j of a walk's word: 8 + its slot at the level, 0 once the walk has ended.
  std::vector<std::uint64_t> words(walks.size());
  std::string path;
  for (std::int64_t depth = 0;; ++depth) {
    const int level = static_cast<int>(depth % kLevels);
    if (level == 0) {
      for (std::size_t k = 0; k < walks.size(); ++k) {
        std::uint64_t word = 0;
        for (int j = 0; j < kLevels; ++j) {
          const int b = base_at(walks[k], depth + j);
          if (b < 0) break;
          word |= static_cast<std::uint64_t>(8u | (static_cast<unsigned>(b) & 7u)) << (8 * j);
        }
        words[k] = word;
      }
    }
    const int shift = 8 * level;
    std::array<std::uint64_t, 8> counts{};
    for (std::size_t k = 0; k < walks.size(); ++k) {
      const unsigned v = static_cast<unsigned>(words[k] >> shift) & 0xFFu;
      if (v != 0) ++counts[v & 7u];
    }
    std::uint64_t total = 0;
    for (auto c : counts) total += c;
    if (total < 50) return {path, true};
    unsigned chosen = 8;
    for (unsigned slot = 0; slot < 8; ++slot) {
      if (counts[slot] == 0) continue;
      if (static_cast<double>(counts[slot]) / static_cast<double>(total) >= 0.95) {
        chosen = slot;
        break;
      }
    }
    if (chosen == 8) return {path, false};
    std::size_t kept = 0;
    for (std::size_t k = 0; k < walks.size(); ++k) {
      if ((static_cast<unsigned>(words[k] >> shift) & 0xFFu) != (8u | chosen)) continue;
      if (kept == 0) path.push_back(static_cast<char>(base_at(walks[k], depth)));
      walks[kept] = walks[k];
      words[kept] = words[k];
      ++kept;
    }
    walks.resize(kept);
    words.resize(kept);
  }
}

}  // namespace

void Sequences::reserve(std::size_t reads, std::size_t bases) {
  reads_.reserve(reads);
  if (blocks_.empty() && bases > 0) blocks_.push_back({std::unique_ptr<char[]>(new char[bases]), bases, 0});
}

void Sequences::push_back(std::string_view seq) {
  constexpr std::size_t kBlock = 1u << 20;
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < seq.size()) {
    const std::size_t size = std::max(kBlock, seq.size());
    blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
  }
  Block& b = blocks_.back();
  char* at = b.bytes.get() + b.used;
  std::copy(seq.begin(), seq.end(), at);
  b.used += seq.size();
  reads_.emplace_back(at, seq.size());
}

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

std::string detect_adapter_in(const Sequences& seqs, std::int32_t trim_tail1, std::uint64_t max_gathered) {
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

  // The occurrences of the given seeds, each seed's in scan order, from one scan.
  auto gather = [&](const std::vector<std::uint32_t>& which) {
    std::vector<std::uint64_t> wanted(kKeys / 64, 0);
    std::vector<std::vector<Occurrence>> found(which.size());
    for (std::size_t i = 0; i < which.size(); ++i) {
      wanted[which[i] >> 6] |= std::uint64_t(1) << (which[i] & 63u);
      found[i].reserve(counts[which[i]]);
    }
    scan(seqs, skip, [&](std::size_t r, std::int64_t p, std::uint32_t key) {
      if (((wanted[key >> 6] >> (key & 63u)) & 1u) == 0) return;
      for (std::size_t i = 0; i < which.size(); ++i)
        if (which[i] == key) found[i].emplace_back(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(p));
    });
    return found;
  };
  // Every seed's occurrences from one scan when they are few enough to hold together; else each
  // seed's from a scan of its own when they are. A seed with more (a read set of one repeated
  // motif can give it tens of millions) grows both trees from its scan instead: the walks of such
  // reads mostly run together, and the trees stay far smaller than the list.
  const bool together = occurrences <= max_gathered;
  std::vector<std::vector<Occurrence>> found;
  if (together) found = gather(seeds);

  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::uint32_t seed = seeds[i];
    std::pair<std::string, bool> fwd, bwd;
    if (together || counts[seed] <= max_gathered) {
      std::vector<Occurrence> mine = together ? std::move(found[i]) : std::move(gather({seed})[0]);
      std::vector<Occurrence> walks = mine;
      fwd = dominant_path(seqs, skip, 1, walks);
      bwd = dominant_path(seqs, skip, -1, mine);
    } else {
      // Both trees from one scan: each tree still receives its walks in scan order.
      NucleotideTree forward, backward;
      scan(seqs, skip, [&](std::size_t r, std::int64_t p, std::uint32_t key) {
        if (key != seed) return;
        const std::string_view s = seqs[r];
        forward.add_walk(s, p + 10, static_cast<std::int64_t>(s.size()) - skip - 1, 1);
        backward.add_walk(s, p - 1, 0, -1);
      });
      fwd = forward.dominant_path();
      bwd = backward.dominant_path();
    }
    const auto& [fpath, fthin] = fwd;
    const auto& [bpath, bthin] = bwd;
    std::string assembled(bpath.rbegin(), bpath.rend());
    assembled += int_to_seq(seed);
    assembled += fpath;
    if (assembled.size() > 60) assembled.erase(60);
    if (auto known = match_known_adapter(assembled)) return *known;
    // A text outside the table is answered only when both extensions ran out of reads; one that
    // stopped on a split (the diverse inserts before a read-through adapter) leaves it to the next seed.
    if (fthin && bthin) return assembled;
  }
  return {};
}

std::string detect_adapter_or_throw(const Options& options, bool read2) {
  const std::string& path = read2 ? options.in2 : options.in1;
  auto reader = std::make_unique<FastqReader>(path, options.phred64);
  Sequences seqs;
  seqs.reserve(kMaxRecords, kMaxBases);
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
