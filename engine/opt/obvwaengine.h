#pragma once

#include "engine/opt/engine.h"

namespace drvk::opt {

// Optimises a bit-vector objective in one check of the SAT engine's own
// optimisation, with the bit preferences on and the linear strategy.
class OBVWAEngine : public Engine {
 public:
  explicit OBVWAEngine(OptEnvironment* env) : Engine(env) {}

  void reset() override {}
  bool should_handle(iterator it) override;
  int check(iterator begin, iterator end) override;

 protected:
  int do_obvwa_search(iterator it);
};

}  // namespace drvk::opt
