#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/lit.h"
#include "engine/env/cnfgenerator.h"
#include "engine/env/modelstore.h"
#include "engine/proofs/unsatcore.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk {

class Term_;
class Symbol;
class Type;
class TermManager;
class TermSimplifier;
class DpllSolver;
class TheoryManager;
class TerminationTest;
class PolarityChecker;
class DpllClauseSink;
class ApiTracer;
class AllSatModelFoundHook;
class RewriteStack;
class ToplevelPropagator;
class FreeCoder;
class ConstraintEncoder;
class BoolArgEncoder;
class UnsatCoreStore;
class BooleanUnsatCoreExtractor;
namespace itp {
class AtomClassifier;
}
namespace proof {
class Proof;
}
class NNFGenerator;
class TermNormalizer;
namespace dpll {
class ExternalDpllInterface;
}

// One complete solver instance: a copy of the configuration, a logger, the
// term manager (own or shared), the solver stack (preprocessing, the CNF
// generator and its clause sink, the SAT engine, the theory manager, the
// model store) and the lazy assertion stack.
//
// Assertions and backtrack points are only recorded; every check first
// hands the pending entries to the solver. Between two marks, without
// interpolation, cores or proofs, the formulas reach preprocessing as one
// conjunction. In shallow mode backtrack points never reach the solver:
// formulas under open points are guarded by fresh labels, each check assumes
// the open labels false, and a pop asserts its label true.
//
// The solver stack is rebuilt whole by do_reset followed by init; the
// assertion stack survives the rebuilds of gc and of a check after an
// interruption, and is replayed at the next check.
class Environment {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // Iterates the literals of the final conflict of the last check under
  // assumptions, each read back as the assumption it negates.
  class unsat_assumptions_iterator {
   public:
    unsat_assumptions_iterator(const Environment* env, std::size_t pos)
        : env_(env), pos_(pos) {}
    TheoryLit operator*();
    TheoryLit operator->() { return **this; }
    unsat_assumptions_iterator& operator++() {
      ++pos_;
      return *this;
    }
    unsat_assumptions_iterator operator++(int) {
      unsat_assumptions_iterator old = *this;
      ++pos_;
      return old;
    }
    friend bool operator==(const unsat_assumptions_iterator& a,
                           const unsat_assumptions_iterator& b) {
      return a.pos_ == b.pos_;
    }

   private:
    const Environment* env_;
    std::size_t pos_;
    TheoryLit value_;
  };

  // Iterates the SAT engine's stored theory lemmas, each read as a clause
  // term.
  class theory_lemmas_iterator {
   public:
    theory_lemmas_iterator(const Environment* env, std::size_t pos)
        : env_(env), pos_(pos) {}
    const Term_* operator*();
    const Term_* operator->() { return **this; }
    theory_lemmas_iterator& operator++() {
      ++pos_;
      return *this;
    }
    theory_lemmas_iterator operator++(int) {
      theory_lemmas_iterator old = *this;
      ++pos_;
      return old;
    }
    friend bool operator==(const theory_lemmas_iterator& a,
                           const theory_lemmas_iterator& b) {
      return a.pos_ == b.pos_;
    }

   private:
    const Environment* env_;
    std::size_t pos_;
    const Term_* value_ = nullptr;
  };

  // Raw search statistics.
  struct stats {
    std::uint32_t cnf_variables = 0;
    std::uint32_t cnf_literals = 0;
    std::uint32_t cnf_clauses = 0;
    std::vector<std::uint64_t> sat;  // the engine's ten reported counters
    std::vector<std::pair<std::string,
                          std::vector<std::pair<std::string, std::string>>>>
        theory;
  };
  using StatsList = std::vector<std::pair<std::string, std::string>>;

  // Called with the terms, symbols and types that gc keeps; may add more.
  class gc_hook {
   public:
    virtual ~gc_hook() = default;
    virtual void operator()(std::vector<const Term_*>& terms,
                            std::vector<const Symbol*>& symbols,
                            std::vector<const Type*>& types) {
      (void)terms;
      (void)symbols;
      (void)types;
    }
  };

  // An environment on a term manager of its own. The caller keeps `config`.
  Environment(const Configuration* config, bool trace_api);
  // An environment on the caller's term manager, which must outlive it.
  Environment(const Configuration* config, TermManager* mgr, bool trace_api);
  virtual ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // ---- Solver stack ----
  virtual void init();
  virtual void do_reset();
  void reset_assertions();
  // Accepted only while the assertion stack is empty; null selects the
  // internal engine again.
  void set_external_solver(dpll::ExternalDpllInterface* ext);
  void set_termination_test(const TerminationTest* t);
  // Makes `sink` (owned from now on) the receiver of the CNF conversion's
  // clauses in place of the current one, which is deleted.
  void install_clause_sink(DpllClauseSink* sink);

