#pragma once

#include <string>

#include "engine/opt/engine.h"

namespace drvk::opt {

// Holds the place of an engine that this build does not have: it claims no
// objective, and a check raises "<name>: not available in this build", so
// the caller's check answers -1 with that error.
class UnavailableEngine : public Engine {
 public:
  UnavailableEngine(OptEnvironment* env, std::string name)
      : Engine(env), name(std::move(name)) {}

  int check(iterator begin, iterator end) override;

 private:
  std::string name;
};

}  // namespace drvk::opt
