/*
 * Checks that the failure text can be set, read, replaced by itself and reset, and that the
 * version text is constant. The failure text outlives a single test, so the first test clears it
 * before expecting null.
 */
#include <gtest/gtest.h>

#include <string>

#include "planner/api/errors.h"
#include "vesko/api/vesko"

TEST(ApiErrors, LastErrorIsStoredUntilReset) {
  vesko_reset_error_message();
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  vesko_reset_error_message();  // nothing stored: no effect
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  vesko_set_last_error_message("InternalError: boom");
  ASSERT_NE(vesko_get_last_error_message(), nullptr);
  EXPECT_STREQ(vesko_get_last_error_message(), "InternalError: boom");
  // Storing the stored text itself keeps it intact.
  vesko_set_last_error_message(vesko_get_last_error_message());
  EXPECT_STREQ(vesko_get_last_error_message(), "InternalError: boom");
  vesko_reset_error_message();
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

TEST(ApiErrors, VersionIsOneStaticText) {
  EXPECT_STREQ(vesko_get_version(), "Vesko v0.0.1");
  // This compares addresses, not characters: both calls must return the same pointer.
  EXPECT_EQ(vesko_get_version(), vesko_get_version());
}
