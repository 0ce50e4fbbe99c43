// The children's sort of both reports: an unstable introsort whose exact step order decides
// how siblings of equal count come out, so it is written here rather than left to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvan::taxsorter::child_sort {

using Vec = std::vector<std::uint64_t>;

// Fills the hole at h in the max-heap of s elements starting at base: the larger child moves up
// until the hole has no children, then x climbs back from there, never above the starting hole.
template <class Less>
void adjust_heap(Vec& v, std::size_t base, std::size_t h, std::size_t s, std::uint64_t x, Less& less) {
  const std::size_t top = h;
  std::size_t child = h;
  while (child < (s - 1) / 2) {
    child = 2 * (child + 1);
    if (less(v[base + child], v[base + child - 1])) --child;
    v[base + h] = v[base + child];
    h = child;
  }
  // With an even s the last parent has only a left child, which the loop above can't compare. For
  // s = 2, element 1 moves into slot 0.
  if (s % 2 == 0 && child == (s - 2) / 2) {
    child = 2 * (child + 1);
    v[base + h] = v[base + child - 1];
    h = child - 1;
  }
  std::size_t p = (h - 1) / 2;
  while (h > top && less(v[base + p], x)) {
    v[base + h] = v[base + p];
    h = p;
    p = (h - 1) / 2;
  }
  v[base + h] = x;
}

template <class Less>
void heap_sort(Vec& v, std::size_t first, std::size_t last, Less& less) {
  // Needs at least two elements, as len - 2 is unsigned; the one caller passes more than 16.
  const std::size_t len = last - first;
  for (std::size_t p = (len - 2) / 2 + 1; p-- > 0;) adjust_heap(v, first, p, len, v[first + p], less);
  for (std::size_t e = len - 1; e >= 1; --e) {
    const std::uint64_t x = v[first + e];
    v[first + e] = v[first];
    adjust_heap(v, first, 0, e, x, less);
  }
}

// Leaves pieces of 16 or fewer unsorted for the final insertion pass.
template <class Less>
void introsort_loop(Vec& v, std::size_t first, std::size_t last, std::size_t depth, Less& less) {
  while (last - first > 16) {
    if (depth == 0) {
      heap_sort(v, first, last, less);
      return;
    }
    --depth;
    const std::size_t mid = first + (last - first) / 2, a = first + 1, b = mid, c = last - 1;
    if (less(v[a], v[b])) {
      if (less(v[b], v[c]))
        std::swap(v[first], v[b]);
      else if (less(v[a], v[c]))
        std::swap(v[first], v[c]);
      else
        std::swap(v[first], v[a]);
    } else if (less(v[a], v[c])) {
      std::swap(v[first], v[a]);
    } else if (less(v[b], v[c])) {
      std::swap(v[first], v[c]);
    } else {
      std::swap(v[first], v[b]);
    }
    std::size_t i = first + 1, j = last;
    // Neither scan checks bounds: the median of three at first guarantees an element that stops
    // each. Equal elements stop both scans and are swapped, which affects their final order.
    for (;;) {
      while (less(v[i], v[first])) ++i;
      --j;
      while (less(v[first], v[j])) --j;
      if (i >= j) break;
      std::swap(v[i], v[j]);
      ++i;
    }
    introsort_loop(v, i, last, depth, less);
    last = i;
  }
}

// Needs an element not greater than v[i] somewhere to its left, or j runs below the range.
template <class Less>
void unguarded_linear_insert(Vec& v, std::size_t i, Less& less) {
  const std::uint64_t x = v[i];
  std::size_t j = i - 1;
  while (less(x, v[j])) {
    v[j + 1] = v[j];
    --j;
  }
  v[j + 1] = x;
}

template <class Less>
void insertion_sort(Vec& v, std::size_t first, std::size_t last, Less& less) {
  for (std::size_t i = first + 1; i < last; ++i) {
    if (less(v[i], v[first])) {
      const std::uint64_t x = v[i];
      for (std::size_t j = i; j > first; --j) v[j] = v[j - 1];
      v[first] = x;
    } else {
      unguarded_linear_insert(v, i, less);
    }
  }
}

template <class Less>
void sort(Vec& v, Less less) {
  const std::size_t n = v.size();
  if (n == 0) return;
  // Rounds down: n = 100 gives 6, so 12 partitioning levels before heap sort takes over.
  std::size_t log2 = 0;
  while ((std::size_t(1) << (log2 + 1)) <= n) ++log2;
  introsort_loop(v, 0, n, 2 * log2, less);
  if (n > 16) {
    insertion_sort(v, 0, 16, less);
    // Partitioning has left the smallest element among the first 16, so it stops every unguarded
    // insertion.
    for (std::size_t i = 16; i < n; ++i) unguarded_linear_insert(v, i, less);
  } else {
    insertion_sort(v, 0, n, less);
  }
}

}  // namespace orvan::taxsorter::child_sort
