#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

// The engine's in-place, unstable sort with a caller's comparator.
//
// A quicksort with a median-of-three pivot and a fixed budget of 32
// partitioning levels, after which a range is heap-sorted (exactly the
// standard make_heap + sort_heap, so ties come out as the library leaves
// them). Ranges of at most 15 elements are left unsorted by the partition
// and finished by one insertion pass over the whole array; arrays of fewer
// than 16 elements are sorted by selection. No memory beyond the array and a
// recursion of at most 33 calls is used.
//
// `cmp(x, y)` is true when x must come before y. For a strict weak order the
// result is sorted; for any deterministic comparator with cmp(x, x) false the
// sort stays inside the array, terminates and leaves a permutation.

namespace drvk::sortimpl {

// Scans read the elements in order; when they are pointers, or name what
// their comparisons read with `prefetch_target()`, that is loaded a few
// elements ahead.
constexpr unsigned ahead = 8;
// Inlined early: a call that only prefetches would pass for one without
// effect and be dropped.
template <class T, class Size>
[[gnu::always_inline]] inline void load_ahead(const T* a, Size k, Size n) {
  if constexpr (std::is_pointer_v<T>) {
    if (k < n) __builtin_prefetch(a[k]);
  } else if constexpr (requires(const T& x) { x.prefetch_target(); }) {
    if (k < n) __builtin_prefetch(a[k].prefetch_target());
  }
}

// A copy of the median of a, b and c under `cmp`.
template <class T, class Cmp>
T med(const T& a, const T& b, const T& c, Cmp cmp) {
  if (cmp(a, b)) {
    if (cmp(b, c)) return b;
    if (cmp(a, c)) return c;
    return a;
  }
  if (cmp(a, c)) return a;
  if (cmp(b, c)) return c;
  return b;
}

// Leaves a[0..n) as consecutive blocks, each of at most 15 elements or
// heap-sorted, with no element of a later block ordered before one of an
// earlier block.
template <class T, class Size, class Cmp>
void do_sort(T* a, Size n, Cmp cmp, int depth) {
  if (n <= 15) return;
  if (depth == 0) {
    std::make_heap(a, a + n, cmp);
    std::sort_heap(a, a + n, cmp);
    return;
  }
  const T p = med(a[0], a[n / 2], a[n - 1], cmp);
  Size i = 0;
  Size j = n - 1;
  // Both scans are unguarded: the pivot's own value stops them in the first
  // pass and each exchanged element stops them afterwards.
  while (true) {
    while (cmp(a[i], p)) {
      ++i;
      load_ahead(a, Size(i + ahead), n);
    }
    while (cmp(p, a[j])) {
      --j;
      if (j >= ahead) load_ahead(a, Size(j - ahead), n);
    }
    if (j <= i) break;
    T tmp = a[i];
    a[i] = a[j];
    a[j] = tmp;
    ++i;
    --j;
  }
  do_sort(a, i, cmp, depth - 1);
  do_sort(a + i, n - i, cmp, depth - 1);
}

template <class T, class Size, class Cmp>
void sort(T* a, Size n, Cmp cmp) {
  if (n < 16) {
    if (n <= 1) return;
    for (Size i = 0; i + 1 < n; ++i) {
      Size m = i;
      for (Size j = i + 1; j < n; ++j) {
        if (cmp(a[j], a[m])) m = j;
      }
      T tmp = a[i];
      a[i] = a[m];
      a[m] = tmp;
    }
    return;
  }
  do_sort(a, n, cmp, 32);
  for (Size i = 1; i < n; ++i) {
    load_ahead(a, Size(i + ahead), n);
    T x = a[i];
    Size j = i;
    for (; j > 0 && cmp(x, a[j - 1]); --j) a[j] = a[j - 1];
    a[j] = x;
  }
}

}  // namespace drvk::sortimpl
