#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/na/approximators.h"
#include "engine/theory/na/interpolator.h"
#include "engine/theory/na/linearcheck.h"
#include "engine/theory/na/multaxioms.h"
#include "engine/theory/na/ntasolver.h"
#include "engine/theory/na/optlinearcheck.h"
#include "engine/theory/na/termwalk.h"
#include "engine/theory/unavailablesolver.h"

namespace drvk {

// Non-linear arithmetic by incremental linearisation over the linear
// solver, which sees every product of two non-numeral terms as a variable of
// its own. A complete check compares each product's value with the product
// of its factors' values and, where they differ, queues valid lemmas that
// cut the model away. Before that, over the whole trail, it tries
// the abstraction in an inner linear problem where each product is a proxy
// and one of its factors is pinned to 0, 1, -1 or its value: a model of
// that problem satisfies every product exactly and becomes the model. When
// no new lemma can be found the check throws, so the answer is unknown,
// never a model that violates a product.
// Exponentials, sines and pi are refined by the transcendental solver with
// lemmas of their own; such formulas are never answered satisfiable. Other
// transcendental functions are not contained in this build: a told atom
// holding one raises the solver's error.
class NaSolverInterface : public UnavailableSolver {
 public:
  NaSolverInterface(Configuration::Theory::Na* config, TermManager* mgr,
                    LaSolverInterface* la);
  ~NaSolverInterface() override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void set_logger(Logger* l) override;
  void set_termination_test(const TerminationTest* t) override;
  void new_decision_level() override;
  void cancel_until(int level) override;
  void push_backtrack_point() override { try_sat_check_ = true; }
  // The lemmas handed out since the push go with its pop.
  void pop_backtrack_point() override {
    try_sat_check_ = true;
    given_.clear();
  }
  bool assume(TheoryLit lit) override;
  bool assume(TheoryEq* eq) override;
  bool receives_eqs_of(const Type* t) const override;
  // Every term is alien to the solver.
  bool alien_by_head() const override { return true; }
  const Term_* get_model_value(const Term_* t) override;

  const char* get_name() const override { return "na"; }
  bool check(bool approx) override;
  bool has_lemmas() override { return !lemmas_.empty(); }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override;
  proof::Proof* get_lemma_proof(void* data) override;
  ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p) override;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override;
  void retract_lemma(void* data) override { (void)data; }
  void build_model() override;
  // Theory combination may move the linear model after a check.
  void build_abstract_model() override { model_checked_ = false; }
  Stats get_stats() const override;

  // Told every lemma handed out; null for none.
  void set_axioms_listener(na::AxiomsListener* l) { axioms_listener_ = l; }

 protected:
  bool is_theory_term(const Term_* t) const override;
  // Makes the inner problem of the abstraction check afresh.
  void init_satenv();
  // The inner problem, made once the solver environment is there; null
  // before.
  virtual na::LinearCheck* create_environment() const;
  // Asserts what the inner problem holds besides the abstraction, just
  // before its check.
  virtual void add_goal_to_satenv() {}
  // The products' values of the last check came from the inner model.
  bool sat_model_valid() const { return sat_model_valid_; }
  LaSolverInterface* la() const { return la_; }
  na::LinearCheck* satenv() const { return satenv_; }

