// Configurations, environments and the memory and error functions of the C
// interface.

#include <cstdlib>
#include <sstream>

#include "engine/api/filestream.h"
#include "engine/api/handles.h"
#include "engine/utils/version.h"

namespace drvk::api {

// The bare throw raises the current exception again to sort it by type, so this may only be called
// from inside a catch block; elsewhere it would terminate the program. The engine's own class is
// tried first so that its text keeps free of the "internal error" prefix.
std::string failure_message() {
  try {
    throw;
  } catch (const Exception& e) {
    return e.get_msg();
  } catch (const std::exception& e) {
    return std::string("internal error: ") + e.what();
  } catch (...) {
    return "internal error: unknown exception";
  }
}

// The word completes the sentence: "term" gives "the error term given as an argument".
void refuse_error_handle(const char* what) {
  throw Exception(std::string("the error ") + what + " given as an argument",
                  true);
}

// The array is the caller's to release, but the terms in it are only pointers to the engine's
// terms, not copies.
drvk_term* copy_terms(const std::vector<const Term_*>& terms) {
  drvk_term* out = drvk_malloc<drvk_term>(terms.size());
  for (std::size_t i = 0; i < terms.size(); ++i) out[i] = wrap(terms[i]);
  return out;
}

namespace {

// A new configuration loaded by `load`; the error configuration, with the
// half-built one destroyed, when loading fails.
template <class F>
drvk_config new_config(F&& load) {
  return quietly(error_config, [&] {
    ConfigRecord* r = new ConfigRecord();
    try {
      load(r->setter);
    } catch (...) {
      delete r;
      // Passes the failure on to quietly, which turns it into the error configuration.
      throw;
    }
    return drvk_config{r};
  });
}

}  // namespace

}  // namespace drvk::api

using namespace drvk::api;

extern "C" {

// The counterpart of the malloc in drvk_malloc; null is accepted.
void drvk_free(void* mem) { std::free(mem); }

char* drvk_get_version(void) {
  return quietly(static_cast<char*>(nullptr),
                 [] { return copy_text(drvk::program_version()); });
}

// The error environment keeps no message.
const char* drvk_last_error_message(drvk_env env) {
  if (env.repr == nullptr) return "";
  // Points into the record's string, so the text holds only until the next failure replaces it or
  // the environment is destroyed. A successful call does not clear it, so it says nothing about
  // whether the last call worked.
  return record(env)->last_error.c_str();
}

drvk_config drvk_create_config(void) {
  return new_config([](drvk::CConfigurationSetter&) {});
}

void drvk_destroy_config(drvk_config cfg) { delete record(cfg); }

drvk_config drvk_parse_config(const char* text) {
  // Checked up front because a string stream cannot be built from a null pointer.
  if (text == nullptr) return error_config;
  return new_config([&](drvk::CConfigurationSetter& s) {
    std::istringstream in(text);
    s.load(in, 2);
  });
}

drvk_config drvk_parse_config_file(FILE* file) {
  if (file == nullptr) return error_config;
  return new_config([&](drvk::CConfigurationSetter& s) {
    // Reads in blocks of up to 8192 bytes, so the file position afterwards can lie past the text
    // that was parsed.
    drvk::file_istream in(file);
    s.load(in, 2);
  });
}

drvk_config drvk_create_default_config(const char* name) {
  if (name == nullptr) return error_config;
  return new_config([&](drvk::CConfigurationSetter& s) {
    s.load_default();
    s.set_active_config(name);
  });
}

// The value is only collected in the setter; new_env moves the options into the configuration when
// an environment is created. This call itself does not reach environments made earlier.
int drvk_set_option(drvk_config cfg, const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return -1;
  return quietly(-1, [&] {
    record(cfg)->setter.set_option(name, value, 0);
    return 0;
  });
}

drvk_env drvk_create_env(drvk_config cfg) {
  return new_env(cfg, [](const drvk::Configuration* c) {
    return new drvk::Environment(c, true);
  });
}

drvk_env drvk_create_shared_env(drvk_config cfg, drvk_env sibling) {
  return new_env(cfg, [&](const drvk::Configuration* c) {
    // The new environment gets the sibling's term manager, so both work on the same terms.
    return new drvk::Environment(c, manager(sibling), true);
  });
}

// The record's destructor deletes the environment before its own members go, so the termination
// test and engine adaptor outlast the environment that points to them.
void drvk_destroy_env(drvk_env env) { delete record(env); }

int drvk_set_termination_test(drvk_env env, drvk_termination_test func,
                              void* user_data) {
  return quietly(-1, [&] {
    EnvRecord* r = record(env);
    // The test object is part of the record, so the pointer registered below stays valid for the
    // environment's life, and a later call simply replaces the function in it.
    r->termination_test.set(func, user_data);
    r->environment->set_termination_test(&r->termination_test);
    return 0;
  });
}

int drvk_set_external_dpll_engine(drvk_env env,
                                  drvk_external_dpll_engine* engine) {
  return guarded(env, -1, [&] {
    // Refused here with a message, since the adaptor follows the pointer on each call.
    if (engine == nullptr)
      throw drvk::Exception("no external SAT solver given", true);
    EnvRecord* r = record(env);
    // Only the pointer is kept, so the caller's table must live as long as the environment may use
    // it.
    r->external_engine.set_engine(engine);
    r->environment->set_external_solver(&r->external_engine);
    return 0;
  });
}

}  // extern "C"
