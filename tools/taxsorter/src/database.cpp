#include "orvan/taxsorter/database.hpp"

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "orvan/base/utf8.hpp"

namespace orvan::taxsorter {

DatabaseOptions decode_opts(std::span<const std::uint8_t> b) {
  if (b.size() <= 15) throw std::runtime_error(fmt::format("opts.tsd trop petit ({} bytes)", b.size()));
  DatabaseOptions o;
  o.k = read_le64(b.data());
  o.l = read_le64(b.data() + 8);
  if (b.size() >= 48) {
    o.spaced_seed_mask = read_le64(b.data() + 16);
    o.toggle_mask = read_le64(b.data() + 24);
    o.dna_database = b[32] != 0;
    o.minimum_hash_value = read_le64(b.data() + 40);
  }
  if (b.size() >= 52) o.revcom_version = static_cast<std::int32_t>(read_le32(b.data() + 48));
  return o;
}

DatabaseOptions read_opts(const std::string& directory) {
  const std::string path = (std::filesystem::path(directory) / "opts.tsd").string();
  const MappedFile map = MappedFile::open(path);
  return decode_opts(map.bytes());
}

TaxonomyError::TaxonomyError(Kind kind, const std::string& detail)
    : std::runtime_error(kind == Kind::Io ? "I/O error: " + detail : "Invalid taxonomy file: " + detail), kind_(kind) {}

Taxonomy Taxonomy::load(const std::string& path) {
  Taxonomy t;
  try {
    t.map_ = MappedFile::open(path);
  } catch (const std::system_error& e) {
    throw TaxonomyError(TaxonomyError::Kind::Io, e.code().message());
  }
  t.read_map();
  return t;
}

Taxonomy Taxonomy::load(int fd, const std::string& path) {
  Taxonomy t;
  try {
    t.map_ = MappedFile::map_fd(fd, path);
  } catch (const std::system_error& e) {
    throw TaxonomyError(TaxonomyError::Kind::Io, e.code().message());
  }
  t.read_map();
  return t;
}

void Taxonomy::read_map() {
  Taxonomy& t = *this;
  const auto b = t.map_.bytes();
  using K = TaxonomyError::Kind;
  if (b.size() < kHeaderBytes)
    throw TaxonomyError(K::InvalidFormat, fmt::format("file too small : {} bytes", b.size()));
  if (std::memcmp(b.data(), "TSTAXDAT", 8) != 0) throw TaxonomyError(K::InvalidFormat, "bad magic (expected TSTAXDAT)");
  const std::uint64_t n = read_le64(b.data() + 8);
  const std::uint64_t name_len = read_le64(b.data() + 16);
  const std::uint64_t rank_len = read_le64(b.data() + 24);
  // Exact sum: a header whose sizes wrap past 2^64 is truncated, not small.
  unsigned __int128 need = kHeaderBytes;
  need += static_cast<unsigned __int128>(n) * kNodeBytes;
  need += name_len;
  need += rank_len;
  if (need > b.size()) {
    const std::string need_text = decimal_u128(need);
    throw TaxonomyError(K::InvalidFormat, fmt::format("file truncated : have {} bytes, need {}", b.size(), need_text));
  }
  // Bytes past the rank block are not the taxonomy's.
  t.count_ = n;
  t.nodes_ = b.data() + kHeaderBytes;
  const std::size_t names_at = kHeaderBytes + n * kNodeBytes;
  t.names_ = b.subspan(names_at, name_len);
  t.ranks_ = b.subspan(names_at + name_len, rank_len);
  t.check_nodes();
}

// One pass over the node records: a damaged record would otherwise send the parent walks of the
// classification round a cycle for ever, or make the report's walk down the children endless or
// read past the records. Node 0 is no taxon (it stands for "unclassified") and only ends the parent
// walks. Name and rank offsets are no part of it: a text is read from wherever its offset points,
// and one outside its block is the empty text.
void Taxonomy::check_nodes() const {
  using K = TaxonomyError::Kind;
  const std::uint64_t n = count_;
  auto fail = [](std::uint64_t id, const std::string& what) {
    throw TaxonomyError(K::InvalidFormat, fmt::format("node {}: {}", id, what));
  };
  for (std::uint64_t id = 1; id < n; ++id) {
    if (parent(id) >= n) fail(id, fmt::format("parent {} is not below the node count {}", parent(id), n));
  }
  for (std::uint64_t id = 1; id < n; ++id) {
    const std::uint64_t first = first_child(id), kids = child_count(id);
    if (kids != 0 && (first >= n || kids > n - first))
      fail(id, fmt::format("children {} + {} run past the node count {}", first, kids, n));
    for (std::uint64_t c = first; c < first + kids; ++c)
      if (parent(c) != id) fail(id, fmt::format("child {} names node {} as its parent", c, parent(c)));
  }
  // Every parent walk ends at node 0: each node is marked once, on the walk that first meets it.
  enum : std::uint8_t { kUnseen, kOnWalk, kEnds };
  std::vector<std::uint8_t> state(n, kUnseen);
  if (n > 0) state[0] = kEnds;
  for (std::uint64_t id = 1; id < n; ++id) {
    std::uint64_t at = id;
    while (state[at] == kUnseen) {
      state[at] = kOnWalk;
      at = parent(at);
    }
    if (state[at] == kOnWalk) fail(id, "its parent links never reach the root");
    for (at = id; state[at] == kOnWalk; at = parent(at)) state[at] = kEnds;
  }
}

std::string_view Taxonomy::text(std::uint64_t id, int w, std::span<const std::uint8_t> block) const {
  if (id >= count_) return {};
  const std::uint64_t off = word(id, w);
  if (off >= block.size()) return {};
  const auto* start = reinterpret_cast<const char*>(block.data() + off);
  const std::size_t room = block.size() - off;
  const void* nul = std::memchr(start, 0, room);
  const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room;
  const std::string_view candidate(start, len);
  return base::utf8::is_valid(candidate) ? candidate : std::string_view{};
}

}  // namespace orvan::taxsorter
