#pragma once

#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/bv/eagerclausesink.h"
#include "engine/theory/bv/eagereqrelay.h"
#include "engine/theory/fp/fpbvencoder.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/fp/fpterms.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

class DpllSolver;

namespace fp {

// The default floating-point solver: each atom is encoded as a bit-vector
// formula of a private term manager and bit-blasted at once into the main
// SAT engine, the atom's variable being tied to the formula's literal.
// Interface equalities take Boolean proxies ".fpteqN" tied to the bit-level
// equality; bit-vector terms shared with the bit-vector solver take its
// bits through the link.
class FpBvEagerSolver : public TheorySolver, public FpBvCombListener {
 public:
  FpBvEagerSolver(Configuration::Theory::Fp* config, TermManager* mgr,
                  DpllSolver* dpll);
  ~FpBvEagerSolver() override;

  void set_logger(Logger* l) override;
  void set_termination_test(const TerminationTest* t) override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override { ++level_; }
  void cancel_until(int level) override;
  void push_backtrack_point() override;
  void pop_backtrack_point() override;

  bool assume(TheoryLit lit) override { return TheorySolver::assume(lit); }
  bool assume(TheoryEq* eq) override;
  bool receives_eqs_of(const Type* t) const override;
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  TheoryLit get_next_implied() override;
  bool get_explanation(TheoryLit lit, bool required,
                       std::vector<TheoryLit>& out) override;
  bool has_lemmas() override { return false; }
  void retract_lemma(void* data) override { (void)data; }

  void build_model() override;
  const Term_* get_model_value(const Term_* t) override;
  // Forgets the values read by the last scan of interface pairs.
  void build_abstract_model() override;
  lbool equal_in_model(const Term_* a, const Term_* b) override;
  bool is_alien(const Term_* t) override;
  void notify_interface_term(const Term_* t) override;
  // Prefers, for the bits of the objective's cost term, the phases of the
  // goal's extreme finite value, as the options ask.
  bool optimization_set(opt::OptSearch* s) override;
  bool optimization_unset() override { return true; }

  void set_fp_bv_combination(FpBvCombination* c) override { comb_ = c; }
  void fp_bv_comb_notify_tell(const Term_* t) override;
  bool fp_bv_comb_get_bits(const Term_* t,
                           std::vector<bv::BvLit>& out) override;

 private:
  bool log_on(int level) const;
  Logger& log(int level) const;
  const Term_* ensure_encoded(const Term_* t);
  void share_new_bv_terms();
  void unit(bv::BvLit l);
  // The value of `t`'s encoding, a numeral of the private term manager, or
  // null: its bits, or for an encoding without bits of its own (the
  // and-inverter-graph blaster labels only what it clausified) the
  // encoding folded over the values of its leaves. `from_model` reads the
  // stored model instead of the current assignment; `held` shares the
  // values of the walks.
  const Term_* encoded_value(
      const Term_* t, bool from_model,
      hsh::HashMap<const Term_*, const Term_*>* held = nullptr);
  // `encoded_value` of `t` in the current assignment, kept for the rest of
  // a scan of interface pairs.
  const Term_* scan_value(const Term_* t);

  Configuration::Theory::Fp* config_;
  DpllSolver* dpll_;
  bv::eager::EagerClauseSink sink_;
  TermManager tm_;
  ValueFolder folder_{&tm_};
  FpBvEncoder enc_;
  bv::WordClausifierInterface* bb_;
  std::vector<const Term_*> side_;
  bv::eager::EagerEqRelay relay_;
  bool interface_ = false;
  const Term_* interface_marker_ = nullptr;
  const Term_* last_told_ = nullptr;
  int level_ = 0;
  FpBvCombination* comb_ = nullptr;
  hsh::HashMap<const Term_*, const Term_*> scan_roots_;
  hsh::HashMap<const Term_*, const Term_*> scan_values_;
};

}  // namespace fp
}  // namespace drvk
