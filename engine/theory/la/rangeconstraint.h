#pragma once

#include <cstddef>
#include <deque>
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
// word, and the records sit densely in a deque (references stay valid as
// it grows), a removed record's place going to the next new one.
class ConstraintTable {
 public:
  size_t count(int id) const {
    return id >= 0 && static_cast<size_t>(id) < slot_.size() &&
           slot_[id] != 0;
  }
  RangeConstraint* find(int id) {
    return count(id) ? &items_[slot_[id] - 1] : nullptr;
  }
  const RangeConstraint* find(int id) const {
    return count(id) ? &items_[slot_[id] - 1] : nullptr;
  }
  RangeConstraint& at(int id) {
    if (!count(id)) throw std::out_of_range("no LA constraint of this id");
    return items_[slot_[id] - 1];
  }
  const RangeConstraint& at(int id) const {
    if (!count(id)) throw std::out_of_range("no LA constraint of this id");
    return items_[slot_[id] - 1];
  }
  // The constraint of id, made (default) when absent; id >= 0.
  RangeConstraint& operator[](int id) {
    if (static_cast<size_t>(id) >= slot_.size()) {
      slot_.resize(static_cast<size_t>(id) + 1, 0);
    }
    unsigned& s = slot_[id];
    if (s != 0) return items_[s - 1];
    if (free_.empty()) {
      items_.emplace_back();
      s = static_cast<unsigned>(items_.size());
    } else {
      s = free_.back();
      free_.pop_back();
    }
    return items_[s - 1];
  }
  // Calls f(id, constraint) for every constraint, by increasing id.
  template <class F>
  void for_each(F f) const {
    for (size_t i = 0; i < slot_.size(); ++i) {
      if (slot_[i] != 0) f(static_cast<int>(i), items_[slot_[i] - 1]);
    }
  }
  void erase(int id) {
    if (!count(id)) return;
    unsigned& s = slot_[id];
    items_[s - 1] = RangeConstraint();
    free_.push_back(s);
    s = 0;
  }

 private:
  std::deque<RangeConstraint> items_;
  // Per id, 1 + the record's place in items_, or 0 when absent.
  std::vector<unsigned> slot_;
  std::vector<unsigned> free_;
};

}  // namespace drvk::la
