#pragma once

#include "engine/theory/na/linearcheck.h"

namespace drvk::opt {
class LaObjective;
class OptEnvironment;
class OptSearch;
}  // namespace drvk::opt

namespace drvk::na {

// The inner problem of the abstraction check in an optimising environment:
// a search asserted before a check optimises its objective over the pinned
// linear problem, and the model left is that of the optimum.
class OptLinearCheck : public LinearCheck {
 public:
  explicit OptLinearCheck(TermManager* mgr);
  ~OptLinearCheck() override;

  void reset() override;
  void assert_formula(const Term_* f) override;
  int check(const TerminationTest* t) override;
  const Term_* get_value(const Term_* t) override;

  // A search of the environment for the goal of `objective` over `term`,
  // internal to the non-linear solver; null for a goal other than
  // minimising or maximising. The caller owns one reference.
  opt::OptSearch* make_search(const opt::LaObjective* objective,
                              const Term_* term);
  void assert_search(opt::OptSearch* s);
  void destroy_search(opt::OptSearch* s);

 private:
  TermManager* mgr_;
  opt::OptEnvironment* env_;
};

}  // namespace drvk::na
