#pragma once

#include <cstddef>
#include <vector>

#include "engine/opt/engine.h"

namespace drvk {
class Term_;
}

namespace drvk::opt {

class Objective;

// Optimises a floating-point objective bit by bit over its IEEE pattern,
// from the sign down. The undecided bits aim at a target (the attractor):
// an infinity first, then, as bits turn out unable to take their aimed
// value, the largest finite value of a sign or a zero. NaN is excluded
// from the objective's range before the search.
class OFPBSEngine : public Engine {
 public:
  enum attractor {
    minus_inf,
    minus_max,
    minus_zero,
    plus_zero,
    plus_max,
    plus_inf,
    none
  };

  explicit OFPBSEngine(OptEnvironment* env) : Engine(env) {}

  void reset() override { saved.reset(); }
  bool should_handle(iterator it) override;
  int check(iterator begin, iterator end) override;

  // The aimed bits for an objective of format (e, m) and the attractor
  // they aim at.
  static attractor init_expected_values(std::vector<bool>& expected, int goal,
                                        unsigned e, unsigned m);
  // Bit i turned out to hold `value`, not its aimed value: moves the
  // attractor and re-aims the undecided bits when it changed.
  static void update_expected_values(std::vector<bool>& expected,
                                     attractor& a, bool value, unsigned i,
                                     unsigned e, unsigned m);

 protected:
  int do_ofpbs_search(iterator it);
  // Ties a fresh variable to every bit of the cost term's pattern, sign
  // first; answers the pattern's width.
  std::size_t do_init_search(const Objective* o,
                             std::vector<const Term_*>& vars);
  void do_set_polarity_and_branching(const std::vector<const Term_*>& vars,
                                     const std::vector<bool>& expected,
                                     std::size_t start, unsigned e, unsigned m,
                                     attractor a);

 private:
  SavedModel saved;
};

// The shared start of both floating-point engines, after the first model:
// excludes NaN from the objective `t` of format (e, m) and, when the model
// had t NaN, checks again. Answers -1 or 1 to end the search with, or 2 to
// go on.
int exclude_nan(OptEnvironment* env, SavedModel& saved, OptSearch* s,
                const Term_* t, unsigned e, unsigned m);

}  // namespace drvk::opt
