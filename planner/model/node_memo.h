#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "planner/model/node.h"

namespace vesko::model {

// The memo of an expression walker: one value per node. An open-addressing
// table of node pointers with linear probing finds the value's position;
// the values themselves sit in a deque, so a reference to one stays valid
// while the memo grows, as a walker's callers expect. Nothing is removed
// but by clear().
template <class T>
class NodeMemo {
 public:
  // The value of `n`, or null when it has none.
  const T* find(Node* n) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = start(n);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.node == n) return &values_[s.index];
      if (s.node == nullptr) return nullptr;
    }
  }
  bool contains(Node* n) const { return find(n) != nullptr; }
  // Gives `n` the value `v` unless it has one already.
  void emplace(Node* n, T v) {
    if (2 * (values_.size() + 1) > slots_.size()) grow();
    for (std::size_t i = start(n);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.node == n) return;
      if (s.node == nullptr) {
        s.node = n;
        s.index = values_.size();
        values_.push_back(std::move(v));
        return;
      }
    }
  }
  void clear() {
    slots_.clear();
    values_.clear();
    mask_ = 0;
    shift_ = 64;
  }
  std::size_t size() const { return values_.size(); }

 private:
  struct Slot {
    Node* node = nullptr;
    std::size_t index = 0;
  };
  // Fibonacci hashing of the address: nodes are aligned, so the low bits
  // say nothing.
  std::size_t start(Node* n) const {
    auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(n));
    return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ULL) >> shift_);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 32 : 2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    shift_ = 64;
    for (std::size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
    for (const Slot& s : old) {
      if (s.node == nullptr) continue;
      std::size_t i = start(s.node);
      while (slots_[i].node != nullptr) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::deque<T> values_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;  // 64 less the bits of the table size
};

}  // namespace vesko::model
