// The optimisation functions of the C interface.

#include "engine/api/sorvane"

#include <gtest/gtest.h>

#include <string>

namespace {

// Owns a configuration and an environment holding one small bounded problem, so the tests can
// state optima worked out by hand. Taken alone, x ranges over 1 to 8 and y over 0 to 9 (y is 9
// when x is 1). Passing false gives an environment without optimisation support but with the same
// formulas.
struct CRig {
  drvk_config cfg = drvk_create_config();
  drvk_env env;
  drvk_term x, y;

  explicit CRig(bool optimising = true) {
    // The option is set before the environment is created from this configuration; the tests read
    // models later.
    drvk_set_option(cfg, "model_generation", "true");
    env = optimising ? drvk_create_opt_env(cfg) : drvk_create_env(cfg);
    x = drvk_make_constant(
        env, drvk_declare_function(env, "x", drvk_get_integer_type(env)));
    y = drvk_make_constant(
        env, drvk_declare_function(env, "y", drvk_get_integer_type(env)));
    // 1 <= x <= 8, x + y <= 10, 0 <= y
    drvk_assert_formula(env, drvk_make_leq(env, drvk_make_number(env, "1"), x));
    drvk_assert_formula(env, drvk_make_leq(env, x, drvk_make_number(env, "8")));
    drvk_assert_formula(env, drvk_make_leq(env, drvk_make_plus(env, x, y),
                                           drvk_make_number(env, "10")));
    drvk_assert_formula(env, drvk_make_leq(env, drvk_make_number(env, "0"), y));
  }
  // Releases in reverse order of creation, the environment before the configuration it was made
  // from.
  ~CRig() {
    drvk_destroy_env(env);
    drvk_destroy_config(cfg);
  }
  // Returning std::string copies the message, so a later interface call cannot change text already
  // fetched.
  std::string error() const { return drvk_last_error_message(env); }
};

TEST(Sorvane, LexicographicThroughTheInterface) {
  CRig r;
  ASSERT_EQ(drvk_set_opt_priority(r.env, 1), 0);
  drvk_objective ox = drvk_make_maximize(r.env, r.x);
  drvk_objective oy = drvk_make_maximize(r.env, r.y);
  EXPECT_EQ(drvk_objective_result(r.env, ox), DRVK_OPTIMUM_UNKNOWN);
  ASSERT_EQ(drvk_assert_objective(r.env, ox), 0);
  ASSERT_EQ(drvk_assert_objective(r.env, oy), 0);
  // The handle oy is used again below for its search stats, so the assertion alone must keep it
  // valid. It is released here and not again at the end, unlike ox.
  drvk_destroy_objective(r.env, oy);  // the stack keeps it alive
  ASSERT_EQ(drvk_solve(r.env), DRVK_SAT);
  EXPECT_EQ(drvk_objective_result(r.env, ox), DRVK_OPTIMUM_OPTIMAL);
  EXPECT_EQ(drvk_objective_get_type(r.env, ox), 1);
  EXPECT_EQ(drvk_objective_get_term(r.env, ox).repr, r.x.repr);
  char* line = drvk_objective_get_search_stats(r.env, oy);
  // The first objective fixes x at 8, and x + y <= 10 then leaves y at most 2. Optimised alone, y
  // would reach 9, so this value tells the lexicographic order apart from independent
  // optimisation.
  EXPECT_STREQ(line, " (y 2)\n");
  drvk_free(line);
  drvk_term v = drvk_objective_value_term(
      r.env, ox, DRVK_OPTIMUM, drvk_term{nullptr}, drvk_term{nullptr});
  // Comparing repr relies on equal numbers being represented by the same term within one
  // environment.
  EXPECT_EQ(v.repr, drvk_make_number(r.env, "8").repr);
  EXPECT_EQ(drvk_objective_value_is_unbounded(r.env, ox, DRVK_OPTIMUM), 0);
  EXPECT_EQ(drvk_objective_value_get_epsilon(r.env, ox, DRVK_OPTIMUM), 0);
  // The environment's model is the lexicographic optimum; the first
  // objective's own model reaches its value.
  drvk_model env_model = drvk_get_model(r.env);
  EXPECT_EQ(drvk_model_eval(env_model, r.y).repr,
            drvk_make_number(r.env, "2").repr);
  drvk_destroy_model(env_model);
  drvk_model m = drvk_objective_get_model(r.env, ox);
  ASSERT_FALSE(DRVK_ERROR_MODEL(m));
  EXPECT_EQ(drvk_model_eval(m, r.x).repr, drvk_make_number(r.env, "8").repr);
  drvk_destroy_model(m);
  EXPECT_EQ(drvk_load_objective_model(r.env, ox), 0);
  // The iterator walks both objectives.
  drvk_objective_iterator it = drvk_create_objective_iterator(r.env);
  drvk_objective seen[2];
  int n = 0;
  // The bound n < 2 protects the array if the iterator yields too many objectives. The count alone
  // would then still be 2, so the failing call to next below is what shows that the list has
  // ended.
  while (drvk_objective_iterator_has_next(it) && n < 2)
    ASSERT_EQ(drvk_objective_iterator_next(it, &seen[n++]), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(seen[0].repr, ox.repr);
  EXPECT_EQ(drvk_objective_iterator_next(it, &seen[0]), -1);
  drvk_destroy_objective_iterator(it);
  drvk_destroy_objective(r.env, ox);
}

// Null objectives, plain environments, bad priorities and stale iterators
// answer with their error values and texts; nothing crashes.
TEST(Sorvane, Errors) {
  CRig plain(false);
  EXPECT_TRUE(DRVK_ERROR_OBJECTIVE(drvk_make_minimize(plain.env, plain.x)));
  EXPECT_EQ(plain.error(), "optimizing version of environment required");
  EXPECT_EQ(drvk_set_opt_priority(plain.env, 0), -1);
  EXPECT_TRUE(
      DRVK_ERROR_OBJECTIVE_ITERATOR(drvk_create_objective_iterator(plain.env)));

  CRig r;
  const drvk_objective none{nullptr};
  EXPECT_EQ(drvk_set_opt_priority(r.env, 3), -1);
  EXPECT_EQ(r.error(), "Invalid optimization priority");
  EXPECT_EQ(drvk_assert_objective(r.env, none), -1);
  EXPECT_EQ(r.error(), "invalid objective");
  EXPECT_EQ(drvk_objective_result(r.env, none), -1);
  EXPECT_EQ(drvk_objective_get_type(r.env, none), 0);
  EXPECT_TRUE(DRVK_ERROR_TERM(drvk_objective_get_term(r.env, none)));
  // There is no return value to check; getting past this call with a null objective is the test.
  drvk_destroy_objective(r.env, none);
  drvk_term empty[1];
  // The length 0 makes the list empty; the array has one element because C++ has no zero-length
  // arrays.
  EXPECT_TRUE(DRVK_ERROR_OBJECTIVE(drvk_make_minmax(r.env, 0, empty)));
  EXPECT_EQ(r.error(), "minmax objective: empty list of terms");
  EXPECT_TRUE(
      DRVK_ERROR_OBJECTIVE(drvk_make_maximize(r.env, drvk_make_true(r.env))));
  EXPECT_EQ(r.error(), "unsupported objective type");
  // Without an id or a weight: the default group, weight 1.
  EXPECT_EQ(drvk_assert_soft_formula(r.env, drvk_make_true(r.env),
                                     drvk_term{nullptr}, nullptr),
            0);

  drvk_objective ox = drvk_make_minimize(r.env, r.x);
  // This query answers 0 for "no", so a bad selector has to be reported as -1 to be told apart.
  EXPECT_EQ(drvk_objective_value_is_strict(r.env, ox, 4), -1);
  EXPECT_EQ(r.error(), "Unrecognized code value.");
  // Nothing has been solved in this environment yet, hence no model.
  drvk_model m = drvk_objective_get_model(r.env, ox);
  EXPECT_TRUE(DRVK_ERROR_MODEL(m));
  EXPECT_EQ(r.error(), "no model available");
  // An objective of another environment is refused.
  CRig other;
  EXPECT_EQ(drvk_assert_objective(other.env, ox), -1);
  // The message is read from the environment that received the call, not from the one that made
  // the objective.
  EXPECT_EQ(other.error(), "invalid objective");

  drvk_objective_iterator it = drvk_create_objective_iterator(r.env);
  // ox has been created but not asserted, and the soft formula asserted above does not show up as
  // an objective either.
  EXPECT_EQ(drvk_objective_iterator_has_next(it), 0);
  drvk_objective out = none;
  EXPECT_EQ(drvk_objective_iterator_next(it, &out), -1);
  ASSERT_EQ(drvk_assert_objective(r.env, ox), 0);
  // The list changed: the iterator stops and says why.
  EXPECT_EQ(drvk_objective_iterator_has_next(it), 0);
  EXPECT_EQ(drvk_objective_iterator_next(it, &out), -1);
  EXPECT_EQ(r.error(), "objective iterator: the objectives have changed");
  // The failed calls to next left the output as it was, still null.
  EXPECT_EQ(out.repr, nullptr);
  drvk_destroy_objective_iterator(it);
  drvk_destroy_objective_iterator(drvk_objective_iterator{nullptr});
  drvk_destroy_objective(r.env, ox);
}

// push, assert objective, solve, pop, solve again.
TEST(Sorvane, ObjectivesFollowBacktrackPoints) {
  CRig r;
  // low is asserted below the backtrack point and high above it, so the pop must remove high
  // alone.
  drvk_objective low = drvk_make_minimize(r.env, r.x);
  ASSERT_EQ(drvk_assert_objective(r.env, low), 0);
  ASSERT_EQ(drvk_push_backtrack_point(r.env), 0);
  drvk_objective high = drvk_make_maximize(r.env, r.x);
  ASSERT_EQ(drvk_assert_objective(r.env, high), 0);
  ASSERT_EQ(drvk_solve(r.env), DRVK_SAT);
  char* line = drvk_objective_get_search_stats(r.env, high);
  // No priority is set here. Although low comes first and wants x = 1, high still reaches 8, so
  // the two are optimised independently; a lexicographic order would have pinned x to 1.
  EXPECT_STREQ(line, " (x 8)\n");
  drvk_free(line);
  ASSERT_EQ(drvk_pop_backtrack_point(r.env), 0);
  drvk_objective_iterator it = drvk_create_objective_iterator(r.env);
  drvk_objective only{nullptr};
  ASSERT_EQ(drvk_objective_iterator_next(it, &only), 0);
  EXPECT_EQ(only.repr, low.repr);
  EXPECT_EQ(drvk_objective_iterator_has_next(it), 0);
  drvk_destroy_objective_iterator(it);
  ASSERT_EQ(drvk_solve(r.env), DRVK_SAT);
  EXPECT_EQ(drvk_objective_result(r.env, low), DRVK_OPTIMUM_OPTIMAL);
  // The pop took high off the stack, but the handle obtained from drvk_make_maximize still has to
  // be released by the test.
  drvk_destroy_objective(r.env, high);
  drvk_destroy_objective(r.env, low);
}

}  // namespace
