// The introspective sort the sequence outputs are ordered by. Entries that compare as equivalent
// keep the order these exact steps give them (median-of-three pivots, heap sort below the depth
// limit, insertion sort of runs of 16), so the steps, not just the result, are fixed here.
#pragma once

#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

namespace orvan::graphasm::repeat_resolution::tri_std_cpp {

namespace detail {

using Pos = std::ptrdiff_t;
// Ranges of at most this many entries leave introsort_loop unsorted and tri finishes them by
// insertion, so another value can change where equivalent entries end up.
inline constexpr Pos SEUIL = 16;

// Positions hole and len are relative to first. The hole sinks to the bottom, the child that
// compares later moving up each time without a look at value; value then climbs back, never above
// its starting hole.
template <class T, class C>
void adjust_heap(std::vector<T>& v, Pos first, Pos hole, Pos len, T value, C& comp) {
  const Pos top = hole;
  Pos child = hole;
  while (child < (len - 1) / 2) {
    child = 2 * (child + 1);
    if (comp(v[first + child], v[first + child - 1])) --child;
    v[first + hole] = std::move(v[first + child]);
    hole = child;
  }
  // With an even length the last parent has a left child only: for len 4 and the hole at 1, entry
  // 3 moves up and the hole becomes 3.
  if ((len & 1) == 0 && child == (len - 2) / 2) {
    child = 2 * (child + 1);
    v[first + hole] = std::move(v[first + child - 1]);
    hole = child - 1;
  }
  Pos parent = (hole - 1) / 2;
  while (hole > top && comp(v[first + parent], value)) {
    v[first + hole] = std::move(v[first + parent]);
    hole = parent;
    parent = (hole - 1) / 2;
  }
  v[first + hole] = std::move(value);
}

template <class T, class C>
void make_heap(std::vector<T>& v, Pos first, Pos last, C& comp) {
  const Pos len = last - first;
  if (len < 2) return;
  for (Pos parent = (len - 2) / 2;; --parent) {
    // A copy, so T must be copy constructible; the other steps only move or swap.
    T value = v[first + parent];
    adjust_heap(v, first, parent, len, std::move(value), comp);
    if (parent == 0) return;
  }
}

template <class T, class C>
void sort_heap(std::vector<T>& v, Pos first, Pos last, C& comp) {
  while (last - first > 1) {
    --last;
    T value = std::move(v[last]);
    v[last] = std::move(v[first]);
    adjust_heap(v, first, Pos{0}, last - first, std::move(value), comp);
  }
}

template <class T, class C>
void move_median_to_first(std::vector<T>& v, Pos result, Pos a, Pos b, Pos c, C& comp) {
  using std::swap;
  if (comp(v[a], v[b])) {
    if (comp(v[b], v[c]))
      swap(v[result], v[b]);
    else if (comp(v[a], v[c]))
      swap(v[result], v[c]);
    else
      swap(v[result], v[a]);
  } else if (comp(v[a], v[c])) {
    swap(v[result], v[a]);
  } else if (comp(v[b], v[c])) {
    swap(v[result], v[c]);
  } else {
    swap(v[result], v[b]);
  }
}

template <class T, class C>
Pos unguarded_partition(std::vector<T>& v, Pos left, Pos right, Pos pivot, C& comp) {
  using std::swap;
  // Neither scan checks bounds: they rely on the samples move_median_to_first left in the range,
  // and later on entries already swapped, to stop them. The pivot sits just before left, so no
  // swap moves it.
  for (;;) {
    while (comp(v[left], v[pivot])) ++left;
    --right;
    while (comp(v[pivot], v[right])) --right;
    if (!(left < right)) return left;
    swap(v[left], v[right]);
    ++left;
  }
}

template <class T, class C>
void introsort_loop(std::vector<T>& v, Pos first, Pos last, int depth, C& comp) {
  if (last - first <= SEUIL) return;
  if (depth == 0) {
    make_heap(v, first, last, comp);
    sort_heap(v, first, last, comp);
    return;
  }
  const int d = depth - 1;
  for (;;) {
    const Pos mid = first + (last - first) / 2;
    // For the range 0 to 40 the samples are entries 1, 20 and 39.
    move_median_to_first(v, first, first + 1, mid, last - 1, comp);
    const Pos cut = unguarded_partition(v, first + 1, last, first, comp);
    // Recursion takes the right part, the next round the left one, which keeps the pivot.
    introsort_loop(v, cut, last, d, comp);
    last = cut;
    if (last - first <= SEUIL) return;
  }
}

// Stops at the start of the array: the comparison may be non-transitive (tolerant float
// equality), so an entry can compare before the first one even after the partitions.
template <class T, class C>
void linear_insert(std::vector<T>& v, Pos i, C& comp) {
  T value = std::move(v[i]);
  // An equivalent neighbour ends the walk, so value stays behind it.
  while (i > 0 && comp(value, v[i - 1])) {
    v[i] = std::move(v[i - 1]);
    --i;
  }
  v[i] = std::move(value);
}

template <class T, class C>
void insertion_sort(std::vector<T>& v, Pos first, Pos last, C& comp) {
  for (Pos i = first + 1; i < last; ++i) {
    // An entry that compares before the first goes straight to the front; under a non-transitive
    // comparison linear_insert could stop earlier.
    if (comp(v[i], v[first])) {
      T value = std::move(v[i]);
      for (Pos j = i; j > first; --j) v[j] = std::move(v[j - 1]);
      v[first] = std::move(value);
    } else {
      linear_insert(v, i, comp);
    }
  }
}

}  // namespace detail

template <class T, class C>
void tri(std::vector<T>& v, C comp) {
  const auto n = static_cast<detail::Pos>(v.size());
  if (n < 1) return;
  // Floor of log2 n: 1000 entries give 9, hence a depth of 18.
  const int lg = static_cast<int>(std::bit_width(static_cast<std::size_t>(n))) - 1;
  detail::introsort_loop(v, 0, n, 2 * lg, comp);
  if (n > detail::SEUIL) {
    detail::insertion_sort(v, 0, detail::SEUIL, comp);
    // With 40 entries, 0 to 15 are already in order here and 16 to 39 are inserted one by one.
    for (detail::Pos i = detail::SEUIL; i < n; ++i) detail::linear_insert(v, i, comp);
  } else {
    detail::insertion_sort(v, 0, n, comp);
  }
}

}  // namespace orvan::graphasm::repeat_resolution::tri_std_cpp
