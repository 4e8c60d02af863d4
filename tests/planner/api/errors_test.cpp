#include <gtest/gtest.h>

#include <string>

#include "planner/api/errors.h"
#include "vesko/api/vesko"

TEST(ApiErrors, LastErrorIsStoredUntilReset) {
  vesko_reset_error_message();
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  vesko::api::set_last_error("InternalError: boom");
  ASSERT_NE(vesko_get_last_error_message(), nullptr);
  EXPECT_EQ(std::string(vesko_get_last_error_message()), "InternalError: boom");
  vesko_reset_error_message();
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

TEST(ApiErrors, VersionIsOneStaticText) {
  EXPECT_EQ(std::string(vesko_get_version()), "Vesko v0.0.1");
  EXPECT_EQ(vesko_get_version(), vesko_get_version());
}
