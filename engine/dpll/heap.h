#pragma once

#include <cstdint>

#include "engine/dpll/reallocvector.h"

namespace drvk {

inline constexpr std::uint64_t NO_IDX = ~std::uint64_t{0};

// Binary min-heap of variables under the strict order `Lt`, with the heap
// position of every variable (NO_IDX when absent). The position array may
// be shorter than the number of variables. An order that never ties two
// variables says so with a constant `total` that is true. The heap knows
// when it holds the variables 0 .. size() - 1 each at its own position, as
// inserting them in turn under keys that all tie leaves it.
template <class Lt>
class Heap {
 public:
  explicit Heap(const Lt& lt) : lt_(lt) {}

  std::uint64_t size() const { return heap_.size(); }
  bool empty() const { return heap_.empty(); }
  int operator[](std::uint64_t i) const { return heap_[i]; }
  bool in_heap(int v) const {
    return static_cast<std::uint64_t>(v) < indices_.size() &&
           indices_[v] != NO_IDX;
  }
  // The position array, for a run of membership tests with no change to
  // the heap between them: contains(v) equals in_heap(v).
  struct Positions {
    const std::uint64_t* at;
    std::uint64_t size;
    bool contains(int v) const {
      return static_cast<std::uint64_t>(v) < size && at[v] != NO_IDX;
    }
  };
  Positions positions() const { return {indices_.data(), indices_.size()}; }
  std::uint64_t index_of(int v) const {
    return static_cast<std::uint64_t>(v) < indices_.size() ? indices_[v]
                                                           : NO_IDX;
  }

  // Room for `n` variables in both arrays.
  std::uint64_t capacity() const {
    return heap_.capacity() < indices_.capacity() ? heap_.capacity()
                                                  : indices_.capacity();
  }
  void reserve(std::uint64_t n) {
    heap_.reserve(n);
    indices_.reserve(n);
  }

  // Requires v not in the heap.
  void insert(int v) { insert_inline(v); }
  // insert, compiled into the caller: variable creation inserts every new
  // variable.
  [[gnu::always_inline]] void insert_inline(int v) {
    const auto at = static_cast<std::uint64_t>(v);
    // Most often v is a new variable, one past the end.
    if (at == indices_.size())
      indices_.push_back(NO_IDX);
    else if (at > indices_.size())
      indices_.resize(at + 1, NO_IDX);
    // percolate_up records the position.
    const std::uint64_t i = heap_.size();
    heap_.push_back(v);
    percolate_up(i);
    identity_ = identity_ && at == i && indices_[at] == i;
  }

  // Moves v up after its key became smaller under Lt.
  void decrease(int v) {
    identity_ = false;
    percolate_up(indices_[v]);
  }

  // Inserts v, or moves it up and then down from where it is.
  void update(int v) {
    if (!in_heap(v)) {
      insert(v);
    } else {
      identity_ = false;
      percolate_up(indices_[v]);
      percolate_down(indices_[v]);
    }
  }

  int remove_min() {
    // Through locals: a 64-bit position store may alias the heap's size.
    int* const h = heap_.data();
    const std::uint64_t last = heap_.size() - 1;
    const int x = h[0];
    const int y = h[last];
    heap_.pop_back();
    identity_ = last == 0;
    if constexpr (requires { requires Lt::total; }) {
      indices_[slot(x)] = NO_IDX;
      if (last != 0) sift_down_from_leaf(y, last);
      return x;
    }
    h[0] = y;
    indices_[slot(y)] = 0;
    indices_[slot(x)] = NO_IDX;
    if (last > 1) sift_down(0, last);
    return x;
  }

  void clear() {
    for (int v : heap_) indices_[v] = NO_IDX;
    heap_.clear();
    identity_ = true;
  }

  // True when the heap holds exactly 0 .. size() - 1, each variable at the
  // position of its own index.
  bool is_identity() const { return identity_; }

  // On an identity heap, drops the variables from `n` on; the heap stays an
  // identity heap.
  void truncate_identity(std::uint64_t n) {
    while (heap_.size() > n) {
      indices_[slot(heap_.back())] = NO_IDX;
      heap_.pop_back();
    }
  }

  // Keeps only the variables for which `filter` holds and rebuilds the heap.
  template <class F>
  void filter(const F& keep) {
    identity_ = false;
    std::uint64_t j = 0;
    for (std::uint64_t i = 0; i < heap_.size(); ++i) {
      int v = heap_[i];
      if (keep(v)) {
        indices_[v] = j;
        heap_[j++] = v;
      } else {
        indices_[v] = NO_IDX;
      }
    }
    heap_.resize(j);
    for (std::int64_t i = static_cast<std::int64_t>(heap_.size() / 2) - 1;
         i >= 0; --i)
      percolate_down(static_cast<std::uint64_t>(i));
  }

  // Drops the position entries beyond `n` variables (they must be absent).
  void shrink_indices(std::uint64_t n) {
    if (indices_.size() > n) indices_.resize(n);
  }

  void percolate_down(std::uint64_t i) {
    identity_ = false;
    sift_down(i, heap_.size());
  }

 private:
  void percolate_up(std::uint64_t i) {
    int* const h = heap_.data();
    std::uint64_t* const at = indices_.data();
    const int x = h[i];
    while (i != 0) {
      const std::uint64_t p = (i - 1) >> 1;
      const int y = h[p];
      if (!lt_(x, y)) break;
      h[i] = y;
      at[slot(y)] = i;
      i = p;
    }
    h[i] = x;
    at[slot(x)] = i;
  }

  // percolate_down over the first n entries of the heap array.
  void sift_down(std::uint64_t i, const std::uint64_t n) {
    int* const h = heap_.data();
    std::uint64_t* const at = indices_.data();
    const int x = h[i];
    for (std::uint64_t l = 2 * i + 1; l < n; l = 2 * i + 1) {
      std::uint64_t child = l;
      int c = h[l];
      if (l + 1 < n && lt_(h[l + 1], c)) c = h[++child];
      if (!lt_(c, x)) break;
      h[i] = c;
      at[slot(c)] = i;
      i = child;
    }
    h[i] = x;
    at[slot(x)] = i;
  }

  // sift_down of x from an empty top over the first n entries, for an
  // order under which no two variables tie: the better children move up
  // along their path down to a leaf, and x rises from there while it is
  // less than its parent. The path is that of sift_down and grows strictly
  // worse, so x ends where sift_down would stop it, with about half the
  // comparisons when x sinks far, as the last variable of the array does.
  void sift_down_from_leaf(const int x, const std::uint64_t n) {
    int* const h = heap_.data();
    std::uint64_t* const at = indices_.data();
    std::uint64_t i = 0;
    for (std::uint64_t l = 1; l < n; l = 2 * i + 1) {
      std::uint64_t child = l;
      int c = h[l];
      if (l + 1 < n && lt_(h[l + 1], c)) c = h[++child];
      h[i] = c;
      at[slot(c)] = i;
      i = child;
    }
    while (i != 0) {
      const std::uint64_t p = (i - 1) >> 1;
      const int y = h[p];
      if (!lt_(x, y)) break;
      h[i] = y;
      at[slot(y)] = i;
      i = p;
    }
    h[i] = x;
    at[slot(x)] = i;
  }

  // Variables are non-negative: indexing by their unsigned 32-bit value
  // lets the compiler address the 64-bit positions without a separate
  // scaled offset.
  static std::uint32_t slot(int v) { return static_cast<std::uint32_t>(v); }

  Lt lt_;
  ReallocVector<int> heap_;
  ReallocVector<std::uint64_t> indices_;
  bool identity_ = true;
};

}  // namespace drvk
