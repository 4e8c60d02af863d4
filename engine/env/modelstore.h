#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"
#include "engine/utils/numbers.h"

namespace drvk {

class Term_;
class Type;
class TermManager;
class DpllSolver;
class TheoryManager;
class PolarityChecker;
class TerminationTest;
class Logger;
class RewriteStack;
class FreeCoder;
class TermNormalizer;
class StdTermSimplifier;
class ModelRootSelector;
namespace euf {
class Solver;
}
namespace adhoccalculator {
class AdHocCalculator;
}

// The model of one satisfiable check, reference-counted (1 when made).
//
// `compute` (the light stage) reads the SAT assignment of the problem atoms,
// the theory solvers' values of the theory terminals and the active
// preprocessing rewrites. The first value query runs the complete stage: a
// congruence closure of the store's own takes the theory facts, the
// rewrites are undone newest first (ad-hoc steps of free-input propagation
// through the value calculators) and classes without a value get concrete or
// abstract ones; every asserted formula must then evaluate to true. Values
// are found by evaluation in that closure, whose class representatives are
// values wherever one is known.
//
// Without a theory manager the store answers from the SAT assignment alone:
// an assigned atom answers its truth value and every other term itself.
//
// `detach` completes the store and forgets every solver component, so a
// store held beyond the check keeps answering after the environment moved
// on. Once the environment has collected terms, every query raises `error`.
class ModelStore {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  enum State { FRESH = 0, COMPUTED = 1, COMPLETE = 2 };

  struct ModelData {
    const Term_* term;
    const Term_* value;  // null for a truth value
    bool flag;
  };

  // Iterates (terminal, value) pairs of the asserted formulas.
  class ModelIterator {
   public:
    ModelIterator(ModelStore* store, std::size_t pos)
        : store_(store), pos_(pos) {}
    const std::pair<const Term_*, const Term_*>& operator*();
    const std::pair<const Term_*, const Term_*>* operator->() {
      return &**this;
    }
    ModelIterator& operator++() {
      ++pos_;
      return *this;
    }
    friend bool operator==(const ModelIterator& a, const ModelIterator& b) {
      return a.pos_ == b.pos_;
    }

   private:
    ModelStore* store_;
    std::size_t pos_;
    std::pair<const Term_*, const Term_*> current_{nullptr, nullptr};
  };

  // Orders terms by symbol identifier, then by term identifier.
  struct ModelIter_lt {
    bool operator()(const Term_* a, const Term_* b) const;
  };

  // `theory_manager` null asks for a Boolean-only model. The settings of
  // `theory` are copied. `terms_alive` is the owner's validity flag (null:
  // always valid).
  ModelStore(TermManager* mgr, RewriteStack* rewrite_stack,
             FreeCoder* free_coder, DpllSolver* dpll,
             TheoryManager* theory_manager, PolarityChecker* polarity,
             TermNormalizer* normalizer,
             const Configuration::Theory* theory = nullptr,
             std::shared_ptr<bool> terms_alive = nullptr);
  ~ModelStore();
  ModelStore(const ModelStore&) = delete;
  ModelStore& operator=(const ModelStore&) = delete;

  void retain() { ++refcount_; }
  // Drops one reference and deletes the store at 0.
  void release() {
    if (--refcount_ == 0) delete this;
  }
  std::uint32_t refcount() const { return refcount_; }

  void set_logger(Logger* l);
  void set_termination_test(const TerminationTest* t) { termination_ = t; }
  void add_formula(const Term_* f) { formulas_.push_back(f); }
  // The light stage; once, on a fresh store.
  void compute();
  void check_compute_full();
  // Completes the store and drops every pointer to a solver component.
  void detach();
  State get_state() const { return state_; }
  // Every later query raises `error` with `why`.
  void invalidate(const std::string& why) { broken_ = why; }
  bool has_theory() const { return theory_manager_ != nullptr || detached_; }

  // ---- Values ----
  const Term_* get_value(const Term_* t);
  const Term_* get_normalized(const Term_* t, bool normalize);
  const Term_* assign_free_constants(const Term_* t, int* counter);
  bool value_open_divisions(const Term_* w);
  const Term_* normalized_over_open_divisions(const Term_* t);
  int set_abstract_model_value(const Term_* t, int counter, bool reuse);
  const Term_* get_abstract_model_value(const Term_* t);
  // The literal of `q` in a numeric type; in the rounding-mode type the
  // mode of code `q` (0 to 3: RNE, RTZ, RTP, RTN); null in other types.
  const Term_* make_number(const QNumber& q, const Type* type);
  const Term_* make_number(int n, const Type* type);
  bool is_good_model_value(const Term_* t) const;
  ModelIterator begin();
  ModelIterator end();
  // Whether every asserted formula holds; a store found sound once answers
  // true again until a formula is added.
  bool debug_check();

