// Model objects through the C interface: interning, parameters, function
// values and their lookup, constants and constant fields, actions, printing
// and simulated effects.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "planner/model/constant.h"
#include "planner/model/node.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

// Checks single model objects through the C interface, judging results by handles, error
// predicates and the last error message. The tests build objects with the fixture's helpers,
// compare `repr` where two handles must name the same node, and call the equality functions where
// separate handles wrap one object. A refused call gives an error handle or a non-zero code and
// leaves a text, while a lookup that finds nothing gives the error handle and no text. Tests
// therefore reset the message before a check that depends on it. One test looks behind a
// constant's handle, and another lends a C++ vector to the interface.
class ApiModelObjects : public ApiTest {
 protected:
  vesko_function_value value_table() {
    return keep(vesko_function_value_new(), vesko_function_value_destroy);
  }
};

TEST_F(ApiModelObjects, FluentsAreInternedOnTheirParameterObjects) {
  vesko_type robot = user_type("robot");
  vesko_param r = param("r", robot);
  vesko_fluent a = fluent("at", boolean(), {r});
  vesko_fluent b = fluent("at", boolean(), {r});
  // The two handles are separate wrappers around one interned object, so `repr` differs while
  // equality and hash agree. Comparing fluents by `repr` would call them different.
  EXPECT_NE(a.repr, b.repr);
  EXPECT_EQ(vesko_fluent_equality(a, b), 1);
  EXPECT_EQ(vesko_fluent_get_hash(a), vesko_fluent_get_hash(b));
  // A second parameter with the same name and type is another object, so the fluent built on it is
  // another fluent: the identity of the parameter counts, not its spelling.
  vesko_fluent c = fluent("at", boolean(), {param("r", robot)});
  EXPECT_EQ(vesko_fluent_equality(a, c), 0);
  EXPECT_EQ(vesko_fluent_get_arity(a), 1);

  vesko_param_iter it = vesko_fluent_get_parameters(a);
  vesko_param first = vesko_param_iter_next(it);
  EXPECT_EQ(vesko_param_equality(first, r), 1);
  EXPECT_STREQ(vesko_param_get_name(first), "r");
  vesko_type t = vesko_param_get_type(first);
  EXPECT_EQ(vesko_type_equality(t, robot), 1);
  // Handles returned by getters and iterators belong to the caller, so `t` and `first` are
  // destroyed here, independently of `robot` and `r`.
  vesko_type_destroy(t);
  vesko_parameter_destroy(first);
  EXPECT_TRUE(vesko_param_is_error(vesko_param_iter_next(it)));
  vesko_param_iter_destroy(it);
}

TEST_F(ApiModelObjects, ConstructorsCheckTheirArguments) {
  vesko_type b = boolean();
  // Two distinct parameter objects that share only their name and type: the refusals below
  // therefore come from comparing names, not objects.
  vesko_param x1 = param("x", b), x2 = param("x", b);
  vesko_param twice[] = {x1, x2};
  // The null stands at index 1, behind a valid element, so the failure arises while the array is
  // being converted.
  const char* bad_path[] = {"T", nullptr};
  vesko_expr null_expr{nullptr};
  // The wording of libstdc++ when a std::string is built from a null pointer; the expectation
  // holds only with that library.
  const std::string null_text = "basic_string::_M_construct null not valid";
  // The calls are wrapped in functions so that the loop can clear the message before running each
  // of them. Run while the table is built, they would overwrite one another's text.
  const struct {
    const char* what;
    std::function<bool()> failed;
    std::string error;
  } cases[] = {
      {"duplicate fluent parameter",
       [&] {
         return vesko_fluent_is_error(
             vesko_fluent_new(env, "f", b, nullptr, 0, twice, 2));
       },
       "RedefinitionError: Parameter 'x' already defined for this fluent"},
      {"duplicate action parameter",
       [&] {
         return vesko_action_is_error(vesko_action_new(
             env, "a", nullptr, 0, twice, 2, nullptr, 0, nullptr, 0));
       },
       "RedefinitionError: Parameter 'x' already defined for this action"},
      {"null path element",
       [&] {
         return vesko_fluent_is_error(
             vesko_fluent_new(env, "f", b, bad_path, 2, nullptr, 0));
       },
       null_text},
      {"null name",
       [&] {
         return vesko_fluent_is_error(
             vesko_fluent_new(env, nullptr, b, nullptr, 0, nullptr, 0));
       },
       null_text},
      {"null parameter type",
       [&] {
         return vesko_param_is_error(
             vesko_parameter_new("p", vesko_type{nullptr}));
       },
       kDeref},
      {"null action expression",
       [&] {
         return vesko_action_is_error(vesko_action_new(
             env, "a", nullptr, 0, nullptr, 0, &null_expr, 1, nullptr, 0));
       },
       kDeref},
      {"null assignment value",
       [&] {
         // Functions that return a status report failure as 1 here, whereas vesko_vector_add_expr
         // returns -1; a caller cannot test for one common value.
         return vesko_function_value_add_assignment(value_table(), nullptr, 0,
                                                    null_expr) == 1;
       },
       kDeref},
      {"null default",
       [&] {
         // A fresh table is made for this call, so nothing from the assignment case above can
         // influence it.
         return vesko_function_value_set_default_value(value_table(),
                                                       null_expr) == 1;
       },
       kDeref},
  };
  for (const auto& c : cases) {
    // Neighbouring rows expect the same text, such as the null path element and the null name.
    // Without the reset, a call that set no message would pass on the text of the row before.
    vesko_reset_error_message();
    EXPECT_TRUE(c.failed()) << c.what;
    EXPECT_EQ(last_error(), c.error) << c.what;
  }
}

