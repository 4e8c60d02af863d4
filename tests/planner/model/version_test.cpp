/*
 * Pins the exact version text and that two calls compare equal.
 */
#include <gtest/gtest.h>

#include <string>

#include "planner/model/version.h"

TEST(Version, IsOneStaticText) {
  EXPECT_EQ(std::string(vesko::vesko_version_string()), "Vesko v0.0.1");
  EXPECT_EQ(vesko::vesko_version_string(), vesko::vesko_version_string());
}
