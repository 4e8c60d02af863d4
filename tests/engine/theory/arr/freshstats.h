#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/theory/theorysolver.h"

namespace drvk {

// The statistics of a solver that has done nothing yet: these names in this
// order, every count zero.
inline void expect_fresh_stats(const TheorySolver::Stats& stats,
                               const std::vector<const char*>& names) {
  ASSERT_EQ(stats.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(stats[k].first, names[k]);
    EXPECT_EQ(stats[k].second, "0");
  }
}

}  // namespace drvk