  // ---- Declarations ----
  const Symbol* declare_function(const std::string& name, const Type* type);
  const Symbol* get_symbol(const std::string& name) const;
  const Type* get_compound_type(const std::vector<const Type*>& components);
  const Type* get_simple_type(const std::string& name);
  const Type* declare_simple_type(const std::string& name);

  // ---- Assertions and checks ----
  virtual void assert_formula(const Term_* f);
  void push_backtrack_point();
  void pop_backtrack_point();
  std::size_t num_backtrack_points() const;
  void get_asserted_formulas(std::vector<const Term_*>* out) const;
  // 1 satisfiable, 0 unsatisfiable, -1 unknown.
  virtual int check();
  int do_check();
  int check_with_assumptions(const std::vector<TheoryLit>& assumptions);
  // The literals every check assumes: the open guard labels, false, and the
  // labels of the unsat-core store, for which a new check starts.
  void check_assumptions(std::vector<dpll::Lit>& out) const;
  void do_assert_stack();
  void do_assert_formula(const Term_* f, bool encode);
  // `f` with the Boolean arguments of functions encoded, when they are
  // allowed.
  const Term_* encode_bool_args(const Term_* f);
  void do_push_backtrack_point();
  void do_pop_backtrack_point();
  // A backtrack point of the solver stack itself, also in shallow mode.
  void push_solver_point();
  void pop_solver_point();
  int do_push_shallow_backtrack_point();
  void do_pop_shallow_backtrack_point();
  virtual void reset_after_interrupted();
  void add_preferred_for_branching(const Term_* t, lbool phase);
  void clear_preferred_for_branching();
  // Enumerates the assignments of the important Boolean constants (all atoms
  // when empty) that extend to models; the number of models, -2 when the
  // enumeration ended satisfiable, -1 with the solver disabled.
  virtual int allsat(const AllSatModelFoundHook* hook,
                     const std::vector<const Term_*>& important);

  // Receives each model of `diversify`; false stops it.
  class ModelFoundHook {
   public:
    virtual ~ModelFoundHook() = default;
    virtual bool operator()(ModelStore::ModelIterator begin,
                            ModelStore::ModelIterator end) {
      (void)begin;
      (void)end;
      return true;
    }
  };
  // Repeats checks, each time asserting that one of `terms` changes value;
  // the number of models handed to the hook. The blocking formulas stay
  // asserted.
  int diversify(ModelFoundHook* hook, const std::vector<const Term_*>& terms);

  // ---- Models, cores, lemmas ----
  virtual void reset_model();
  void compute_model();
  const Term_* get_model_value(const Term_* t);
  ModelStore::ModelIterator model_begin();
  ModelStore::ModelIterator model_end();
  unsat_assumptions_iterator unsat_assumptions_begin();
  unsat_assumptions_iterator unsat_assumptions_end();
  theory_lemmas_iterator theory_lemmas_begin() const;
  theory_lemmas_iterator theory_lemmas_end() const;
  // The unsat core of the last unsatisfiable check, computed on first use
  // (by the extractor when one is set). Throws `error` without unsat cores
  // or after a check that was not unsatisfiable.
  void set_external_core_extractor(BooleanUnsatCoreExtractor* e);
  UnsatCoreStore::Core::ConstIter unsat_core_begin();
  UnsatCoreStore::Core::ConstIter unsat_core_end();
  // The asserted formulas of an unsat core of the last unsatisfiable check,
  // found by `extractor` when given. Throws `error` without unsat cores or
  // after a check that was not unsatisfiable.
  void get_unsat_core(std::vector<const Term_*>& out,
                      BooleanUnsatCoreExtractor* extractor = nullptr);
  // Interpolation groups, from 0; formulas asserted from now on belong to
  // the current one.
  int new_interpolation_group();
  void set_interpolation_group(int g);
  // A formula over the symbols shared by the groups of `groups_of_a` and
  // the others that the former imply and that contradicts the latter.
  const Term_* get_interpolant(const std::vector<int>& groups_of_a);
  itp::AtomClassifier* get_classifier() const { return classifier_; }

  // ---- Terms ----
  // An equivalent term: top-level propagation over `t` alone (when
  // `toplevel`), never replacing a term of `protect`; nothing is asserted.
  const Term_* simplify(const Term_* t,
                        const std::vector<const Term_*>& protect,
                        bool toplevel);
  const Term_* apply_substitution(
      const Term_* t, const hsh::HashMap<const Term_*, const Term_*>& subst);
  // Collects every term, symbol and type that neither `keep`, the
  // assertions, the guard labels nor the hook need, then rebuilds the solver
  // stack. Model stores held elsewhere become invalid.
  virtual void gc(const std::vector<const Term_*>& keep, gc_hook* hook);

