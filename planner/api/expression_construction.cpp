// Group 8 of the C interface: expression construction. Each function
// builds one node through the environment's expression factory, which
// returns the existing node for an equal request, and type-checks it; an
// ill-typed node stays in the factory but no handle to it is returned.

#include <string>
#include <vector>

#include "planner/api/handles.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::TO_CXX_PTR;

namespace {

// Type-checks `node` in `env` and returns its handle.
vesko_expr checked(vesko::Environment* env, vesko::Node* node) {
  // The check runs on every request, also when the factory has handed back a node that existed
  // before. If it throws, the handle below is never made.
  env->type_checker()(node);
  // The handle is the bare node pointer. As equal requests give the same node, two handles built
  // from equal requests in one environment have equal repr values.
  return vesko_expr{node};
}

using BinaryMaker = vesko::Node* (
    vesko::model::ExpressionFactory::*)(vesko::Node*, vesko::Node*);

// Converts the environment, then the second operand, then the first.
vesko_expr make_binary(vesko_env env, vesko_expr a, vesko_expr b,
                       BinaryMaker maker) {
  // The null record is the failure value that vesko_expr_is_error recognises, so the result of one
  // construction can be tested before it is used as an operand of the next.
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    // The conversions are separate statements because C++ leaves the order of evaluation of call
    // arguments unspecified; written inside the call below, the order of failures could vary.
    vesko::Node* second = TO_CXX_PTR(b);
    vesko::Node* first = TO_CXX_PTR(a);
    // The operands go in as first and second again, although they were converted the other way
    // round. The parentheses around the member access are needed, since a call binds tighter than
    // the .* operator.
    return checked(e, (e->expression_factory().*maker)(first, second));
  });
}

using NullaryMaker = vesko::Node* (vesko::model::ExpressionFactory::*)();

// The counterpart of make_binary for nodes without operands: the environment is the only handle
// that can be bad.
vesko_expr make_leaf(vesko_env env, NullaryMaker maker) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    return checked(e, (e->expression_factory().*maker)());
  });
}

}  // namespace

extern "C" {

// Takes exactly two operands, so a longer disjunction is built by nesting: for a, b and c, pass
// the result for a and b together with c. The same holds for vesko_expr_make_and.
vesko_expr vesko_expr_make_or(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_or);
}

vesko_expr vesko_expr_make_and(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_and);
}

// The operands are not interchangeable: a is passed on as the first and b as the second, and
// swapping them asks for a different node.
vesko_expr vesko_expr_make_imply(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_imply);
}

vesko_expr vesko_expr_make_iff(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_iff);
}

vesko_expr vesko_expr_make_equals(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_equals);
}

vesko_expr vesko_expr_make_lt(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_lt);
}

vesko_expr vesko_expr_make_le(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_le);
}

// The operands are passed on unswapped, just as for vesko_expr_make_lt; if one form is to be
// expressed through the other, that is up to the factory.
vesko_expr vesko_expr_make_gt(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_gt);
}

vesko_expr vesko_expr_make_ge(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_ge);
}

vesko_expr vesko_expr_make_times(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_times);
}

vesko_expr vesko_expr_make_plus(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_plus);
}

// Only a node is built and no numbers are divided here, in contrast to
// vesko_expr_make_rational_constant, which computes its quotient at once.
vesko_expr vesko_expr_make_div(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_div);
}

// Order counts: for a = 5 and b = 3 the node is requested with 5 as its first operand and 3 as its
// second.
vesko_expr vesko_expr_make_minus(vesko_env env, vesko_expr a, vesko_expr b) {
  return make_binary(env, a, b, &vesko::model::ExpressionFactory::make_minus);
}

// The target is the first operand of the node, but the value is converted before it. If both are
// bad, the failure is the one for the value.
vesko_expr vesko_expr_make_assign(vesko_env env, vesko_expr target,
                                  vesko_expr value) {
  return make_binary(env, target, value,
                     &vesko::model::ExpressionFactory::make_assign);
}

