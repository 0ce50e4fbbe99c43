/*
 * Loads a k-mer index from its file, read into memory or mapped, and looks up keys in it. Both
 * ways parse the fixed header, derive the element widths, check the header, take the arrays in
 * file order and read the trailer; arrays and neighbouring files are then checked before the map
 * is handed out. A direct table leads from a key straight to its value list. A hashed one leads to
 * a run of keys grouped by bucket, and the position of a key there also finds the start of its
 * list.
 */
#include "orvan/refhits/refhits_map.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>

#include "orvan/refhits/cmer.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/length_file.hpp"

namespace orvan::refhits {

namespace {

// Three fields of 4 bytes and five of 8.
constexpr std::size_t kHeaderBytes = 52;

std::string num(std::uint64_t v) { return std::to_string(v); }

base::Error damaged(const std::string& path, const std::string& what) {
  return base::Error(path + ": " + what + " (damaged index)");
}

void fill_common(HashMapRefhits& m, const IndexHeader& h, const IndexWidths& w) {
  m.db_size = h.db_size;
  m.mlen = h.mlen;
  m.prefix_len = h.prefix_len;
  m.prefix = h.prefix;
  m.n = h.n;
  m.v_index = h.v_index;
  m.null_index = h.null_index;
  m.key_mask = key_mask_for(h.mlen);
  m.hashed = !w.direct;
  // For a hashed table the map keeps the bucket count minus one, while the file holds the count
  // itself; header_of adds the one again.
  m.size = w.direct ? h.size : h.size - 1;
}

// Reads field by field because the 8-byte fields start at offset 12 and a struct laid over the
// bytes could be padded differently. kmersize and flag are not set here, as they come from the
// trailer.
IndexHeader parse_header(const std::byte* p) {
  IndexHeader h;
  h.db_size = static_cast<std::uint32_t>(read_le(p, 4));
  h.mlen = static_cast<std::uint32_t>(read_le(p + 4, 4));
  h.prefix_len = static_cast<std::uint32_t>(read_le(p + 8, 4));
  h.prefix = read_le(p + 12, 8);
  h.size = read_le(p + 20, 8);
  h.n = read_le(p + 28, 8);
  h.v_index = read_le(p + 36, 8);
  h.null_index = read_le(p + 44, 8);
  return h;
}

// The header's fields within what the format holds and in agreement with each other, before any
// array is taken on their word: a byte changed in any of them is refused here or, for the counts,
// by the file's size and the arrays' checks.
void check_header(const IndexHeader& h, const IndexWidths& w, const std::string& path) {
  if (h.db_size == 0) throw damaged(path, "DB_size 0 in the header");
  if (static_cast<std::int32_t>(h.db_size) < 0)
    throw damaged(path, "DB_size " + num(h.db_size) + " in the header, past a signed 32-bit count (DB_size invalide)");
  if (h.mlen == 0 || h.mlen > 32)
    throw damaged(path, "key length (mlen) " + num(h.mlen) + " in the header, outside 1 to 32 letters");
  if (h.prefix_len > 32) throw damaged(path, "prefix length " + num(h.prefix_len) + " in the header, past 32 letters");
  // Without a prefix length, 1 marks a sparse database without prefix.
  if (h.prefix_len == 0 && h.prefix > 1)
    throw damaged(path, "prefix " + num(h.prefix) + " in the header without a prefix length");
  // A letter takes two bits, so a prefix of 3 letters must fit in 6 bits, 0 to 63. Length 32 is
  // left out because shifting a 64-bit value by 64 is undefined.
  if (h.prefix_len != 0 && h.prefix_len < 32 && (h.prefix >> (2 * h.prefix_len)) != 0)
    throw damaged(path,
                  "prefix " + num(h.prefix) + " in the header, longer than its " + num(h.prefix_len) + " letters");
  if (h.size == 0) throw damaged(path, "a table of 0 buckets in the header");
  // A direct table marks an absent key with 1: no list starts there, the first list having two
  // elements at least.
  if (w.direct && h.null_index != 1)
    throw damaged(path,
                  "empty-slot mark (null_index) " + num(h.null_index) + " of a direct table in the header, not 1");
}

// The trailer (or the values that stand for a missing one) agrees with the header.
void check_trailer(const IndexHeader& h, const std::string& path) {
  if (h.kmersize == 0 || h.kmersize > 32)
    throw damaged(path, "k-mer size " + num(h.kmersize) + " in the trailer, outside 1 to 32 letters");
  if (h.flag > (kHomopolymer | kMinimizer))
    throw damaged(path, "k-mer transform flags " + num(h.flag) + " in the trailer, other than 0 to 3");
  if ((h.flag & kMinimizer) == 0 && h.kmersize != h.mlen)
    throw damaged(path, "k-mer size " + num(h.kmersize) + " in the trailer, but keys of " + num(h.mlen) +
                            " letters (mlen) without minimizers");
  if ((h.flag & kMinimizer) != 0 && h.mlen > h.kmersize)
    throw damaged(path, "minimizers of " + num(h.mlen) + " letters (mlen) in k-mers of " + num(h.kmersize) +
                            " letters in the trailer");
}

bool overflows(std::uint64_t count, unsigned width) {
  return count > std::numeric_limits<std::uint64_t>::max() / width;
}

// The arrays' counts and widths in file order.
std::vector<std::pair<std::uint64_t, unsigned>> arrays_of(const IndexHeader& h, const IndexWidths& w) {
  std::vector<std::pair<std::uint64_t, unsigned>> out{{h.size, w.exist}, {h.v_index, w.values}};
  if (!w.direct) {
    // The file holds one key more than n. The largest n stays as it is, since adding 1 would wrap
    // to 0 and pass the overflow tests.
    out.emplace_back(h.n == std::numeric_limits<std::uint64_t>::max() ? h.n : h.n + 1, w.key);
    out.emplace_back(h.n, w.value_index);
  }
  return out;
}

template <class T>
std::vector<T> read_vec(std::FILE* f, std::uint64_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw base::Error("shared array size overflow");
  // Comparing with the bytes left in the file comes before the allocation, so a wrong count cannot
  // request a huge block.
  if (count > bytes_left(f) / sizeof(T)) throw base::Error(kShortRead);
  std::vector<T> v(static_cast<std::size_t>(count));
  read_exact(f, std::as_writable_bytes(std::span(v)));
  return v;
}

IntArray read_wide(std::FILE* f, std::uint64_t count, unsigned width) {
  return width == 8 ? IntArray::of_u64(read_vec<std::uint64_t>(f, count))
                    : IntArray::of_u32(read_vec<std::uint32_t>(f, count));
}

bool regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(held_file(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The header fields of `m`, as loaded.
IndexHeader header_of(const HashMapRefhits& m) {
  IndexHeader h;
  h.db_size = m.db_size;
  h.mlen = m.mlen;
  h.prefix_len = m.prefix_len;
  h.kmersize = m.kmersize;
  h.flag = m.flag;
  h.prefix = m.prefix;
  h.size = m.hashed ? m.size + 1 : m.size;
  h.n = m.n;
  h.v_index = m.v_index;
  h.null_index = m.null_index;
  return h;
}

// What every loader does once the map is whole.
void check_loaded(const HashMapRefhits& m, const std::string& path) {
  check_index_arrays(m, path);
  check_files_beside_index(path, header_of(m));
}

}  // namespace

// Checks that every position stored in the tables leads where a lookup expects it. A value list is
// a count followed by that many template numbers: 2, 5, 7, 1, 3 holds one list at element 0 and
// another at element 3. The first pass marks these starts, and the tables may then point only at
// marked elements.
void check_index_arrays(const HashMapRefhits& m, const std::string& path) {
  // The value lists, and where each starts.
  const std::uint64_t total = m.values.size();
  std::vector<bool> starts(static_cast<std::size_t>(total));
  if (total != 0) {
    const ValueView v = m.values.tail_from(0);
    auto list_damaged = [&](std::uint64_t at, const std::string& what) {
      return damaged(path, "value list at element " + num(at) + " " + what);
    };
    for (std::uint64_t at = 0; at < total;) {
      const std::uint64_t count = v.get(at);
      // Subtracting on this side avoids an overflow of at + count; at is below total, so the
      // difference cannot go negative.
      if (count > total - at - 1)
        throw list_damaged(at, "holds " + num(count) + " templates, past the end of the value array");
      for (std::uint64_t i = at + 1; i <= at + count; ++i) {
        const std::uint64_t t = v.get(i);
        if (t == 0 || t > m.db_size)
          throw list_damaged(at, "names template " + num(t) + " of a database of " + num(m.db_size - 1));
      }
      starts[static_cast<std::size_t>(at)] = true;
      at += count + 1;
    }
  }
  auto starts_a_list = [&](std::uint64_t at) { return at < total && starts[static_cast<std::size_t>(at)]; };
  const std::uint64_t slots = m.exist.size();
  if (!m.hashed) {
    std::uint64_t occupied = 0;
    for (std::uint64_t slot = 0; slot < slots; ++slot) {
      const std::uint64_t at = m.exist.get(slot);
      if (at == 1) continue;
      if (!starts_a_list(at))
        throw damaged(path,
                      "slot " + num(slot) + " has its value list at element " + num(at) + ", where no list starts");
      ++occupied;
    }
    if (occupied != m.n)
      throw damaged(path, num(occupied) + " occupied slots, but the header counts " + num(m.n) + " keys");
    return;
  }
  // A hashed table marks an empty bucket with a number that no key position takes.
  if (m.null_index < m.n)
    throw damaged(path, "empty-bucket mark (null_index) " + num(m.null_index) + " in the header, below its " +
                            num(m.n) + " keys");
  // Homopolymer-compressed keys carry a second copy of their first letter above the k-mer.
  const bool bounded = (m.flag & kHomopolymer) == 0;
  // Keys are grouped by rising bucket, so one pass checks each bucket once. With keys in buckets
  // 2, 2 and 5, buckets 0 and 1 must be empty, bucket 2 must hold position 0, 3 and 4 must be
  // empty, and bucket 5 must hold position 2.
  std::uint64_t next = 0, last = 0;  // the first bucket not yet checked; the bucket of the key before
  auto empty_until = [&](std::uint64_t end) {
    for (; next < end; ++next)
      if (const std::uint64_t at = m.exist.get(next); at != m.null_index)
        throw damaged(path, "bucket " + num(next) + " holds " + num(at) +
                                ", neither the position of one of its keys nor the empty-bucket mark " +
                                num(m.null_index));
  };
  for (std::uint64_t i = 0; i < m.n; ++i) {
    const std::uint64_t key = m.key_index.get(i);
    if (bounded && key > m.key_mask)
      throw damaged(path, "key " + num(i) + " (" + num(key) + ") outside the k-mers of " + num(m.mlen) + " letters");
    const std::uint64_t b = m.bucket_of(key);
    if (i == 0 || b != last) {
      if (i != 0 && b < last)
        throw damaged(path, "key " + num(i) + " in bucket " + num(b) + ", after a key of bucket " + num(last));
      empty_until(b);
      if (const std::uint64_t at = m.exist.get(b); at != i)
        throw damaged(path, "bucket " + num(b) + " begins at key " + num(at) + ", but its first key is " + num(i));
      next = b + 1;
      last = b;
    }
    if (const std::uint64_t at = m.value_index.get(i); !starts_a_list(at))
      throw damaged(path, "key " + num(i) + " has its value list at element " + num(at) + ", where no list starts");
  }
  empty_until(slots);
}

// The file does not store its element widths, so they follow from the header, and every reader
// must derive them in the same way or it misplaces all later arrays. check_header needs the
// result, so this runs on values not yet checked.
IndexWidths index_widths(std::uint32_t db_size, std::uint32_t mlen, std::uint64_t size, std::uint64_t n,
                         std::uint64_t v_index, std::uint64_t wide_at) {
  IndexWidths w;
  w.direct = size - 1 == key_mask_for(mlen);
  // The first array of a direct table holds positions in the value array, that of a hashed table
  // positions of keys, so a different count decides its width.
  std::uint64_t governing = w.direct ? v_index : n;
  w.exist = governing >= wide_at ? 8 : 4;
  w.values = static_cast<std::int32_t>(db_size) >= 65535 ? 4 : 2;
  // At two bits a letter, 16 letters fill 32 bits, and 17 need the wider type.
  w.key = mlen >= 17 ? 8 : 4;
  w.value_index = v_index >= wide_at - 1 ? 8 : 4;
  return w;
}

// Reads only the header and the trailer and compares the size that the arrays need with the size
// of the file, so it stays cheap for a large index. The contents of the arrays are not looked at.
IndexHeader read_index_header(const std::string& path) {
  auto f = open_with_mode(path, "rb");
  std::byte bytes[kHeaderBytes];
  read_exact(f.get(), bytes);
  IndexHeader h = parse_header(bytes);
  const IndexWidths w = index_widths(h.db_size, h.mlen, h.size, h.n, h.v_index);
  check_header(h, w, path);
  std::uint64_t end = kHeaderBytes;
  for (const auto& [count, width] : arrays_of(h, w)) {
    if (overflows(count, width) || count * width > std::numeric_limits<std::uint64_t>::max() - end)
      throw damaged(path, "array sizes in the header past 64 bits");
    end += count * width;
  }
  struct stat st {};
  if (::fstat(::fileno(f.get()), &st) != 0) throw base::Error(path + ": " + std::strerror(errno));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < end) throw damaged(path, "its header's arrays need " + num(end) + " bytes, the file holds " + num(size));
  // The trailer as the in-memory loader reads it.
  h.kmersize = h.mlen;
  h.flag = 0;
  std::byte trailer[8];
  // With 8 bytes or more after the arrays both fields are read, with 4 to 7 only the k-mer size.
  // Otherwise the values set above stay: k-mers as long as the keys and no transform.
  if (size - end >= 4 && std::fseek(f.get(), static_cast<long>(end), SEEK_SET) == 0 &&
      std::fread(trailer, 1, size - end >= 8 ? 8 : 4, f.get()) == (size - end >= 8 ? 8u : 4u)) {
    h.kmersize = static_cast<std::uint32_t>(read_le(trailer, 4));
    if (size - end >= 8) h.flag = static_cast<std::uint32_t>(read_le(trailer + 4, 4));
  }
  check_trailer(h, path);
  return h;
}

// Takes the common prefix from the index name: db.decon.comp.b and db.comp.b both give db. The
// longer ending is tested first because it also ends with the shorter one. Other names are not
// checked, and a missing length file ends the checks early.
void check_files_beside_index(const std::string& index_path, const IndexHeader& h) {
  static constexpr std::string_view kPlain = ".comp.b", kDecon = ".decon.comp.b";
  const bool decon = index_path.ends_with(kDecon);
  if (!decon && !index_path.ends_with(kPlain)) return;
  const std::string prefix = index_path.substr(0, index_path.size() - (decon ? kDecon : kPlain).size());
  if (decon && regular_file(prefix + ".comp.b")) {
    // Decontamination copies the header of the map it marks and only adds to the value lists.
    const std::string plain_path = prefix + ".comp.b";
    const IndexHeader plain = read_index_header(plain_path);
    const std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>> fields[] = {
        {"DB_size", {h.db_size, plain.db_size}},
        {"mlen", {h.mlen, plain.mlen}},
        {"prefix_len", {h.prefix_len, plain.prefix_len}},
        {"prefix", {h.prefix, plain.prefix}},
        {"size", {h.size, plain.size}},
        {"n", {h.n, plain.n}},
        {"null_index", {h.null_index, plain.null_index}},
        {"kmersize", {h.kmersize, plain.kmersize}},
        {"flag", {h.flag, plain.flag}}};
    for (const auto& [name, values] : fields)
      if (values.first != values.second)
        throw damaged(index_path, std::string(name) + " " + num(values.first) + ", but " + plain_path + " holds " +
                                      num(values.second));
  }
  const std::string lengths_path = prefix + ".length.b";
  if (!regular_file(lengths_path)) return;
  std::vector<std::uint32_t> lengths;
  try {
    {
      auto f = open_with_mode(lengths_path, "rb");
      const std::uint32_t count = read_u32(f.get());
      // The count is compared before the whole file is read, so a length file of another database
      // is reported as such.
      if (count != h.db_size)
        throw base::Error("DB_size incohérent entre .comp.b et .length.b: " + lengths_path + ": count " +
                          num(count) + ", but " + index_path + ": DB_size " + num(h.db_size));
    }
    auto [kmerindex, values] = read_length_file(prefix);
    check_kmer_entry(prefix, kmerindex);
    lengths = std::move(values);
  } catch (base::Error& e) {
    // The error is caught by reference and thrown on, so what is added to it here reaches the
    // caller.
    name_cut_file(e, lengths_path);
    throw;
  }
  // A sparse index counts windows and keys per template in two more arrays.
  if (h.sparse() && std::filesystem::file_size(held_file(lengths_path)) != 4 + 12 * (std::uint64_t{lengths.size()} + 1))
    throw base::Error(lengths_path + ": one array of " + num(lengths.size() + 1) + " values, but the sparse index " +
                      index_path + " needs three");
  check_packed_templates(prefix, lengths);
}

void check_files_against_index_header(const std::string& prefix) {
  const std::string comp = prefix + ".comp.b";
  if (regular_file(comp)) check_files_beside_index(comp, read_index_header(comp));
}

// read_from covers only header, sizes and trailer; the contents and the neighbouring files are
// checked here, once the index file is closed.
HashMapRefhits HashMapRefhits::load(const std::string& path, std::uint64_t wide_at) {
  auto f = open_with_mode(path, "rb");
  HashMapRefhits m = read_from(f.get(), false, wide_at, path);
  f.reset();
  check_loaded(m, path);
  return m;
}

// Builds a Bloom filter with which find can turn away most absent keys without touching the
// tables. It may let an absent key through, which costs a scan, but never stops a present one. It
// has to be built again if the keys change, and a direct table needs none.
void HashMapRefhits::build_key_filter() {
  key_filter.clear();
  filter_shift = 64;
  if (!hashed || !key_index.present() || !value_index.present()) return;
  // Exactly the keys `find` can return: those at the positions it scans.
  const std::uint64_t keys = std::min<std::uint64_t>(value_index.size(), key_index.size());
  // Aims at 8 bits or more per key, in powers of two. For 1000000 keys 2^16 words give 4194304
  // bits, too few, so 2^17 words are taken.
  unsigned log_words = 6;  // at least 64 words
  while (log_words < 40 && (std::uint64_t{64} << log_words) < 8 * keys) ++log_words;
  key_filter.assign(std::size_t{1} << log_words, 0);
  filter_shift = 64 - log_words;
  for (std::uint64_t pos = 0; pos < keys; ++pos) {
    // The top bits of the hash choose the word and the lowest 12 bits two positions in it. With at
    // most 40 bits for the word the two parts do not overlap. A lookup has to use the same bits.
    const std::uint64_t h = filter_hash(key_index.get(pos));
    key_filter[h >> filter_shift] |= (std::uint64_t{1} << (h & 63)) | (std::uint64_t{1} << ((h >> 6) & 63));
  }
}

// Both loaders have checked the index when they return, so the filter is built from sound
// positions. A bare short read is reported as a cut file; an error that already carries more
// messages is reported as unreadable.
HashMapRefhits load_mapping_index(const std::string& path, bool mapped) {
  try {
    HashMapRefhits map = mapped ? map_index_file(path) : HashMapRefhits::load(path);
    map.build_key_filter();
    return map;
  } catch (base::Error& e) {
    if (is_short_read(e) && e.messages().size() == 1)
      e.context("index " + path + " tronqué : le fichier finit avant ses tableaux");
    else
      e.context("index " + path + " illisible");
    throw;
  }
}

HashMapRefhits HashMapRefhits::attach_shared(const std::string& path) {
  auto f = open_with_mode(path, "rb");
  return read_from(f.get(), true, kWideAt, path);
}

// Reads from the current position of f, in the order in which the file was written, so no read may
// be moved. The arrays are not checked against each other here, which is left to the caller.
HashMapRefhits HashMapRefhits::read_from(std::FILE* f, bool shared, std::uint64_t wide_at, const std::string& path) {
  std::byte bytes[kHeaderBytes];
  read_exact(f, bytes);
  IndexHeader h = parse_header(bytes);
  IndexWidths w = index_widths(h.db_size, h.mlen, h.size, h.n, h.v_index, wide_at);
  check_header(h, w, path);
  HashMapRefhits m;
  fill_common(m, h, w);
  // Runs before each array is read. An impossible size is reported first; with shared set, the tag
  // then names the array that is not there.
  auto check = [&](std::uint64_t count, unsigned width, const char* tag) {
    if (overflows(count, width)) throw base::Error("shared array size overflow").context(path);
    if (shared) throw MissingShared(std::string("DB ") + tag + " not shared, see refhits_shm");
  };
  const auto arrays = arrays_of(h, w);
  check(arrays[0].first, w.exist, "e");
  m.exist = read_wide(f, h.size, w.exist);
  check(h.v_index, w.values, "v");
  m.values = w.values == 4 ? ValueStorage::of_u32(read_vec<std::uint32_t>(f, h.v_index))
                           : ValueStorage::of_u16(read_vec<std::uint16_t>(f, h.v_index));
  if (!w.direct) {
    check(arrays[2].first, w.key, "k");
    if (h.n == std::numeric_limits<std::uint64_t>::max()) throw base::Error(kShortRead);
    m.key_index = read_wide(f, h.n + 1, w.key);
    check(h.n, w.value_index, "i");
    m.value_index = read_wide(f, h.n, w.value_index);
  }
  try {
    // A file may end before either field, which is not an error: without a k-mer size the key
    // length stands in for it, and without flags no transform is assumed.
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
  h.kmersize = m.kmersize;
  h.flag = m.flag;
  check_trailer(h, path);
  m.in_memory = true;
  return m;
}

// Places the arrays straight on the mapped file instead of copying them. The widths and the order
// are those of read_from, but a trailer of 1 to 7 bytes is refused here. The arrays are then read
// through once for the checks, so opening still touches the whole index.
HashMapRefhits map_index_file(const std::string& path, std::uint64_t wide_at) {
  auto mapping = FileMapping::open(path);
  if (mapping->size() > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
    throw base::Error("memory map length overflows isize");
  if (mapping->size() < kHeaderBytes) throw base::Error(kShortRead);
  const std::byte* p = mapping->data();
  IndexHeader h = parse_header(p);
  IndexWidths w = index_widths(h.db_size, h.mlen, h.size, h.n, h.v_index, wide_at);
  check_header(h, w, path);
  HashMapRefhits m;
  fill_common(m, h, w);
  std::uint64_t offset = kHeaderBytes;
  // Cuts the next array off the file and moves offset behind it, so the calls must follow the file
  // order. offset never exceeds the file size, which keeps the subtraction from wrapping. Each
  // region holds on to the mapping, as the arrays outlive this function.
  auto region = [&](std::uint64_t count, unsigned width) {
    if (overflows(count, width)) throw base::Error("taille d'index mmap invalide").context(path);
    std::uint64_t bytes = count * width;
    if (bytes > mapping->size() - offset) throw base::Error(kShortMapping);
    MappedInts r{mapping, static_cast<std::size_t>(offset), static_cast<std::size_t>(offset + bytes)};
    offset += bytes;
    return r;
  };
  const auto arrays = arrays_of(h, w);
  m.exist = IntArray::mapped(region(arrays[0].first, w.exist), w.exist);
  m.values = ValueStorage::mapped(region(arrays[1].first, w.values), w.values);
  if (!w.direct) {
    m.key_index = IntArray::mapped(region(arrays[2].first, w.key), w.key);
    m.value_index = IntArray::mapped(region(arrays[3].first, w.value_index), w.value_index);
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
  h.kmersize = m.kmersize;
  h.flag = m.flag;
  check_trailer(h, path);
  m.in_memory = false;
  check_loaded(m, path);
  return m;
}

// Returns a view that starts at the count of the key's value list, or nullopt if the key is
// absent. In a hashed table the bucket gives the position of its first key, and the scan goes on
// from there while the keys belong to the same bucket.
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
      // Keys of one bucket lie next to each other, so the first key of another bucket proves the
      // key absent.
      if (bucket_of(key_index.get(pos)) != bucket) return std::nullopt;
      ++pos;
    }
    if (pos >= end) return std::nullopt;
    return values.tail_from(value_index.get(pos));
  }
  // A direct table has no stored keys to compare with: the masked key is the slot number, and the
  // slot holds the start of the list.
  std::uint64_t start = exist.get(key & key_mask);
  if (start == 1) return std::nullopt;
  return values.tail_from(start);
}

// Gives the position of the key instead of its list, so it does without value_index and the
// filter. A direct table has no key positions and yields nullopt. A present bucket entry must be a
// valid key position, as it is read before the bound is tested.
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