 private:
  // The model values of p's factors and of p; false when one is missing.
  bool values(const Term_* p, QNumber& a, QNumber& b, QNumber& v);
  [[noreturn]] void no_new_lemma() const;
  // A product of numbers and leaves: its numeric coefficient and its other
  // factors, sorted by term id.
  using Leaves = std::vector<const Term_*>;
  using Monomial = std::pair<QNumber, Leaves>;
  using Poly = std::vector<Monomial>;
  void split_monomial(const Term_* t, QNumber& coeff, Leaves& leaves) const;
  void split_sum(const Term_* t, const QNumber& scale, Poly& out) const;
  static void sort_leaves(Leaves& leaves);
  // The sorted leaves of the product of two monomials with sorted leaves.
  static Leaves times_leaves(const Leaves& a, const Leaves& b);
  // Hashes sorted leaves by their terms' identifiers.
  struct LeavesHash {
    std::size_t operator()(const Leaves& leaves) const;
  };
  // The term of a monomial or sum over the tracked products; null when a
  // product of several leaves is not tracked.
  const Term_* monomial_term(const Monomial& m) const;
  const Term_* poly_term(const Poly& p) const;
  // A bound coeff * x op bound of an assumed literal, filed under x, with
  // its terms over the tracked products of `stamp`: coeff * x as u (and
  // its leaves), the bound as r, and for each product y holding x, y / x
  // as m, m, m * coeff * x and m * bound (null where a product is not
  // tracked).
  struct BoundInfo {
    const Term_* var;
    Monomial coeff;
    na::Op op;
    Poly bound;
    TheoryLit lit;
    std::uint64_t stamp = 0;
    Leaves u_leaves;
    const Term_* u = nullptr;
    const Term_* r = nullptr;
    hsh::HashMap<const Term_*, std::array<const Term_*, 3>> carried;
  };
  // The bounds of one literal of the trail.
  std::vector<BoundInfo>& bounds_of(TheoryLit t);
  // The assumed literals and equalities as formulas.
  std::vector<const Term_*> trail_formulas();
  // Hashes a lemma by its literals' atoms' identifiers and signs.
  struct LemmaHash {
    std::size_t operator()(const std::vector<TheoryLit>& lemma) const;
  };
  // Queues the lemmas not handed out before, with their proofs when kept.
  void queue(std::vector<std::vector<TheoryLit>>& found, na::Proofs& proofs);
  // The bounds of the trail by the term they bound.
  void extract_bounds();
  // Bound lemmas of the tracked products from the bounds of their factors.
  void add_bound_lemmas(std::vector<std::vector<TheoryLit>>& out,
                        na::Proofs* proofs);
  // Lemma round 1 (the products that are not a factor of another) or 2 (the
  // others) over the conflicting products: bound lemmas (round 1, unless
  // `bounds_tried`: the trail's bounds gave nothing earlier in this check),
  // else monotonicity lemmas, else tangent lemmas. Answers whether the queue
  // grew.
  bool add_lemmas(int round, const std::vector<const Term_*>& conflicts,
                  const hsh::HashSet<const Term_*>& nested, na::Proofs* proofs,
                  bool bounds_tried = false);
  // The region of a product's plane that its tangent lemmas cover.
  struct TangentFrontier {
    QNumber x_lo, x_hi, y_lo, y_hi;
  };
  // Tangent lemmas of t at a point chosen from the model's (a, b): pushed
  // beyond a corner of the frontier, or to the integer neighbours of the
  // coordinate with the larger denominator; then the frontier's corners.
  std::size_t add_tangent_mul_lemmas(const Term_* t, na::Lemmas& out,
                                     na::Proofs* proofs);
  bool adjust_frontier(const Term_* t, QNumber& a, QNumber& b);
  bool adjust_inner(const Term_* t, QNumber& a, QNumber& b);
  bool adjust_corridor(const Term_* t, QNumber& a, QNumber& b, bool move_first);
  void cover_tangent_frontier(
      const Term_* t, const std::vector<std::pair<QNumber, QNumber>>& points,
      na::Lemmas& out, na::Proofs* proofs);
  void update_tangent_frontier(const Term_* t, const QNumber& a,
                               const QNumber& b);
  // Whether the plane of t's tangent at (p, q) separates the model's point
  // (a, b), where t has the value v, from the product.
  bool cuts(const QNumber& p, const QNumber& q, const QNumber& a,
            const QNumber& b, const QNumber& v) const;
  // The value of t with products taken from their factors.
  bool factor_value(const Term_* t, QNumber& v);
  // The value of a sum or product of numbers and constants, with products
  // from their factors; false for any other term.
  bool exact_value(const Term_* t, QNumber& v);
  bool is_conflict(const Term_* p);
  // Whether the abstraction with pinned products is satisfiable.
  bool check_sat();
  // Whether the inner problem exists, making it when it can.
  bool has_satenv();
  // The constant that stands for `t` in the inner problem, named after the
  // tag and the id of `t`, so that the inner model values it.
  const Term_* make_proxy(const Term_* t, const char* tag);
  Logger& log(int level);

