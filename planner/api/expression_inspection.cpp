// Group 12 of the C interface: kind predicates and readers of expression
// nodes.

#include "planner/api/handles.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;

namespace {

using Predicate = bool (vesko::model::ExpressionFactory::*)(vesko::Node*) const;

// Converts the environment, then the expression.
int ask(vesko_env env, vesko_expr expr, Predicate predicate) {
  // The failure value is -1 because 0 and 1 are both valid answers. A caller that only tests for
  // non-zero would take a failure as a yes.
  return guarded(-1, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    // The predicates are members of the factory, which is why even a plain question about a node
    // needs an environment. The braces turn the bool into exactly 0 or 1.
    return int{(e->expression_factory().*predicate)(node)};
  });
}

}  // namespace

extern "C" {

// Like the other kind tests, it looks at the given node itself; to find a disjunction deeper in an
// expression, the caller has to ask about that node.
int vesko_expr_is_or(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_or);
}

int vesko_expr_is_and(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_and);
}

int vesko_expr_is_not(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_not);
}

int vesko_expr_is_imply(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_imply);
}

int vesko_expr_is_iff(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_iff);
}

int vesko_expr_is_equals(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_equals);
}

int vesko_expr_is_lt(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_lt);
}

int vesko_expr_is_le(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_le);
}

int vesko_expr_is_gt(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_gt);
}

int vesko_expr_is_ge(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_ge);
}

int vesko_expr_is_times(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_times);
}

int vesko_expr_is_plus(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_plus);
}

int vesko_expr_is_div(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_div);
}

int vesko_expr_is_minus(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_minus);
}

int vesko_expr_is_assign(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_assign);
}

// Answers for the nodes requested through vesko_expr_make_in_assign; plain assignments have their
// own test, vesko_expr_is_assign.
int vesko_expr_is_in_assign(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_in_assign);
}

int vesko_expr_is_open_interval(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_open_interval);
}

int vesko_expr_is_closed_interval(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_closed_interval);
}

// Left-open means that the lower bound is excluded and the upper one included, as in
// vesko_expr_make_left_open_interval.
int vesko_expr_is_left_open_interval(vesko_env env, vesko_expr expr) {
  return ask(env, expr,
             &vesko::model::ExpressionFactory::is_left_open_interval);
}

int vesko_expr_is_right_open_interval(vesko_env env, vesko_expr expr) {
  return ask(env, expr,
             &vesko::model::ExpressionFactory::is_right_open_interval);
}

// Each form of interval has its own test, so code that accepts any interval has to ask all five
// questions.
int vesko_expr_is_point_interval(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_point_interval);
}

int vesko_expr_is_temporal_expression(vesko_env env, vesko_expr expr) {
  return ask(env, expr,
             &vesko::model::ExpressionFactory::is_temporal_expression);
}

int vesko_expr_is_start_anchor(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_start_anchor);
}

int vesko_expr_is_end_anchor(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_end_anchor);
}

int vesko_expr_is_duration_anchor(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_duration_anchor);
}

// Tells whether the node is a constant, not whether it is true: a yes for the constant false is 1
// as well. The truth value is read with vesko_expr_get_boolean_constant.
int vesko_expr_is_boolean_constant(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_boolean_constant);
}

int vesko_expr_is_rational_constant(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_rational_constant);
}

int vesko_expr_is_integer_constant(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_integer_constant);
}

int vesko_expr_is_fluent_reference(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_fluent_reference);
}

int vesko_expr_is_constant_reference(vesko_env env, vesko_expr expr) {
  return ask(env, expr,
             &vesko::model::ExpressionFactory::is_constant_reference);
}

int vesko_expr_is_parameter_reference(vesko_env env, vesko_expr expr) {
  return ask(env, expr,
             &vesko::model::ExpressionFactory::is_parameter_reference);
}

int vesko_expr_is_instance_reference(vesko_env env, vesko_expr expr) {
  return ask(env, expr,
             &vesko::model::ExpressionFactory::is_instance_reference);
}

// Covers the nodes of all three contains constructors, with or without a label or a duration, as
// they come from one factory method.
int vesko_expr_is_contains(vesko_env env, vesko_expr expr) {
  return ask(env, expr, &vesko::model::ExpressionFactory::is_contains);
}

// Makes no kind test of its own, so ask vesko_expr_is_fluent_reference first. The failure value is
// a null fluent record, to be tested with vesko_fluent_is_error.
vesko_fluent vesko_expr_get_fluent(vesko_env env, vesko_expr expr) {
  return guarded(vesko_fluent{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    // The fluent is returned in a box, unlike expression handles, which carry the node pointer
    // directly.
    return make_box<vesko_fluent>(
        e->expression_factory().get_fluent_from_reference(node));
  });
}

// The matching question is vesko_expr_is_constant_reference. It concerns named constants of a
// problem; literal values are read with the boolean, integer and rational readers further down.
vesko_constant vesko_expr_get_constant(vesko_env env, vesko_expr expr) {
  return guarded(vesko_constant{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    return make_box<vesko_constant>(
        e->expression_factory().get_constant_from_reference(node));
  });
}

// Reads back what vesko_expr_make_parameter_reference was given; vesko_expr_is_parameter_reference
// is the test to make first.
vesko_param vesko_expr_get_parameter(vesko_env env, vesko_expr expr) {
  return guarded(vesko_param{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    return make_box<vesko_param>(
        e->expression_factory().get_parameter_from_reference(node));
  });
}

// Reads back what vesko_expr_make_instance_reference was given; a failure gives the null record
// that vesko_instance_is_error recognises.
vesko_instance vesko_expr_get_instance(vesko_env env, vesko_expr expr) {
  return guarded(vesko_instance{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    return make_box<vesko_instance>(
        e->expression_factory().get_instance_from_reference(node));
  });
}

// The result carries both the value and the outcome: 0 is false, 1 is true and -1 is a failure.
// Here 0 does not mean success, as it does for the two numeric readers below.
int vesko_expr_get_boolean_constant(vesko_env env, vesko_expr expr) {
  return guarded(-1, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    return int{e->expression_factory().get_boolean_constant(node)};
  });
}

// The number is delivered through the two pointers and the result is only a status, 0 or -1. Both
// pointers are written without a null test, so they must be valid.
int vesko_expr_get_rational_constant(vesko_env env, vesko_expr expr,
                                     long int* numerator,
                                     long int* denominator) {
  return guarded(-1, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    const vesko::rational& value =
        e->expression_factory().get_rational_constant(node);
    // Each part saturates on its own at the range of long.
    long n = static_cast<long>(value.numerator());
    // Both parts are converted into locals before either output is written, so a failure up to
    // this point leaves the caller's variables untouched. A numerator beyond the range over a
    // denominator of 3 arrives as the limit of long and 3.
    long d = static_cast<long>(value.denominator());
    *numerator = n;
    *denominator = d;
    return 0;
  });
}

// The value goes through the pointer, which must not be null, because every long is a possible
// constant and none is free to signal a failure.
int vesko_expr_get_integer_constant(vesko_env env, vesko_expr expr,
                                    long int* value) {
  return guarded(-1, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::Node* node = TO_CXX_PTR(expr);
    *value =
        static_cast<long>(e->expression_factory().get_integer_constant(node));
    // Reached only after the value was stored; if the read throws, the assignment never happens
    // and the caller's variable keeps its old content.
    return 0;
  });
}

}  // extern "C"
