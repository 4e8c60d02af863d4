// Fuzz target: bytes through the driver path. The SMT-LIB 2 script is read
// into a solver environment, asserted and checked under a termination test
// that stops the work after a bounded number of polls, so that every input
// ends quickly; a sat answer's model must satisfy the assertion.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/config/configuration.h"
#include "engine/dpll/terminationtest.h"
#include "engine/env/environment.h"
#include "engine/terms/termmanager.h"
#include "tests/fuzz/fuzz_finding.h"

namespace {

// Polls allowed per input: enough for the seeds' small checks to finish.
constexpr long kPolls = 20000;

class PollBudget : public drvk::TerminationTest {
 public:
  explicit PollBudget(long polls) : left_(polls) {}
  void operator()() const override {
    if (--left_ < 0) throw terminated("poll budget spent");
  }

 private:
  mutable long left_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  drvk::Configuration config;
  config.model_generation = true;
  drvk::Environment env(&config, false);
  PollBudget budget(kPolls);
  env.set_termination_test(&budget);
  try {
    std::istringstream in(
        std::string(reinterpret_cast<const char*>(data), size));
    const drvk::Term_* formula = env.from_smt2_script(in);
    env.assert_formula(formula);
    if (env.check() != 1) return 0;
    if (env.get_model_value(formula) != env.get_term_manager()->get_true_term())
      fuzz::finding("sat, but the model falsifies " + formula->to_str());
  } catch (const drvk::Exception&) {
  }
  return 0;
}
