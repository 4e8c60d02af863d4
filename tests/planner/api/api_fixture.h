/*
 * Gives API tests short makers over the C constructors. Most of them pass the new handle through
 * keep(), which queues the matching destroy function and hands the handle straight back, so a test
 * can nest calls without tracking releases. Expressions from ref() and integer() are not queued.
 * The failure text lives outside the environment, so the fixture clears it on the way in and on
 * the way out, and last_error() must be read before a later failure replaces it.
 */
#pragma once

// A fixture for tests through the C interface: one environment, and a list
// of handles released (last made, first released) before it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vesko/api/vesko"

namespace vesko::api::testing {

// The stored failure text, or "" when none is stored.
inline std::string last_error() {
  // The text is copied into the string, so it stays readable after a reset or another failure.
  const char* text = vesko_get_last_error_message();
  return text == nullptr ? "" : text;
}

// A copy of a text result, freed.
inline std::string take(char* text) {
  // A null result turns into a marker text, because building a std::string from null is not
  // allowed; free() then accepts the null as a no-op.
  std::string s = text == nullptr ? "<null>" : text;
  free(text);
  return s;
}

// The text expected when a null handle is given where a live one is needed.
inline const char* kDeref =
    "InternalError: Error-object passed to deref function";

class ApiTest : public ::testing::Test {
 protected:
  // The reset comes after env is made, so it also drops text left by an earlier test.
  ApiTest() : env(vesko_env_new()) { vesko_reset_error_message(); }
  ~ApiTest() override {
    for (auto it = releases_.rbegin(); it != releases_.rend(); ++it) (*it)();
    vesko_env_destroy(env);
    vesko_reset_error_message();
  }

  // Keeps `handle` until the test ends; returns it.
  template <class R>
  R keep(R handle, int (*destroy)(R)) {
    // Both values are captured by copy. An error handle may be queued too, since the destroy
    // functions take a null repr as a no-op.
    releases_.push_back([handle, destroy] { destroy(handle); });
    return handle;
  }

  vesko_type boolean() {
    return keep(vesko_boolean_type(env), vesko_type_destroy);
  }
  vesko_type user_type(const char* name) {
    return keep(vesko_user_type_new(env, name), vesko_type_destroy);
  }
  vesko_param param(const char* name, vesko_type type) {
    return keep(vesko_parameter_new(name, type), vesko_parameter_destroy);
  }
  vesko_fluent fluent(const char* name, vesko_type type,
                      std::vector<vesko_param> params = {}) {
    return keep(vesko_fluent_new(env, name, type, nullptr, 0, params.data(),
                                 static_cast<int>(params.size())),
                vesko_fluent_destroy);
  }
  vesko_instance instance(const char* name, vesko_type type) {
    return keep(vesko_instance_new(env, name, type), vesko_instance_destroy);
  }
  vesko_action action(const char* name, std::vector<vesko_expr> body = {},
                      std::vector<vesko_param> params = {}) {
    return keep(vesko_action_new(env, name, nullptr, 0, params.data(),
                                 static_cast<int>(params.size()), body.data(),
                                 static_cast<int>(body.size()), nullptr, 0),
                vesko_action_destroy);
  }
  vesko_expr ref(vesko_fluent f, std::vector<vesko_expr> args = {}) {
    return vesko_expr_make_fluent_reference(env, f, args.data(),
                                            static_cast<unsigned>(args.size()));
  }
  vesko_expr integer(long v) {
    return vesko_expr_make_integer_constant(env, v);
  }
  vesko_problem problem(std::vector<vesko_action> actions,
                        std::vector<vesko_fluent> fluents,
                        std::vector<vesko_instance> instances = {},
                        std::vector<vesko_type> types = {},
                        std::vector<vesko_expr> expressions = {}) {
    return keep(vesko_problem_new(
                    env, actions.data(), static_cast<int>(actions.size()),
                    fluents.data(), static_cast<int>(fluents.size()), nullptr,
                    0, instances.data(), static_cast<int>(instances.size()),
                    types.data(), static_cast<int>(types.size()),
                    expressions.data(), static_cast<int>(expressions.size())),
                vesko_problem_destroy);
  }

  vesko_env env;

 private:
  std::vector<std::function<void()>> releases_;
};

}  // namespace vesko::api::testing
