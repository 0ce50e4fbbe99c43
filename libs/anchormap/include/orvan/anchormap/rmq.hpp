// An ordered set of chaining anchors that answers "smallest priority within a key range" in
// logarithmic time: a height-balanced tree whose nodes live in index-addressed arenas.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orvan::anchormap {

struct LcElem {
  int64_t anchor = 0;
  double priority = 0;
  int32_t query_pos = 0;
};

// Key order: query position, then anchor index.
inline int lc_cmp(const LcElem& a, const LcElem& b) {
  if (a.query_pos != b.query_pos) return a.query_pos < b.query_pos ? -1 : 1;
  if (a.anchor != b.anchor) return a.anchor < b.anchor ? -1 : 1;
  return 0;
}

class KrmqTree {
 public:
  struct Head {
    int64_t left = -1;
    int64_t right = -1;
    int64_t min_elem = -1;
    uint32_t size = 0;
    int8_t balance = 0;
  };
  using Iter = std::vector<int64_t>;

  std::vector<LcElem> elems;
  std::vector<Head> heads;
  int64_t root = -1;

  uint32_t size() const { return root < 0 ? 0 : heads[static_cast<size_t>(root)].size; }
  void insert(const LcElem& x);
  void erase(const LcElem& x);
  std::optional<LcElem> rmq(const LcElem& lo, const LcElem& hi) const;
  Iter itr_at(int64_t node) const;
  bool itr_next(Iter& it, bool forward) const;

  // Exposed for the chaining walk, which reads nodes directly.
  int64_t link_const(int64_t p, int dir) const { return child(p, dir); }
  int64_t child(int64_t p, int dir) const {
    const Head& h = heads[static_cast<size_t>(p)];
    return dir ? h.right : h.left;
  }

 private:
  static constexpr int MAX_DEPTH = 64;
  Head& H(int64_t p) { return heads[static_cast<size_t>(p)]; }
  const Head& H(int64_t p) const { return heads[static_cast<size_t>(p)]; }
  double prio(int64_t p) const { return elems[static_cast<size_t>(p)].priority; }
  int64_t& link(int64_t p, int dir) { return dir ? H(p).right : H(p).left; }
  void update_min(int64_t p, int64_t l, int64_t r);
  int64_t rotate1(int64_t p, int dir);
  int64_t rotate2(int64_t p, int dir);
};

}  // namespace orvan::anchormap
