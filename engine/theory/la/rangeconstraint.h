#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/theory/la/dnumber.h"

namespace drvk::la {

// A told bound constraint on one variable.
struct RangeConstraint {
  enum Kind { LOWER = 1, EQUAL = 2, UPPER = 3, DISEQ = 4 };
  int var = 0;
  DNumber bound;
  int kind = LOWER;
  bool inactive = true;
  bool assumed = false;
  bool implied = false;
};

// The told bound constraints by id. Ids are counters shared with other
// solvers, so a solver may hold a few high ids: each id costs one slot
// word, and the records sit densely in blocks of kBlock (references stay
// valid as they grow), a removed record's place going to the next new one.
class ConstraintTable {
 public:
  size_t count(int id) const {
    return id >= 0 && static_cast<size_t>(id) < slot_.size() &&
           slot_[id] != 0;
  }
  RangeConstraint* find(int id) {
    return count(id) ? &item(slot_[id] - 1) : nullptr;
  }
  const RangeConstraint* find(int id) const {
    return count(id) ? &item(slot_[id] - 1) : nullptr;
  }
  RangeConstraint& at(int id) {
    if (!count(id)) throw std::out_of_range("no LA constraint of this id");
    return item(slot_[id] - 1);
  }
  const RangeConstraint& at(int id) const {
    if (!count(id)) throw std::out_of_range("no LA constraint of this id");
    return item(slot_[id] - 1);
  }
  // The constraint of id, made (default) when absent; id >= 0.
  RangeConstraint& operator[](int id) {
    if (static_cast<size_t>(id) >= slot_.size()) {
      slot_.resize(static_cast<size_t>(id) + 1, 0);
    }
    unsigned& s = slot_[id];
    if (s != 0) return item(s - 1);
    if (free_.empty()) {
      if (size_ == blocks_.size() * kBlock) {
        blocks_.push_back(std::make_unique<RangeConstraint[]>(kBlock));
      }
      s = static_cast<unsigned>(++size_);
    } else {
      s = free_.back();
      free_.pop_back();
    }
    return item(s - 1);
  }
  // Calls f(id, constraint) for every constraint, by increasing id.
  template <class F>
  void for_each(F f) const {
    for (size_t i = 0; i < slot_.size(); ++i) {
      if (slot_[i] != 0) f(static_cast<int>(i), item(slot_[i] - 1));
    }
  }
  void erase(int id) {
    if (!count(id)) return;
    unsigned& s = slot_[id];
    item(s - 1) = RangeConstraint();
    free_.push_back(s);
    s = 0;
  }

 private:
  static constexpr unsigned kBlockBits = 6, kBlock = 1u << kBlockBits;
  RangeConstraint& item(unsigned i) {
    return blocks_[i >> kBlockBits][i & (kBlock - 1)];
  }
  const RangeConstraint& item(unsigned i) const {
    return blocks_[i >> kBlockBits][i & (kBlock - 1)];
  }
  std::vector<std::unique_ptr<RangeConstraint[]>> blocks_;
  size_t size_ = 0;  // records made, free ones included
  // Per id, 1 + the record's place, or 0 when absent.
  std::vector<unsigned> slot_;
  std::vector<unsigned> free_;
};

}  // namespace drvk::la
