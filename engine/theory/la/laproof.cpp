/*
 * Gives storage to the static constant 1 that LaComb declares.
 */
#include "engine/theory/la/laproof.h"

namespace drvk::la {

const QNumber LaComb::one(1);

}  // namespace drvk::la
