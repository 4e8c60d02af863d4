#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/euf/eufsolver.h"

namespace drvk {

class Term_;
class Symbol;
class TermManager;

// Chooses the root of every merge in the model store's congruence closure:
// values represent their classes (the oldest value when two meet), then a
// term represents the terms built over it, then the lighter term, the term
// of a number symbol, of an abstract value, of an interpreted symbol, and
// finally of the older symbol.
class ModelRootSelector : public euf::EqRootSelector {
 public:
  ModelRootSelector(TermManager* mgr, euf::Solver* solver)
      : mgr_(mgr), solver_(solver) {}
  // On return `r` is the new root and `o` the node merged into it.
  void operator()(euf::EqNode*& r, euf::EqNode*& o) override;
  // Whether `a` is the better representative.
  bool is_smaller(const Term_* a, const Term_* b);
  std::uint32_t weight(const Term_* t);
  // Whether `x` occurs in `y`, arguments read through their
  // representatives; `cache` is -1 (unknown), 0 or 1.
  bool occurs(const Term_* x, const Term_* y, int& cache);
  bool is_interpreted(const Symbol* s) const;
  const TermManager* get_term_manager() const { return mgr_; }

 private:
  bool is_value(const Term_* t) const;
  // Whether the current walk of `occurs` expanded u already; the second
  // marks u and answers false when it was.
  bool is_expanded(const Term_* u) const;
  bool first_expansion(const Term_* u);

  TermManager* mgr_;
  euf::Solver* solver_;
  std::vector<const Term_*> stack_;
  hsh::HashMap<const Term_*, std::uint32_t> weights_;
  // The stamp of the walk of `occurs` that expanded each term, by term id:
  // a new walk takes the next stamp, whatever the size of the last one.
  std::vector<std::uint32_t> expanded_;
  std::uint32_t walk_ = 0;
};

// The order of class representatives and terminals in the complete stage:
// non-equalities before equalities, then the representative order.
struct Model_lt {
  ModelRootSelector* selector;
  bool operator()(const Term_* a, const Term_* b) const;
};

}  // namespace drvk