  // ---- Statistics ----
  stats get_raw_stats() const;
  static StatsList get_stats(const stats& s);
  StatsList get_stats() const { return get_stats(get_raw_stats()); }
  static void print_stats(const StatsList& list, std::ostream& out,
                          const std::string& prefix);
  void print_stats(std::ostream& out, const std::string& prefix) const {
    print_stats(get_stats(), out, prefix);
  }

  // ---- SMT-LIB 2 text ----
  // The conjunction of a script's assertions (true for none); declarations
  // stay in the term manager, also when the reader fails.
  const Term_* from_smt2_script(std::istream& in);
  // The script's annotated terms, one entry per annotation, keys without
  // their colon.
  void from_smt2_script(
      std::istream& in, std::vector<const Term_*>& terms,
      std::vector<std::pair<std::string, std::string>>& annotations);
  // One or more terms (not a script), as one term.
  const Term_* from_smt2(std::istream& in);
  const Term_* from_smt2(const char* text);
  const Term_* from_smt2(const std::string& text);
  // `out << outsmt2term(env, t)` writes the term in SMT-LIB 2 syntax.
  struct outsmt2term {
    outsmt2term(Environment& env, const Term_* term) : env(env), term(term) {}
    Environment& env;
    const Term_* term;
  };
  // `out << outsmt2script(env, f, logic, use_defines)` writes the formula
  // as a whole SMT-LIB 2 script (header, declarations, assertion) and
  // flushes.
  struct outsmt2script {
    outsmt2script(Environment& env, const Term_* formula, std::string logic,
                  bool use_defines)
        : env(env),
          formula(formula),
          logic(std::move(logic)),
          use_defines(use_defines) {}
    Environment& env;
    const Term_* formula;
    std::string logic;
    bool use_defines;
  };
  friend std::ostream& operator<<(std::ostream& out, const outsmt2term& m);
  friend std::ostream& operator<<(std::ostream& out, const outsmt2script& m);
  // The SMT-LIB 2 text of a term.
  std::string to_smt2_string(const Term_* t);
  // `out << outsmt2script(*this, formula, logic, use_defines)`.
  void to_smt2_script(std::ostream& out, const Term_* formula,
                      const std::string& logic, bool use_defines);
  // The terms as one script, each with its annotations; both vectors must
  // have the same length.
  void to_smt2_script(
      std::ostream& out, const std::vector<const Term_*>& terms,
      const std::vector<std::pair<std::string, std::string>>& annotations);
  // The formulas of the assertion stack as one script, into `file` (created
  // or truncated) or on standard output when null.
  void dump_assertion_stack_smtlib(const char* file);
  // Throws the reader's error for term text whose parentheses, outside
  // strings, quoted symbols and comments, do not balance.
  static void check_term_text(const std::string& text);
  // Debugging dumps: a "----- i -----" line per mark, a line per formula.
  void dump_assertion_stack(std::ostream& out) const;
  void dump_assertion_stack() const;

  // ---- Accessors ----
  const Configuration* get_config() const { return &config_; }
  Configuration* get_config() { return &config_; }
  Logger* get_logger() { return &logger_; }
  TermManager* get_term_manager() const { return term_manager_; }
  DpllSolver* get_dpll_solver() const { return dpll_; }
  TheoryManager* get_theory_manager() const { return theory_manager_; }
  DpllClauseSink* get_clause_sink() const { return clause_sink_; }
  PolarityChecker* get_polarity_checker() const { return polarity_checker_; }
  bool assertion_stack_empty() const { return assertion_stack_.empty(); }
  RewriteStack* get_rewrite_stack() const { return rewrite_stack_; }
  ModelStore* get_model_store() const { return model_store_; }
  int get_status() const { return status_; }
  bool is_interrupted() const { return interrupted_; }
  int get_unsat_level() const { return unsat_level_; }
  const std::vector<const Term_*>& get_bt_labels() const { return bt_labels_; }
  std::size_t get_num_flushed() const { return num_flushed_; }

