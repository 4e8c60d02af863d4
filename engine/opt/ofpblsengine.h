#pragma once

#include "engine/opt/engine.h"
#include "engine/utils/numbers.h"

namespace drvk::opt {

class Objective;

// Optimises a floating-point objective by a pivot whose IEEE pattern is
// decided from the sign down: each step asks whether the objective can be
// not worse than the least favourable value with the bits decided so far
// and the next bit at its better value.
class OFPBLSEngine : public Engine {
 public:
  explicit OFPBLSEngine(OptEnvironment* env) : Engine(env) {}

  void reset() override { saved.reset(); }
  bool should_handle(iterator it) override;
  int check(iterator begin, iterator end) override;

  // The pivot of `step` (0 .. e + m) after the previous step's answer.
  static void update_fp_piv(const Objective* o, QNumber& pivot, unsigned e,
                            unsigned m, unsigned step, bool last_unsat);

 protected:
  int do_ofpbls_search(iterator it);

 private:
  SavedModel saved;
};

}  // namespace drvk::opt
