/*
 * Turns a hash map built in memory into the compressed index file: header, position arrays, value
 * lists and a short trailer. compress_db_to_file copies the map's scalars into Fields; then
 * compress_direct or compress_hashed collects the lists in a ListTable, frees the map and writes
 * the arrays at the widths index_widths gives. The order of the writes is the file format, so
 * readers must change with it.
 */
#include "orvan/refhits/compress.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "list_table.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

namespace {

void progress(const char* line) { std::fputs(line, stderr); }

class Writer {
 public:
  // setvbuf has to precede any other operation on the stream, so the Writer must be made before
  // anything is written to f.
  explicit Writer(std::FILE* f) : f_(f) { std::setvbuf(f_, nullptr, _IOFBF, 8192); }
  template <class T>
  void put(T v) {
    cfwrite(f_, std::as_bytes(std::span(&v, 1)));
  }
  template <class T>
  void put_all(const std::vector<T>& v) {
    cfwrite(f_, std::as_bytes(std::span(v)));
  }
  // A 64-bit array stored at `width` bytes (narrowing keeps the low 32 bits).
  void put_wide(const std::vector<std::uint64_t>& v, unsigned width) {
    if (width == 8) return put_all(v);
    std::vector<std::uint32_t> narrow(v.begin(), v.end());
    put_all(narrow);
  }

 private:
  std::FILE* f_;
};

struct Fields {
  std::uint32_t db_size, mlen, prefix_len, kmersize, flag;
  std::uint64_t prefix, size, n, wide_at;
};

// The fields go out one by one, so no struct padding reaches the file. db_run reads by these
// offsets: three 4-byte numbers and the 8-byte prefix put size at byte 20 and n at 28.
void write_header(Writer& w, const Fields& h, std::uint64_t v_index, std::uint64_t null_index) {
  w.put(h.db_size);
  w.put(h.mlen);
  w.put(h.prefix_len);
  w.put(h.prefix);
  w.put(h.size);
  w.put(h.n);
  w.put(v_index);
  w.put(null_index);
}

void write_values_and_trailer_start(Writer& w, const Fields& h, const ListTable& lists) {
  if (index_widths(h.db_size, h.mlen, h.size, h.n, lists.count(), h.wide_at).values == 4)
    w.put_all(lists.values<std::uint32_t>());
  else
    w.put_all(lists.values<std::uint16_t>());
}

void write_trailer(Writer& w, const Fields& h) {
  w.put(h.kmersize);
  w.put(h.flag);
}

void compress_hashed(GenericHashMap& m, const Fields& h, Writer& w) {
  progress("# Preparing compressed DB.\n");
  progress("# Calculating relative indexes.\n");
  const std::uint64_t size = h.size, n = h.n;
  // The mask reaches every bucket only if size is a power of two: with size 8 and no mixing, key
  // 13 falls in bucket 5.
  auto bucket = [&](std::uint64_t k) { return (h.flag ? mix_key(k) : k) & (size - 1); };
  // Key positions end at n - 1, so n marks an empty bucket. With 4 buckets, two keys in bucket 0
  // and one in bucket 2, exist becomes 0, 3, 2, 3.
  std::vector<std::uint64_t> exist(size, n);
  std::vector<std::uint64_t> key_index(n + 1, 0);
  std::vector<std::uint64_t> value_index(n);
  ListTable table;
  std::vector<std::uint32_t> chain, list;
  std::uint64_t p = 0;
  // Buckets in ascending order, each chain oldest first (chains are kept newest first).
  for (std::uint64_t b = 0; b < m.heads.size(); ++b) {
    chain.clear();
    for (std::uint32_t e = m.heads[b]; e != kNoEntry; e = m.next[e]) chain.push_back(e);
    if (chain.empty()) continue;
    exist[b] = p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it, ++p) {
      key_index[p] = m.keys[*it];
      m.list_into(*it, list);
      value_index[p] = table.start_of(list);
    }
  }
  m = GenericHashMap(1, 0, 0, 0);  // release the map's tables before the output arrays are written
  progress("# Finalizing indexes.\n");
  close_key_index(key_index, n, bucket);
  IndexWidths widths = index_widths(h.db_size, h.mlen, size, n, table.count(), h.wide_at);
  progress("# Dumping compressed DB\n");
  write_header(w, h, table.count(), n);
  w.put_wide(exist, widths.exist);
  write_values_and_trailer_start(w, h, table);
  w.put_wide(key_index, widths.key);
  w.put_wide(value_index, widths.value_index);
  write_trailer(w, h);
}

void compress_direct(GenericHashMap& m, const Fields& h, Writer& w) {
  progress("# Calculating relative indexes.\n");
  const std::uint64_t size = h.size;
  // Here 1 marks an empty slot. Lists lie end to end from 0, each taking its count plus its items,
  // so after a non-empty first list none can start at 1.
  std::vector<std::uint64_t> exist(size, 1);
  progress("# Compressing indexes.\n");
  ListTable table;
  std::vector<std::uint32_t> list;
  // The decrement sits in the condition so that slot 0 is visited too and the unsigned counter
  // does not wrap inside the body.
  for (std::uint64_t slot = size; slot-- > 0;) {
    std::uint32_t e = m.direct_table[slot];
    if (e == kNoEntry) continue;
    m.list_into(e, list);
    exist[slot] = table.start_of(list);
  }
  m = GenericHashMap(1, 0, 0, 0);
  progress("# Finalizing indexes.\n");
  IndexWidths widths = index_widths(h.db_size, h.mlen, size, h.n, table.count(), h.wide_at);
  progress("# Dumping compressed DB\n");
  write_header(w, h, table.count(), 1);
  w.put_wide(exist, widths.exist);
  write_values_and_trailer_start(w, h, table);
  write_trailer(w, h);
}

}  // namespace

void compress_db(GenericHashMap&& map, const std::string& prefix, std::uint64_t wide_at) {
  compress_db_to_file(std::move(map), prefix + ".comp.b", wide_at);
}

void compress_db_to_file(GenericHashMap&& map, const std::string& path, std::uint64_t wide_at) {
  GenericHashMap m = std::move(map);
  // Taken before the helpers release the map. The initialisers follow the order of the struct's
  // members; swapping two of one type would still compile and write a wrong header.
  Fields h{m.db_size, m.mlen, m.prefix_len, m.kmersize, m.flag, m.prefix, m.table_size(), m.n, wide_at};
  ReplacingFile file(path);
  Writer w(file.get());
  if (m.direct())
    compress_direct(m, h, w);
  else
    compress_hashed(m, h, w);
  // Reached only after all parts were written; an exception on the way skips the commit.
  file.commit();
}

}  // namespace orvan::refhits
