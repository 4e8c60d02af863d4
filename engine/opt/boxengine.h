#pragma once

#include "engine/opt/engine.h"

namespace drvk::opt {

// Optimises every objective of a range on its own, over all models. Each
// objective goes first to the single-objective engine that claims it; the
// rest are optimised by the SAT engine's in-search optimisation, all in one
// check ("opt.box.engine" dpll), one after the other (full) or one
// satisfiable step each in turn (partial). Afterwards the environment's
// model is the first search's.
class BoxEngine : public Engine {
 public:
  using Engine::Engine;

  void reset() override { saved.reset(); }
  int check(iterator begin, iterator end) override;

 private:
  int box_search(iterator begin, iterator end);
  int dpll_search(std::vector<OptSearch*>& copy);
  int incremental_search(std::vector<OptSearch*>& copy, unsigned long limit);
  OptSearch* next_objective(std::vector<OptSearch*>& copy, unsigned long limit);
  void shuffle(std::vector<OptSearch*>& copy) const;

  SavedModel saved;
};

}  // namespace drvk::opt
