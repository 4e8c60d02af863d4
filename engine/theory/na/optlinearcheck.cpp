/*
 * Wraps an optimisation environment as the inner linear solver. The constructor sets it up over
 * the caller's term manager, formulas and searches are asserted into it, and check() runs it
 * before get_value() reads the model.
 */
#include "engine/theory/na/optlinearcheck.h"

#include "engine/config/configuration.h"
#include "engine/opt/laoptsearch.h"
#include "engine/opt/optenvironment.h"
#include "engine/terms/termmanager.h"

namespace drvk::na {

OptLinearCheck::OptLinearCheck(TermManager* mgr) : mgr_(mgr) {
  // Values are read after a check, so models must be produced; non-linear reasoning stays off in
  // this inner problem.
  Configuration c;
  c.model_generation = true;
  c.theory.na.enabled = false;
  c.preprocessor.toplevel_propagation = false;
  env_ = new opt::OptEnvironment(&c, mgr);
}

OptLinearCheck::~OptLinearCheck() { delete env_; }

void OptLinearCheck::reset() { env_->reset_assertions(); }

void OptLinearCheck::assert_formula(const Term_* f) {
  env_->assert_formula(f);
}

int OptLinearCheck::check(const TerminationTest* t) {
  env_->set_termination_test(t);
  return env_->check();
}

const Term_* OptLinearCheck::get_value(const Term_* t) {
  // An engine exception becomes null, so callers must test the result.
  try {
    return env_->get_model_value(t);
  } catch (const Exception&) {
    return nullptr;
  }
}

opt::OptSearch* OptLinearCheck::make_search(const opt::LaObjective* objective,
                                            const Term_* term) {
  const std::string id = objective->cost_term->to_str();
  opt::OptSearch* s = nullptr;
  if (objective->goal == opt::Objective::minimize) {
    s = env_->make_minimize(term, id, false);
  } else if (objective->goal == opt::Objective::maximize) {
    s = env_->make_maximize(term, id, false);
  }
  // The cast yields null for a null search or another search type, and the flag is then skipped.
  if (auto* la = dynamic_cast<opt::LaOptSearch*>(s)) la->set_internal(true);
  return s;
}

void OptLinearCheck::assert_search(opt::OptSearch* s) {
  env_->assert_optsearch(s);
}

void OptLinearCheck::destroy_search(opt::OptSearch* s) {
  env_->destroy_optsearch(s);
}

}  // namespace drvk::na
