#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/config/configurationsetter.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"

namespace drvk::opt::testing {

using Options = std::vector<std::pair<std::string, std::string>>;

// An optimising environment with model generation on and `options` set,
// and a reader of SMT-LIB 2 text over its declarations.
struct OptRig {
  Configuration cfg;
  std::unique_ptr<OptEnvironment> env;

  explicit OptRig(const Options& options = {}) {
    ConfigurationSetter s;
    s.initialize_options();
    s.set_option("model_generation", "true", 0);
    for (const auto& [k, v] : options) s.set_option(k, v, 0);
    s.update_config(&cfg);
    env = std::make_unique<OptEnvironment>(&cfg);
  }

  // Declarations and assertions of a script; the assertions are asserted.
  void script(const std::string& text) {
    std::istringstream in(text);
    const Term_* f = env->from_smt2_script(in);
    env->assert_formula(f);
  }
  const Term_* term(const std::string& text) { return env->from_smt2(text); }

  // Makes and asserts an objective; the rig keeps no reference.
  OptSearch* minimize(const std::string& t, const std::string& id = "") {
    return add(env->make_minimize(term(t), id, false));
  }
  OptSearch* maximize(const std::string& t, const std::string& id = "") {
    return add(env->make_maximize(term(t), id, false));
  }
  OptSearch* add(OptSearch* s) {
    env->assert_optsearch(s);
    env->destroy_optsearch(s);
    return s;
  }
  std::string value(OptSearch* s) {
    return s->value_to_str(OptSearch::optimum);
  }
  std::string report() {
    std::ostringstream out;
    env->get_objectives(out);
    return out.str();
  }
};

}  // namespace drvk::opt::testing
