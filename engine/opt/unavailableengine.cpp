/*
 * Implements check by throwing an error that carries the engine's name.
 */
#include "engine/opt/unavailableengine.h"

#include "engine/env/environment.h"

namespace drvk::opt {

int UnavailableEngine::check(iterator, iterator) {
  throw Environment::error(name + ": not available in this build");
}

}  // namespace drvk::opt
