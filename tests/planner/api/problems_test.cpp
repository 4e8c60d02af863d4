// Problems through the C interface: assembly, name clashes, the order of
// their contents, instances of types with base types, flatness and
// temporal uncertainty.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "planner/model/problem_instance.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

class ApiProblems : public ApiTest {
 protected:
  std::vector<std::string> fluent_names(vesko_problem p) {
    std::vector<std::string> names;
    vesko_fluent_iter it = vesko_problem_get_fluents(p);
    for (vesko_fluent f = vesko_fluent_iter_next(it); !vesko_fluent_is_error(f);
         f = vesko_fluent_iter_next(it)) {
      names.push_back(vesko_fluent_get_name(f));
      vesko_fluent_destroy(f);
    }
    vesko_fluent_iter_destroy(it);
    return names;
  }
  std::vector<std::string> instance_names(vesko_instance_iter it) {
    std::vector<std::string> names;
    for (vesko_instance i = vesko_instance_iter_next(it);
         !vesko_instance_is_error(i); i = vesko_instance_iter_next(it)) {
      names.push_back(vesko_instance_get_name(i));
      vesko_instance_destroy(i);
    }
    vesko_instance_iter_destroy(it);
    return names;
  }
};

TEST_F(ApiProblems, AnEmptyProblemHasNothingToIterate) {
  vesko_problem p = problem({}, {});
  ASSERT_FALSE(vesko_problem_is_error(p));
  vesko_reset_error_message();
  vesko_action_iter a = vesko_problem_get_actions(p);
  vesko_fluent_iter f = vesko_problem_get_fluents(p);
  vesko_constant_iter c = vesko_problem_get_constants(p);
  vesko_instance_iter i = vesko_problem_get_instances(p);
  vesko_expr_iter e = vesko_problem_get_expressions(p);
  EXPECT_TRUE(vesko_action_is_error(vesko_action_iter_next(a)));
  EXPECT_TRUE(vesko_fluent_is_error(vesko_fluent_iter_next(f)));
  EXPECT_TRUE(vesko_constant_is_error(vesko_constant_iter_next(c)));
  EXPECT_TRUE(vesko_instance_is_error(vesko_instance_iter_next(i)));
  EXPECT_TRUE(vesko_expr_is_error(vesko_expr_iter_next(e)));
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  vesko_action_iter_destroy(a);
  vesko_fluent_iter_destroy(f);
  vesko_constant_iter_destroy(c);
  vesko_instance_iter_destroy(i);
  vesko_expr_iter_destroy(e);
  EXPECT_EQ(vesko_problem_is_flat(p), 1);
  EXPECT_EQ(vesko_problem_has_temporal_uncertainty(p), 0);
}

TEST_F(ApiProblems, NameClashesAreReportedForTheLaterKind) {
  vesko_type b = boolean();
  vesko_type crate = user_type("crate");
  vesko_action move = action("move");
  vesko_fluent move_fluent = fluent("move", b);
  vesko_constant c =
      keep(vesko_constant_new(
               env, "box", b, nullptr, 0, nullptr, 0,
               keep(vesko_function_value_new(), vesko_function_value_destroy)),
           vesko_constant_destroy);
  vesko_instance box = instance("box", crate);
  vesko_expr interval =
      vesko_expr_make_closed_interval(env, integer(0), integer(1));
  vesko_expr labelled = vesko_expr_make_temporal_expression(
      env, vesko_expr_make_contains_with_label(env, interval, "box"),
      vesko_expr_make_true(env));
  vesko_expr labelled_move = vesko_expr_make_temporal_expression(
      env, vesko_expr_make_contains_with_label(env, interval, "move"),
      vesko_expr_make_true(env));
  vesko_expr labelled2 = vesko_expr_make_temporal_expression(
      env, vesko_expr_make_contains_with_label(env, interval, "l"),
      vesko_expr_make_true(env));
  ASSERT_FALSE(vesko_expr_is_error(labelled)) << last_error();
  const struct {
    const char* what;
    std::vector<vesko_action> actions;
    std::vector<vesko_fluent> fluents;
    std::vector<vesko_constant> constants;
    std::vector<vesko_instance> instances;
    std::vector<vesko_expr> expressions;
    std::string error;
  } cases[] = {
      {"fluent named like an action",
       {move},
       {move_fluent},
       {},
       {},
       {},
       "RedefinitionError: Name 'move' already defined in this scope"},
      {"instance named like a constant",
       {},
       {},
       {c},
       {box},
       {},
       "RedefinitionError: Instance 'box' already defined"},
      {"label named like an action",
       {move},
       {},
       {},
       {},
       {labelled_move},
       "RedefinitionError: Label 'move' already defined"},
      {"label named like an instance",
       {},
       {},
       {},
       {box},
       {labelled},
       "RedefinitionError: Label 'box' already defined"},
      {"label twice",
       {},
       {},
       {},
       {},
       {labelled2, labelled2},
       "RedefinitionError: Label 'l' already defined"},
  };
  for (auto c2 : cases) {
    vesko_type types[] = {crate};
    vesko_reset_error_message();
    vesko_problem p = vesko_problem_new(
        env, c2.actions.data(), static_cast<int>(c2.actions.size()),
        c2.fluents.data(), static_cast<int>(c2.fluents.size()),
        c2.constants.data(), static_cast<int>(c2.constants.size()),
        c2.instances.data(), static_cast<int>(c2.instances.size()), types, 1,
        c2.expressions.data(), static_cast<int>(c2.expressions.size()));
    EXPECT_TRUE(vesko_problem_is_error(p)) << c2.what;
    EXPECT_EQ(last_error(), c2.error) << c2.what;
    vesko_problem_destroy(p);
  }
}