TEST_F(ApiModelObjects, FunctionValuesFallBackToPrefixesOfConstants) {
  vesko_expr a = integer(1), b = integer(2), c = integer(3);
  vesko_expr va = integer(10), vab = integer(20), d = integer(0);
  vesko_function_value fv = value_table();
  // A new table has no default, and asking for it yields the error handle.
  EXPECT_TRUE(vesko_expr_is_error(vesko_function_value_get_default_value(fv)));
  // The key {1, 2} goes in before its prefix {1}, so the lookups do not rest on shorter keys being
  // added first.
  vesko_expr ab[] = {a, b};
  ASSERT_EQ(vesko_function_value_add_assignment(fv, ab, 2, vab), 0);
  ASSERT_EQ(vesko_function_value_add_assignment(fv, &a, 1, va), 0);
  ASSERT_EQ(vesko_function_value_set_default_value(fv, d), 0);
  vesko_fluent f =
      fluent("f", keep(vesko_integer_type(env), vesko_type_destroy));
  // {a, b} has its own entry and gives 20. {a, c} has none and falls back to {a}, which gives 10.
  // {c} and {c, c, c} fall back to the empty tuple, the default 0. A fluent reference is not a
  // constant, so it gives the null handle even behind a matching prefix, as in {a, ref(f)}.
  const struct {
    std::vector<vesko_expr> args;
    void* value;
  } lookups[] = {
      {{a, b}, vab.repr},     {{a, c}, va.repr}, {{c}, d.repr},
      {{c, c, c}, d.repr},    {{}, d.repr},      {{ref(f)}, nullptr},
      {{a, ref(f)}, nullptr},
  };
  for (const auto& l : lookups) {
    std::vector<vesko_expr> args = l.args;
    EXPECT_EQ(vesko_function_value_get_assignment(fv, args.data(),
                                                  static_cast<int>(args.size()))
                  .repr,
              l.value)
        << args.size();
  }
  // Neither the absent default nor the lookups with a non-constant argument count as errors: both
  // give a null handle and leave no message.
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  // Every entry is reachable by position, the default with no arguments.
  int with_args = 0;
  // Which position holds which entry is left open, so the loop just counts entries that have an
  // argument 0: {a, b} and {a} make 2, and the default adds nothing.
  for (unsigned i = 0; i < 3; ++i) {
    if (!vesko_expr_is_error(
            vesko_function_value_get_jth_param_of_ith_assignment(fv, i, 0)))
      ++with_args;
  }
  EXPECT_EQ(with_args, 2);
  // Position 3 is the first one past the three entries; it gives the null handle, again without a
  // message.
  EXPECT_TRUE(vesko_expr_is_error(
      vesko_function_value_get_jth_param_of_ith_assignment(fv, 3, 0)));
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  // Setting the empty tuple is setting the default.
  ASSERT_EQ(vesko_function_value_add_assignment(fv, nullptr, 0, c), 0);
  EXPECT_EQ(vesko_function_value_get_default_value(fv).repr, c.repr);
}

