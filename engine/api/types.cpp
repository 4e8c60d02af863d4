// Types and declarations of the C interface.

#include "engine/api/handles.h"

using namespace drvk::api;
using drvk::TermManager;

namespace {

// Common path of the type constructors: `work` gets the manager and returns an engine type, which
// is wrapped while still under the guard. Handle conversions belong inside `work`, so that a throw
// from them ends in error_type too.
template <class F>
drvk_type type_with(drvk_env env, F&& work) {
  return guarded(env, error_type, [&] { return wrap(work(manager(env))); });
}

}  // namespace

extern "C" {

drvk_type drvk_get_bool_type(drvk_env env) {
  return type_with(env, [](TermManager* m) { return m->get_bool_type(); });
}

// The interface's rational type is the manager's real type; drvk_is_rational_type compares against
// the same object, so the two must stay in step.
drvk_type drvk_get_rational_type(drvk_env env) {
  return type_with(env, [](TermManager* m) { return m->get_real_type(); });
}

drvk_type drvk_get_integer_type(drvk_env env) {
  return type_with(env, [](TermManager* m) { return m->get_int_type(); });
}

drvk_type drvk_get_bv_type(drvk_env env, size_t width) {
  return type_with(env, [&](TermManager* m) { return m->get_bv_type(width); });
}

drvk_type drvk_get_array_type(drvk_env env, drvk_type index,
                              drvk_type element) {
  return type_with(env, [&](TermManager* m) {
    return m->get_array_type(type(index), type(element));
  });
}

drvk_type drvk_get_fp_roundingmode_type(drvk_env env) {
  return type_with(env,
                   [](TermManager* m) { return m->get_fprounding_type(); });
}

drvk_type drvk_get_fp_type(drvk_env env, size_t exponent, size_t significand) {
  return type_with(env, [&](TermManager* m) {
    return m->get_fp_type(exponent, significand);
  });
}

drvk_type drvk_get_simple_type(drvk_env env, const char* name) {
  return type_with(env, [&](TermManager* m) {
    if (name == nullptr) throw TermManager::error("null type name");
    return m->get_simple_type(name, false);
  });
}

drvk_type drvk_get_function_type(drvk_env env, drvk_type* args, size_t num_args,
                                 drvk_type result) {
  // Returns before any guard is entered and without throwing, so error_type is the only signal the
  // caller gets for an empty argument list.
  if (num_args == 0) return error_type;
  return type_with(env, [&](TermManager* m) {
    std::vector<const drvk::Type*> list;
    for (size_t i = 0; i < num_args; ++i) list.push_back(type(args[i]));
    return m->get_function_type(list, type(result));
  });
}

// Compares addresses, not structure. This and the similar tests below rely on the manager giving
// the same object each time it is asked for such a type.
int drvk_is_bool_type(drvk_env env, drvk_type t) {
  return guarded(env, 0,
                 [&] { return type(t) == manager(env)->get_bool_type(); });
}

int drvk_is_rational_type(drvk_env env, drvk_type t) {
  return guarded(env, 0,
                 [&] { return type(t) == manager(env)->get_real_type(); });
}

int drvk_is_integer_type(drvk_env env, drvk_type t) {
  return guarded(env, 0,
                 [&] { return type(t) == manager(env)->get_int_type(); });
}

int drvk_is_bv_type(drvk_env env, drvk_type t, size_t* width) {
  return guarded(env, 0, [&] {
    // The manager writes through a 64-bit pointer, and size_t may be another type, so a local
    // takes the value. The caller's width is written only on a match and may be null.
    std::uint64_t w = 0;
    if (!manager(env)->is_bv_type(type(t), &w)) return 0;
    if (width != nullptr) *width = w;
    return 1;
  });
}

int drvk_is_array_type(drvk_env env, drvk_type t, drvk_type* index,
                       drvk_type* element) {
  return guarded(env, 0, [&] {
    const drvk::Type* a = type(t);
    // The order of the tests matters: the component count is checked before component 0 is read.
    // The count alone is not enough, since a function type with two arguments also uses components
    // 1 and 2; only the base type in component 0 marks an array, with its index in 1 and its
    // element in 2.
    if (a->is_simple() || a->get_num_components() != 3 ||
        a->get_component(0) != manager(env)->get_array_base_type())
      return 0;
    if (index != nullptr) *index = wrap(a->get_component(1));
    if (element != nullptr) *element = wrap(a->get_component(2));
    return 1;
  });
}

int drvk_is_fp_roundingmode_type(drvk_env env, drvk_type t) {
  return guarded(
      env, 0, [&] { return type(t) == manager(env)->get_fprounding_type(); });
}

int drvk_is_fp_type(drvk_env env, drvk_type t, size_t* exponent,
                    size_t* significand) {
  return guarded(env, 0, [&] {
    std::uint64_t e = 0, m = 0;
    // When neither size is wanted, the plain test is enough. Otherwise both sizes go into locals,
    // and only those the caller asked for are copied out.
    if (exponent == nullptr && significand == nullptr)
      return manager(env)->is_fp_type(type(t)) ? 1 : 0;
    if (!manager(env)->is_fp_type(type(t), &e, &m)) return 0;
    if (exponent != nullptr) *exponent = e;
    if (significand != nullptr) *significand = m;
    return 1;
  });
}

int drvk_type_equals(drvk_type t1, drvk_type t2) {
  return t1.repr == t2.repr ? 1 : 0;
}

// Takes no environment, so it runs under quietly instead of guarded and a null result is all the
// caller sees of a failure.
char* drvk_type_repr(drvk_type t) {
  return quietly(static_cast<char*>(nullptr),
                 [&] { return copy_text(type(t)->to_str()); });
}

// The parameter is called type_ because the name `type` would hide the conversion function called
// in the body.
drvk_decl drvk_declare_function(drvk_env env, const char* name,
                                drvk_type type_) {
  return guarded(env, error_decl, [&] {
    if (name == nullptr) throw TermManager::error("null function name");
    if (DRVK_ERROR_TYPE(type_)) throw TermManager::error("null type");
    return wrap(environment(env)->declare_function(name, type(type_)));
  });
}

// An unknown name is an ordinary outcome here: a null symbol becomes error_decl without a throw.
drvk_decl drvk_find_decl(drvk_env env, const char* name) {
  return quietly(error_decl, [&] {
    if (name == nullptr) return error_decl;
    const drvk::Symbol* s = environment(env)->get_symbol(name);
    return s == nullptr ? error_decl : wrap(s);
  });
}

// Runs without a guard, so the null handle is tested before term(t) is used.
drvk_decl drvk_term_get_decl(drvk_term t) {
  return t.repr == nullptr ? error_decl : wrap(term(t)->get_symbol());
}

// The error declaration reads as identifier and arity 0, the error type.
size_t drvk_decl_id(drvk_decl d) {
  return d.repr == nullptr ? 0 : symbol(d)->get_id();
}

int drvk_decl_get_tag(drvk_env env, drvk_decl d) {
  return guarded(env, 0, [&] {
    // C callers see the tag as a plain int, so renumbering the engine's tags changes what they
    // read.
    return static_cast<int>(manager(env)->get_tag(symbol(d)));
  });
}

drvk_type drvk_decl_get_return_type(drvk_decl d) {
  return d.repr == nullptr ? error_type : wrap(symbol(d)->get_output_type());
}

size_t drvk_decl_get_arity(drvk_decl d) {
  return d.repr == nullptr ? 0 : symbol(d)->get_arity();
}

drvk_type drvk_decl_get_arg_type(drvk_decl d, size_t i) {
  return quietly(error_type, [&] {
    const drvk::Symbol* s = symbol(d);
    // Arguments count from 0 but start at component 1 of the function type. With arity 2, i = 0
    // reads component 1, i = 1 reads component 2, and i = 2 gives error_type. Testing first also
    // keeps i + 1 from wrapping at the largest size_t.
    if (i >= s->get_arity()) return error_type;
    return wrap(s->get_type()->get_component(i + 1));
  });
}

char* drvk_decl_get_name(drvk_decl d) {
  return quietly(static_cast<char*>(nullptr),
                 [&] { return copy_text(symbol(d)->get_name()); });
}

char* drvk_decl_repr(drvk_decl d) {
  return quietly(static_cast<char*>(nullptr), [&] {
    const drvk::Symbol* s = symbol(d);
    // Starting from a std::string makes each + join text; the result has the form name:type.
    return copy_text(std::string(s->get_name()) + ":" +
                     s->get_type()->to_str());
  });
}

}  // extern "C"
