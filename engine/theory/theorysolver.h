#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class TermManager;
class Type;
class Logger;
class TerminationTest;
class PolarityChecker;
class ProofManager;
class ExternalProof;
class TheoryEqPropagator;
namespace proof {
class Proof;
}
namespace dpll::proof {
class TheoryProof;
}
namespace itp {
class AtomClassifier;
class TheoryAtomClassifier;
class EqItpMap;
}  // namespace itp
namespace opt {
class OptSearch;
}

// An equality between two terms that one solver hands to the others. A
// solver that keeps one it was given keeps a `new_copy` and releases it with
// `destroy`.
class TheoryEq {
 public:
  TheoryEq(const Term_* a, const Term_* b) : first(a), second(b) {}
  virtual ~TheoryEq() = default;

  // Literals that hold and imply the equality, and with `proof` not null a
  // proof of it (one reference for the caller). False: no explanation.
  virtual bool explain(std::vector<TheoryLit>& out,
                       dpll::proof::TheoryProof** proof);
  // A heap copy with the term of the smaller id first.
  virtual TheoryEq* new_copy() const;
  virtual void destroy() { delete this; }

  // "Teq(= first second)".
  std::string to_str() const;

  const Term_* first;
  const Term_* second;
};

// Flag bits of a lemma record.
enum LemmaFlag : std::uint32_t {
  lemma_keep = 1,
  lemma_no_interface_terms = 2,
  lemma_decision_dep = 4,
  lemma_itp_groups = 8,
  lemma_removable = 16,
  lemma_problem_vars = 32,
};

// What a solver tells of a lemma besides its clause. `data` comes back
// unchanged to the solver's get_lemma_proof and retract_lemma.
struct LemmaRecord {
  void* data = nullptr;
  std::uint32_t flags = 0;
  const Term_* term = nullptr;
};

// The answer to tell_atom: whether the atom is of the solver's own theory,
// and whether the solver wants its assignments.
struct TellResult {
  bool owned = false;
  bool interested = false;
};

// A theory solver as the theory manager drives it. Every operation has a
// default; the defaults of services that a solver must provide to be asked
// for them raise `error`, so an unsupported call is reported, never ignored.
class TheorySolver {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  using Stats = std::vector<std::pair<std::string, std::string>>;

  explicit TheorySolver(TermManager* mgr);
  TheorySolver(const TheorySolver&) = delete;
  TheorySolver& operator=(const TheorySolver&) = delete;
  virtual ~TheorySolver();

  virtual const char* get_name() const { return ""; }
  // True for solvers grouped with the EUF solver for interface terms.
  virtual bool is_euf_extension() const { return false; }
  // The solver uses `l` from now on, without owning it.
  virtual void set_logger(Logger* l);
  virtual void set_termination_test(const TerminationTest* t) {
    termination_test = t;
  }
  virtual void set_eq_propagator(TheoryEqPropagator* p) { (void)p; }
  virtual void set_polarity_checker(const PolarityChecker* p) {
    polarity_checker = p;
  }

  virtual TellResult tell_atom(const Term_* atom) {
    (void)atom;
    return {};
  }
  virtual void retract_atom(const Term_* atom);
  virtual void new_decision_level() {}
  virtual void cancel_until(int level) { (void)level; }
  virtual void push_backtrack_point() {}
  virtual void pop_backtrack_point() {}

  // False: the solver is in conflict and answers get_conflict.
  virtual bool assume(TheoryLit lit) {
    (void)lit;
    return true;
  }
  // An equality deduced by another solver, owned by the caller.
  virtual bool assume(TheoryEq* eq) {
    (void)eq;
    return true;
  }
  virtual bool check(bool approx) {
    (void)approx;
    return true;
  }
  // Literals that hold now and are jointly inconsistent; `out` is empty.
  virtual void get_conflict(std::vector<TheoryLit>& out);
  virtual proof::Proof* get_conflict_proof();
  // The next deducible literal, or tlit_Undef.
  virtual TheoryLit get_next_implied() { return tlit_Undef; }
  // Literals that hold and imply `lit`, for a literal this solver implied;
  // `required` is false while the SAT engine enqueues the implication.
  virtual bool get_explanation(TheoryLit lit, bool required,
                               std::vector<TheoryLit>& out);
  virtual proof::Proof* get_implied_proof(TheoryLit lit);
  virtual bool has_lemmas() { return false; }
  // Writes the lemma clause (a disjunction) into the empty `out`.
  virtual LemmaRecord get_lemma(std::vector<TheoryLit>& out);
  virtual proof::Proof* get_lemma_proof(void* data);
  virtual void retract_lemma(void* data);

  virtual void build_model() {}
  // The value of `t` in the solver's model, null when it has none.
  virtual const Term_* get_model_value(const Term_* t) {
    (void)t;
    return nullptr;
  }
  virtual std::int32_t get_model_value_hint(const Term_* t) {
    (void)t;
    return -1;
  }
  virtual void build_abstract_model();
  virtual lbool equal_in_model(const Term_* t1, const Term_* t2);
  virtual bool is_alien(const Term_* t);
  virtual void notify_interface_term(const Term_* t) { (void)t; }
  virtual void retract_interface_term(const Term_* t) { (void)t; }
  virtual bool is_interesting_interface_equality(const Term_* a,
                                                 const Term_* b) {
    (void)a;
    (void)b;
    return false;
  }
  virtual Stats get_stats() const { return {}; }
  virtual void set_classifier(itp::AtomClassifier* c) { classifier = c; }
  virtual const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                              proof::Proof* p);
  virtual std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::Proof* p, itp::EqItpMap& map);
  virtual ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p) {
    (void)pm;
    (void)p;
    return nullptr;
  }
  virtual bool optimization_set(opt::OptSearch* s) {
    (void)s;
    return false;
  }
  virtual bool optimization_unset() { return false; }
  virtual bool optimization_store_optimum() { return false; }

  // Slots added after the ones above, which keep their order.
  // While held (`on`), the model does not change between `get_model_value`
  // calls, so the solver may keep the values it computes; releasing drops
  // them.
  virtual void hold_model_values(bool on) { (void)on; }
  // False when `assume` would accept any equality whose first term has type
  // `t` and change nothing. Fixed per type: the equality hub asks once.
  virtual bool receives_eqs_of(const Type* t) const {
    (void)t;
    return true;
  }
  // Whether is_alien of a term that is not an equality follows from the
  // term's head symbol alone.
  virtual bool alien_by_head() const { return false; }

  TermManager* get_term_manager() const { return mgr; }
  Logger* get_logger() const { return logger; }

 protected:
  TermManager* mgr;
  Logger* logger;
  bool owns_logger;
  const TerminationTest* termination_test = nullptr;
  const PolarityChecker* polarity_checker = nullptr;
  itp::AtomClassifier* classifier = nullptr;
};

}  // namespace drvk
