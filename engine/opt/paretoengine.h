#pragma once

#include <functional>
#include <vector>

#include "engine/opt/engine.h"

namespace drvk {
class OptModelFoundHook;
class Term_;
}  // namespace drvk

namespace drvk::opt {

// Base of the Pareto engines: a check answers the next point of the front
// ("opt.par.mode" incremental) or hands every point to the model handler
// (callback). Every notification, and a check under another priority,
// starts the enumeration again. The environment's model is dropped after
// every cut, so that no search takes a model the cut excludes.
class ParetoEngine : public Engine {
 public:
  using Engine::Engine;

  virtual void set_pareto_model_handler(OptModelFoundHook* h) = 0;

 protected:
  // The cuts "no objective worse" and "some objective better" than the
  // environment's model; with `skip_unbounded` the searches with an
  // unbounded optimum are left out (and a cut left empty is false).
  const Term_* none_worse_cut(const std::vector<OptSearch*>& r,
                              bool skip_unbounded);
  const Term_* some_better_cut(const std::vector<OptSearch*>& r,
                               bool skip_unbounded);
  // rand() exchange shuffle.
  static void shuffle(std::vector<OptSearch*>& r);
  // The callback check over `incremental`, which finds one point.
  int callback_check(iterator begin, iterator end, OptModelFoundHook* handler,
                     const std::function<int()>& incremental);
};

}  // namespace drvk::opt
