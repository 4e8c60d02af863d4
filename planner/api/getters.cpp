// Group 10 of the C interface: names, types, arities and values of model
// objects, and the questions about types.

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "planner/api/handles.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;

namespace {

using TypePtr = std::shared_ptr<vesko::model::TypeBase>;

// guarded() deduces its result type from the error value. A plain nullptr would make that type
// std::nullptr_t, which cannot carry a name, so the null is given the type const char* here.
const char* const kNoText = nullptr;

// The presence flag of a bound of an integer or rational type; 0 for the
// other kinds.
int has_bound(vesko_type type, bool lower) {
  // A failure such as the null handle gives -1, which counts as true in C, so callers have to
  // compare with 1 and not just test for nonzero.
  return guarded(-1, [&] {
    TypePtr t = TO_CXX_PTR(type);
    // The braces around int give this return the same type as the plain 0 at the end; the lambda's
    // result type is deduced and its returns have to agree.
    if (auto* i = dynamic_cast<vesko::model::IntegerTypeBase*>(t.get()))
      return int{lower ? i->has_lower_bound() : i->has_upper_bound()};
    if (auto* r = dynamic_cast<vesko::model::RationalTypeBase*>(t.get()))
      return int{lower ? r->has_lower_bound() : r->has_upper_bound()};
    return 0;
  });
}

// Returns 0 with the bound in *value, or -1 with the last error set. The bound is read and
// converted before the assignment, so *value keeps its old content when the call fails.
int integer_bound(vesko_type type, bool lower, long int* value) {
  return guarded(-1, [&] {
    // This copy of the shared pointer keeps the type alive while the raw pointer from the cast is
    // in use.
    TypePtr t = TO_CXX_PTR(type);
    auto* i = dynamic_cast<vesko::model::IntegerTypeBase*>(t.get());
    if (i == nullptr) {
      // This path returns without throwing, so guarded() does not record an error for it; the
      // message has to be set by hand for the caller to find a reason beside the -1.
      vesko_set_last_error_message("The given type is not an integer!");
      return -1;
    }
    *value = static_cast<long>(lower ? i->lower_bound() : i->upper_bound());
    return 0;
  });
}

// The rational twin of integer_bound(), with the same 0 and -1 results. An integer type is refused
// here unless its class also derives from RationalTypeBase, as the test is on the object's class
// and not on its values.
int rational_bound(vesko_type type, bool lower, long int* numerator,
                   long int* denominator) {
  return guarded(-1, [&] {
    TypePtr t = TO_CXX_PTR(type);
    auto* r = dynamic_cast<vesko::model::RationalTypeBase*>(t.get());
    if (r == nullptr) {
      vesko_set_last_error_message("The given type is not an rational!");
      return -1;
    }
    const vesko::rational& bound = lower ? r->lower_bound() : r->upper_bound();
    // Both parts are converted before either output is stored, so an exception on the way cannot
    // leave the caller with a new numerator beside an old denominator.
    long n = static_cast<long>(bound.numerator());
    long d = static_cast<long>(bound.denominator());
    *numerator = n;
    *denominator = d;
    return 0;
  });
}

// Works for the handles whose object has a name(); the handle type selects the TO_CXX_PTR
// overload. The result points at characters that a string object owns, so the caller must not free
// it, unlike the copies made by copy_text().
template <class Handle>
const char* name_of(Handle handle) {
  return guarded(kNoText, [&] { return TO_CXX_PTR(handle)->name().c_str(); });
}

// Makes a new box on every successful call, even for the same object, and the caller has to
// release each one. Two such handles differ in their repr, so they are to be compared with
// vesko_type_equality(), which looks at the object inside.
template <class Handle>
vesko_type type_of(Handle handle) {
  return guarded(vesko_type{nullptr}, [&] {
    TypePtr t = TO_CXX_PTR(handle)->type();
    return make_box<vesko_type>(t);
  });
}

// `test` names the question to ask, so the four is_... functions that use it share one error path:
// 1 or 0 for the answer, -1 for a failure.
template <class Handle>
int kind_test(Handle type, bool (vesko::model::TypeBase::*test)() const) {
  // get() is needed because shared_ptr has no ->* operator. The temporary shared pointer lives
  // until the end of the full expression, so the raw pointer stays valid during the call.
  return guarded(-1, [&] { return int{(TO_CXX_PTR(type).get()->*test)()}; });
}

}  // namespace

