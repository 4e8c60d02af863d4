#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/na/approximators.h"
#include "engine/theory/na/termwalk.h"
#include "engine/theory/na/transaxioms.h"

namespace drvk {

class LaSolverInterface;
class Logger;
class TerminationTest;

namespace na {

// Refines exp, sin and pi, which the linear solver sees as variables: the
// value of each term in the model is compared with rational bounds of the
// function at the model value of its argument, and where it lies outside,
// valid lemmas (basic facts, tangents, secants, bounds of pi) cut the model
// away. A sine is tied to the sine of its argument reduced to [-pi, pi).
// The solver never accepts a model: a check without lemmas leaves the
// answer to the caller.
class NtaSolver {
 public:
  NtaSolver(Configuration::Theory::Na* config, TermManager* mgr, Logger* logger,
            LaSolverInterface* la, ModelEvaluator* evaluator);

  void set_axioms_filter(AxiomsFilter* filter);
  void set_logger(Logger* logger) { logger_ = logger; }
  void set_termination_test(const TerminationTest* t) { termination_ = t; }
  // Transcendental terms are tracked.
  bool needed() const;
  // Where `may_hold` is given, the walks of an atom enter only the terms
  // for which it answers true: those that are or hold a transcendental term.
  using TermFilter = std::function<bool(const Term_*)>;
  void tell_atom(const Term_* atom, const TermFilter& may_hold = {});
  void retract_atom(const Term_* atom, const TermFilter& may_hold = {});
  // exp, sin or pi.
  bool is_transcendental(const Term_* t) const;
  // Appends refinement lemmas; a final check raises the precision of the
  // bounds a few more times before it gives up. `lits` are the assumed
  // literals, as formulas. Always true.
  bool check(bool final_check, const std::vector<const Term_*>& lits,
             Lemmas& lemmas, Proofs* proofs);
  // The last final check accepted the model without lemmas: the literals
  // hold for every value of the transcendental terms within their bounds.
  bool model_accepted() const { return model_accepted_; }
  Stats get_stats() const;

  // Iterations of one check without a lemma before it gives up.
  static constexpr int num_iterations = 4;
  static constexpr int num_final_iterations = 12;
  // Exponentials are bounded only for arguments of at most this size.
  static constexpr long max_exp_argument = 64;
  // Bounds are refined to at most this many decimal digits.
  static constexpr std::uint32_t max_precision = 40;

 private:
  struct TermInfo {
    bool top_level = false;
    bool needs_precision = false;
    std::uint32_t precision = 1;
    std::uint64_t refcount = 0;
    const Term_* shifted = nullptr;
  };
  enum class Kind { EXP, SIN, SHIFTED_SIN, PI };

  Kind kind(const Term_* t) const;
  bool update_relevant(const Term_* atom, bool adding,
                       const TermFilter& may_hold);
  // The step of update_relevant for one term, after its arguments.
  void update_relevant_term(const Term_* t, bool adding, bool& found);
  void add_term(const Term_* t, bool adding);
  // Sine terms hold pi, whose bounds and precision their lemmas read.
  void hold_pi(bool adding);
  const Term_* make_sin(const Term_* x);
  bool value(const Term_* t, QNumber& v) { return evaluator_->get_model(t, v); }
  bool get_cur_bounds(const Term_* t, std::uint32_t n, Bounds& b);
  std::size_t get_lemmas(bool basic, const Term_* t, TermInfo& info,
                         const Bounds& b, Lemmas& lemmas, Proofs* proofs);
  std::size_t get_basic_lemmas(const Term_* t, TermInfo& info, Lemmas& lemmas,
                               Proofs* proofs);
  std::size_t get_tangent_lemmas(const Term_* t, TermInfo& info, Lemmas& lemmas,
                                 Proofs* proofs);
  std::size_t get_secant_lemmas(const Term_* t, TermInfo& info, Lemmas& lemmas,
                                Proofs* proofs);
  // The points near v to try, each with its number of continued-fraction
  // terms (0 for v itself).
  std::vector<std::pair<QNumber, int>> candidates(const QNumber& v);
  TermInfo& pi_info() { return term_info_.find(pi_)->second; }
  // The pi term, made on first use.
  const Term_* pi() {
    if (pi_ == nullptr) pi_ = mgr_->make_pi();
    return pi_;
  }
  // Whether the literals hold whatever values inside their bounds the
  // transcendental terms take, the other leaves at their model values.
  bool check_sat(const std::vector<const Term_*>& lits);
  bool has_shift_vars(const Term_* t) const;
  void increase_precision(bool all);
  void reset_precision();
  Logger& log(int level);

  Configuration::Theory::Na* config_;
  TermManager* mgr_;
  Logger* logger_;
  LaSolverInterface* la_;
  ModelEvaluator* evaluator_;
  const TerminationTest* termination_ = nullptr;
  const Symbol* exp_symbol_;
  const Symbol* sin_symbol_;
  const Symbol* sin_shift_symbol_;
  const Term_* pi_ = nullptr;
  hsh::HashMap<const Term_*, TermInfo> term_info_;
  TermWalk walk_;
  // The terms in the order of the last pass.
  std::vector<const Term_*> order_;
  RationalApproximator rational_approximator_;
  PowerSeriesApproximator power_series_;
  ExpAxioms exp_axioms_;
  SinAxioms sin_axioms_;
  PiAxioms pi_axioms_;
  hsh::HashMap<const Term_*, std::set<QNumber>> secant_points_;
  bool model_accepted_ = false;
  std::uint64_t num_axiom_checks_ = 0;
  std::uint64_t num_sat_checks_ = 0;
  double axiom_check_time_ = 0;
  double sat_check_time_ = 0;
};

}  // namespace na
}  // namespace drvk
