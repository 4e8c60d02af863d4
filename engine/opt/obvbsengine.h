#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/opt/engine.h"

namespace drvk {
class Term_;
}

namespace drvk::opt {

class Objective;

// Optimises a bit-vector objective bit by bit from the most significant:
// each bit gets a Boolean variable, and one check under assumptions per bit
// asks whether the bit can take its value in the ideal value while the
// higher bits keep those already decided. At most width + 1 checks.
class OBVBSEngine : public Engine {
 public:
  explicit OBVBSEngine(OptEnvironment* env) : Engine(env) {}

  void reset() override { saved.reset(); }
  bool should_handle(iterator it) override;
  int check(iterator begin, iterator end) override;

 protected:
  int do_obvbs_search(iterator it);
  // Ties a fresh variable to every bit of the cost term, most significant
  // first, and fills the ideal bits; answers the width.
  std::size_t do_init_search(const Objective* o,
                             std::vector<const Term_*>& vars,
                             std::vector<bool>& expected);
  void do_set_polarity_and_branching(const std::vector<const Term_*>& vars,
                                     const std::vector<bool>& expected,
                                     std::size_t start);

 private:
  SavedModel saved;
};

// Shared by the bit engines: the value of `t` in the environment's model,
// computed first when needed.
const Term_* bit_model_value(OptEnvironment* env, const Term_* t);
// The search stores the model value of `t` as its candidate; answers
// whether the search wants a further step.
bool store_bit_solution(OptEnvironment* env, OptSearch* s, const Term_* t);
// Runs `search` inside a backtrack point; on an error pops back to the
// entry depth, first restoring `saved` (when it holds a model) on
// interruption, and throws the error again.
int run_bit_search(OptEnvironment* env, SavedModel& saved,
                   const std::function<int()>& search);
// The first check of a bit search on `s` with objective term `t`, after
// the preferences were set: -1, 0 or 1 to end the search with, or 2 to go
// on from the model saved in `saved`.
int first_bit_check(OptEnvironment* env, SavedModel& saved, OptSearch* s,
                    const Term_* t);

}  // namespace drvk::opt