TEST_F(ApiProblems, ContentsComeInByteAndCreationOrder) {
  vesko_type b = boolean();
  vesko_fluent lower = fluent("b", b), upper = fluent("B", b),
               ab = fluent("ab", b);
  vesko_expr second = vesko_expr_make_not(env, ref(lower));
  vesko_expr first = ref(upper);  // made after `second`'s operand
  vesko_problem p =
      problem({}, {lower, upper, ab}, {}, {}, {second, first, second});
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  EXPECT_EQ(fluent_names(p), (std::vector<std::string>{"B", "ab", "b"}));
  std::vector<void*> seen;
  vesko_expr_iter it = vesko_problem_get_expressions(p);
  for (vesko_expr e = vesko_expr_iter_next(it); !vesko_expr_is_error(e);
       e = vesko_expr_iter_next(it))
    seen.push_back(e.repr);
  vesko_expr_iter_destroy(it);
  EXPECT_EQ(seen, (std::vector<void*>{second.repr, first.repr}));
  // The same arrays give the same problem while it lives.
  vesko_problem again =
      problem({}, {lower, upper, ab}, {}, {}, {second, first, second});
  using Box = std::shared_ptr<model::ProblemInstanceImpl>;
  EXPECT_EQ(static_cast<Box*>(again.repr)->get(),
            static_cast<Box*>(p.repr)->get());
}

TEST_F(ApiProblems, InstancesOfATypeIncludeDerivedTypes) {
  vesko_type vehicle = user_type("vehicle"), truck = user_type("truck");
  ASSERT_EQ(vesko_user_type_add_base_type(truck, vehicle), 0);
  vesko_instance t1 = instance("t1", truck), c1 = instance("c1", vehicle);
  vesko_problem p = problem({}, {}, {t1, c1}, {vehicle, truck});
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  EXPECT_EQ(instance_names(vesko_problem_get_user_type_instances(p, vehicle)),
            (std::vector<std::string>{"c1", "t1"}));
  EXPECT_EQ(instance_names(vesko_problem_get_user_type_instances(p, truck)),
            (std::vector<std::string>{"t1"}));
  EXPECT_EQ(instance_names(vesko_problem_get_instances(p)),
            (std::vector<std::string>{"c1", "t1"}));
}

TEST_F(ApiProblems, FlatnessLooksAtUserTypeMembers) {
  vesko_type crate = user_type("crate");
  vesko_constant weight =
      keep(vesko_constant_new(
               env, "weight", boolean(), nullptr, 0, nullptr, 0,
               keep(vesko_function_value_new(), vesko_function_value_destroy)),
           vesko_constant_destroy);
  ASSERT_EQ(vesko_user_type_add_constant(crate, weight), 0);
  vesko_problem p = problem({}, {}, {}, {crate});
  EXPECT_EQ(vesko_problem_is_flat(p), 1);
  ASSERT_EQ(vesko_user_type_add_fluent(crate, fluent("open", boolean())), 0);
  EXPECT_EQ(vesko_problem_is_flat(p), 0);
}

TEST_F(ApiProblems, TemporalUncertaintyIsFoundInNestedTypes) {
  vesko_expr in_assign = vesko_expr_make_in_assign(
      env, vesko_expr_make_duration_anchor(env),
      vesko_expr_make_closed_interval(env, integer(1), integer(2)));
  ASSERT_FALSE(vesko_expr_is_error(in_assign)) << last_error();
  vesko_type outer = user_type("outer"), inner = user_type("inner");
  ASSERT_EQ(vesko_user_type_add_user_type(outer, inner), 0);
  vesko_problem p = problem({action("plain")}, {}, {}, {outer});
  EXPECT_EQ(vesko_problem_has_temporal_uncertainty(p), 0);
  ASSERT_EQ(vesko_user_type_add_action(inner, action("vague", {in_assign})), 0);
  EXPECT_EQ(vesko_problem_has_temporal_uncertainty(p), 1);
}

}  // namespace
}  // namespace vesko::api::testing
