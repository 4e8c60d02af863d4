#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/preprocessing/freshsymboltable.h"
#include "engine/preprocessing/rewritestack.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/symboltag.h"
#include "engine/terms/term.h"
#include "engine/utils/exception.h"

namespace drvk {

class Logger;
class TermManager;
class TerminationTest;
class Type;

// Finds top-level facts of the form variable = term in asserted formulas,
// substitutes the term for the variable everywhere, and keeps the
// substitution for later formulas, for backtracking and for the model.
class ToplevelPropagator {
 public:
  // Recognises one shape of top-level fact as a candidate substitution.
  class subst_check_fun {
   public:
    virtual ~subst_check_fun() = default;
    virtual bool operator()(ToplevelPropagator* tp, TermManager* mgr,
                            const Term_* t, const Term_** var,
                            const Term_** val) {
      (void)tp, (void)mgr, (void)t, (void)var, (void)val;
      return false;
    }
    // `keep` asks that the defining equation stay asserted.
    virtual bool operator()(ToplevelPropagator* tp, TermManager* mgr,
                            const Term_* t, const Term_** var,
                            const Term_** val, bool* keep) {
      *keep = false;
      return (*this)(tp, mgr, t, var, val);
    }
    virtual bool is_expensive() const { return false; }
    virtual std::string get_signature() = 0;
  };

  // A candidate substitution; the keep flag travels in bit 0 of the value.
  class TermPair {
   public:
    TermPair(const Term_* var, const Term_* val, bool keep)
        : var_(var),
          bits_(reinterpret_cast<std::uintptr_t>(val) | (keep ? 1u : 0u)) {}
    const Term_* var() const { return var_; }
    const Term_* val() const {
      return reinterpret_cast<const Term_*>(bits_ & ~std::uintptr_t{1});
    }
    bool keep() const { return (bits_ & 1u) != 0; }

   private:
    const Term_* var_;
    std::uintptr_t bits_;
  };

  // Orders candidates by the level of their variable (none counts as 0).
  struct TopoSort_lt {
    const hsh::HashMap<const Term_*, int>* levels;
    bool operator()(const TermPair& a, const TermPair& b) const {
      return level(a.var()) < level(b.var());
    }
    int level(const Term_* v) const {
      if (levels->empty()) return 0;
      auto it = levels->find(v);
      return it == levels->end() ? 0 : it->second;
    }
  };

  using TermMap = hsh::HashMap<const Term_*, const Term_*>;
  using TermSet = hsh::HashSet<const Term_*>;
  // Per candidate variable, the candidate variables its value mentions
  // (each once).
  using DepMap = hsh::HashMap<const Term_*, std::vector<const Term_*>>;

  // Raised when a pass finds again a variable that is already substituted:
  // the earlier formulas and the model would disagree.
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  ToplevelPropagator(TermManager* mgr, RewriteStack* stack,
                     bool model_generation, bool standard_checkers,
                     bool division_is_partial);
  virtual ~ToplevelPropagator();
  ToplevelPropagator(const ToplevelPropagator&) = delete;
  ToplevelPropagator& operator=(const ToplevelPropagator&) = delete;

  // Not owned; an own logger is deleted.
  void set_logger(Logger* logger);
  void set_termination_test(const TerminationTest* test) { test_ = test; }
  Logger& log(int level);

  // Takes ownership; appended behind the checkers of the tag.
  void register_substitution(SymbolTag::tag tag, subst_check_fun* checker);
  bool is_substitution(const Term_* t, const Term_** var, const Term_** val,
                       bool* keep);

  void set_protected(const Term_* t) { protected_.insert(t); }
  bool is_protected(const Term_* t) const {
    return !protected_.empty() && protected_.find(t) != protected_.end();
  }
  // Whether the checkers must refuse `t` as a variable (protected when the
  // current candidate discovery began).
  bool is_blocked(const Term_* t) const {
    return !blocked_.empty() && blocked_.find(t) != blocked_.end();
  }
  // Reports a fresh constant a checker introduced.
  void notify_introduced_var(const Term_* v) { formula_consts_.insert(v); }
  bool as_constant(const Term_* t) const;
  void find_consts(const Term_* t, TermSet& out);
  bool has_partial_functions(const Term_* t);
  // Whether `v` is a subterm of `t`; false while candidates are discovered.
  bool occurs(const Term_* v, const Term_* t, bool full);

