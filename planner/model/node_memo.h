#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "planner/model/node.h"

namespace vesko::model {

// The memo of an expression walker: one value per node. An open-addressing
// table of node pointers with linear probing finds the value's position;
// the values themselves sit in blocks that never move, so a reference to
// one stays valid while the memo grows, as a walker's callers expect.
// Block 0 holds positions [0, 32), block b > 0 positions [2^(b+4),
// 2^(b+5)): a position's block is read off its bit width, cheaper than a
// deque's index arithmetic. Nothing is removed but by clear().
template <class T>
class NodeMemo {
  static_assert(!std::is_same_v<T, bool>, "values are read by reference");

 public:
  // The value of `n`, or null when it has none.
  const T* find(Node* n) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = start(n);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.node == n) return &value(s.index);
      if (s.node == nullptr) return nullptr;
    }
  }
  bool contains(Node* n) const { return find(n) != nullptr; }
  // Gives `n` the value `v` unless it has one already. When it throws,
  // the memo is as it was.
  void emplace(Node* n, T v) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    for (std::size_t i = start(n);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.node == n) return;
      if (s.node == nullptr) {
        push(std::move(v));
        s.node = n;
        s.index = size_ - 1;
        return;
      }
    }
  }
  // A small memo keeps its table and first block for the next walk; a
  // large one gives its memory back.
  void clear() {
    // Nothing added since the last clear: the memo is as that left it.
    if (size_ == 0) return;
    if (slots_.size() <= kKeptSlots) {
      static_assert(std::is_trivially_copyable_v<Slot>);
      std::memset(static_cast<void*>(slots_.data()), 0,
                  slots_.size() * sizeof(Slot));
    } else {
      slots_ = {};
      mask_ = 0;
      shift_ = 64;
    }
    blocks_.resize(std::min<std::size_t>(blocks_.size(), 1));
    if (!blocks_.empty()) blocks_[0].clear();
    size_ = 0;
  }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    Node* node = nullptr;
    std::size_t index = 0;
  };
  static constexpr unsigned kFirstBits = 5;
  static constexpr std::size_t kKeptSlots = 256;
  static std::size_t block_of(std::size_t i) {
    const auto w = static_cast<std::size_t>(std::bit_width(i));
    return w > kFirstBits ? w - kFirstBits : 0;
  }
  static std::size_t block_start(std::size_t b) {
    return b == 0 ? 0 : std::size_t{1} << (b + kFirstBits - 1);
  }
  const T& value(std::size_t i) const {
    const std::size_t b = block_of(i);
    return blocks_[b][i - block_start(b)];
  }
  // A block is reserved whole when opened, so its values never move; one
  // that cannot be reserved is dropped again.
  void push(T v) {
    const std::size_t b = block_of(size_);
    if (b == blocks_.size()) {
      blocks_.emplace_back();
      try {
        blocks_.back().reserve(b == 0 ? std::size_t{1} << kFirstBits
                                      : block_start(b));
      } catch (...) {
        blocks_.pop_back();
        throw;
      }
    }
    blocks_[b].push_back(std::move(v));
    ++size_;
  }
  // Fibonacci hashing of the node's id: ids are dense, so the nodes of a
  // walk spread evenly whatever the heap's layout.
  std::size_t start(Node* n) const { return start(n, shift_); }
  static std::size_t start(Node* n, unsigned shift) {
    return static_cast<std::size_t>((n->id() * 0x9e3779b97f4a7c15ULL) >> shift);
  }
  // The larger table is filled before it replaces the old one, so a failed
  // allocation leaves the memo as it was.
  void grow() {
    std::vector<Slot> table(slots_.empty() ? 32 : 2 * slots_.size());
    const std::size_t mask = table.size() - 1;
    unsigned shift = 64;
    for (std::size_t n = table.size(); n > 1; n >>= 1) --shift;
    for (const Slot& s : slots_) {
      if (s.node == nullptr) continue;
      std::size_t i = start(s.node, shift);
      while (table[i].node != nullptr) i = (i + 1) & mask;
      table[i] = s;
    }
    slots_.swap(table);
    mask_ = mask;
    shift_ = shift;
  }

  std::vector<Slot> slots_;
  std::vector<std::vector<T>> blocks_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;  // 64 less the bits of the table size
};

}  // namespace vesko::model