TEST_F(ApiModelObjects, ConstantsShareTheirValueTables) {
  vesko_type robot = user_type("robot");
  vesko_instance r1 = instance("r1", robot), r2 = instance("r2", robot);
  vesko_type b = vesko_integer_type(env);
  keep(b, vesko_type_destroy);
  vesko_function_value fv = value_table();
  vesko_constant c =
      keep(vesko_constant_new(env, "speed", b, nullptr, 0, nullptr, 0, fv),
           vesko_constant_destroy);
  ASSERT_FALSE(vesko_constant_is_error(c));
  // The default is set after the constant was made from the still empty table. Reading 4 back
  // through the constant shows that it refers to the same table and holds no copy.
  ASSERT_EQ(vesko_function_value_set_default_value(fv, integer(4)), 0);
  vesko_function_value back = vesko_constant_get_value(c);
  // integer(4) is called anew, yet the `repr` values agree: equal constants in one environment are
  // one node, which is why expressions can be compared this way.
  EXPECT_EQ(vesko_function_value_get_default_value(back).repr, integer(4).repr);
  vesko_function_value_destroy(back);
  EXPECT_EQ(take(vesko_constant_get_anml(c)), "speed");

  // A constant field has no plain value: the "nothing" handle, no text.
  vesko_function_value v1 =
      keep(vesko_function_value_new_default_value(integer(1)),
           vesko_function_value_destroy);
  vesko_function_value v2 =
      keep(vesko_function_value_new_default_value(integer(2)),
           vesko_function_value_destroy);
  // Owners and values are paired by index: r1 with v1, r2 with v2, then r1 with v2. Three pairs
  // thus leave two tables.
  vesko_instance owners[] = {r1, r2, r1};
  vesko_function_value values[] = {v1, v2, v2};
  vesko_constant field =
      keep(vesko_constant_field_new(env, "load", b, nullptr, 0, nullptr, 0,
                                    owners, values, 3),
           vesko_constant_destroy);
  ASSERT_FALSE(vesko_constant_is_error(field)) << last_error();
  // `repr` holds the address of a shared_ptr, not of the ConstantImpl itself. The cast from void*
  // is unchecked, so the type named here must match exactly what the interface stored.
  const auto& tables =
      (*static_cast<std::shared_ptr<model::ConstantImpl>*>(field.repr))
          ->all_values();
  ASSERT_EQ(tables.size(), 2u);  // the later pair for r1 replaced the first
  EXPECT_EQ(
      tables.at("r1").get(),
      static_cast<std::shared_ptr<model::FunctionValueImpl>*>(v2.repr)->get());
  vesko_reset_error_message();
  vesko_function_value none = vesko_constant_get_value(field);
  EXPECT_EQ(vesko_function_value_is_error(none), 1);
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
  // The "nothing" handle is passed to the destroy function like any other, so callers need no
  // special branch for it.
  vesko_function_value_destroy(none);
}

TEST_F(ApiModelObjects, ActionsKeepExpressionsOnceInCreationOrder) {
  vesko_fluent f =
      fluent("x", keep(vesko_integer_type(env), vesko_type_destroy));
  vesko_expr late = vesko_expr_make_assign(env, ref(f), integer(2));
  vesko_expr early = vesko_expr_make_assign(env, ref(f), integer(1));
  // The names tell the places in this array, not the age of the expressions. `early` is passed
  // twice and comes back once.
  vesko_action a = action("move", {early, late, early});
  vesko_expr_iter it = vesko_action_get_expressions(a);
  std::vector<void*> seen;
  for (vesko_expr e = vesko_expr_iter_next(it); !vesko_expr_is_error(e);
       e = vesko_expr_iter_next(it))
    seen.push_back(e.repr);
  vesko_expr_iter_destroy(it);
  // `late` was made first, so it comes first whatever the array order.
  EXPECT_EQ(seen, (std::vector<void*>{late.repr, early.repr}));
  EXPECT_EQ(vesko_action_is_temporally_uncertain(a), 0);

  // Together these lines spell `[start] duration :in [1, 3]`. The duration ranges over an interval
  // instead of being fixed, and that makes the action temporally uncertain; the plain assignments
  // in `move` do not.
  vesko_expr duration = vesko_expr_make_duration_anchor(env);
  vesko_expr range =
      vesko_expr_make_closed_interval(env, integer(1), integer(3));
  vesko_expr uncertain = vesko_expr_make_temporal_expression(
      env,
      vesko_expr_make_point_interval(env, vesko_expr_make_start_anchor(env)),
      vesko_expr_make_in_assign(env, duration, range));
  ASSERT_FALSE(vesko_expr_is_error(uncertain)) << last_error();
  EXPECT_EQ(vesko_action_is_temporally_uncertain(action("wait", {uncertain})),
            1);
}

