/*
 * Builds a map in memory from k-mers to lists of template numbers, and a table of chained pairs.
 * Entries are numbered in order of arrival and are reached through bucket chains or, once the
 * table would be close to the whole key space, through a direct table with one slot per key. The
 * value lists are linked through one shared pool, so entry numbers stay valid when the table
 * grows.
 */
#include "orvan/refhits/generic.hpp"

#include <utility>

#include "orvan/base/error.hpp"

namespace orvan::refhits {

GenericHashMap::GenericHashMap(std::uint64_t table_size, std::uint32_t kmersize_, std::uint32_t mlen_,
                               std::uint32_t flag_)
    : key_mask(key_mask_for(mlen_)), kmersize(kmersize_), mlen(mlen_), flag(flag_) {
  if (mlen > 31) throw base::Error("k-mer map: key length above 31 letters");
  if (table_size == 0 || (table_size & (table_size - 1)) != 0)
    throw base::Error("k-mer map: table size must be a power of two");
  // A table as large as the key space needs no chains.
  if (table_size == key_mask + 1) {
    direct_table.assign(table_size, kNoEntry);
    bucket_mask = key_mask;
  } else {
    heads.assign(table_size, kNoEntry);
    bucket_mask = table_size - 1;
  }
}

void GenericHashMap::push_value(std::uint32_t entry, std::uint32_t tmpl) {
  if (pool_value.size() >= kNoEntry) throw base::Error("k-mer map: too many key and template pairs");
  auto v = static_cast<std::uint32_t>(pool_value.size());
  pool_value.push_back(tmpl);
  pool_next.push_back(kNoEntry);
  if (list_tail[entry] == kNoEntry)
    list_head[entry] = v;
  else
    pool_next[list_tail[entry]] = v;
  list_tail[entry] = v;
}

bool GenericHashMap::append(std::uint32_t entry, std::uint32_t tmpl) {
  // Only the last value is compared, so keys must arrive grouped by template to avoid duplicates:
  // 3, 3, 5, 3 is stored as 3, 5, 3.
  if (list_tail[entry] != kNoEntry && pool_value[list_tail[entry]] == tmpl) return false;
  push_value(entry, tmpl);
  return true;
}

std::uint32_t GenericHashMap::new_entry(std::uint64_t key, std::uint32_t link) {
  // Entry numbers are u32 with 0xFFFFFFFF as the empty mark.
  if (keys.size() >= kNoEntry) throw base::Error("k-mer map: too many distinct k-mers");
  auto e = static_cast<std::uint32_t>(keys.size());
  keys.push_back(key);
  list_head.push_back(kNoEntry);
  list_tail.push_back(kNoEntry);
  next.push_back(link);
  ++n;
  return e;
}

std::vector<std::uint32_t> GenericHashMap::list(std::uint32_t e) const {
  std::vector<std::uint32_t> out;
  list_into(e, out);
  return out;
}

void GenericHashMap::list_into(std::uint32_t e, std::vector<std::uint32_t>& out) const {
  out.clear();
  for_each_value(e, [&](std::uint32_t t) { out.push_back(t); });
}

void GenericHashMap::grow() {
  std::uint64_t s = bucket_mask + 1;
  // All entries in bucket order, each chain oldest first (chains are kept newest first).
  std::vector<std::uint32_t> order;
  order.reserve(keys.size());
  std::vector<std::uint32_t> chain;
  for (std::uint32_t head : heads) {
    chain.clear();
    for (std::uint32_t e = head; e != kNoEntry; e = next[e]) chain.push_back(e);
    order.insert(order.end(), chain.rbegin(), chain.rend());
  }
  // Doubling goes on until a quarter of the key space is reached, then the map turns direct: with
  // 65536 possible keys, 16384 buckets are followed by a direct table of 65536 slots.
  if (4 * s >= key_mask + 1) {
    direct_table.assign(key_mask + 1, kNoEntry);
    for (std::uint32_t e : order) {
      direct_table[keys[e] & key_mask] = e;
      next[e] = kNoEntry;
    }
    bucket_mask = key_mask;
    heads.clear();
    heads.shrink_to_fit();
    return;
  }
  heads.assign(2 * s, kNoEntry);
  bucket_mask = 2 * s - 1;
  // Each entry goes to the front of its new chain, so walking from oldest to newest keeps the
  // chains newest first.
  for (std::uint32_t e : order) {
    std::uint64_t b = bucket_of(keys[e]);
    next[e] = heads[b];
    heads[b] = e;
  }
}

bool GenericHashMap::add(std::uint64_t key, std::uint32_t tmpl) {
  if (!direct()) {
    for (std::uint32_t e = heads[bucket_of(key)]; e != kNoEntry; e = next[e])
      if (keys[e] == key) return append(e, tmpl);
    // Growing comes before the new entry is made, because it moves the buckets. It may also turn
    // the map direct, which is why direct() is asked again below.
    if (n == bucket_mask) grow();
  }
  if (direct()) {
    std::uint32_t& slot = direct_table[key & key_mask];
    if (slot != kNoEntry) return append(slot, tmpl);
    slot = new_entry(key, kNoEntry);
    push_value(slot, tmpl);
    return true;
  }
  std::uint64_t b = bucket_of(key);
  heads[b] = new_entry(key, heads[b]);
  push_value(heads[b], tmpl);
  return true;
}

// The key must not be in the map yet: nothing looks for it here, and the list is taken over as it
// is, duplicates included.
void GenericHashMap::push_new(std::uint64_t key, std::vector<std::uint32_t> list) {
  std::uint32_t e;
  if (direct()) {
    e = new_entry(key, kNoEntry);
    direct_table[key & key_mask] = e;
  } else {
    std::uint64_t b = bucket_of(key);
    e = new_entry(key, heads[b]);
    heads[b] = e;
  }
  for (std::uint32_t t : list) push_value(e, t);
}

std::uint32_t GenericHashMap::find(std::uint64_t key) const {
  if (direct()) {
    std::uint32_t e = direct_table[key & key_mask];
    return e == kNoEntry || keys[e] != key ? kNoEntry : e;
  }
  for (std::uint32_t e = heads[bucket_of(key)]; e != kNoEntry; e = next[e])
    if (keys[e] == key) return e;
  return kNoEntry;
}

ChainTable::ChainTable() : triples_(3 * 1024, 0) {}

// Finds the pair in the chain that starts at row s, or appends it there and returns its row.
// Passing s equal to used_ starts a new chain. A next of 0 ends a chain, so row 0 can never be
// linked to.
std::uint64_t ChainTable::insert(std::uint64_t s, std::uint64_t a_, std::uint64_t b_) {
  if (s != used_) {
    std::uint64_t t = s;
    for (;;) {
      if (a(t) == a_ && b(t) == b_) return t;
      if (next(t) == 0) break;
      t = next(t);
    }
    triples_[3 * t + 2] = used_;
  }
  if (used_ + 1 == capacity()) triples_.resize(2 * triples_.size(), 0);
  std::uint64_t t = used_++;
  triples_[3 * t] = a_;
  triples_[3 * t + 1] = b_;
  triples_[3 * t + 2] = 0;
  return t;
}

}  // namespace orvan::refhits