  // ---- Operations of the evaluation and the calculators ----
  void add_model_constraint(const Term_* atom, bool value);
  bool unmergeable_terms(const Term_* a, const Term_* b);
  void set_model_value(const Term_* t, const Term_* v) { model_values_[t] = v; }
  Logger& log(int level);
  // Whether a line of `level` is written: full term texts are built only then.
  bool logs(int level) const;
  FreeCoder* get_free_coder() const { return free_coder_; }
  TermManager* get_term_manager() const { return mgr_; }
  void register_ad_hoc_rules();
  // Runs the calculator of t's operator for the wanted value `v`; false
  // when none is registered.
  bool run_calculator(const Term_* t, const Term_* v);
  void register_ad_hoc_rule(int tag, adhoccalculator::AdHocCalculator* c);
  // The congruence solver without any computation (state complete).
  void test_init_aux_structures();
  euf::Solver* get_congruence_solver() const { return euf_; }

  // Settings copied from the theory section.
  struct Settings {
    int na_div_by_zero_mode = 1;
    int bv_div_by_zero_mode = 0;
    int fp_minmax_zero_mode = 1;
    int fp_to_bv_overflow_mode = 0;
    bool present = false;
  };
  const Settings& get_settings() const { return settings_; }

 private:
  StdTermSimplifier* simplifier();
  void check_valid() const;
  void find_terminals();
  void compute_full();
  void init_aux_structures();
  void init_iter_terminals();
  bool is_uninterpreted_bool_constant(const Term_* t) const;
  // Connectives, the Boolean constants and uninterpreted Boolean constants:
  // evaluated by structure, never told to the congruence solver.
  bool is_bool_structure(const Term_* t) const;
  bool known(const Term_* t) const;
  void tell(const Term_* t);
  const Term_* representative(const Term_* t);
  const Term_* default_value(const Type* type);
  void value_free_array_term(const Term_* t, const Term_* v);
  const Term_* equality(const Term_* a, const Term_* b);
  void sort_model_lt(std::vector<const Term_*>& v);
  // Appends the terminals of `t` of kind 0 in post-order.
  void terminals_post_order(const Term_* t, std::vector<const Term_*>& out);
  bool is_open_division(const Term_* t) const;
  // The evaluation of get_normalized: `start_evaluation` erases what the
  // last evaluation cached and empties the work lists, `evaluate` reuses
  // what the cache holds.
  void start_evaluation();
  const Term_* evaluate(const Term_* t);
  // The check of debug_check, on a complete store.
  bool check_formulas();
  bool is_truth(const Term_* t) const;
  // A term that check_formulas evaluates from its arguments: applications
  // of interpreted operators.
  bool is_checked_term(const Term_* t) const;
  // The value of such a term, `value` made from its arguments' values.
  const Term_* checked_value(const Term_* u, const Term_* value);

  std::uint32_t refcount_ = 1;
  TermManager* mgr_;
  RewriteStack* rewrite_stack_;
  FreeCoder* free_coder_;
  DpllSolver* dpll_;
  TheoryManager* theory_manager_;
  PolarityChecker* polarity_;
  TermNormalizer* normalizer_;
  const TerminationTest* termination_ = nullptr;
  Logger* logger_;
  bool owns_logger_;
  std::shared_ptr<bool> terms_alive_;
  Settings settings_;
  bool detached_ = false;
  std::string broken_;
  euf::Solver* euf_ = nullptr;
  ModelRootSelector* root_selector_ = nullptr;
  State state_ = FRESH;
  // Made on first use: most stores of a search are never read.
  StdTermSimplifier* simplifier_ = nullptr;
  std::vector<const Term_*> formulas_;
  // The number of formulas the last passing check of the complete store
  // evaluated.
  std::size_t checked_ = 0;
  std::vector<const Term_*> formula_terminals_;
  std::vector<const Term_*> theory_terminals_;
  std::vector<int> bool_vars_;
  std::vector<const Term_*> iter_terminals_;
  bool iter_ready_ = false;
  hsh::HashMap<const Term_*, const Term_*> model_values_;
  hsh::HashMap<const Type*, const Term_*> abstract_by_type_;
  hsh::HashMap<int, adhoccalculator::AdHocCalculator*> calculators_;
  std::vector<ModelData> theory_data_;
  std::vector<ModelData> rewrite_data_;
  std::vector<const Term_*> work_;
  std::vector<const Term_*> args_;
  hsh::HashMap<const Term_*, const Term_*> value_cache_;
  // The terms given a cache entry since the evaluation started, the truth
  // values aside (those entries stay).
  std::vector<const Term_*> evaluated_;
  hsh::HashSet<const Term_*> in_progress_;
  // Set by check_formulas: applications of interpreted operators are
  // evaluated from their arguments' values, as the printed model gives
  // them, not read from their classes.
  bool atoms_by_arguments_ = false;
};

}  // namespace drvk