TEST_F(ApiModelObjects, PrintedFormsAndExpiredTypes) {
  vesko_type robot = user_type("robot");
  vesko_fluent plain = fluent("ready", boolean());
  EXPECT_EQ(take(vesko_fluent_get_anml(plain)), "ready");
  vesko_fluent f =
      fluent("f", boolean(), {param("x", boolean()), param("y", robot)});
  EXPECT_EQ(take(vesko_fluent_get_anml(f)), "f(boolean x, robot y)");

  vesko_type gone = vesko_user_type_new(env, "gone");
  vesko_instance i = instance("g1", gone);
  // The instance refers to its type weakly, so destroying this handle drops the type's last owner.
  // Asking for the type then fails, while the name is still readable.
  vesko_type_destroy(gone);
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_type_is_error(vesko_instance_get_type(i)));
  EXPECT_EQ(last_error(), "InternalError: Trying to lock an expired weak_ptr!");
  EXPECT_STREQ(vesko_instance_get_name(i), "g1");
}

// The test only creates effects and never plans with them, so a function with an empty body is
// enough.
void set_nothing(vesko_classical_state, vesko_interpretation, vesko_vector_expr,
                 vesko_vector_expr, void*) {}

TEST_F(ApiModelObjects, SimulatedEffectsNeedAFunction) {
  vesko_fluent f =
      fluent("x", keep(vesko_integer_type(env), vesko_type_destroy));
  vesko_expr target = ref(f);
  vesko_expr at =
      vesko_expr_make_point_interval(env, vesko_expr_make_end_anchor(env));
  vesko_reset_error_message();
  // The null function is refused when the effect is made, with a message of its own, so it cannot
  // surface later during planning.
  EXPECT_TRUE(vesko_simulated_effect_is_error(
      vesko_simulated_effect_new(at, &target, 1, nullptr, nullptr)));
  EXPECT_EQ(last_error(),
            "InvalidParameterError: The simulated effect function must not be "
            "null");
  vesko_simulated_effect e =
      keep(vesko_simulated_effect_new(at, &target, 1, set_nothing, nullptr),
           vesko_simulated_effect_destroy);
  ASSERT_FALSE(vesko_simulated_effect_is_error(e));
  vesko_action a = keep(
      vesko_action_new(env, "sim", nullptr, 0, nullptr, 0, nullptr, 0, &e, 1),
      vesko_action_destroy);
  EXPECT_FALSE(vesko_action_is_error(a)) << last_error();
  vesko_simulated_effect null_effect{nullptr};
  vesko_reset_error_message();
  // A null effect inside the array fails with the general dereference text, and the whole action
  // is refused.
  EXPECT_TRUE(vesko_action_is_error(vesko_action_new(
      env, "bad", nullptr, 0, nullptr, 0, nullptr, 0, &null_effect, 1)));
  EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ApiModelObjects, LentVectorsAreBoundsChecked) {
  std::vector<Node*> list;
  // The handle borrows the address of `list` and owns nothing, so it is not destroyed, and `list`
  // must outlive it.
  vesko_vector_expr v{&list};
  EXPECT_EQ(vesko_vector_add_expr(v, integer(1)), 0);
  EXPECT_EQ(vesko_vector_add_expr(v, integer(2)), 0);
  EXPECT_EQ(vesko_vector_add_expr(v, vesko_expr{nullptr}), -1);
  EXPECT_EQ(last_error(), kDeref);
  // The refused null was not appended: the size is still 2.
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(vesko_vector_get_expr(v, 1).repr, integer(2).repr);
  vesko_reset_error_message();
  // Index 2 equals the size and is therefore the first invalid index. The text expected below is
  // that of vector::at in libstdc++.
  EXPECT_TRUE(vesko_expr_is_error(vesko_vector_get_expr(v, 2)));
  EXPECT_EQ(last_error(),
            "vector::_M_range_check: __n (which is 2) >= this->size() (which "
            "is 2)");
}

}  // namespace
}  // namespace vesko::api::testing
