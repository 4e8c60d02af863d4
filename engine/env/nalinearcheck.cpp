/*
 * Puts a second Environment, built on the caller's term manager, behind the LinearCheck interface,
 * so terms pass in and out without translation. Formulas are asserted and checked before values
 * are read, and reset clears the assertions for the next round.
 */
#include "engine/env/nalinearcheck.h"

#include "engine/config/configuration.h"
#include "engine/env/environment.h"

namespace drvk {

namespace {

// An environment without the non-linear solver, with models.
class EnvLinearCheck : public na::LinearCheck {
 public:
  explicit EnvLinearCheck(TermManager* mgr) {
    Configuration c;
    c.model_generation = true;
    c.theory.na.enabled = false;
    c.preprocessor.toplevel_propagation = false;
    env_ = new Environment(&c, mgr, true);
  }
  ~EnvLinearCheck() override { delete env_; }

  void reset() override { env_->reset_assertions(); }
  void assert_formula(const Term_* f) override { env_->assert_formula(f); }
  int check(const TerminationTest* t) override {
    env_->set_termination_test(t);
    return env_->check();
  }
  const Term_* get_value(const Term_* t) override {
    // A failed model lookup becomes null, so callers test the result instead of catching.
    try {
      return env_->get_model_value(t);
    } catch (const Exception&) {
      return nullptr;
    }
  }

 private:
  Environment* env_;
};

}  // namespace

// The caller owns the result; deleting it deletes its environment.
na::LinearCheck* make_na_linear_check(TermManager* mgr) {
  return new EnvLinearCheck(mgr);
}

}  // namespace drvk
