#pragma once

// The records behind the C handles and the one catch every C function runs
// its work in.

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/cadaptors.h"
#include "engine/api/dravik"
#include "engine/config/configuration.h"
#include "engine/config/configurationsetter.h"
#include "engine/env/environment.h"
#include "engine/env/modelstore.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"

namespace drvk::api {

// The `repr` of a drvk_config.
struct ConfigRecord {
  Configuration* configuration = new Configuration();
  CConfigurationSetter setter;

  ConfigRecord() { setter.initialize_options(); }
  ~ConfigRecord() { delete configuration; }
  ConfigRecord(const ConfigRecord&) = delete;
  ConfigRecord& operator=(const ConfigRecord&) = delete;
};

// The `repr` of a drvk_env. `environment` may be an optimising environment;
// it is deleted through the virtual destructor.
struct EnvRecord {
  Environment* environment;
  std::string last_error;
  CTerminationTest termination_test;
  CExternalDpllInterface external_engine;
  // Two bits per term identifier, lent to one term visit or substitution at
  // a time while `scratch_free` is set.
  std::vector<bool> scratch_marks;
  bool scratch_free = true;

  explicit EnvRecord(Environment* e) : environment(e) {}
  ~EnvRecord() { delete environment; }
  EnvRecord(const EnvRecord&) = delete;
  EnvRecord& operator=(const EnvRecord&) = delete;
};

// The `repr` of a drvk_model_iterator.
struct ModelIteratorRecord {
  ModelStore::ModelIterator current;
  ModelStore::ModelIterator end;
};

inline constexpr drvk_config error_config{nullptr};
inline constexpr drvk_env error_env{nullptr};
inline constexpr drvk_term error_term{nullptr};
inline constexpr drvk_decl error_decl{nullptr};
inline constexpr drvk_type error_type{nullptr};
inline constexpr drvk_model error_model{nullptr};
inline constexpr drvk_model_iterator error_model_iterator{nullptr};

inline ConfigRecord* record(drvk_config c) {
  return static_cast<ConfigRecord*>(c.repr);
}
inline EnvRecord* record(drvk_env e) { return static_cast<EnvRecord*>(e.repr); }
inline Environment* environment(drvk_env e) { return record(e)->environment; }
inline TermManager* manager(drvk_env e) {
  return environment(e)->get_term_manager();
}
// The object behind a handle given as an argument. An error handle is
// refused with an engine error, so that the call fails with a message
// instead of following the null pointer.
[[noreturn]] void refuse_error_handle(const char* what);
inline const Term_* term_or_null(drvk_term t) {
  return static_cast<const Term_*>(t.repr);
}
inline const Term_* term(drvk_term t) {
  if (t.repr == nullptr) refuse_error_handle("term");
  return term_or_null(t);
}
inline const Symbol* symbol(drvk_decl d) {
  if (d.repr == nullptr) refuse_error_handle("declaration");
  return static_cast<const Symbol*>(d.repr);
}
inline const Type* type(drvk_type t) {
  if (t.repr == nullptr) refuse_error_handle("type");
  return static_cast<const Type*>(t.repr);
}
inline ModelStore* store(drvk_model m) {
  if (m.repr == nullptr) refuse_error_handle("model");
  return static_cast<ModelStore*>(m.repr);
}
inline ModelIteratorRecord* record(drvk_model_iterator i) {
  return static_cast<ModelIteratorRecord*>(i.repr);
}

inline drvk_term wrap(const Term_* t) {
  return drvk_term{const_cast<Term_*>(t)};
}
inline drvk_decl wrap(const Symbol* s) {
  return drvk_decl{const_cast<Symbol*>(s)};
}
inline drvk_type wrap(const Type* t) { return drvk_type{const_cast<Type*>(t)}; }

// Memory handed to the caller: never null, one byte for zero elements;
// "malloc() failed" when none is left. Released with drvk_free.
template <class T>
T* drvk_malloc(std::size_t n) {
  std::size_t bytes = n * sizeof(T);
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw Exception("malloc() failed", true);
  return static_cast<T*>(p);
}

inline char* copy_text(const std::string& s) {
  char* out = drvk_malloc<char>(s.size() + 1);
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

drvk_term* copy_terms(const std::vector<const Term_*>& terms);

// The message a failure leaves: the engine's own text, or "internal error: "
// and the text of any other exception.
std::string failure_message();

// Runs `work`; any exception is caught, its message (failure_message)
// becomes the last error of `env` when `env` is given, and `failed` is
// returned instead.
template <class R, class F>
R guarded(EnvRecord* env, R failed, F&& work) noexcept {
  try {
    return work();
  } catch (...) {
    if (env != nullptr) {
      try {
        env->last_error = failure_message();
      } catch (...) {
      }
    }
    return failed;
  }
}

// The error environment has no record to keep a message in: the call
// fails at once.
template <class R, class F>
R guarded(drvk_env env, R failed, F&& work) noexcept {
  if (env.repr == nullptr) return failed;
  return guarded(record(env), failed, std::forward<F>(work));
}

// The same for a call without an environment: nothing is recorded.
template <class R, class F>
R quietly(R failed, F&& work) noexcept {
  return guarded(static_cast<EnvRecord*>(nullptr), failed,
                 std::forward<F>(work));
}

// A new environment record around the environment that `build` makes from
// the options collected in `cfg`; the error environment on a failure.
template <class F>
drvk_env new_env(drvk_config cfg, F&& build) {
  return quietly(error_env, [&] {
    ConfigRecord* c = record(cfg);
    c->setter.update_config(c->configuration);
    Environment* e = build(c->configuration);
    try {
      return drvk_env{new EnvRecord(e)};
    } catch (...) {
      delete e;
      throw;
    }
  });
}

// A term built by `work` from the environment's term manager.
template <class F>
drvk_term make_with(drvk_env env, F&& work) noexcept {
  return guarded(env, error_term, [&] { return wrap(work(manager(env))); });
}

// A recogniser of the head symbol of `t`; 0 on a failure.
template <class F>
int recognise(drvk_env env, drvk_term t, F&& test) noexcept {
  return guarded(env, 0, [&] {
    return test(manager(env), term(t)->get_symbol()) ? 1 : 0;
  });
}

}  // namespace drvk::api
