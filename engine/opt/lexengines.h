#pragma once

#include <vector>

#include "engine/opt/engine.h"

namespace drvk {
class Term_;
}

namespace drvk::opt {

// Lexicographic optimisation by plain checks that climb towards the
// optimum: after each model, guarded cuts ask for a model that is
// lexicographically strictly better.
class UniLexEngine : public LexEngine {
 public:
  using LexEngine::LexEngine;

  void reset() override { saved.reset(); }
  int check(iterator begin, iterator end) override;

 private:
  int search(iterator begin, iterator end);

  SavedModel saved;
};

// Lexicographic optimisation one objective at a time: each is optimised by
// the box engine and its optimum fixed before the next.
class IteLexEngine : public LexEngine {
 public:
  using LexEngine::LexEngine;

  void reset() override { saved.reset(); }
  int check(iterator begin, iterator end) override {
    return wrapped(begin, end, false);
  }
  // The same, except that an unbounded optimum does not end the run.
  int check_pareto(iterator begin, iterator end) {
    return wrapped(begin, end, true);
  }

 private:
  int wrapped(iterator begin, iterator end, bool pareto);
  int search(iterator begin, iterator end, bool pareto);

  SavedModel saved;
};

}  // namespace drvk::opt
