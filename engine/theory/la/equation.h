#pragma once

#include <utility>
#include <vector>

#include "engine/utils/numbers.h"

namespace drvk::la {

// A linear form over solver variables (positive ints). As a tableau row it
// defines `basic` as the sum of the entries; as a term it carries a constant.
struct Equation {
  int basic = 0;
  QNumber constant;
  std::vector<std::pair<int, QNumber>> entries;
};

}  // namespace drvk::la
