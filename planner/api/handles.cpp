// Conversion of handles into planner objects and the helpers of the call
// frame.

#include "planner/api/handles.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::api {

// Throws, so it has to be reached from inside the body of a guarded() call; an exception must not
// travel on into a C caller.
void not_available(const char* feature) {
  InternalError err;
  err << feature << " is not available in this build";
  throw err;
}

void raise_deref_error() {
  throw InternalError("Error-object passed to deref function");
}

// Environments and expressions are the two handles here that hold the object's address directly.
// Nothing is unboxed and no reference is counted, so the returned pointer does not keep the object
// alive.
Environment* TO_CXX_PTR(vesko_env env) {
  if (env.repr == nullptr) raise_deref_error();
  return static_cast<Environment*>(env.repr);
}

Node* TO_CXX_PTR(vesko_expr expr) {
  if (expr.repr == nullptr) raise_deref_error();
  return static_cast<Node*>(expr.repr);
}

// For boxed handles the template argument has to equal BoxedType of the record. The box is reached
// through a void pointer, so the compiler cannot notice a mismatch.
std::shared_ptr<model::ActionImpl> TO_CXX_PTR(vesko_action action) {
  return unbox<model::ActionImpl>(action.repr);
}

std::shared_ptr<model::FluentImpl> TO_CXX_PTR(vesko_fluent fluent) {
  return unbox<model::FluentImpl>(fluent.repr);
}

std::shared_ptr<model::ConstantImpl> TO_CXX_PTR(vesko_constant constant) {
  return unbox<model::ConstantImpl>(constant.repr);
}

std::shared_ptr<model::InstanceImpl> TO_CXX_PTR(vesko_instance instance) {
  return unbox<model::InstanceImpl>(instance.repr);
}

// A user type is boxed as a TypeBase as well, so it is read back as one here; to_user_type() does
// the step down to the derived class.
std::shared_ptr<model::TypeBase> TO_CXX_PTR(vesko_type type) {
  return unbox<model::TypeBase>(type.repr);
}

std::shared_ptr<model::ProblemInstanceImpl> TO_CXX_PTR(vesko_problem problem) {
  return unbox<model::ProblemInstanceImpl>(problem.repr);
}

std::shared_ptr<model::ParameterImpl> TO_CXX_PTR(vesko_param param) {
  return unbox<model::ParameterImpl>(param.repr);
}

std::shared_ptr<model::FunctionValueImpl> TO_CXX_PTR(
    vesko_function_value value) {
  return unbox<model::FunctionValueImpl>(value.repr);
}

std::shared_ptr<TimeTriggeredPlan> TO_CXX_PTR(vesko_ttplan plan) {
  return unbox<TimeTriggeredPlan>(plan.repr);
}

std::shared_ptr<TimeTriggeredStep> TO_CXX_PTR(vesko_ttplan_step step) {
  return unbox<TimeTriggeredStep>(step.repr);
}

std::shared_ptr<POTPlan> TO_CXX_PTR(vesko_potplan plan) {
  return unbox<POTPlan>(plan.repr);
}

std::shared_ptr<POTStep> TO_CXX_PTR(vesko_potplan_step step) {
  return unbox<POTStep>(step.repr);
}

std::shared_ptr<model::UserTypeImpl> to_user_type(vesko_type type) {
  std::shared_ptr<model::TypeBase> t = TO_CXX_PTR(type);
  // Placeholders of unresolved names are user-type objects too, but no
  // caller may extend or instantiate them.
  auto user = std::dynamic_pointer_cast<model::UserTypeImpl>(t);
  // The cast result is tested first, and `t` itself cannot be null since TO_CXX_PTR() throws for
  // an empty box. That is why the message below may use it even when `user` is null.
  if (user == nullptr || !t->is_user_defined()) {
    InvalidParameterError err;
    err << "The type '" << t->reference_name() << "' is not a user type";
    throw err;
  }
  return user;
}

std::string to_string(const char* text) { return string_from_c(text); }

// Nothing is read from `texts` when the count is below 1. An exception for one text abandons the
// whole list, so callers do not see a partial result.
std::vector<std::string> to_strings(const char** texts, int count) {
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.push_back(string_from_c(texts[i]));
  return result;
}

// A null handle at any place below `count` raises the deref failure, so the result has exactly
// `count` nodes or there is none.
std::vector<Node*> to_nodes(const vesko_expr* exprs, long count) {
  std::vector<Node*> result;
  for (long i = 0; i < count; ++i) result.push_back(TO_CXX_PTR(exprs[i]));
  return result;
}

char* copy_text(const std::string& text) {
  char* copy = strdup(text.c_str());
  // Thrown so that running out of memory takes the same route through guarded() as other failures.
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

// On a 64-bit platform the upper half is dropped: 0x7f0012345678 gives 0x12345678. Objects a
// multiple of 4 GiB apart therefore share a hash, and equal hashes do not prove identity.
unsigned int address_hash(const void* p) {
  return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace vesko::api
