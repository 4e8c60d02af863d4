#pragma once

#include <vector>

namespace drvk::dpll {

class DpllCallbackEvents;

// An external SAT engine as the engine's C interface exposes it. Literals
// are DIMACS integers (variable v is v + 1, negation is the minus sign) and
// vectors are 0-terminated.
class ExternalDpllInterface {
 public:
  virtual ~ExternalDpllInterface() = default;
  virtual bool add_clause(std::vector<int>& lits, bool tell_ghost,
                          bool in_callback) = 0;
  // True for satisfiable; `conflict` receives the engine's answer literals.
  virtual bool solve(std::vector<int>& assumptions,
                     std::vector<int>& conflict) = 0;
  // 1 true, -1 false, 0 undefined.
  virtual int model_value(int var) = 0;
  virtual void set_decision_var(int var, bool b) = 0;
  virtual void set_frozen(int var, bool b) = 0;
  virtual int new_var(bool a, bool b) = 0;
  virtual void enqueue_assignment(int lit) = 0;
  virtual void remove_clauses_containing(int var) = 0;
  virtual void reset_interface() = 0;
  virtual void fiver_reset() {}
  virtual void set_callback_sink(DpllCallbackEvents* events) = 0;
};

}  // namespace drvk::dpll
