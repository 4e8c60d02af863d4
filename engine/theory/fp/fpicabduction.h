#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpicheuristics.h"
#include "engine/theory/fp/fpicp.h"
#include "engine/theory/fp/fpictrail.h"

namespace drvk::fp {

// Explains one step of conflict analysis: the bounds, each entailed by the
// trail, from which a constraint deduces a bound (or a conflict). A clause
// is generalised syntactically: each premise becomes the negation of its
// disjunct. A literal's premises are the trail's bounds of its variables.
class FpIntervalAbductionManager {
 public:
  struct stats {
    std::uint64_t calls = 0;
    std::uint64_t search_attempts = 0;
    std::uint64_t search_generalizations = 0;
    std::uint64_t syntactic_generalizations = 0;
    double time = 0;
  };

  FpIntervalAbductionManager(Logger* logger, FpIntervalDomain& domain,
                             int generalization_level,
                             bool generalize_for_proof,
                             bool cheap_generalization,
                             int single_generalization_limit, bool unfair);

  void set_stats(stats& s) { stats_ = &s; }
  void set_rounding_value(const Term_* t, IEEEFloat::rounding_mode rm) {
    icp_.set_rounding_value(t, rm);
  }
  // Appends the premises of the step to `out` (not cleared). `elem` is the
  // deduced bound, or the domain's bottom for a conflict.
  void abduce(FpIntervalChoiceHeuristic& heur, FpBoundsTrail& trail,
              unsigned long pos, const FpBoundElement* const& elem,
              const FpConstraint& c, bool for_proof,
              std::vector<const FpBoundElement*>& out);

 private:
  const hsh::HashSet<const Term_*>* get_dependencies(const FpConstraint* c);
  void generalize_syntactically(const FpBoundsConstraint& c,
                                const FpBoundElement* bound);
  // Drops and relaxes the premises of a literal's step while propagation
  // still finds the literal contradictory with them and the negated bound:
  // first the bounds that need not be there, then each one candidate by
  // candidate, the frame undoing the latest trail entry first (fair) or
  // one frame after the other (unfair).
  void generalize_with_search(FpIntervalChoiceHeuristic& heur,
                              const FpTLitConstraint& c,
                              const FpBoundElement* bound, bool for_proof);
  // One relaxation attempt of F[i], kept when the conflict survives.
  void try_relaxing(const FpValueElement& L,
                    std::vector<FpIntervalSearchFrame>& F, std::size_t i,
                    const FpTLitConstraint& c);
  // Whether `c` is contradictory with `base`, the frames but F[skip], and
  // `extra` when given.
  bool refutes(const FpValueElement& base,
               const std::vector<FpIntervalSearchFrame>& F, std::size_t skip,
               const FpBoundElement* extra, const FpTLitConstraint& c);
  bool log_on() const;

  Logger* logger_;
  FpIntervalDomain& domain_;
  TermManager* tm_;
  int generalization_level_;
  bool generalize_for_proof_;
  bool cheap_;
  int single_limit_;
  bool unfair_;
  FpIcp icp_;
  hsh::HashMap<const Term_*, hsh::HashSet<const Term_*>> dep_cache_;
  hsh::HashSet<const Term_*> clause_deps_;
  FpValueElement work_;
  stats* stats_;
  stats own_stats_;
};

}  // namespace drvk::fp
