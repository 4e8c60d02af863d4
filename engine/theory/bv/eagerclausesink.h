#pragma once

#include <vector>

#include "engine/dpll/lit.h"
#include "engine/theory/bv/clausesink.h"

namespace drvk {

class DpllSolver;

namespace bv::eager {

// Writes bit-blasted clauses straight into the main SAT engine. A Boolean
// term that the engine already knows shares the engine's variable through
// get_proxy, so an atom and the output of its circuit are one variable.
class EagerClauseSink : public ClauseSink {
 public:
  explicit EagerClauseSink(DpllSolver* dpll) : dpll_(dpll) {}

  BvLit new_atom() override;
  // With proxies enabled, the engine's variable for `t` (made when absent).
  bool get_proxy(const Term_* t, BvLit* out) override;
  // Drops false literals, skips a clause holding a true one, and hands the
  // rest to the engine as a permanent problem clause.
  void add_clause() override;
  // Makes room in the engine for `n` more variables.
  void expect_atoms(std::size_t n) override;

  // The value of an engine variable: the current assignment when
  // `from_model` is false and the engine runs no SAT-level preprocessor,
  // else the last stored model (l_Undef for a variable beyond it).
  lbool value(int var, bool from_model) const;
  void enable_proxy(bool on) { enable_proxy_ = on; }
  DpllSolver* get_dpll() const { return dpll_; }

 private:
  DpllSolver* dpll_;
  std::vector<dpll::Lit> scratch_;
  bool enable_proxy_ = true;
};

}  // namespace bv::eager
}  // namespace drvk
