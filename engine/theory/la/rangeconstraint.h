#pragma once

#include <cstddef>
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

// The told bound constraints by id, in a vector: ids are small counters.
class ConstraintTable {
 public:
  size_t count(int id) const {
    return id >= 0 && static_cast<size_t>(id) < present_.size() &&
           present_[id] != 0;
  }
  RangeConstraint* find(int id) { return count(id) ? &items_[id] : nullptr; }
  RangeConstraint& at(int id) {
    if (!count(id)) throw std::out_of_range("no LA constraint of this id");
    return items_[id];
  }
  const RangeConstraint& at(int id) const {
    if (!count(id)) throw std::out_of_range("no LA constraint of this id");
    return items_[id];
  }
  // The constraint of id, made when absent; id >= 0.
  RangeConstraint& operator[](int id) {
    if (static_cast<size_t>(id) >= items_.size()) {
      items_.resize(static_cast<size_t>(id) + 1);
      present_.resize(static_cast<size_t>(id) + 1, 0);
    }
    present_[id] = 1;
    return items_[id];
  }
  // Calls f(id, constraint) for every constraint, by increasing id.
  template <class F>
  void for_each(F f) const {
    for (size_t i = 0; i < present_.size(); ++i) {
      if (present_[i]) f(static_cast<int>(i), items_[i]);
    }
  }
  void erase(int id) {
    if (!count(id)) return;
    present_[id] = 0;
    items_[id] = RangeConstraint();
  }

 private:
  std::vector<RangeConstraint> items_;
  std::vector<char> present_;
};

}  // namespace drvk::la
