#include "orvan/anchormap/rmq.hpp"

namespace orvan::anchormap {

void KrmqTree::update_min(int64_t p, int64_t l, int64_t r) {
  int64_t s = p;
  if (l >= 0 && !(prio(p) < prio(H(l).min_elem))) s = H(l).min_elem;
  if (r >= 0 && !(prio(s) < prio(H(r).min_elem))) s = H(r).min_elem;
  H(p).min_elem = s;
}

int64_t KrmqTree::rotate1(int64_t p, int dir) {
  const int opp = 1 - dir;
  const int64_t q = link(p, opp);
  const uint32_t old_size = H(p).size;
  const int64_t old_min = H(p).min_elem;
  const int64_t qd = link(q, dir);
  H(p).size -= H(q).size - (qd >= 0 ? H(qd).size : 0);
  H(q).size = old_size;
  update_min(p, link(p, dir), qd);
  H(q).min_elem = old_min;
  link(p, opp) = qd;
  link(q, dir) = p;
  return q;
}

int64_t KrmqTree::rotate2(int64_t p, int dir) {
  const int opp = 1 - dir;
  const int64_t q = link(p, opp);
  const int64_t r = link(q, dir);
  const int64_t rd = link(r, dir);
  const uint32_t a = rd >= 0 ? H(rd).size : 0;
  const uint32_t old_size = H(p).size;
  const int64_t old_min = H(p).min_elem;
  H(r).size = old_size;
  H(p).size = old_size - H(q).size + a;
  H(q).size -= a + 1;
  update_min(p, link(p, dir), rd);
  update_min(q, link(q, opp), link(r, opp));
  H(r).min_elem = old_min;
  link(p, opp) = rd;
  link(r, dir) = p;
  link(q, dir) = link(r, opp);
  link(r, opp) = q;
  const int b1 = dir == 0 ? 1 : -1;
  if (H(r).balance == b1) {
    H(q).balance = 0;
    H(p).balance = static_cast<int8_t>(-b1);
  } else if (H(r).balance == 0) {
    H(q).balance = H(p).balance = 0;
  } else {
    H(q).balance = static_cast<int8_t>(b1);
    H(p).balance = 0;
  }
  H(r).balance = 0;
  return r;
}

void KrmqTree::insert(const LcElem& x) {
  const int64_t xi = static_cast<int64_t>(elems.size());
  elems.push_back(x);
  heads.push_back(Head{-1, -1, xi, 1, 0});
  if (root < 0) {
    root = xi;
    return;
  }
  int64_t path[MAX_DEPTH];
  int dirs[MAX_DEPTH];
  int top = 0;
  int bi = 0;       // path index of the last node with non-zero balance
  int64_t bq = -1;  // its parent
  int64_t parent = -1;
  for (int64_t p = root; p >= 0;) {
    const int c = lc_cmp(x, elems[static_cast<size_t>(p)]);
    if (c == 0) {  // equal key: nothing is added
      elems.pop_back();
      heads.pop_back();
      return;
    }
    if (H(p).balance != 0) bi = top, bq = parent;
    path[top] = p;
    dirs[top++] = c > 0;
    parent = p;
    p = link(p, c > 0);
  }
  link(path[top - 1], dirs[top - 1]) = xi;
  for (int i = 0; i < top; ++i) ++H(path[i]).size;
  for (int i = top - 1; i >= 0; --i) {
    update_min(path[i], H(path[i]).left, H(path[i]).right);
    if (H(path[i]).min_elem != xi) break;
  }
  for (int i = bi; i < top; ++i) H(path[i]).balance += dirs[i] ? 1 : -1;
  const int64_t bp = path[bi];
  if (H(bp).balance == 2 || H(bp).balance == -2) {
    const int dir = H(bp).balance < 0 ? 1 : 0;
    const int64_t c = link(bp, 1 - dir);
    int64_t nr;
    if (H(c).balance == H(bp).balance / 2) {
      nr = rotate1(bp, dir);
      H(c).balance = H(bp).balance = 0;
    } else {
      nr = rotate2(bp, dir);
    }
    if (bq < 0)
      root = nr;
    else
      link(bq, link(bq, 0) == bp ? 0 : 1) = nr;
  }
}

void KrmqTree::erase(const LcElem& x) {
  if (root < 0) return;
  // path[0] is a virtual node whose left child is the root.
  constexpr int64_t VIRT = -2;
  int64_t path[MAX_DEPTH + 2];
  int dirs[MAX_DEPTH + 2];
  int top = 0;
  int64_t vroot = root;
  const auto slot = [&](int64_t p, int d) -> int64_t& { return p == VIRT ? vroot : link(p, d); };
  int64_t p = VIRT;
  int c = -1;
  while (true) {
    const int d = c > 0;
    path[top] = p;
    dirs[top++] = d;
    p = slot(p, d);
    if (p < 0) return;
    c = lc_cmp(x, elems[static_cast<size_t>(p)]);
    if (c == 0) break;
  }
  for (int i = 1; i < top; ++i) --H(path[i]).size;
  if (H(p).right < 0) {
    slot(path[top - 1], dirs[top - 1]) = H(p).left;
  } else {
    int64_t q = H(p).right;
    if (H(q).left < 0) {
      H(q).left = H(p).left;
      H(q).balance = H(p).balance;
      slot(path[top - 1], dirs[top - 1]) = q;
      path[top] = q;
      dirs[top++] = 1;
      H(q).size = H(p).size - 1;
    } else {
      const int e = top++;
      int64_t r;
      while (true) {
        path[top] = q;
        dirs[top++] = 0;
        r = H(q).left;
        if (H(r).left < 0) break;
        q = r;
      }
      H(r).left = H(p).left;
      H(q).left = H(r).right;
      H(r).right = H(p).right;
      H(r).balance = H(p).balance;
      slot(path[e - 1], dirs[e - 1]) = r;
      path[e] = r;
      dirs[e] = 1;
      for (int i = e + 1; i < top; ++i) --H(path[i]).size;
      H(r).size = H(p).size - 1;
    }
  }
  for (int i = top - 1; i >= 1; --i) update_min(path[i], H(path[i]).left, H(path[i]).right);
  while (--top > 0) {
    const int64_t n = path[top];
    const int b1 = dirs[top] == 0 ? 1 : -1;
    H(n).balance = static_cast<int8_t>(H(n).balance + b1);
    if (H(n).balance == b1) break;
    if (H(n).balance == 2 * b1) {
      const int64_t cc = link(n, 1 - dirs[top]);
      if (H(cc).balance == -b1) {
        slot(path[top - 1], dirs[top - 1]) = rotate2(n, dirs[top]);
      } else {
        slot(path[top - 1], dirs[top - 1]) = rotate1(n, dirs[top]);
        if (H(cc).balance == 0) {
          H(cc).balance = static_cast<int8_t>(-b1);
          H(n).balance = static_cast<int8_t>(b1);
          break;
        }
        H(cc).balance = H(n).balance = 0;
      }
    }
  }
  root = vroot;
}

std::optional<LcElem> KrmqTree::rmq(const LcElem& lo, const LcElem& hi) const {
  if (root < 0) return std::nullopt;
  int64_t path[2][MAX_DEPTH];
  int cmp[2][MAX_DEPTH];
  int len[2] = {0, 0};
  const LcElem* ends[2] = {&lo, &hi};
  for (int s = 0; s < 2; ++s) {
    for (int64_t p = root; p >= 0;) {
      const int c = lc_cmp(*ends[s], elems[static_cast<size_t>(p)]);
      path[s][len[s]] = p;
      cmp[s][len[s]++] = c;
      if (c == 0) break;
      p = c < 0 ? H(p).left : H(p).right;
    }
  }
  int i = 0;
  for (; i < len[0] && i < len[1]; ++i)
    if (path[0][i] == path[1][i] && cmp[0][i] <= 0 && cmp[1][i] >= 0) break;
  if (i == len[0] || i == len[1]) return std::nullopt;
  int64_t m = path[0][i];
  for (int j = i + 1; j < len[0]; ++j) {
    const int64_t p = path[0][j];
    if (cmp[0][j] <= 0) {
      if (prio(p) < prio(m)) m = p;
      if (H(p).right >= 0 && prio(H(H(p).right).min_elem) < prio(m)) m = H(H(p).right).min_elem;
    }
  }
  for (int j = i + 1; j < len[1]; ++j) {
    const int64_t p = path[1][j];
    if (cmp[1][j] >= 0) {
      if (prio(p) < prio(m)) m = p;
      if (H(p).left >= 0 && prio(H(H(p).left).min_elem) < prio(m)) m = H(H(p).left).min_elem;
    }
  }
  return elems[static_cast<size_t>(m)];
}

KrmqTree::Iter KrmqTree::itr_at(int64_t node) const {
  Iter it;
  if (node < 0 || root < 0) return it;
  const LcElem& x = elems[static_cast<size_t>(node)];
  for (int64_t p = root; p >= 0;) {
    it.push_back(p);
    const int c = lc_cmp(x, elems[static_cast<size_t>(p)]);
    if (c == 0) return it;
    p = c < 0 ? H(p).left : H(p).right;
  }
  it.clear();  // the node is not in the tree
  return it;
}

bool KrmqTree::itr_next(Iter& it, bool forward) const {
  if (it.empty()) return false;
  const int d = forward ? 1 : 0;
  int64_t p = link_const(it.back(), d);
  if (p >= 0) {
    it.push_back(p);
    for (p = link_const(p, 1 - d); p >= 0; p = link_const(p, 1 - d)) it.push_back(p);
    return true;
  }
  while (true) {
    const int64_t popped = it.back();
    it.pop_back();
    if (it.empty()) return false;
    if (link_const(it.back(), d) != popped) return true;
  }
}

}  // namespace orvan::anchormap
