#pragma once

#include <cstddef>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/theorylit.h"

namespace drvk {
class Term_;
class TermManager;
}  // namespace drvk

namespace drvk::fp {

// The order in which the interval search decides terms: terms that no
// defining equality determines first, and among the others a term before
// those that depend on it under the current hypotheses.
class FpDecDepManager {
 public:
  explicit FpDecDepManager(TermManager* tm) : tm_(tm) {}

  // Records the decision terms of `atom` and, for an equality that defines
  // a leaf by an expression, the leaves the definition depends on.
  void tell_atom(const Term_* atom);
  void compute_order();
  // Whether some hypothesis makes `a` depend on `b`.
  bool depends_on(const Term_* a, const Term_* b) const;
  void get_dependencies(const Term_* t, hsh::HashSet<const Term_*>& out) const;

  const std::vector<const Term_*>& order() const { return order_; }
  std::size_t independent_end() const { return independent_end_; }

  hsh::HashSet<TheoryLit> hypotheses;

 private:
  void collect_leaves(const Term_* t, hsh::HashSet<const Term_*>& out) const;
  bool is_fp_leaf(const Term_* t) const;

  TermManager* tm_;
  hsh::HashMap<const Term_*,
               hsh::HashMap<TheoryLit, hsh::HashSet<const Term_*>>>
      deps_;
  hsh::HashSet<const Term_*> terms_;
  std::vector<const Term_*> order_;
  std::size_t independent_end_ = 0;
};

}  // namespace drvk::fp