// Follows the same operand order as vesko_expr_make_assign but requests a different kind of node,
// which vesko_expr_is_in_assign tells apart.
vesko_expr vesko_expr_make_in_assign(vesko_env env, vesko_expr target,
                                     vesko_expr value) {
  return make_binary(env, target, value,
                     &vesko::model::ExpressionFactory::make_in_assign);
}

// The bounds are expressions, not numbers, and this function does not compare them. The upper
// bound is converted first, as it is the second operand.
vesko_expr vesko_expr_make_open_interval(vesko_env env, vesko_expr lower,
                                         vesko_expr upper) {
  return make_binary(env, lower, upper,
                     &vesko::model::ExpressionFactory::make_open_interval);
}

vesko_expr vesko_expr_make_closed_interval(vesko_env env, vesko_expr lower,
                                           vesko_expr upper) {
  return make_binary(env, lower, upper,
                     &vesko::model::ExpressionFactory::make_closed_interval);
}

// The side named is the one left out: with the bounds 2 and 5, the value 2 is outside the interval
// and 5 is inside.
vesko_expr vesko_expr_make_left_open_interval(vesko_env env, vesko_expr lower,
                                              vesko_expr upper) {
  return make_binary(env, lower, upper,
                     &vesko::model::ExpressionFactory::make_left_open_interval);
}

// The mirror image of the left-open form: with the bounds 2 and 5, the value 2 is inside and 5 is
// outside.
vesko_expr vesko_expr_make_right_open_interval(vesko_env env, vesko_expr lower,
                                               vesko_expr upper) {
  return make_binary(
      env, lower, upper,
      &vesko::model::ExpressionFactory::make_right_open_interval);
}

// The interval is the first operand, so it has to be built before this call with one of the
// interval makers; the expression it applies to is the second.
vesko_expr vesko_expr_make_temporal_expression(vesko_env env,
                                               vesko_expr interval,
                                               vesko_expr expression) {
  return make_binary(
      env, interval, expression,
      &vesko::model::ExpressionFactory::make_temporal_expression);
}

// The object comes first and the member second; exchanging them requests a different node.
vesko_expr vesko_expr_make_scoping(vesko_env env, vesko_expr object,
                                   vesko_expr member) {
  return make_binary(env, object, member,
                     &vesko::model::ExpressionFactory::make_scoping);
}

// An anchor takes no arguments, so repeated calls in one environment are equal requests and give
// the same node.
vesko_expr vesko_expr_make_start_anchor(vesko_env env) {
  return make_leaf(env, &vesko::model::ExpressionFactory::make_start_anchor);
}

vesko_expr vesko_expr_make_end_anchor(vesko_env env) {
  return make_leaf(env, &vesko::model::ExpressionFactory::make_end_anchor);
}

vesko_expr vesko_expr_make_duration_anchor(vesko_env env) {
  return make_leaf(env, &vesko::model::ExpressionFactory::make_duration_anchor);
}

// The environment is converted in its own statement, so it is noticed as bad before the operand
// is.
vesko_expr vesko_expr_make_not(vesko_env env, vesko_expr a) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    return checked(e, e->expression_factory().make_not(TO_CXX_PTR(a)));
  });
}

// One expression stands for the whole interval, so this maker has a single operand and cannot go
// through make_binary.
vesko_expr vesko_expr_make_point_interval(vesko_env env, vesko_expr point) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    return checked(
        e, e->expression_factory().make_point_interval(TO_CXX_PTR(point)));
  });
}

// True and false come from the same maker with a different argument, so
// vesko_expr_is_boolean_constant covers both and vesko_expr_get_boolean_constant tells them apart.
vesko_expr vesko_expr_make_true(vesko_env env) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    return checked(e, e->expression_factory().make_boolean_constant(true));
  });
}

vesko_expr vesko_expr_make_false(vesko_env env) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    return checked(e, e->expression_factory().make_boolean_constant(false));
  });
}

// The value is turned into the planner's own integer type, so the range of long limits what can be
// passed in here, not what a node can hold.
vesko_expr vesko_expr_make_integer_constant(vesko_env env, long int value) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    return checked(e, e->expression_factory().make_integer_constant(
                          vesko::integer(value)));
  });
}