 protected:
  void construct(const Configuration* config);
  // assert_formula without dropping the model.
  void record_formula(const Term_* f);
  bool shallow() const { return config_.shallow_incrementality; }
  int depth() const;
  void shallow_assumptions(std::vector<dpll::Lit>& out) const;
  void new_model_store();
  // Hands over the relations of the sub-terms of an assumption atom that
  // top-level propagation replaced.
  void assumption_restore_substituted(const Term_* atom);
  // The SAT variable of an assumption atom that has none yet; appends the
  // definitions of its encoding to `definitions`.
  int assumption_var(const Term_* atom,
                     std::vector<const Term_*>& definitions);
  // The assumption atom a label stands for, or `t` itself.
  const Term_* assumed_atom(const Term_* t) const;
  // Keeps top-level propagation from eliminating the constants of `t`.
  void protect_constants(const Term_* t);
  // Converts the relation of a substituted term with its replacement.
  void assert_substitution(const Term_* t, const Term_* s);
  [[noreturn]] void out_of_memory();
  // Makes the tracer "debug.api_call_trace" asks for, when `trace_api`.
  void start_tracing(bool trace_api);
  // Runs `call` on the tracer, if any. An error inside the tracer leaves
  // the traced call alone: the trace says so in a comment and stops.
  void trace(const std::function<void(ApiTracer&)>& call);
  // The tracer of "debug.api_call_trace" `mode` (1 to 3), writing to `out`.
  virtual ApiTracer* make_api_tracer(int mode, std::ostream& out);
  // Guards `encode`: argument checking off for a check, restored on exit.

  Configuration config_;
  Logger logger_;
  TermManager* term_manager_ = nullptr;
  bool owns_term_manager_ = false;
  ApiTracer* api_tracer_ = nullptr;
  std::ostream* trace_stream_ = nullptr;
  bool owns_trace_stream_ = false;
  TermSimplifier* simplifier_ = nullptr;
  DpllSolver* dpll_ = nullptr;
  dpll::ExternalDpllInterface* external_dpll_ = nullptr;
  TheoryManager* theory_manager_ = nullptr;
  std::int32_t unsat_level_ = -1;
  std::int32_t false_group_ = -1;
  const TerminationTest* termination_test_ = nullptr;
  RewriteStack* rewrite_stack_ = nullptr;
  ToplevelPropagator* toplevel_propagator_ = nullptr;
  TermNormalizer* normalizer_ = nullptr;
  FreeCoder* free_coder_ = nullptr;
  ConstraintEncoder* constraint_encoder_ = nullptr;
  BoolArgEncoder* bool_arg_encoder_ = nullptr;
  NNFGenerator* nnf_generator_ = nullptr;
  PolarityChecker* polarity_checker_ = nullptr;
  DpllClauseSink* clause_sink_ = nullptr;
  CNFGenerator* cnf_generator_ = nullptr;
  UnsatCoreStore* unsat_core_store_ = nullptr;
  class ClassifierSink;
  ClassifierSink* classifier_sink_ = nullptr;
  itp::AtomClassifier* classifier_ = nullptr;
  int itp_group_ = -1;
  // The interpolation groups made and the current one, which a rebuild of
  // the solver keeps.
  struct ItpGroups {
    std::size_t made = 0;
    int current = -1;
  };
  ItpGroups itp_groups() const;
  void restore_itp_groups(const ItpGroups& g);
  // The proof that interpolants of the last unsatisfiable check come from.
  proof::Proof* itp_proof_ = nullptr;
  void release_itp_proof();
  // The unsat-core store, for a query after an unsatisfiable check.
  UnsatCoreStore* unsat_core_store() const;
  ModelStore* model_store_ = nullptr;
  // The assumptions of the check that made the model, as literals.
  std::vector<const Term_*> model_assumptions_;
  std::vector<const Term_*> assertion_stack_;
  std::size_t num_flushed_ = 0;
  std::vector<std::int32_t> assertion_groups_;
  std::vector<const Term_*> bt_labels_;
  std::uint64_t next_bt_label_ = 1;
  // An assumption atom whose encoding differs is assumed through a label;
  // the maps go both ways.
  hsh::HashMap<const Term_*, const Term_*> assumption_labels_;
  hsh::HashMap<const Term_*, const Term_*> labelled_atoms_;
  std::int32_t status_ = -1;
  bool interrupted_ = false;
  // A flush failed part-way: the next check rebuilds and replays.
  bool flush_failed_ = false;
  // The final conflict of the last check under assumptions, without the
  // guard labels.
  std::vector<dpll::Lit> final_conflict_;
  // Shared with every model store made here; gc and destruction clear it,
  // so stores held elsewhere refuse queries over freed terms.
  std::shared_ptr<bool> terms_alive_;
};

std::ostream& operator<<(std::ostream& out, const Environment::outsmt2term& m);
std::ostream& operator<<(std::ostream& out,
                         const Environment::outsmt2script& m);

}  // namespace drvk