  Configuration::Theory::Na* config_;
  LaSolverInterface* la_;
  na::MultAxioms mult_axioms_;
  na::LinearModelEvaluator model_evaluator_;
  na::NtaSolver nta_solver_;
  na::AxiomsListener* axioms_listener_ = nullptr;
  // Made on the first interpolation request.
  std::unique_ptr<na::Interpolator> interpolator_;
  std::vector<std::vector<TheoryLit>> lemmas_;
  // With proof generation: the proofs of the queued lemmas, in parallel,
  // and those handed out, held until the solver goes.
  bool keep_proofs_;
  na::Proofs lemma_proofs_;
  na::Proofs handed_proofs_;
  // Assumed literals and arithmetic equalities, with their sizes at each
  // open decision level.
  std::vector<TheoryLit> trail_;
  std::vector<std::pair<const Term_*, const Term_*>> eqs_;
  std::vector<std::pair<std::size_t, std::size_t>> levels_;
  // False once an atom holds a Boolean argument, which the inner problem
  // would leave free.
  bool pure_ = true;
  // The told atoms that hold each product, and the trail's polarities.
  hsh::HashMap<const Term_*, std::vector<const Term_*>> product_atoms_;
  hsh::HashMap<const Term_*, bool> atom_values_;
  // The values of exact_value in this check; false for none.
  hsh::HashMap<const Term_*, std::pair<bool, QNumber>> exact_values_;
  // Every term of a told atom, once walked, with what it holds: a term is
  // walked once however many atoms share it, and the walks of one atom go
  // only where its products or transcendental terms are.
  // By term id: `told` once walked, with what the term holds.
  enum Holds : std::uint8_t {
    holds_product = 1,
    holds_transcendental = 2,
    told = 4
  };
  std::vector<std::uint8_t> told_;
  // By symbol id, what the walk of a told atom asks of a head: `head_known`
  // once filled, with the tests that hold.
  enum HeadKind : std::uint8_t {
    head_known = 1,
    head_theory = 2,  // is_theory_term
    head_times = 4,
    head_divide = 8,
    head_transcendental = 16  // NtaSolver::is_transcendental
  };
  std::vector<std::uint8_t> heads_;
  std::uint8_t head_kind(const Term_* t) {
    const std::uint64_t id = t->get_symbol()->get_id();
    return id < heads_.size() && heads_[id] != 0 ? heads_[id]
                                                 : fill_head_kind(t);
  }
  std::uint8_t fill_head_kind(const Term_* t);
  std::uint8_t told_at(const Term_* t) const {
    return t->get_id() < told_.size() ? told_[t->get_id()] : 0;
  }
  // Scratch of the walks, and the terms the last told atom brought.
  na::TermWalk walk_;
  std::vector<std::pair<const Term_*, std::uint8_t>> tell_stack_;
  std::vector<const Term_*> fresh_, fresh_divisions_;
  // For the transcendental solver's walks: whether a term is or holds a
  // transcendental term (true for one not walked yet).
  na::NtaSolver::TermFilter transcendental_filter() const;
  // A product of two non-numeral terms.
  bool is_product(const Term_* t) const;
  // The bounds of the trail by the term they bound, in trail order.
  hsh::HashMap<const Term_*, std::vector<BoundInfo*>> bounds_;
  // Every literal's bounds, by its atom's id, sign and, for a disequality,
  // the side the model took.
  hsh::HashMap<std::uint64_t, std::vector<BoundInfo>> literal_bounds_;
  std::vector<BoundInfo> no_bounds_;
  // The tracked products of the last bound round, numbered by
  // `bound_stamp_`: by their sorted leaves, and by each variable.
  std::vector<const Term_*> bound_products_;
  std::uint64_t bound_stamp_ = 0;
  hsh::HashMap<Leaves, const Term_*, LeavesHash> monomials_;
  std::vector<
      std::pair<const Term_*, std::vector<std::pair<const Term_*, Leaves>>>>
      holding_;
  hsh::HashSet<const Term_*> divisions_;
  TermManager::TermMap proxies_;
  // The terms the last abstraction check proxied, in order, and the memo of
  // the images of every term substituted since they became these.
  std::vector<const Term_*> subst_keys_;
  TermManager::TermMap subst_memo_;
  std::vector<bool> subst_marks_;
  na::LinearCheck* satenv_ = nullptr;
  bool sat_model_valid_ = false;
  // The last check saw the linear model as it stands.
  bool model_checked_ = false;
  // The abstraction check may run after initial lemmas were found; cleared
  // by every check, set again by a push or pop.
  bool try_sat_check_ = true;
  hsh::HashMap<const Term_*, TangentFrontier> tangent_frontiers_;
  na::RationalApproximator rat_approx_;
  hsh::HashMap<const Term_*, std::set<QNumber>> tangent_xs_, tangent_ys_;
  std::uint64_t num_sat_checks_ = 0;
  double sat_check_time_ = 0;
  // Every lemma handed out, by its literal words.
  hsh::HashSet<std::vector<TheoryLit>, LemmaHash> given_;
  std::uint64_t num_axiom_checks_ = 0;
  double axiom_check_time_ = 0;
};

namespace opt {

class LaOptSearch;
class OptSearch;

// The solver as the theory manager builds it: an arithmetic objective is
// optimised again in the inner problem, so that a check that ends through
// the abstraction check reports the optimum of the pinned problem, which
// its model realises.
class NaSolverInterface : public drvk::NaSolverInterface {
 public:
  using drvk::NaSolverInterface::NaSolverInterface;
  ~NaSolverInterface() override;

  bool optimization_set(OptSearch* s) override;
  bool optimization_unset() override;
  bool optimization_store_optimum() override;

 protected:
  na::LinearCheck* create_environment() const override;
  void add_goal_to_satenv() override;

 private:
  // The search of `objective` in the inner problem, marked internal.
  OptSearch* make_internal_env_optsearch(na::OptLinearCheck* env,
                                         const LaObjective* objective);

  // The outer search of the current objective, not owned.
  LaOptSearch* outer_search_ = nullptr;
  // Its counterpart in the inner problem, one reference owned.
  OptSearch* inner_search_ = nullptr;
};

}  // namespace opt

}  // namespace drvk
