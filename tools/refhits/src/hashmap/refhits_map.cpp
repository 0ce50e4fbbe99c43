#include "orvan/refhits/refhits_map.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

namespace {

struct Header {
  std::uint32_t db_size, mlen, prefix_len;
  std::uint64_t prefix, size, n, v_index, null_index;
};
constexpr std::size_t kHeaderBytes = 52;

void fill_common(HashMapRefhits& m, const Header& h, const IndexWidths& w) {
  m.db_size = h.db_size;
  m.mlen = h.mlen;
  m.prefix_len = h.prefix_len;
  m.prefix = h.prefix;
  m.n = h.n;
  m.v_index = h.v_index;
  m.null_index = h.null_index;
  m.key_mask = key_mask_for(h.mlen);
  m.hashed = !w.direct;
  m.size = w.direct ? h.size : h.size - 1;
}

bool overflows(std::uint64_t count, unsigned width) {
  return count > std::numeric_limits<std::uint64_t>::max() / width;
}

// Bytes left after the current position of a regular file, or the largest count for a stream
// whose size is unknown: an array the header claims beyond the file's end is refused before its
// memory is taken (a damaged count would otherwise allocate gigabytes and then fail).
std::uint64_t bytes_left(std::FILE* f) {
  struct stat st {};
  const long at = std::ftell(f);
  if (at < 0 || ::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
    return std::numeric_limits<std::uint64_t>::max();
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return size > static_cast<std::uint64_t>(at) ? size - static_cast<std::uint64_t>(at) : 0;
}

template <class T>
std::vector<T> read_vec(std::FILE* f, std::uint64_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw base::Error("shared array size overflow");
  if (count > bytes_left(f) / sizeof(T)) throw base::Error(kShortRead);
  std::vector<T> v(static_cast<std::size_t>(count));
  read_exact(f, std::as_writable_bytes(std::span(v)));
  return v;
}

IntArray read_wide(std::FILE* f, std::uint64_t count, unsigned width) {
  return width == 8 ? IntArray::of_u64(read_vec<std::uint64_t>(f, count))
                    : IntArray::of_u32(read_vec<std::uint32_t>(f, count));
}

}  // namespace

void check_value_lists(const HashMapRefhits& m, const std::string& path) {
  // Template 0 is always counted, and a hashed map needs a bucket to look a key up in: a header
  // of neither (a zeroed file) is no index, whatever bytes follow it.
  if (m.db_size == 0) throw base::Error(path + ": DB_size 0 in the header (damaged index)");
  if (m.hashed && m.size == std::numeric_limits<std::uint64_t>::max())
    throw base::Error(path + ": a table of 0 buckets in the header (damaged index)");
  const std::uint64_t total = m.values.size();
  if (total == 0) return;
  const ValueView v = m.values.tail_from(0);
  auto damaged = [&](std::uint64_t at, const std::string& what) {
    return base::Error(path + ": value list at element " + std::to_string(at) + " " + what + " (damaged index)");
  };
  for (std::uint64_t at = 0; at < total;) {
    const std::uint64_t count = v.get(at);
    if (count > total - at - 1)
      throw damaged(at, "holds " + std::to_string(count) + " templates, past the end of the value array");
    for (std::uint64_t i = at + 1; i <= at + count; ++i) {
      const std::uint64_t t = v.get(i);
      if (t == 0 || t > m.db_size)
        throw damaged(at, "names template " + std::to_string(t) + " of a database of " +
                              std::to_string(m.db_size == 0 ? 0 : m.db_size - 1));
    }
    at += count + 1;
  }
}

IndexWidths index_widths(std::uint32_t db_size, std::uint32_t mlen, std::uint64_t size, std::uint64_t n,
                         std::uint64_t v_index, std::uint64_t wide_at) {
  IndexWidths w;
  w.direct = size - 1 == key_mask_for(mlen);
  std::uint64_t governing = w.direct ? v_index : n;
  w.exist = governing >= wide_at ? 8 : 4;
  w.values = static_cast<std::int32_t>(db_size) >= 65535 ? 4 : 2;
  w.key = mlen >= 17 ? 8 : 4;
  w.value_index = v_index >= wide_at - 1 ? 8 : 4;
  return w;
}

HashMapRefhits HashMapRefhits::load(const std::string& path, std::uint64_t wide_at) {
  auto f = open_with_mode(path, "rb");
  HashMapRefhits m = read_from(f.get(), false, wide_at);
  check_value_lists(m, path);
  return m;
}

void HashMapRefhits::build_key_filter() {
  key_filter.clear();
  filter_shift = 64;
  if (!hashed || !key_index.present() || !value_index.present()) return;
  // Exactly the keys `find` can return: those at the positions it scans.
  const std::uint64_t keys = std::min<std::uint64_t>(value_index.size(), key_index.size());
  unsigned log_words = 6;  // at least 64 words
  while (log_words < 40 && (std::uint64_t{64} << log_words) < 8 * keys) ++log_words;
  key_filter.assign(std::size_t{1} << log_words, 0);
  filter_shift = 64 - log_words;
  for (std::uint64_t pos = 0; pos < keys; ++pos) {
    const std::uint64_t h = filter_hash(key_index.get(pos));
    key_filter[h >> filter_shift] |= (std::uint64_t{1} << (h & 63)) | (std::uint64_t{1} << ((h >> 6) & 63));
  }
}

HashMapRefhits load_mapping_index(const std::string& path, bool mapped) {
  try {
    HashMapRefhits map = mapped ? map_index_file(path) : HashMapRefhits::load(path);
    map.build_key_filter();
    return map;
  } catch (base::Error& e) {
    if (is_short_read(e))
      e.context("index " + path + " tronqué : le fichier finit avant ses tableaux");
    else
      e.context("index " + path + " illisible");
    throw;
  }
}

HashMapRefhits HashMapRefhits::attach_shared(const std::string& path) {
  auto f = open_with_mode(path, "rb");
  return read_from(f.get(), true);
}

HashMapRefhits HashMapRefhits::read_from(std::FILE* f, bool shared, std::uint64_t wide_at) {
  Header h{};
  h.db_size = read_u32(f);
  h.mlen = read_u32(f);
  h.prefix_len = read_u32(f);
  h.prefix = read_u64(f);
  h.size = read_u64(f);
  h.n = read_u64(f);
  h.v_index = read_u64(f);
  h.null_index = read_u64(f);
  IndexWidths w = index_widths(h.db_size, h.mlen, h.size, h.n, h.v_index, wide_at);
  HashMapRefhits m;
  fill_common(m, h, w);
  auto check = [&](std::uint64_t count, unsigned width, const char* tag) {
    if (overflows(count, width)) throw base::Error("shared array size overflow");
    if (shared) throw MissingShared(std::string("DB ") + tag + " not shared, see refhits_shm");
  };
  check(h.size, w.exist, "e");
  m.exist = read_wide(f, h.size, w.exist);
  check(h.v_index, w.values, "v");
  m.values = w.values == 4 ? ValueStorage::of_u32(read_vec<std::uint32_t>(f, h.v_index))
                           : ValueStorage::of_u16(read_vec<std::uint16_t>(f, h.v_index));
  if (!w.direct) {
    check(h.n + 1, w.key, "k");
    m.key_index = read_wide(f, h.n + 1, w.key);
    check(h.n, w.value_index, "i");
    m.value_index = read_wide(f, h.n, w.value_index);
  }
  try {
    m.kmersize = read_u32(f);
    try {
      m.flag = read_u32(f);
    } catch (const base::Error&) {
      m.flag = 0;
    }
  } catch (const base::Error&) {
    m.kmersize = m.mlen;
    m.flag = 0;
  }
  m.in_memory = true;
  return m;
}

HashMapRefhits map_index_file(const std::string& path, std::uint64_t wide_at) {
  auto mapping = FileMapping::open(path);
  if (mapping->size() > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
    throw base::Error("memory map length overflows isize");
  if (mapping->size() < kHeaderBytes) throw base::Error(kShortRead);
  const std::byte* p = mapping->data();
  Header h{};
  h.db_size = static_cast<std::uint32_t>(read_le(p, 4));
  h.mlen = static_cast<std::uint32_t>(read_le(p + 4, 4));
  h.prefix_len = static_cast<std::uint32_t>(read_le(p + 8, 4));
  h.prefix = read_le(p + 12, 8);
  h.size = read_le(p + 20, 8);
  h.n = read_le(p + 28, 8);
  h.v_index = read_le(p + 36, 8);
  h.null_index = read_le(p + 44, 8);
  IndexWidths w = index_widths(h.db_size, h.mlen, h.size, h.n, h.v_index, wide_at);
  HashMapRefhits m;
  fill_common(m, h, w);
  std::uint64_t offset = kHeaderBytes;
  auto region = [&](std::uint64_t count, unsigned width) {
    if (overflows(count, width)) throw base::Error("taille d'index mmap invalide");
    std::uint64_t bytes = count * width;
    if (bytes > mapping->size() - offset) throw base::Error(kShortMapping);
    MappedInts r{mapping, static_cast<std::size_t>(offset), static_cast<std::size_t>(offset + bytes)};
    offset += bytes;
    return r;
  };
  m.exist = IntArray::mapped(region(h.size, w.exist), w.exist);
  m.values = ValueStorage::mapped(region(h.v_index, w.values), w.values);
  if (!w.direct) {
    m.key_index = IntArray::mapped(region(h.n + 1, w.key), w.key);
    m.value_index = IntArray::mapped(region(h.n, w.value_index), w.value_index);
  }
  std::uint64_t rest = mapping->size() - offset;
  if (rest == 0) {
    m.kmersize = m.mlen;
    m.flag = 0;
  } else if (rest < 8) {
    throw base::Error(kShortRead);
  } else {
    m.kmersize = static_cast<std::uint32_t>(read_le(p + offset, 4));
    m.flag = static_cast<std::uint32_t>(read_le(p + offset + 4, 4));
  }
  m.in_memory = false;
  check_value_lists(m, path);
  return m;
}

std::optional<ValueView> HashMapRefhits::find(std::uint64_t key) const {
  if (hashed) {
    if (!key_index.present() || !value_index.present() || !might_hold(key)) return std::nullopt;
    std::uint64_t bucket = bucket_of(key);
    std::uint64_t pos = exist.get(bucket);
    if (pos == null_index) return std::nullopt;
    // The last bucket's run ends at the end of the keys, and a damaged file may point past it:
    // the scan never reads beyond the keys that have values.
    const std::uint64_t end = std::min<std::uint64_t>(value_index.size(), key_index.size());
    while (pos < end && key_index.get(pos) != key) {
      if (bucket_of(key_index.get(pos)) != bucket) return std::nullopt;
      ++pos;
    }
    if (pos >= end) return std::nullopt;
    return values.tail_from(value_index.get(pos));
  }
  std::uint64_t start = exist.get(key & key_mask);
  if (start == 1) return std::nullopt;
  return values.tail_from(start);
}

std::optional<std::uint64_t> HashMapRefhits::find_key_position(std::uint64_t key) const {
  if (!hashed || !key_index.present()) return std::nullopt;
  std::uint64_t bucket = bucket_of(key);
  std::uint64_t pos = exist.get(bucket);
  if (pos == null_index) return std::nullopt;
  if (key_index.get(pos) == key) return pos;
  for (++pos; pos < key_index.size() && bucket_of(key_index.get(pos)) == bucket; ++pos)
    if (key_index.get(pos) == key) return pos;
  return std::nullopt;
}

}  // namespace orvan::refhits