// Equal quotients are equal requests: 6 and 4 give the same value as 3 and 2, and therefore the
// same node.
vesko_expr vesko_expr_make_rational_constant(vesko_env env, long int numerator,
                                             long int denominator) {
  return guarded(vesko_expr{nullptr}, [&] {
    // The division comes first: a zero denominator is reported before a bad
    // environment.
    vesko::rational value =
        vesko::rational(numerator) / vesko::rational(denominator);
    vesko::Environment* e = TO_CXX_PTR(env);
    return checked(e, e->expression_factory().make_rational_constant(value));
  });
}

// The double is already rounded when it arrives: 0.1 is not exactly one tenth in binary. For an
// exact decimal, call vesko_expr_make_rational_constant with 1 and 10.
vesko_expr vesko_expr_make_rational_constant_from_float(vesko_env env,
                                                        double value) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::rational exact(value);
    return checked(e, e->expression_factory().make_rational_constant(exact));
  });
}

vesko_expr vesko_expr_make_fluent_reference(vesko_env env, vesko_fluent fluent,
                                            vesko_expr* args,
                                            unsigned int arg_count) {
  return guarded(vesko_expr{nullptr}, [&] {
    // The operands are gathered into a vector first, so a bad one is noticed before a bad
    // environment or fluent. The caller's array is not needed after the call, but it must hold
    // arg_count handles during it.
    std::vector<vesko::Node*> children = vesko::api::to_nodes(args, arg_count);
    vesko::Environment* e = TO_CXX_PTR(env);
    auto f = TO_CXX_PTR(fluent);
    return checked(e,
                   e->expression_factory().make_fluent_reference(f, children));
  });
}

// Works like the fluent form, with the same order of conversion: arguments, environment, then the
// constant. The number of arguments is not compared with the constant's parameters in this
// function.
vesko_expr vesko_expr_make_constant_reference(vesko_env env,
                                              vesko_constant constant,
                                              vesko_expr* args,
                                              unsigned int arg_count) {
  return guarded(vesko_expr{nullptr}, [&] {
    std::vector<vesko::Node*> children = vesko::api::to_nodes(args, arg_count);
    vesko::Environment* e = TO_CXX_PTR(env);
    auto c = TO_CXX_PTR(constant);
    return checked(
        e, e->expression_factory().make_constant_reference(c, children));
  });
}

// The reference names the parameter object behind the handle, not its text, so pass the handle of
// the very parameter that is meant.
vesko_expr vesko_expr_make_parameter_reference(vesko_env env,
                                               vesko_param param) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    auto p = TO_CXX_PTR(param);
    return checked(e, e->expression_factory().make_parameter_reference(p));
  });
}

vesko_expr vesko_expr_make_instance_reference(vesko_env env,
                                              vesko_instance instance) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    auto i = TO_CXX_PTR(instance);
    return checked(e, e->expression_factory().make_instance_reference(i));
  });
}

// The three contains functions share one factory method. This one passes null as the duration,
// which stands for no duration given.
vesko_expr vesko_expr_make_contains(vesko_env env, vesko_expr expression) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* inner = TO_CXX_PTR(expression);
    return checked(e,
                   e->expression_factory().make_contains(inner, nullptr, ""));
  });
}

vesko_expr vesko_expr_make_contains_with_label(vesko_env env,
                                               vesko_expr expression,
                                               const char* label) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    // The label is converted before the expression, so a bad label is noticed first when both are
    // bad. The duration is again passed as null.
    std::string text = vesko::api::to_string(label);
    vesko::Node* inner = TO_CXX_PTR(expression);
    return checked(e,
                   e->expression_factory().make_contains(inner, nullptr, text));
  });
}

vesko_expr vesko_expr_make_contains_with_duration(vesko_env env,
                                                  vesko_expr expression,
                                                  vesko_expr duration) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    // The duration is converted before the inner expression, yet it is the second argument of the
    // factory call.
    vesko::Node* length = TO_CXX_PTR(duration);
    vesko::Node* inner = TO_CXX_PTR(expression);
    return checked(e, e->expression_factory().make_contains(inner, length, ""));
  });
}

}  // extern "C"
