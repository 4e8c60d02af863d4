// Group 13 of the C interface: printing, hashing and equality. Hashes are
// the low 32 bits of the object's address and equality is identity; neither
// fails: a handle without object counts as the null object.

#include <memory>
#include <sstream>

#include "planner/api/handles.h"
#include "planner/model/action.h"
#include "planner/model/anml_printer.h"
#include "planner/model/constant.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "vesko/api/vesko"

using vesko::api::address_hash;
using vesko::api::guarded;
using vesko::api::TO_CXX_PTR;

namespace {

// Unlike TO_CXX_PTR() this does not throw: a null handle and a box holding a null pointer both
// give nullptr. That lets the hash and equality functions work without guarded(). T has to be the
// type the box was made with, as the cast is unchecked.
template <class T>
const T* object_of(void* repr) {
  return repr == nullptr ? nullptr
                         : static_cast<std::shared_ptr<T>*>(repr)->get();
}

// Hashes the address of the object and not of the box, so separate handles to one object hash
// alike, in agreement with same().
template <class T>
unsigned int hash_of(void* repr) {
  return address_hash(object_of<T>(repr));
}

// Two boxes around one object have different repr values but compare as 1. Two handles without
// object also compare as 1, and one of them against a real object gives 0.
template <class T>
int same(void* a, void* b) {
  return object_of<T>(a) == object_of<T>(b);
}

template <class Handle>
char* printed(Handle handle) {
  return guarded(static_cast<char*>(nullptr), [&] {
    std::ostringstream out;
    // The overload of << is chosen by the pointer type. The standard library has one for
    // shared_ptr that prints the address, so a handle type without a printer of its own would
    // still compile here but give no readable text.
    out << TO_CXX_PTR(handle);
    // The stream's string is gone when the lambda returns, so the C caller gets a copy of its own,
    // to be released with free().
    return vesko::api::copy_text(out.str());
  });
}

}  // namespace

using vesko::model::ActionImpl;
using vesko::model::ConstantImpl;
using vesko::model::FluentImpl;
using vesko::model::InstanceImpl;
using vesko::model::ParameterImpl;
using vesko::model::TypeBase;

extern "C" {

char* vesko_expr_get_anml(vesko_expr expr) {
  return guarded(static_cast<char*>(nullptr), [&] {
    std::ostringstream out;
    // TO_CXX_PTR() yields a raw node pointer here, so the node is wrapped by print_expression()
    // and not streamed as a pointer.
    out << vesko::print_expression(TO_CXX_PTR(expr));
    return vesko::api::copy_text(out.str());
  });
}

unsigned int vesko_expr_get_hash(vesko_expr expr) {
  return address_hash(expr.repr);
}

// The handle holds the node's address itself, so comparing repr is already identity. Two separate
// nodes that print the same text are unequal.
int vesko_expr_equality(vesko_expr a, vesko_expr b) { return a.repr == b.repr; }

char* vesko_fluent_get_anml(vesko_fluent fluent) { return printed(fluent); }

unsigned int vesko_fluent_get_hash(vesko_fluent fluent) {
  return hash_of<FluentImpl>(fluent.repr);
}

int vesko_fluent_equality(vesko_fluent a, vesko_fluent b) {
  return same<FluentImpl>(a.repr, b.repr);
}

char* vesko_constant_get_anml(vesko_constant constant) {
  return printed(constant);
}

unsigned int vesko_constant_get_hash(vesko_constant constant) {
  return hash_of<ConstantImpl>(constant.repr);
}

int vesko_constant_equality(vesko_constant a, vesko_constant b) {
  return same<ConstantImpl>(a.repr, b.repr);
}

unsigned int vesko_action_get_hash(vesko_action action) {
  return hash_of<ActionImpl>(action.repr);
}

int vesko_action_equality(vesko_action a, vesko_action b) {
  return same<ActionImpl>(a.repr, b.repr);
}

// This asks the object a question, so a handle without object is an error with -1 here, while the
// hash and equality functions accept it.
int vesko_action_is_temporally_uncertain(vesko_action action) {
  return guarded(-1, [&] {
    return int{TO_CXX_PTR(action)->is_temporally_uncertain(false)};
  });
}

unsigned int vesko_instance_get_hash(vesko_instance instance) {
  return hash_of<InstanceImpl>(instance.repr);
}

int vesko_instance_equality(vesko_instance a, vesko_instance b) {
  return same<InstanceImpl>(a.repr, b.repr);
}

unsigned int vesko_param_get_hash(vesko_param param) {
  return hash_of<ParameterImpl>(param.repr);
}

int vesko_param_equality(vesko_param a, vesko_param b) {
  return same<ParameterImpl>(a.repr, b.repr);
}

// TypeBase is right for user types too, because make_box() converts the reference to TypeBase
// before boxing it.
unsigned int vesko_type_get_hash(vesko_type type) {
  return hash_of<TypeBase>(type.repr);
}

int vesko_type_equality(vesko_type a, vesko_type b) {
  return same<TypeBase>(a.repr, b.repr);
}

}  // extern "C"