extern "C" {

const char* vesko_action_get_name(vesko_action action) {
  return name_of(action);
}

const char* vesko_fluent_get_name(vesko_fluent fluent) {
  return name_of(fluent);
}

const char* vesko_constant_get_name(vesko_constant constant) {
  return name_of(constant);
}

const char* vesko_type_get_name(vesko_type type) {
  return guarded(kNoText,
                 [&] { return TO_CXX_PTR(type)->reference_name().c_str(); });
}

int vesko_type_is_finite_domain(vesko_type type) {
  return guarded(-1, [&] { return int{TO_CXX_PTR(type)->is_finite_domain()}; });
}

int vesko_type_is_boolean(vesko_type type) {
  return kind_test(type, &vesko::model::TypeBase::is_boolean);
}

int vesko_type_is_integer(vesko_type type) {
  return kind_test(type, &vesko::model::TypeBase::is_integer);
}

int vesko_type_is_rational(vesko_type type) {
  return kind_test(type, &vesko::model::TypeBase::is_rational);
}

int vesko_type_is_user(vesko_type type) {
  return kind_test(type, &vesko::model::TypeBase::is_user_defined);
}

int vesko_type_has_lower_bound(vesko_type type) {
  return has_bound(type, true);
}

int vesko_type_has_upper_bound(vesko_type type) {
  return has_bound(type, false);
}

// For a type that is not an integer this is an error with -1, whereas vesko_type_has_lower_bound()
// answers 0 for a boolean type without touching the last error.
int vesko_type_get_integer_lower_bound(vesko_type type, long int* value) {
  return integer_bound(type, true, value);
}

int vesko_type_get_integer_upper_bound(vesko_type type, long int* value) {
  return integer_bound(type, false, value);
}

int vesko_type_get_rational_lower_bound(vesko_type type, long int* numerator,
                                        long int* denominator) {
  return rational_bound(type, true, numerator, denominator);
}

int vesko_type_get_rational_upper_bound(vesko_type type, long int* numerator,
                                        long int* denominator) {
  return rational_bound(type, false, numerator, denominator);
}

const char* vesko_param_get_name(vesko_param param) { return name_of(param); }

const char* vesko_instance_get_name(vesko_instance instance) {
  return name_of(instance);
}

vesko_type vesko_fluent_get_type(vesko_fluent fluent) {
  return type_of(fluent);
}

// 0 is a valid arity, so a failure is reported as -1.
int vesko_fluent_get_arity(vesko_fluent fluent) {
  return guarded(-1,
                 [&] { return static_cast<int>(TO_CXX_PTR(fluent)->arity()); });
}

vesko_type vesko_constant_get_type(vesko_constant constant) {
  return type_of(constant);
}

int vesko_constant_get_arity(vesko_constant constant) {
  return guarded(
      -1, [&] { return static_cast<int>(TO_CXX_PTR(constant)->arity()); });
}

// The null handle has two meanings here: a failure, which sets the last error, and a constant
// without a plain value, which leaves the last error untouched.
vesko_function_value vesko_constant_get_value(vesko_constant constant) {
  return guarded(vesko_function_value{nullptr}, [&] {
    auto value = TO_CXX_PTR(constant)->value();
    // A constant field has no plain value: "nothing", not an empty box that
    // would pass the error test.
    if (value == nullptr) return vesko_function_value{nullptr};
    return make_box<vesko_function_value>(value);
  });
}

// `i` counts the table's entries in its iteration order and `j` the arguments of that entry. With
// two entries of three arguments, i = 1 and j = 2 give the last argument, while i = 2 or j = 3
// gives the null handle. Running past either end sets no error, so a caller can count up until
// null comes back, in contrast to vesko_expr_get_child(), which reports a bad index as an error.
vesko_expr vesko_function_value_get_jth_param_of_ith_assignment(
    vesko_function_value value, unsigned int i, unsigned int j) {
  return guarded(vesko_expr{nullptr}, [&] {
    const auto& table = TO_CXX_PTR(value)->assignments();
    if (i >= table.size()) return vesko_expr{nullptr};
    // std::next is reached only after the test of `i`; stepping beyond the end of the table would
    // be undefined.
    const std::vector<vesko::Node*>& tuple = std::next(table.begin(), i)->first;
    if (j >= tuple.size()) return vesko_expr{nullptr};
    return vesko_expr{tuple[j]};
  });
}

// The arguments are matched as a whole tuple, in the order given. One null handle among them fails
// the call, and an arg_count below 1 looks up the empty tuple without reading `args`.
vesko_expr vesko_function_value_get_assignment(vesko_function_value value,
                                               vesko_expr* args,
                                               int arg_count) {
  return guarded(vesko_expr{nullptr}, [&] {
    std::vector<vesko::Node*> tuple = vesko::api::to_nodes(args, arg_count);
    return vesko_expr{TO_CXX_PTR(value)->assignment(tuple)};
  });
}

vesko_expr vesko_function_value_get_default_value(vesko_function_value value) {
  return guarded(vesko_expr{nullptr}, [&] {
    return vesko_expr{TO_CXX_PTR(value)->default_value()};
  });
}

vesko_type vesko_param_get_type(vesko_param param) { return type_of(param); }

vesko_type vesko_instance_get_type(vesko_instance instance) {
  return guarded(vesko_type{nullptr}, [&] {
    TypePtr t = TO_CXX_PTR(instance)->type();
    return make_box<vesko_type>(t);
  });
}

}  // extern "C"
