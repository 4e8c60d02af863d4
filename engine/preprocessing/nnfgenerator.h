#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/theory/theorylit.h"

namespace drvk {

class TermManager;

// Negation normal form of the Boolean skeleton of a formula: equivalences
// are expanded (all of them, or all but those that define an uninterpreted
// Boolean constant at top level), then negations are pushed down to the
// atoms. Atoms are not entered. Stateless between calls.
class NNFGenerator {
 public:
  explicit NNFGenerator(TermManager* mgr) : mgr_(mgr) {}

  // Full conversion.
  const Term_* operator()(const Term_* t);
  // Keeps the top-level equivalences that define a constant.
  const Term_* apply_partial(const Term_* t);

  template <bool partial>
  const Term_* elim_iff(const Term_* t);
  // Requires that no equivalence stands below a negation in `t`.
  const Term_* push_not(const Term_* t);

 private:
  struct LitHash {
    std::size_t operator()(TheoryLit l) const {
      return static_cast<std::size_t>(
                 reinterpret_cast<std::uintptr_t>(l.term())) |
             (l.negated() ? 1u : 0u);
    }
  };

  bool is_structural(const Term_* t) const;

  TermManager* mgr_;
  hsh::HashMap<TheoryLit, const Term_*, LitHash> neg_cache_;
  // Keyed by the term with bit 0 set for a top-level position.
  hsh::HashMap<TheoryLit, const Term_*, LitHash> elim_cache_;
  std::vector<const Term_*> stack_;
  std::vector<bool> flags_;
  std::vector<const Term_*> args_;
};

}  // namespace drvk
