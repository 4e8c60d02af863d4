#pragma once

// The shared machinery of the C interface: boxes, the conversion of handles
// back into planner objects, iterator boxes and the call frame that turns an
// exception into the last error and an error value.

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "planner/api/errors.h"
#include "planner/model/errors.h"
#include "vesko/api/vesko"

namespace vesko {
class Environment;
class Node;
class POTPlan;
struct POTStep;
class TimeTriggeredPlan;
struct TimeTriggeredStep;
namespace model {
class ActionImpl;
class ConstantImpl;
class FluentImpl;
class FunctionValueImpl;
class InstanceImpl;
class ParameterImpl;
class ProblemInstanceImpl;
class SimulatedEffectImpl;
class TypeBase;
class UserTypeImpl;
}  // namespace model
}  // namespace vesko

namespace vesko::api {

// Runs `body` and returns its result; an exception derived from
// std::exception becomes the last error and `error_value` is returned.
template <class Result, class Body>
Result guarded(Result error_value, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    vesko_set_last_error_message(e.what());
    return error_value;
  }
}

// Raises the failure of a feature that this build does not contain.
[[noreturn]] void not_available(const char* feature);
// Raises InternalError "Error-object passed to deref function".
[[noreturn]] void raise_deref_error();

// The object type whose shared pointer a record's box holds.
template <class R>
struct BoxedType;
template <>
struct BoxedType<vesko_action> {
  using type = model::ActionImpl;
};
template <>
struct BoxedType<vesko_type> {
  using type = model::TypeBase;
};
template <>
struct BoxedType<vesko_problem> {
  using type = model::ProblemInstanceImpl;
};
template <>
struct BoxedType<vesko_fluent> {
  using type = model::FluentImpl;
};
template <>
struct BoxedType<vesko_constant> {
  using type = model::ConstantImpl;
};
template <>
struct BoxedType<vesko_function_value> {
  using type = model::FunctionValueImpl;
};
template <>
struct BoxedType<vesko_param> {
  using type = model::ParameterImpl;
};
template <>
struct BoxedType<vesko_instance> {
  using type = model::InstanceImpl;
};
template <>
struct BoxedType<vesko_simulated_effect> {
  using type = model::SimulatedEffectImpl;
};
template <>
struct BoxedType<vesko_ttplan> {
  using type = TimeTriggeredPlan;
};
template <>
struct BoxedType<vesko_ttplan_step> {
  using type = TimeTriggeredStep;
};
template <>
struct BoxedType<vesko_potplan> {
  using type = POTPlan;
};
template <>
struct BoxedType<vesko_potplan_step> {
  using type = POTStep;
};

// A new box holding one reference to `object`, as a record of type R. The
// reference is converted to the record's own object type first, so that the
// box always holds what the record's readers expect (a user type is boxed
// as a TypeBase).
template <class R>
R make_box(std::shared_ptr<typename BoxedType<R>::type> object) {
  return R{new std::shared_ptr<typename BoxedType<R>::type>(std::move(object))};
}

// The reference held by a box, copied; the deref failure for the error
// handle and for a box without object.
template <class T>
std::shared_ptr<T> unbox(void* repr) {
  if (repr == nullptr) raise_deref_error();
  std::shared_ptr<T> object = *static_cast<std::shared_ptr<T>*>(repr);
  if (object == nullptr) raise_deref_error();
  return object;
}

// Releases a box; nothing for the error handle. Returns 0.
template <class T>
int destroy_box(void* repr) {
  delete static_cast<std::shared_ptr<T>*>(repr);
  return 0;
}

// The object behind a handle; every overload raises the deref failure for
// the error handle and for a box without object.
Environment* TO_CXX_PTR(vesko_env env);
Node* TO_CXX_PTR(vesko_expr expr);
std::shared_ptr<model::ActionImpl> TO_CXX_PTR(vesko_action action);
std::shared_ptr<model::FluentImpl> TO_CXX_PTR(vesko_fluent fluent);
std::shared_ptr<model::ConstantImpl> TO_CXX_PTR(vesko_constant constant);
std::shared_ptr<model::InstanceImpl> TO_CXX_PTR(vesko_instance instance);
std::shared_ptr<model::TypeBase> TO_CXX_PTR(vesko_type type);
std::shared_ptr<model::ProblemInstanceImpl> TO_CXX_PTR(vesko_problem problem);
std::shared_ptr<model::ParameterImpl> TO_CXX_PTR(vesko_param param);
std::shared_ptr<model::FunctionValueImpl> TO_CXX_PTR(
    vesko_function_value value);
std::shared_ptr<TimeTriggeredPlan> TO_CXX_PTR(vesko_ttplan plan);
std::shared_ptr<TimeTriggeredStep> TO_CXX_PTR(vesko_ttplan_step step);
std::shared_ptr<POTPlan> TO_CXX_PTR(vesko_potplan plan);
std::shared_ptr<POTStep> TO_CXX_PTR(vesko_potplan_step step);

// `type` as a user type; InvalidParameterError when it is of another kind.
std::shared_ptr<model::UserTypeImpl> to_user_type(vesko_type type);

// A C text as a string; std::logic_error for a null pointer.
std::string to_string(const char* text);
// The first `count` texts; none for a count below 1.
std::vector<std::string> to_strings(const char** texts, int count);
// The nodes of the first `count` handles, in order.
std::vector<Node*> to_nodes(const vesko_expr* exprs, long count);

// The objects of the first `count` handles, in order.
template <class R>
auto to_objects(const R* handles, int count) {
  std::vector<decltype(TO_CXX_PTR(std::declval<R>()))> objects;
  for (int i = 0; i < count; ++i) objects.push_back(TO_CXX_PTR(handles[i]));
  return objects;
}

// A strdup copy of `text`, which the caller releases with free();
// std::bad_alloc when no memory is left.
char* copy_text(const std::string& text);

// The low 32 bits of an address.
unsigned int address_hash(const void* p);

}  // namespace vesko::api
