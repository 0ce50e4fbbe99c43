// The growing k-mer map of index building: each key maps to the templates containing it.
#pragma once

#include <cstdint>
#include <vector>

namespace orvan::refhits {

inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

// Bucket mixing shared by the build-time map and the index file.
inline std::uint64_t mix_key(std::uint64_t x) {
  std::uint64_t m = (x ^ 0xC613FC15ull) * 0x5BD1E995ull;
  return m ^ (m >> 15);
}

// 4^mlen - 1, or all bits set when mlen is 32 or more.
inline std::uint64_t key_mask_for(std::uint32_t mlen) {
  return mlen >= 32 ? ~std::uint64_t{0} : (std::uint64_t{1} << (2 * mlen)) - 1;
}

class GenericHashMap {
 public:
  GenericHashMap(std::uint64_t table_size, std::uint32_t kmersize, std::uint32_t mlen, std::uint32_t flag);

  // Records that `tmpl` contains `key`; false when the key's list already ends with it.
  bool add(std::uint64_t key, std::uint32_t tmpl);
  // Appends a new entry without lookup or growth; the caller guarantees room and absence.
  void push_new(std::uint64_t key, std::vector<std::uint32_t> values);
  // The entry of `key`, or kNoEntry when the key is absent.
  std::uint32_t find(std::uint64_t key) const;
  // The templates of entry `e`, in the order they were added.
  template <class F>
  void for_each_value(std::uint32_t e, F&& f) const {
    for (std::uint32_t v = list_head[e]; v != kNoEntry; v = pool_next[v]) f(pool_value[v]);
  }
  std::vector<std::uint32_t> list(std::uint32_t e) const;
  void list_into(std::uint32_t e, std::vector<std::uint32_t>& out) const;

  bool direct() const { return heads.empty(); }
  std::uint64_t table_size() const { return bucket_mask + 1; }

  std::vector<std::uint32_t> heads;
  std::vector<std::uint64_t> keys;
  // Value lists as chains through one pool (most lists hold one template, so a vector per list
  // would cost an allocation per k-mer).
  std::vector<std::uint32_t> list_head;
  std::vector<std::uint32_t> list_tail;
  std::vector<std::uint32_t> pool_value;
  std::vector<std::uint32_t> pool_next;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> direct_table;
  std::uint64_t bucket_mask = 0;
  std::uint64_t n = 0;
  std::uint64_t key_mask = 0;
  std::uint64_t prefix = 0;
  std::uint32_t kmersize = 0;
  std::uint32_t prefix_len = 0;
  std::uint32_t mlen = 0;
  std::uint32_t flag = 0;
  std::uint32_t db_size = 1;

 private:
  std::uint64_t bucket_of(std::uint64_t key) const { return (flag ? mix_key(key) : key) & bucket_mask; }
  bool append(std::uint32_t entry, std::uint32_t tmpl);
  std::uint32_t new_entry(std::uint64_t key, std::uint32_t link);
  void push_value(std::uint32_t entry, std::uint32_t tmpl);
  void grow();
};

// Interning table of pairs in chains, giving each distinct pair one number.
class ChainTable {
 public:
  ChainTable();
  // The triple holding (a, b) in the chain starting at s; created and linked when absent.
  // s == used() starts a new chain.
  std::uint64_t insert(std::uint64_t s, std::uint64_t a, std::uint64_t b);

  std::uint64_t used() const { return used_; }
  std::uint64_t capacity() const { return triples_.size() / 3; }
  std::uint64_t a(std::uint64_t t) const { return triples_[3 * t]; }
  std::uint64_t b(std::uint64_t t) const { return triples_[3 * t + 1]; }
  std::uint64_t next(std::uint64_t t) const { return triples_[3 * t + 2]; }

 private:
  std::vector<std::uint64_t> triples_;
  std::uint64_t used_ = 0;
};

}  // namespace orvan::refhits
