#include "orvan/refhits/compress.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/refhits/files.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

namespace {

struct ListHash {
  std::size_t operator()(const std::vector<std::uint32_t>& v) const noexcept {
    std::uint64_t h = v.size() * 0x9E3779B97F4A7C15ull;
    for (std::uint32_t x : v) h = (h ^ x) * 0x100000001B3ull + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

// Distinct template lists, each stored once in the value array.
class ListTable {
 public:
  // The start of `list` in the value array, recording it when its content is new.
  std::uint64_t start_of(std::vector<std::uint32_t>&& list) {
    auto it = starts_.find(list);
    if (it != starts_.end()) return it->second;
    std::uint64_t start = count_;
    count_ += list.size() + 1;
    order_.push_back(&starts_.emplace(std::move(list), start).first->first);
    return start;
  }
  std::uint64_t count() const { return count_; }

  template <class T>
  std::vector<T> values() const {
    std::vector<T> out(count_);
    std::size_t at = 0;
    for (const auto* list : order_) {
      out[at++] = static_cast<T>(list->size());
      for (std::uint32_t t : *list) out[at++] = static_cast<T>(t);
    }
    return out;
  }

 private:
  std::unordered_map<std::vector<std::uint32_t>, std::uint64_t, ListHash> starts_;
  std::vector<const std::vector<std::uint32_t>*> order_;
  std::uint64_t count_ = 0;
};

void progress(const char* line) { std::fputs(line, stderr); }

class Writer {
 public:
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
  std::vector<std::uint64_t> keys;
  std::vector<std::vector<std::uint32_t>> lists;
  keys.reserve(n);
  lists.reserve(n);
  std::vector<std::uint32_t> chain;
  for (std::uint32_t head : m.heads) {
    chain.clear();
    for (std::uint32_t e = head; e != kNoEntry; e = m.next[e]) chain.push_back(e);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      keys.push_back(m.keys[*it]);
      lists.push_back(std::move(m.values[*it]));
    }
  }
  m = GenericHashMap(1, 0, 0, 0);  // release the map's tables before the output arrays grow
  auto bucket = [&](std::uint64_t k) { return (h.flag ? mix_key(k) : k) & (size - 1); };
  std::vector<std::uint64_t> exist(size, n);
  std::vector<std::uint64_t> key_index(n + 1, 0);
  std::vector<std::uint64_t> value_index(n);
  ListTable table;
  for (std::uint64_t p = 0; p < n; ++p) {
    std::uint64_t b = bucket(keys[p]);
    if (p == 0 || b != bucket(keys[p - 1])) exist[b] = p;
    key_index[p] = keys[p];
    value_index[p] = table.start_of(std::move(lists[p]));
  }
  keys = {};
  lists = {};
  progress("# Finalizing indexes.\n");
  if (n >= 1) {
    std::uint64_t last = bucket(key_index[n - 1]);
    std::uint64_t f_pos = 0;
    while (f_pos < n && bucket(key_index[f_pos]) == last) ++f_pos;
    if (f_pos == n) throw base::Error("native terminating key requires Linux x86_64");
    key_index[n] = key_index[f_pos];
  }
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
  const std::uint64_t size = h.size, n = h.n;
  std::vector<std::uint64_t> exist(size, n);
  std::vector<std::vector<std::uint32_t>> lists;
  lists.reserve(n);
  for (std::uint64_t slot = 0; slot < size; ++slot) {
    std::uint32_t e = m.direct_table[slot];
    if (e == kNoEntry) continue;
    exist[slot] = lists.size();
    lists.push_back(std::move(m.values[e]));
  }
  m = GenericHashMap(1, 0, 0, 0);
  progress("# Compressing indexes.\n");
  ListTable table;
  for (std::uint64_t slot = size; slot-- > 0;) {
    if (exist[slot] == n)
      exist[slot] = 1;
    else
      exist[slot] = table.start_of(std::move(lists[exist[slot]]));
  }
  lists = {};
  progress("# Finalizing indexes.\n");
  IndexWidths widths = index_widths(h.db_size, h.mlen, size, n, table.count(), h.wide_at);
  progress("# Dumping compressed DB\n");
  write_header(w, h, table.count(), 1);
  w.put_wide(exist, widths.exist);
  write_values_and_trailer_start(w, h, table);
  write_trailer(w, h);
}

}  // namespace

void compress_db(GenericHashMap&& map, const std::string& prefix, std::uint64_t wide_at) {
  GenericHashMap m = std::move(map);
  Fields h{m.db_size, m.mlen, m.prefix_len, m.kmersize, m.flag, m.prefix, m.table_size(), m.n, wide_at};
  auto file = open_with_mode(prefix + ".comp.b", "wb+");
  Writer w(file.get());
  if (m.direct())
    compress_direct(m, h, w);
  else
    compress_hashed(m, h, w);
  if (std::fflush(file.get()) != 0) throw base::Error(std::string("write failed: ") + std::strerror(errno));
  if (std::fclose(file.release()) != 0) throw base::Error(std::string("write failed: ") + std::strerror(errno));
}

}  // namespace orvan::refhits