  // One simultaneous rewrite of `t` under `m`, with the shared cache.
  const Term_* perform_substitutions(const Term_* t, const TermMap& m);
  // Rewrites until nothing changes.
  const Term_* perform_substitutions_fixpoint(const Term_* t, const TermMap& m);

  // The fully rewritten value of a substituted term, or null.
  const Term_* get_substitution(const Term_* t);
  bool is_substituted(const Term_* t) const {
    return !subst_map_.empty() && subst_map_.find(t) != subst_map_.end();
  }
  // The stored value of `t`; null when it is not substituted.
  const Term_* get_subst_value(const Term_* t) const;
  void undo_subst(const Term_* t) {
    if (!subst_map_.empty()) subst_map_.erase(t);
  }

  // The substitutions accepted in the current iteration of a pass.
  const TermMap& get_iteration_map() const { return iter_map_; }
  // Fresh symbols of the checkers.
  FreshSymbolTable& get_fresh_symbols() { return fresh_symbols_; }

  void push_backtrack_point() { seen_log_.push_back(nullptr); }
  void pop_backtrack_point();

  // The propagation pass: the formula rewritten with every substitution
  // found, equivalent to the input under the recorded substitutions. A
  // `limit` of at most 0 runs to a fixpoint.
  const Term_* operator()(const Term_* formula, int limit);

  void find_candidate_substitutions(const Term_* f,
                                    std::vector<TermPair>& candidates,
                                    DepMap& deps);
  void compute_subst_dependencies(const Term_* var, const Term_* val,
                                  const TermSet& candidate_vars, DepMap& deps);
  void prepare_substitution_map(std::vector<TermPair>& candidates, DepMap& deps,
                                TermMap& out);

 private:
  // Adds to `out` the uninterpreted constants of `t`.
  void collect(const Term_* t, TermSet& out);
  void clear_pass_state();

  TermManager* mgr_;
  RewriteStack* stack_;
  bool model_generation_;
  Logger* logger_;
  bool owns_logger_;
  const TerminationTest* test_ = nullptr;
  TermMap iter_map_;
  TermMap subst_map_;
  TermMap cache_;
  TermSet blocked_;
  std::vector<std::pair<const Term_*, const Term_*>> kept_;
  TermSet protected_;
  TermSet seen_consts_;
  std::vector<const Term_*> seen_log_;
  TermSet formula_consts_;
  hsh::HashMap<int, std::vector<subst_check_fun*>> checkers_;
  bool allow_expensive_ = true;
  bool division_is_partial_;
  hsh::HashMap<const Term_*, std::pair<std::uint64_t, std::uint64_t>> ranges_;
  bool occurs_disabled_ = false;
  TermSet visited_;
  TermSet candidate_vars_;
  std::vector<const Term_*> work_;
  hsh::HashMap<const Term_*, int> levels_;
  std::vector<const Term_*> rewrite_stack_;
  std::vector<const Term_*> args_;
  std::vector<bool> marks_;
  FreshSymbolTable fresh_symbols_;
};

// The record of one substitution: undone by removing it from the
// propagator; the value is read from the propagator when asked.
class ToplevelpropRewriteStep : public RewriteStep {
 public:
  ToplevelpropRewriteStep(ToplevelPropagator* tp, const Term_* var)
      : tp_(tp), var_(var) {}
  void undo() override { tp_->undo_subst(var_); }
  const Term_* src() const override { return var_; }
  const Term_* dst() const override { return tp_->get_subst_value(var_); }
  RewriteStep* new_copy() const override {
    return new ToplevelpropRewriteStep(tp_, var_);
  }
  void destroy() override { delete this; }
  bool is_adhoc() const override { return false; }

 private:
  ToplevelPropagator* tp_;
  const Term_* var_;
};

}  // namespace drvk
