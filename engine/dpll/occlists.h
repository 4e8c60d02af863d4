#pragma once

#include <cstdint>
#include <vector>

#include "engine/dpll/clause.h"
#include "engine/dpll/reallocvector.h"

namespace drvk::dpll {

// Clause lists indexed by literal code with lazy deletion: the owner marks
// a list dirty when one of its clauses is deleted, and clean()/clean_all()
// later drop every clause the predicate calls deleted, releasing the
// list's reference on it.
template <class Idx, class Vec, class Deleted>
class OccLists {
 public:
  explicit OccLists(const Deleted& d) : deleted_(d) {}
  OccLists(const OccLists&) = delete;
  OccLists& operator=(const OccLists&) = delete;
  ~OccLists() = default;

  std::size_t size() const { return lists_.size(); }
  Vec& operator[](Idx i) { return lists_[static_cast<std::size_t>(i)]; }
  const Vec& operator[](Idx i) const {
    return lists_[static_cast<std::size_t>(i)];
  }
  bool is_dirty(Idx i) const { return dirty_[static_cast<std::size_t>(i)]; }

  void init(Idx i) {
    auto n = static_cast<std::size_t>(i) + 1;
    if (lists_.size() < n) {
      lists_.resize(n);
      dirty_.resize(n, 0);
    }
  }
  // Removes the last list (which must be clean or empty).
  void pop_back() {
    lists_.back().release();
    lists_.pop_back();
    dirty_.pop_back();
  }

  void smudge(Idx i) {
    auto k = static_cast<std::size_t>(i);
    if (!dirty_[k]) {
      dirty_[k] = 1;
      dirties_.push_back(i);
    }
  }
  void clean(Idx i) {
    auto k = static_cast<std::size_t>(i);
    if (!dirty_[k]) return;
    Vec& v = lists_[k];
    std::uint64_t j = 0;
    for (std::uint64_t n = 0; n < v.size(); ++n) {
      Clause* c = v[n];
      if (deleted_(c))
        release(c);
      else
        v[j++] = c;
    }
    v.resize(j);
    dirty_[k] = 0;
  }
  void clean_all() {
    for (Idx i : dirties_)
      if (static_cast<std::size_t>(i) < lists_.size() &&
          dirty_[static_cast<std::size_t>(i)])
        clean(i);
    dirties_.clear();
  }
  void clear_dirty() {
    for (Idx i : dirties_)
      if (static_cast<std::size_t>(i) < dirty_.size())
        dirty_[static_cast<std::size_t>(i)] = 0;
    dirties_.clear();
  }

 private:
  Deleted deleted_;
  std::vector<Vec> lists_;
  std::vector<std::uint8_t> dirty_;
  std::vector<Idx> dirties_;
};

}  // namespace drvk::dpll
