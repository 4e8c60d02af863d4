#pragma once

// The termination test and the external SAT engine of an environment, over
// the caller's C functions.

#include <vector>

#include "engine/api/dravik"
#include "engine/api/externaldpllinterface.h"
#include "engine/dpll/terminationtest.h"

namespace drvk::dpll {
class DpllCallbackEvents;
}

namespace drvk {

// Stops the search with "user-requested termination" when the caller's
// function answers non-zero; a null function never stops anything.
class CTerminationTest : public TerminationTest {
 public:
  void set(drvk_termination_test func, void* user_data) {
    func_ = func;
    user_data_ = user_data;
  }
  void operator()() const override;

 private:
  drvk_termination_test func_ = nullptr;
  void* user_data_ = nullptr;
};

// What the caller's engine reaches through its drvk_dpll_callback: the
// engine's call-back object and the buffer of the arrays given out.
struct CDpllCallbackRecord {
  dpll::DpllCallbackEvents* events = nullptr;
  std::vector<int> buffer;
};

// Drives the caller's engine table; a failure that the table reports
// raises an engine error naming the entry.
class CExternalDpllInterface : public dpll::ExternalDpllInterface {
 public:
  void set_engine(drvk_external_dpll_engine* engine) { engine_ = engine; }

  bool add_clause(std::vector<int>& lits, bool tell_ghost,
                  bool in_callback) override;
  bool solve(std::vector<int>& assumptions,
             std::vector<int>& conflict) override;
  int model_value(int var) override;
  void set_decision_var(int var, bool b) override;
  void set_frozen(int var, bool b) override;
  int new_var(bool a, bool b) override;
  void enqueue_assignment(int lit) override;
  void remove_clauses_containing(int var) override;
  void reset_interface() override;
  void set_callback_sink(dpll::DpllCallbackEvents* events) override;

 private:
  CDpllCallbackRecord callback_;
  drvk_dpll_callback handle_{nullptr};
  drvk_external_dpll_engine* engine_ = nullptr;
};

}  // namespace drvk
