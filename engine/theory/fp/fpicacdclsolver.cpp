// The interval floating-point solver. Each complete check builds a fresh
// search: the domain, the bounds trail, the deduction and abduction
// managers, the heuristics, the watch lists and the conflict-driven engine,
// all destroyed when the check returns.

#include "engine/theory/fp/fpicacdclsolver.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <iomanip>
#include <sstream>

#include "engine/dpll/terminationtest.h"
#include "engine/proofs/externalproof.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/fp/fpicdeduction.h"
#include "engine/theory/fp/fpicdepmanager.h"
#include "engine/theory/fp/fpicheuristics.h"
#include "engine/theory/fp/fpicinterpolator.h"
#include "engine/theory/fp/fpicproof.h"
#include "engine/theory/fp/fpictrail.h"
#include "engine/theory/fp/fpterms.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/logger.h"

namespace drvk {
namespace acdcl {

// A proof over constraints: a hypothesis, or a resolution of premises.
// Reference-counted; releasing the last reference of a resolution node
// releases its premises.
template <class Constraint>
class InternalProof {
 public:
  // Both factories hand out a node with one reference, which belongs to the caller. The engine
  // keeps that reference in constraint_proofs or in unsat_proof and gives it back in its
  // destructor.
  static InternalProof* hyp(Constraint* c) {
    auto* p = new InternalProof();
    p->hyp_ = c;
    return p;
  }
  static InternalProof* res() { return new InternalProof(); }

  bool is_hyp() const { return hyp_ != nullptr; }
  Constraint* constraint() const { return hyp_; }
  const std::vector<InternalProof*>& premises() const { return premises_; }
  // A premise gains a reference of its own, so a shared sub-proof outlives whichever holder goes
  // first. Null is skipped because proof_of returns null for constraints that carry no proof.
  void add_premise(InternalProof* p) {
    if (p == nullptr) return;
    ++p->refs_;
    premises_.push_back(p);
  }
  void ref() { ++refs_; }
  // Works through an explicit list instead of recursion, since chains of learnt clauses can make
  // the proof deep. A node whose count stays above zero is left alone together with its premises:
  // with two holders, the first unref goes from 2 to 1 and stops there.
  static void unref(InternalProof* p) {
    std::vector<InternalProof*> todo{p};
    while (!todo.empty()) {
      InternalProof* q = todo.back();
      todo.pop_back();
      if (q == nullptr || --q->refs_ != 0) continue;
      for (InternalProof* r : q->premises_) todo.push_back(r);
      delete q;
    }
  }

 private:
  InternalProof() = default;
  std::uint64_t refs_ = 1;
  // Borrowed pointer, null for a resolution node. The engine deletes the constraints after it has
  // released the proofs.
  Constraint* hyp_ = nullptr;
  std::vector<InternalProof*> premises_;
};

// Conflict-driven learning over a trail of abstract elements.
template <class Traits>
class Acdcl {
 public:
  using Domain = typename Traits::Domain;
  using Element = typename Traits::Element;
  using Constraint = typename Traits::Constraint;
  using Trail = typename Traits::Trail;
  using Deduction = typename Traits::Deduction;
  using Abduction = typename Traits::Abduction;
  using Dependency = typename Traits::Dependency;
  using Choice = typename Traits::Choice;
  using ProofManager = typename Traits::ProofManager;
  using Proof = InternalProof<Constraint>;

  // The engine keeps references to its collaborators and owns none of them, so they must outlive
  // it. What it owns are the constraints in its list and the references to their proofs.
  Acdcl(Logger* l, Domain& d, Deduction& ded, Trail& t, Dependency& dep,
        Abduction& abd, Choice& ch)
      : logger(l),
        domain(d),
        deduction(ded),
        trail(t),
        dependency(dep),
        abduction(abd),
        choice(ch) {}
  Acdcl(const Acdcl&) = delete;
  Acdcl& operator=(const Acdcl&) = delete;
  ~Acdcl() {
    if (unsat_proof != nullptr) Proof::unref(unsat_proof);
    for (auto& [c, p] : constraint_proofs)
      if (p != nullptr) Proof::unref(p);
    for (auto it = constraints.rbegin(); it != constraints.rend(); ++it)
      delete *it;
  }

  bool log_on(int level) const {
    return logger != nullptr && level <= logger->get_verbosity() &&
           logger->section_enabled("ACDCL");
  }
  Logger& log(int level) const {
    return (*logger)("ACDCL") << loglevel(level) << "ACDCL - ";
  }
  static std::string text(const Constraint* c) {
    return c == nullptr ? std::string("NULL") : c->to_str();
  }
  static std::string text(const std::vector<const Element*>& es) {
    std::string s = "[";
    for (const Element* e : es) s += " " + e->to_str();
    return s + " ]";
  }

  // Level 0 is the root, where no decision is open. Level k starts at trail index level_starts[k -
  // 1], which is the index of its decision.
  std::size_t level() const { return level_starts.size(); }

  // Pushes the bound and its reason together so that trail and reasons keep equal lengths. A null
  // reason marks a decision.
  void enqueue(const Element* const& e, const Constraint* r) {
    if (log_on(4))
      log(4) << "enqueuing: " << e->to_str() << " with reason: " << text(r)
             << endlog;
    trail.push(e);
    reasons.push_back(r);
    // As long as no decision is open, the new entry belongs to the root, and the heuristic is told
    // the new root size.
    if (level_starts.empty()) choice.set_root_trail_size(trail.size());
  }

  // Collects the bounds that the constraint deduces from the current trail and enqueues them with
  // the constraint as their reason. On a contradiction it records the constraint in conflict, and
  // moving qhead to the end drops the entries still waiting, which are of no use before the
  // conflict is resolved.
  bool propagate(const Constraint* c) {
    if (log_on(4)) log(4) << "examining: " << text(c) << endlog;
    learnt.clear();
    if (deduction.deduce(trail, *c, learnt)) {
      for (const Element* e : learnt) {
        enqueue(e, c);
        ++propagations;
      }
      return true;
    }
    if (log_on(4)) log(4) << "conflict found" << endlog;
    conflict = c;
    qhead = trail.size();
    return false;
  }

  void pop_trail() {
    reasons.pop_back();
    trail.pop();
  }

  // Keeps levels 0 to l and undoes the rest. With level_starts {5, 9}, backtrack(1) pops the trail
  // down to 9 entries and leaves {5}. The call does nothing when l is the current level or higher.
  void backtrack(std::size_t l) {
    if (log_on(2)) log(2) << "backtracking to level: " << l << endlog;
    if (l >= level()) return;
    while (trail.size() > level_starts[l]) pop_trail();
    // The entries that remain count as propagated, so the main loop continues with what is
    // enqueued next.
    qhead = trail.size();
    level_starts.resize(l);
  }

  // Takes over the constraint, through the list whose entries the destructor deletes, and the
  // caller's reference to p. Registration with the dependency manager is what lets later changes
  // of a bound wake the constraint through its watch lists. p may be null when no proof is kept.
  void do_add_constraint(Constraint* c, Proof* p,
                         std::vector<Constraint*>& list) {
    list.push_back(c);
    constraint_proofs[c] = p;
    dependency.register_constraint(c);
    if (proof_manager != nullptr) proof_manager->set_proof(*c);
    if (log_on(4)) log(4) << "added constraint: " << text(c) << endlog;
  }

  Proof* proof_of(const Constraint* c) {
    auto it = constraint_proofs.find(c);
    return it == constraint_proofs.end() ? nullptr : it->second;
  }

  // Asks for bounds that suffice for c to deduce elem, looking at the trail up to index pos.
  // Callers pass the index just below the entry being explained, so that an entry cannot justify
  // itself; for a conflict pos is the last index and elem is bottom. The result is appended to
  // out.
  void generalize(unsigned long pos, const Element* const& elem,
                  const Constraint* c, bool final,
                  std::vector<const Element*>& out) {
    if (log_on(2))
      log(2) << "updating marking from deduction: " << elem->to_str()
             << ", reason: " << text(c) << endlog;
    abduction.abduce(choice, trail, pos, elem, *c, final, out);
    if (log_on(2)) log(2) << "generalized to " << text(out) << endlog;
  }

  // Ties each premise to the earliest trail entry that entails it and marks that position. n
  // counts the newly marked positions of the current level, and b rises to the highest lower level
  // among the others. With level_starts {3, 7}, a premise found at index 5 has k = 1 and can raise
  // b to 1, while one found at index 8 has k = 2, the current level, and increments n.
  void update_marking(const std::vector<const Element*>& es, int& n,
                      std::size_t& b) {
    if (log_on(4)) log(4) << "decomposed: " << text(es) << endlog;
    for (const Element* e : es) {
      if (log_on(4)) log(4) << "looking at: " << e->to_str() << endlog;
      std::size_t p = 0, k = 0;
      bool found = false;
      // The scan runs forward because the earliest entailing entry has the lowest level, which
      // permits the longest backjump. k counts the levels that have started at or before i.
      for (std::size_t i = 0; i < trail.size(); ++i) {
        while (k < level_starts.size() && level_starts[k] == i) ++k;
        if (domain.leq(trail.bounds[i], e)) {
          p = i;
          found = true;
          break;
        }
      }
      // A premise that no trail entry entails is booked on position 0 at the root level, so it
      // cannot raise the backjump level.
      if (!found) k = 0;
      auto it = marking.find(p);
      if (it == marking.end()) {
        if (k == level()) {
          ++n;
        } else if (k > b) {
          if (log_on(4))
            log(4) << "updated backtrack level from " << b << " to " << k
                   << endlog;
          b = k;
        }
        if (log_on(4))
          log(4) << "marking " << p << " with " << e->to_str() << endlog;
        // The mark stores the premise and not the trail's own bound. The premise may be weaker,
        // and a weaker bound gives a more general learnt clause.
        marking[p] = e;
      } else {
        if (log_on(4))
          log(4) << "updating marking of " << p << " from "
                 << it->second->to_str() << endlog;
        // Two premises can fall on the same position. The stronger one replaces the mark and the
        // counters stay as they are, since the position has been counted already. The proof
        // manager is told which of the two implies the other, unless they are the same element.
        const bool stronger = domain.leq(e, it->second);
        if (proof_manager != nullptr && e != it->second) {
          if (stronger)
            proof_manager->add_marking_proof(p, e, it->second);
          else
            proof_manager->add_marking_proof(p, it->second, e);
        }
        if (stronger) it->second = e;
        if (log_on(4))
          log(4) << "   updated to " << it->second->to_str() << endlog;
      }
    }
  }

  // Resolves every marked position down to the start of the trail into
  // `r`, so that the refutation holds the reasons of all the elements it
  // relies on.
  void resolve_to_root(Proof* r) {
    // Consumes the trail from the end, so it is meant for a final refutation, after which the
    // trail is no longer needed. Going backwards guarantees that a position is complete when it is
    // reached: explanations add marks below it, not above.
    while (trail.size() > 0) {
      const std::size_t p = trail.size() - 1;
      auto it = marking.find(p);
      if (it == marking.end()) {
        pop_trail();
        continue;
      }
      // The mark, the bound and the reason are copied out first, because the pop and the erase
      // that follow invalidate them.
      const Element* m = it->second;
      const Element* asserted = trail.bounds[p];
      const Constraint* c = reasons[p];
      pop_trail();
      marking.erase(p);
      // An entry without a reason is a decision and has no constraint to resolve with.
      if (c == nullptr) continue;
      explanation.clear();
      // Position 0 has no earlier entries to be explained by, so its explanation stays empty. The
      // counters n and b are required by update_marking, and their values are not used here.
      if (p > 0) {
        int n = 0;
        std::size_t b = 0;
        generalize(p - 1, m, c, true, explanation);
        update_marking(explanation, n, b);
      }
      if (proof_manager != nullptr)
        proof_manager->add_res_proof(p, asserted, m, *c, explanation);
      r->add_premise(proof_of(c));
    }
  }

  // The learnt elements (to be negated) and the backjump level, or -1 when
  // the conflict needs no decision; *proof receives the refutation.
  int analyze(std::vector<const Element*>& out, Proof** proof) {
    // In this mode the clause simply negates the decisions, with no generalisation and no proof.
    // They are listed from the latest to the earliest: with three open decisions the result is d3,
    // d2, d1 and level 2, where the clause forces the negation of d3.
    if (decisions_only) {
      *proof = nullptr;
      for (std::size_t l = level(); l-- > 0;)
        out.push_back(domain.new_element(*trail.bounds[level_starts[l]]));
      return out.size() == 1 ? 0 : static_cast<int>(level()) - 1;
    }
    marking.clear();
    explanation.clear();
    int n = 0;
    std::size_t b = 0;
    if (proof_manager != nullptr) proof_manager->begin_proof();
    generalize(trail.size() - 1, &domain.bottom, conflict, false, explanation);
    update_marking(explanation, n, b);
    // No premise lies on the current level, so the conflict already holds at level b. The search
    // drops back to b and marks the same premises again, because n must count positions relative
    // to the new current level. The proof is begun afresh since the marking steps are reported a
    // second time.
    if (n == 0) {
      marking.clear();
      backtrack(b);
      b = 0;
      if (proof_manager != nullptr) proof_manager->begin_proof();
      update_marking(explanation, n, b);
    }
    if (proof_manager != nullptr)
      proof_manager->add_res_proof(trail.size(), &domain.bottom,
                                   &domain.bottom, *conflict, explanation);
    Proof* r = Proof::res();
    *proof = r;
    r->add_premise(proof_of(conflict));
    // Walks the trail backwards and replaces marked bounds of the current level by the premises of
    // their reasons until one such bound is left, the first unique implication point. If n starts
    // at 3 and the explanations add nothing on this level, two resolutions are enough.
    while (n >= 1 && trail.size() > 0) {
      const std::size_t p = trail.size() - 1;
      auto it = marking.find(p);
      if (it == marking.end()) {
        pop_trail();
        continue;
      }
      // Leaves before the pop, so the last marked position keeps its mark and ends up in the
      // learnt clause.
      if (n == 1) break;
      --n;
      const Element* m = it->second;
      const Element* asserted = trail.bounds[p];
      const Constraint* c = reasons[p];
      // Holds because a level's decision is its first entry: while another marked position of the
      // level lies below p, p cannot be the decision.
      assert(c != nullptr);
      pop_trail();
      explanation.clear();
      // The bound to explain is the mark m, which can be weaker than what the trail asserts at p.
      // This happens before the mark is erased, and the new premises are then marked in its place.
      generalize(p - 1, m, c, false, explanation);
      marking.erase(p);
      update_marking(explanation, n, b);
      if (proof_manager != nullptr)
        proof_manager->add_res_proof(p, asserted, m, *c, explanation);
      r->add_premise(proof_of(c));
    }
    // At the root nothing is left to undo, so the remaining marks are resolved down to the start
    // of the trail and the proof becomes a refutation.
    if (level() == 0) {
      resolve_to_root(r);
      marking.clear();
      if (proof_manager != nullptr) {
        proof_manager->end_proof();
        proof_manager->set_unsat_proof();
      }
      return -1;
    }
    std::vector<std::pair<std::size_t, const Element*>> marked(marking.begin(),
                                                               marking.end());
    // The hash map has no useful order. Sorting by falling trail position makes the result
    // reproducible and puts the bound of the current level first, which the main loop takes as the
    // one to flip.
    std::sort(marked.begin(), marked.end(), [](const auto& a, const auto& c) {
      return a.first > c.first || (a.first == c.first && a.second < c.second);
    });
    for (const auto& [p, e] : marked) out.push_back(e);
    marking.clear();
    if (proof_manager != nullptr) proof_manager->end_proof();
    // The other marked bounds lie at level b or below and survive the backjump, so the clause then
    // forces the negation of the first. A single bound needs no support and goes to the root.
    return out.size() == 1 ? 0 : static_cast<int>(b);
  }

  // Refutation for a conflict found at level 0. It returns null in decisions_only mode, and the
  // caller then blames the whole set of hypotheses. The reference in the result belongs to the
  // caller.
  Proof* build_unsat_proof() {
    if (decisions_only) return nullptr;
    marking.clear();
    explanation.clear();
    int n = 0;
    std::size_t b = 0;
    if (proof_manager != nullptr) proof_manager->begin_proof();
    generalize(trail.size() - 1, &domain.bottom, conflict, true, explanation);
    update_marking(explanation, n, b);
    if (proof_manager != nullptr)
      proof_manager->add_res_proof(trail.size(), &domain.bottom,
                                   &domain.bottom, *conflict, explanation);
    Proof* r = Proof::res();
    r->add_premise(proof_of(conflict));
    resolve_to_root(r);
    marking.clear();
    if (proof_manager != nullptr) {
      proof_manager->end_proof();
      proof_manager->set_unsat_proof();
    }
    return r;
  }

  Logger* logger;
  Domain& domain;
  Deduction& deduction;
  Trail& trail;
  Dependency& dependency;
  Abduction& abduction;
  Choice& choice;
  std::vector<Constraint*> constraints;
  // Index of the next trail entry whose watching constraints have to be examined; entries below it
  // are done.
  std::size_t qhead = 0;
  const Constraint* conflict = nullptr;
  // Parallel to the trail: reasons[i] is the constraint that deduced entry i, or null for a
  // decision.
  std::vector<const Constraint*> reasons;
  std::vector<std::size_t> level_starts;
  // Holds one reference for each non-null proof. The leaves are hypotheses and the resolution
  // nodes belong to learnt clauses.
  hsh::HashMap<const Constraint*, Proof*> constraint_proofs;
  Proof* unsat_proof = nullptr;
  bool decisions_only = false;
  ProofManager* proof_manager = nullptr;
  // Maps a trail position to the bound that conflict analysis needs from it, which the trail's
  // bound at that position entails. Empty between analyses.
  hsh::HashMap<std::size_t, const Element*> marking;
  // Scratch space shared by propagate, which fills it with deductions, and the main loop, which
  // passes it to analyze. The contents do not survive the next propagate.
  std::vector<const Element*> learnt;
  std::vector<const Element*> explanation;
  std::uint64_t propagations = 0, conflicts = 0, decisions_made = 0,
                learnts = 0, restarts = 0;
};

}  // namespace acdcl

namespace fp {

namespace {

struct FpAcdclTraits {
  using Domain = FpIntervalDomain;
  using Element = FpBoundElement;
  using Constraint = FpConstraint;
  using Trail = FpBoundsTrail;
  using Deduction = FpIntervalDeductionManager;
  using Abduction = FpIntervalAbductionManager;
  using Dependency = FpIntervalConstraintDepManager;
  using Choice = FpIntervalChoiceHeuristic;
  using ProofManager = FpIntervalProofManager;
};

using Engine = acdcl::Acdcl<FpAcdclTraits>;
using RM = IEEEFloat::rounding_mode;

// 0 to 3 for the rounding-mode constants, 4 for a symbolic rounding.
unsigned to_concrete_rounding(const TermManager* tm, const Term_* t) {
  // The numbers are also cast to rounding_mode and used as indices into the constant arrays of
  // this class, so their order must match both.
  const Symbol* s = t->get_symbol();
  if (tm->is_fprounding_even(s)) return 0;
  if (tm->is_fprounding_zero(s)) return 1;
  if (tm->is_fprounding_plus_inf(s)) return 2;
  if (tm->is_fprounding_minus_inf(s)) return 3;
  return 4;
}

// Equations first, then NaN tests, the other classifications and the
// orderings; negated equations and the rest last.
int hypothesis_score(const TermManager* tm, TheoryLit l) {
  // A lower score is propagated earlier. A negated NaN test (3) thus goes before a positive one
  // (4), and both go before a comparison (10 or 11).
  const bool neg = l.negated();
  switch (tm->get_tag(l.atom()->get_symbol())) {
    case SymbolTag::EQ:
      return neg ? 1000 : 1;
    case SymbolTag::FP_EQ:
      return neg ? 1000 : 2;
    case SymbolTag::FP_ISNAN:
      return neg ? 3 : 4;
    case SymbolTag::FP_ISINF:
    case SymbolTag::FP_ISZERO:
    case SymbolTag::FP_ISSUBNORMAL:
      return neg ? 6 : 5;
    case SymbolTag::FP_LT:
    case SymbolTag::FP_LE:
      return neg ? 11 : 10;
    default:
      return 1000;
  }
}

}  // namespace

FpAcdclSolver::FpAcdclSolver(Configuration::Theory::Fp* config,
                             TermManager* mgr)
    : TheorySolver(mgr), config_(config), dec_deps_(mgr) {}

FpAcdclSolver::~FpAcdclSolver() {
  delete rounding_solver_;
  delete interpolator_;
  if (conflict_proof_ != nullptr) conflict_proof_->release();
}

proof::Proof* FpAcdclSolver::get_conflict_proof() {
  // Ownership passes to the caller with the pointer. A second call returns null until another
  // check fails.
  proof::Proof* p = conflict_proof_;
  conflict_proof_ = nullptr;
  return p;
}

proof::Proof* FpAcdclSolver::get_lemma_proof(void* data) {
  // The data pointer is the rounding term that get_lemma stored in its record.
  return new FpRoundingLemma(static_cast<const Term_*>(data));
}

const Term_* FpAcdclSolver::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  // Created on first use and kept, so the interpolation mode is read once in the life of the
  // solver.
  if (interpolator_ == nullptr) {
    const int m = config_->interpolation_mode;
    interpolator_ = new FpIntervalInterpolator(mgr, FpIntervalInterpolator::inlines_equalities(m),
                           FpIntervalInterpolator::algorithm_of(m));
  }
  return interpolator_->get_interpolant(c, dynamic_cast<FpIntervalProof*>(p));
}

ExternalProof* FpAcdclSolver::get_external_proof(ProofManager* pm,
                                                 proof::Proof* root) {
  auto term = [this, pm](TheoryLit l) {
    return pm->get_term_proof(l.negated() ? mgr->make_not(l.atom())
                                          : l.atom());
  };
  // Converts the proof in post-order with an explicit stack. A node stays on the stack until its
  // sub-proofs are in the cache and is visited again afterwards. The cache also makes shared
  // sub-proofs convert once.
  std::vector<proof::Proof*> stack{root};
  std::vector<ExternalProof*> kids;
  while (!stack.empty()) {
    proof::Proof* q = stack.back();
    if (q == nullptr) break;
    // A shared node can be pushed by several parents before it is converted; the later visits end
    // here.
    if (pm->find_in_cache(q) != nullptr) {
      stack.pop_back();
      continue;
    }
    kids.clear();
    const char* rule = nullptr;
    if (auto* h = dynamic_cast<FpIntervalHyp*>(q)) {
      kids.push_back(term(h->lit));
      rule = "fp-hyp";
    } else if (auto* l = dynamic_cast<FpIntervalLemma*>(q)) {
      for (const FpBoundLit& b : l->lits) kids.push_back(term(b.to_lit(mgr)));
      rule = "fp-icp-lemma";
    } else if (auto* r = dynamic_cast<FpIntervalRes*>(q)) {
      bool ready = true;
      if (pm->find_in_cache(r->premise) == nullptr) {
        stack.push_back(r->premise);
        ready = false;
      }
      for (auto& [pivot, p] : r->steps)
        if (pm->find_in_cache(p) == nullptr) {
          stack.push_back(p);
          ready = false;
        }
      if (!ready) continue;
      // The children are the main premise followed by a pivot term and a proof for each step, so a
      // resolution with two steps has five children.
      kids.push_back(pm->find_in_cache(r->premise));
      for (auto& [pivot, p] : r->steps) {
        kids.push_back(term(pivot.to_lit(mgr)));
        kids.push_back(pm->find_in_cache(p));
      }
      rule = "fp-acdcl-res";
    } else if (auto* rl = dynamic_cast<FpRoundingLemma*>(q)) {
      kids.push_back(pm->get_term_proof(rl->term));
      rule = "fp-rounding-lemma";
    } else if (auto* sr = dynamic_cast<FpIntervalSymbolicRounding*>(q)) {
      if (pm->find_in_cache(sr->proof) == nullptr) {
        stack.push_back(sr->proof);
        continue;
      }
      kids.push_back(pm->find_in_cache(sr->proof));
      for (const Term_* t : sr->eqs) kids.push_back(pm->get_term_proof(t));
      rule = "fp-rounding-proof";
    } else if (dynamic_cast<FpRoundingEqProof*>(q) != nullptr) {
      rule = "fp-rounding-eqproof";
    } else {
      // A node of another kind ends the conversion, and the result is whatever the cache then
      // holds for the root.
      break;
    }
    pm->store_in_cache(q, pm->new_ExternalProof(rule, kids.size(), kids.data()));
    stack.pop_back();
  }
  return pm->find_in_cache(root);
}

bool FpAcdclSolver::log_on(int level) const {
  return logger != nullptr && level <= logger->get_verbosity() &&
         logger->section_enabled("FP");
}

Logger& FpAcdclSolver::log(int level) const {
  return (*logger)("FP") << loglevel(level) << "FP - ";
}

void FpAcdclSolver::unimplemented() const { throw error("unimplemented"); }

bool FpAcdclSolver::is_alien(const Term_* t) { return fp::is_alien(mgr, t); }

void FpAcdclSolver::notify_interface_term(const Term_* t) {
  if (mgr->is_fp_type(t->get_type())) unimplemented();
}

std::pair<proof::Proof*, proof::Proof*> FpAcdclSolver::split_mixed_proof(
    itp::TheoryAtomClassifier* c, proof::Proof* p, itp::EqItpMap& map) {
  (void)c;
  (void)p;
  (void)map;
  unimplemented();
}

void FpAcdclSolver::fp_bv_comb_notify_tell(const Term_* t) {
  (void)t;
  unimplemented();
}

bool FpAcdclSolver::fp_bv_comb_get_bits(const Term_* t,
                                        std::vector<bv::BvLit>& out) {
  (void)t;
  (void)out;
  unimplemented();
}

// ---- Atoms, levels and assumptions ----

void FpAcdclSolver::collect_symbolic_roundings(const Term_* atom) {
  // Gathers the rounding terms that are not constants. all records those the atom mentions, and
  // fresh those no earlier atom introduced. If A uses r, and B then uses r and s, B has {r, s} in
  // atom_roundings_ but owns just s in rounding_lists_, and a lemma is queued for s alone.
  std::vector<const Term_*> fresh, all;
  std::vector<const Term_*> stack{atom};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    if (!seen.insert(t).second) continue;
    if (t->get_type() == mgr->get_fprounding_type() &&
        to_concrete_rounding(mgr, t) == 4) {
      all.push_back(t);
      if (symbolic_roundings_.insert(t).second) fresh.push_back(t);
    }
    for (const Term_* c : *t) stack.push_back(c);
  }
  if (!all.empty()) atom_roundings_[atom] = all;
  if (fresh.empty()) return;
  rounding_lists_[atom] = fresh;
  for (const Term_* r : fresh) pending_lemmas_.push_back(r);
}

TellResult FpAcdclSolver::tell_atom(const Term_* atom) {
  if (!should_handle(mgr, atom)) return {};
  // The search takes no part in the link with the bit-vector solver: a
  // conversion from a bit-vector would be a free value here.
  std::vector<const Term_*> stack{atom};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    if (!seen.insert(t).second) continue;
    // The error is raised before the atom is recorded anywhere, so a rejected atom leaves no trace
    // in the solver's tables.
    if (mgr->is_bv_type(t->get_type())) {
      std::ostringstream out;
      out << "unsupported: " << outterm{mgr, t};
      throw error(out.str());
    }
    for (const Term_* c : *t) stack.push_back(c);
  }
  collect_symbolic_roundings(atom);
  dec_deps_.tell_atom(atom);
  return {true, true};
}

void FpAcdclSolver::retract_atom(const Term_* atom) {
  auto it = rounding_lists_.find(atom);
  if (it != rounding_lists_.end()) {
    // Forgets the rounding terms this atom introduced, not those it merely shares. If one of them
    // turns up again later it counts as fresh and gets its lemma again.
    for (const Term_* r : it->second) symbolic_roundings_.erase(r);
    rounding_lists_.erase(atom);
  }
}

void FpAcdclSolver::new_decision_level() {
  // An undefined literal separates the levels inside the assumption list, so loops over the list
  // have to skip it.
  assumptions_.push_back(tlit_Undef);
  ++level_count_;
}

// Removes literals down to and including the separator of each cancelled level. The stored answer
// is dropped when a literal really goes; cancelling a level that holds none leaves the
// assumptions, and so the answer, as they were.
void FpAcdclSolver::cancel_until(int level) {
  while (level_count_ > static_cast<std::size_t>(level)) {
    while (!assumptions_.empty()) {
      const TheoryLit l = assumptions_.back();
      assumptions_.pop_back();
      if (l == tlit_Undef) break;
      status_ = l_Undef;
      conflict_lits_.clear();
    }
    --level_count_;
  }
}

// Nothing is tested here, so the result is true even for a literal that contradicts the others.
// The contradiction appears in check.
bool FpAcdclSolver::assume(TheoryLit lit) {
  assumptions_.push_back(lit);
  status_ = l_Undef;
  return true;
}

void FpAcdclSolver::get_conflict(std::vector<TheoryLit>& out) {
  out = conflict_lits_;
  if (log_on(2)) {
    std::ostringstream s;
    s << "conflict: [ ";
    for (TheoryLit l : conflict_lits_) {
      if (l.negated())
        s << "(not " << outterm{mgr, l.atom()} << ") ";
      else
        s << outterm{mgr, l.atom()} << " ";
    }
    s << "]";
    log(2) << s.str() << endlog;
  }
}

LemmaRecord FpAcdclSolver::get_lemma(std::vector<TheoryLit>& out) {
  // Needs a pending lemma, as the list is not tested for emptiness. The clause says that the
  // rounding term equals one of the four constants, which makes the Boolean search pick a mode
  // through equalities that is_rounding_eq recognises.
  const Term_* r = pending_lemmas_.back();
  pending_lemmas_.pop_back();
  for (const Term_* c :
       {mgr->make_fprounding_even(), mgr->make_fprounding_zero(),
        mgr->make_fprounding_plus_inf(), mgr->make_fprounding_minus_inf()})
    out.push_back(TheoryLit(mgr->make_equal(r, c), false));
  LemmaRecord rec;
  rec.data = const_cast<Term_*>(r);
  rec.flags = 41;
  return rec;
}

// ---- Rounding equalities ----

bool FpAcdclSolver::is_rounding_eq(TheoryLit lit, const Term_** term,
                                   RM* mode) const {
  const Term_* atom = lit.atom();
  if (!mgr->is_equality(atom->get_symbol()) ||
      atom->get_child(0)->get_type() != mgr->get_fprounding_type())
    return false;
  *term = nullptr;
  // The term and a usable mode are set when exactly one side is a constant: for r = the
  // toward-zero constant, c0 is 4 and c1 is 1, giving r and mode 1. With two symbolic sides or two
  // constants the term is null and the mode stays 4, so callers must test the term first.
  unsigned m = 4;
  const unsigned c0 = to_concrete_rounding(mgr, atom->get_child(0));
  const unsigned c1 = to_concrete_rounding(mgr, atom->get_child(1));
  if (c0 == 4 && c1 != 4) {
    *term = atom->get_child(0);
    m = c1;
  } else if (c1 == 4 && c0 != 4) {
    *term = atom->get_child(1);
    m = c0;
  }
  *mode = static_cast<RM>(m);
  return true;
}

// Congruence over rounding-mode terms without function symbols: a union of
// the positive equalities, whose classes may hold one constant only and no
// negated equality.
void FpAcdclSolver::init_rounding_solver_if_needed() {
  // Two constants can meet in an equality that the terms did not decide.
  rounding_checkpoint_ = !symbolic_roundings_.empty();
  for (TheoryLit l : assumptions_) {
    const Term_* t;
    RM m;
    if (l != tlit_Undef && is_rounding_eq(l, &t, &m)) rounding_checkpoint_ = true;
  }
  // Without a checkpoint the rounding solver is not touched, and check_rounding_eqs reports
  // success by the same flag.
  if (!rounding_checkpoint_) return;
  // The solver is built once and reused by later checks. The six disequalities between the modes
  // are pushed before the checkpoint, so the backtrack at the end of a check leaves them in place.
  if (rounding_solver_ == nullptr) {
    rounding_solver_ = new euf::Solver(mgr);
    rounding_solver_->proofs = config_->theory->config->proof_generation;
    const Term_* consts[4] = {
        mgr->make_fprounding_even(), mgr->make_fprounding_zero(),
        mgr->make_fprounding_plus_inf(), mgr->make_fprounding_minus_inf()};
    // The four modes differ, below every checkpoint.
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const Term_* eq = make_interface_equality(mgr, consts[i], consts[j]);
        rounding_solver_->tell_atom(eq);
        rounding_solver_->push_constraint(eq, false);
      }
  }
  rounding_solver_->push_checkpoint();
  asserted_rounding_eqs_.clear();
}

void FpAcdclSolver::add_rounding_eq(TheoryLit lit) {
  // After a contradiction further literals are not pushed, so the conflict is explained by those
  // asserted up to that point.
  if (!rounding_solver_->check()) return;
  const Term_* atom = lit.atom();
  asserted_rounding_eqs_[atom] = lit;
  if (rounding_solver_->find_node(atom) == nullptr)
    rounding_solver_->tell_atom(atom);
  rounding_solver_->push_constraint(atom, !lit.negated());
}

// Closes the checkpoint opened by init_rounding_solver_if_needed, on success and on failure alike.
// The conflict and its proof are fetched before the backtrack removes the equalities they speak
// of.
bool FpAcdclSolver::check_rounding_eqs() {
  if (!rounding_checkpoint_) return true;
  if (rounding_solver_->check()) {
    rounding_solver_->backtrack(1);
    return true;
  }
  std::vector<const Term_*> atoms;
  bool needneg = false;
  euf::EqProof* p = rounding_solver_->get_conflict(atoms, needneg);
  // The assumed literals among the conflict's atoms; the modes'
  // disequalities need no premise.
  (void)needneg;
  conflict_lits_.clear();
  for (const Term_* a : atoms) {
    auto it = asserted_rounding_eqs_.find(a);
    if (it != asserted_rounding_eqs_.end()) conflict_lits_.push_back(it->second);
  }
  if (config_->theory->config->proof_generation) {
    if (conflict_proof_ != nullptr) conflict_proof_->release();
    conflict_proof_ = nullptr;
    // The proof object goes to conflict_proof_ when proofs are on; otherwise it is released at
    // once.
    if (p != nullptr) conflict_proof_ = new FpRoundingEqProof(rounding_solver_, p);
  } else if (p != nullptr) {
    euf::release_proof(p);
  }
  rounding_solver_->backtrack(1);
  return false;
}

// ---- The check ----

bool FpAcdclSolver::check(bool approx) {
  // An approximate check runs no search and claims no conflict. A full check repeats its stored
  // answer until assume or cancel_until resets the status.
  if (approx) return true;
  if (status_ != l_Undef) return status_ == l_True;

  const int g = config_->acdcl_conflict_generalization;
  // The domain is declared first because the other parts refer to it. Locals are destroyed in
  // reverse order, so the engine frees its constraints and proofs while the domain still exists.
  FpIntervalDomain domain(mgr);
  FpBoundsTrail trail(domain);
  FpIntervalDeductionManager deduction(logger, domain,
                                       config_->acdcl_single_propagation_limit);
  // Setting 1 gives generalisation level 0, setting 2 gives level 1 with the cheap flag, and
  // setting 3 gives level 1 without it. Setting 0 without proofs turns on decisions_only, and
  // conflicts are then analysed without this manager.
  FpIntervalAbductionManager abduction(
      logger, domain, (g == 2 || g == 3) ? 1 : 0, false, g != 3,
      config_->acdcl_single_generalization_limit,
      !config_->acdcl_generalization_fair);
  FpIntervalConstraintDepManager deps(mgr, domain);
  FpIntervalDecisionHeuristic decisions(domain, trail, dec_deps_);
  FpIntervalChoiceHeuristic choice(domain, trail);
  deduction.set_stats(icp_stats_);
  abduction.set_stats(abduction_stats_);
  Engine engine(logger, domain, deduction, trail, deps, abduction, choice);
  const bool proofs = config_->theory->config->proof_generation;
  FpIntervalProofManager proof_manager(mgr, &domain);
  if (proofs) engine.proof_manager = &proof_manager;
  // A proof needs the premises of every step.
  engine.decisions_only = g == 0 && !proofs;
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  conflict_proof_ = nullptr;

  rounding_reasons_.clear();
  dec_deps_.hypotheses.clear();
  std::vector<std::pair<TheoryLit, std::size_t>> hyps;
  init_rounding_solver_if_needed();
  for (std::size_t i = 0; i < assumptions_.size(); ++i) {
    const TheoryLit l = assumptions_[i];
    if (l == tlit_Undef) continue;
    const Term_* t = nullptr;
    RM m = RM::ROUND_EVEN;
    // Equalities between rounding modes go to the congruence solver and do not become interval
    // constraints. One that fixes a symbolic mode is passed to deduction and abduction alike,
    // since an explanation must replay the propagation under the same mode. The literal is
    // remembered because a conflict that used the mode depends on it.
    if (is_rounding_eq(l, &t, &m)) {
      add_rounding_eq(l);
      if (!l.negated() && t != nullptr) {
        deduction.set_rounding_value(t, m);
        abduction.set_rounding_value(t, m);
        rounding_reasons_[t] = l;
      }
      continue;
    }
    dec_deps_.hypotheses.insert(l);
    hyps.push_back({l, i});
  }
  // Ties are broken by the position in the assumption list, so the order, and with it the search,
  // is reproducible.
  std::stable_sort(hyps.begin(), hyps.end(),
                   [this](const auto& a, const auto& b) {
                     const int sa = hypothesis_score(mgr, a.first);
                     const int sb = hypothesis_score(mgr, b.first);
                     return sa != sb ? sa < sb : a.second < b.second;
                   });
  // Each literal becomes a leaf of the proof, which is how a refutation is traced back to the
  // assumptions it used.
  for (const auto& [l, i] : hyps) {
    auto* c = new FpTLitConstraint(l);
    engine.do_add_constraint(c, Engine::Proof::hyp(c), engine.constraints);
  }
  dec_deps_.compute_order();
  // Contradictory rounding modes settle the check before any interval is propagated. The conflict
  // literals have been filled in by the call.
  if (!check_rounding_eqs()) {
    status_ = l_False;
    return false;
  }

  // The outcomes.
  auto copy_stats = [&] {
    // These figures are overwritten with each check, not accumulated. The main loop copies them on
    // every round, so they are recent even when it is left by an exception.
    search_stats_.decisions = engine.decisions_made;
    search_stats_.conflicts = engine.conflicts;
    search_stats_.propagations = engine.propagations;
    search_stats_.learnts = engine.learnts;
    search_stats_.restarts = engine.restarts;
  };
  // Ends the check with a conflict made of the hypotheses at the leaves of r. The engine takes
  // over the reference to r. Without a proof, the hypotheses are all blamed, which is sound but
  // less precise.
  auto inconsistent = [&](Engine::Proof* r) {
    engine.unsat_proof = r;
    copy_stats();
    conflict_lits_.clear();
    model_.clear();
    std::vector<const FpConstraint*> used;
    if (r != nullptr) {
      std::vector<Engine::Proof*> stack{r};
      // Proof nodes are shared, so visited ones are skipped; otherwise a leaf could be reported
      // repeatedly and the walk could grow exponentially.
      hsh::HashSet<Engine::Proof*> seen;
      while (!stack.empty()) {
        Engine::Proof* p = stack.back();
        stack.pop_back();
        if (!seen.insert(p).second) continue;
        if (p->is_hyp()) {
          used.push_back(p->constraint());
          continue;
        }
        for (Engine::Proof* q : p->premises()) stack.push_back(q);
      }
    } else {
      for (FpConstraint* c : engine.constraints) {
        Engine::Proof* p = engine.proof_of(c);
        if (p != nullptr && p->is_hyp()) used.push_back(c);
      }
    }
    std::vector<TheoryLit> rounding_lits;
    for (const FpConstraint* c : used) {
      // The cast is valid because hypothesis proofs are created only for the literal constraints
      // built above; learnt clauses have a resolution or no proof.
      const TheoryLit l = static_cast<const FpTLitConstraint*>(c)->lit;
      conflict_lits_.push_back(l);
      auto it = atom_roundings_.find(l.atom());
      if (it == atom_roundings_.end()) continue;
      // The refutation may have used the fixed value of a symbolic rounding in this atom. The
      // literal that fixed it must then join the conflict, or the conflict would claim too much.
      for (const Term_* t : it->second) {
        auto rr = rounding_reasons_.find(t);
        if (rr != rounding_reasons_.end()) rounding_lits.push_back(rr->second);
      }
    }
    conflict_lits_.insert(conflict_lits_.end(), rounding_lits.begin(),
                          rounding_lits.end());
    status_ = l_False;
    if (FpIntervalProof* p = proof_manager.get_unsat_proof();
        proofs && p != nullptr) {
      // The proof manager is local to the check, so the proof needs a reference of its own to
      // survive the return.
      p->retain();
      conflict_proof_ = p;
      if (!rounding_lits.empty()) {
        std::vector<const Term_*> atoms;
        for (TheoryLit l : rounding_lits) atoms.push_back(l.atom());
        conflict_proof_ = new FpIntervalSymbolicRounding(p, std::move(atoms));
      }
    }
    return false;
  };

  // Each hypothesis is examined once up front, since watch lists react to trail entries and there
  // may be none yet. A conflict stops the loop and is picked up at level 0 below.
  for (FpConstraint* c : engine.constraints)
    if (!engine.propagate(c)) break;

  // Counted in learnt clauses, the restart interval grows by half and is truncated to an integer:
  // 10, 15, 22, 33.
  std::uint64_t restart_limit = 10, since_restart = 0, polls = 0;
  const std::size_t hyp_count = engine.constraints.size();
  for (;;) {
    if (termination_test != nullptr) (*termination_test)();
    copy_stats();
    if (engine.conflict == nullptr) {
      bool conflict = false;
      while (!conflict && engine.qhead < trail.size()) {
        // A time-out stops the search with the unknown answer.
        if ((++polls & 1023) == 0 && termination_test != nullptr)
          (*termination_test)();
        // The loop covers entries added while it runs: deductions land at the end of the trail and
        // are reached later through qhead.
        const FpBoundElement* e = trail.bounds[engine.qhead++];
        if (engine.log_on(4))
          engine.log(4) << "propagating: " << e->to_str() << endlog;
        const auto* ws = deps.watches(e->term());
        if (ws == nullptr) continue;
        for (std::size_t k = 0; k < ws->size(); ++k) {
          if (!engine.propagate((*ws)[k])) {
            ++engine.conflicts;
            conflict = true;
            break;
          }
        }
      }
      if (!conflict) {
        // The level is opened before the decision is enqueued, so level_starts holds the
        // decision's own index and the entry does not count as part of the root trail. If there is
        // nothing to decide, the level is taken back below.
        engine.level_starts.push_back(trail.size());
        const FpBoundElement* d = decisions.decide();
        if (d == &domain.top) {
          if (engine.log_on(4))
            engine.log(4) << "no decision possible" << endlog;
          engine.level_starts.pop_back();
          copy_stats();
          model_.clear();
          // The lower end of a leaf's interval becomes its value; numerals are left out because
          // evaluate reads them directly.
          for (const auto& [t, I] : trail.values)
            if (is_interval_leaf(mgr, t) && !mgr->is_number(t->get_symbol()))
              model_[t] = I.lower();
          // Operations without projections are not narrowed: the model is
          // only a model when every hypothesis holds in it.
          for (std::size_t k = 0; k < hyp_count; ++k) {
            // Learnt clauses are appended after the hypotheses, so indices below hyp_count refer
            // to literal constraints and the cast is valid.
            const TheoryLit l =
                static_cast<const FpTLitConstraint*>(engine.constraints[k])
                    ->lit;
            // A literal that cannot be evaluated counts like a false one. Neither proves
            // unsatisfiability, so the check ends in an error with the status still undefined.
            if (holds_in_model(l) != l_True) {
              model_.clear();
              std::ostringstream s;
              s << "unknown (the interval model does not satisfy "
                << outtlit{mgr, l} << ")";
              throw error(s.str());
            }
          }
          status_ = l_True;
          return true;
        }
        if (engine.log_on(2))
          engine.log(2) << "got decision: " << d->to_str() << endlog;
        engine.enqueue(d, nullptr);
        ++engine.decisions_made;
        continue;
      }
    }
    // A conflict.
    if (engine.level() == 0) return inconsistent(engine.build_unsat_proof());
    std::vector<const FpBoundElement*>& learnt = engine.learnt;
    learnt.clear();
    Engine::Proof* proof = nullptr;
    const int b = engine.analyze(learnt, &proof);
    if (b < 0) return inconsistent(proof);
    std::vector<const FpBoundElement*> clause;
    for (const FpBoundElement* e : learnt)
      clause.push_back(domain.new_element(e->negation()));
    domain.remove_redundant(clause, engine.proof_manager);
    // The front is the negation of the latest marked bound, the one literal of the clause that the
    // backjump leaves open. The order produced by analyze therefore matters here.
    const FpBoundElement* asserted = clause.front();
    FpConstraint* c = domain.get_constraint(clause);
    if (engine.log_on(4))
      engine.log(4) << "learnt constraint: " << c->to_str() << endlog;
    engine.do_add_constraint(c, proof, engine.constraints);
    ++engine.learnts;
    // The order counts: the conflicting levels have to go before the new bound is enqueued, and
    // clearing conflict lets the next round propagate. With the clause as its reason, the bound
    // can be resolved away in later conflicts.
    engine.backtrack(static_cast<std::size_t>(b));
    engine.conflict = nullptr;
    engine.enqueue(asserted, c);
    if (++since_restart >= restart_limit) {
      if (engine.log_on(2))
        engine.log(2) << "restarting after " << engine.conflicts << " conflicts"
                      << endlog;
      restart_limit = static_cast<std::uint64_t>(restart_limit * 1.5);
      // A restart drops the decisions and what followed from them but keeps the root bounds and
      // the learnt clauses, so the progress made is not lost.
      engine.backtrack(0);
      ++engine.restarts;
      since_restart = 0;
    }
  }
}

// ---- Models ----

bool FpAcdclSolver::rounding_value(const Term_* t, RM& out) const {
  // Finds the mode of a constant directly, and that of a symbolic rounding through the equality
  // that fixed it in the last check, where the constant may be on either side. False means the
  // mode is not known.
  const unsigned c = to_concrete_rounding(mgr, t);
  if (c != 4) {
    out = static_cast<RM>(c);
    return true;
  }
  auto it = rounding_reasons_.find(t);
  if (it == rounding_reasons_.end()) return false;
  const Term_* a = it->second.atom();
  const Term_* k = a->get_child(0) == t ? a->get_child(1) : a->get_child(0);
  out = static_cast<RM>(to_concrete_rounding(mgr, k));
  return true;
}

// Computes a term bottom-up from the leaf values in model_. It returns false as soon as a part has
// no value, such as a leaf outside the model, a rounding without a known mode or an operation not
// handled here.
bool FpAcdclSolver::evaluate(const Term_* t, IEEEFloat& out) const {
  auto it = model_.find(t);
  if (it != model_.end()) {
    out = it->second;
    return true;
  }
  std::uint64_t e = 0, m = 0;
  if (!mgr->is_fp_type(t->get_type(), &e, &m)) return false;
  const IEEEFloat::format f(e, m);
  QNumber bits;
  if (t->get_arity() == 0) {
    if (!mgr->is_number(t->get_symbol(), &bits)) return false;
    out = IEEEFloat::from_bits(bits, f);
    return true;
  }
  const Symbol* s = t->get_symbol();
  const SymbolTag::tag tag = mgr->get_tag(s);
  IEEEFloat a, b;
  RM mode = RM::ROUND_EVEN;
  switch (tag) {
    case SymbolTag::FP_ADD:
    case SymbolTag::FP_SUB:
    case SymbolTag::FP_MUL:
    case SymbolTag::FP_DIV:
      if (!rounding_value(t->get_child(0), mode) ||
          !evaluate(t->get_child(1), a) || !evaluate(t->get_child(2), b))
        return false;
      // The operation works in place on the left operand, so the mode is set there just before it.
      // Child 0 of the term is the rounding, which puts the operands at 1 and 2.
      a.rm = mode;
      if (tag == SymbolTag::FP_ADD)
        a += b;
      else if (tag == SymbolTag::FP_SUB)
        a -= b;
      else if (tag == SymbolTag::FP_MUL)
        a *= b;
      else
        a /= b;
      out = a;
      return true;
    case SymbolTag::FP_SQRT:
      if (!rounding_value(t->get_child(0), mode) ||
          !evaluate(t->get_child(1), a))
        return false;
      a.rm = mode;
      a.sqrt();
      out = a;
      return true;
    case SymbolTag::FP_ROUND_TO_INT:
      if (!rounding_value(t->get_child(0), mode) ||
          !evaluate(t->get_child(1), a))
        return false;
      a.rm = mode;
      out = round(a);
      return true;
    case SymbolTag::FP_CAST:
      if (!rounding_value(t->get_child(0), mode) ||
          !evaluate(t->get_child(1), a))
        return false;
      a.rm = mode;
      // f is the format of the term's own type, which for a cast is the target and not the format
      // of the operand.
      a.set_format(f);
      out = a;
      return true;
    case SymbolTag::FP_NEG:
      if (!evaluate(t->get_child(0), a)) return false;
      a.self_neg();
      out = a;
      return true;
    case SymbolTag::FP_ABS:
      if (!evaluate(t->get_child(0), a)) return false;
      if (!a.is_nan()) a.set_sign(false);
      out = a;
      return true;
    default:
      return false;
  }
}

lbool FpAcdclSolver::holds_in_model(TheoryLit lit) const {
  const Term_* atom = lit.atom();
  IEEEFloat a, b;
  if (!evaluate(atom->get_child(0), a)) return l_Undef;
  bool v = false;
  switch (mgr->get_tag(atom->get_symbol())) {
    case SymbolTag::EQ:
      if (!evaluate(atom->get_child(1), b)) return l_Undef;
      // Term equality and floating-point equality need different comparisons: in SMT-LIB, NaN
      // equals itself under = but not under fp.eq, while the two zeros are equal under fp.eq but
      // not under =.
      v = packed_eq(a, b);
      break;
    case SymbolTag::FP_EQ:
      if (!evaluate(atom->get_child(1), b)) return l_Undef;
      v = ieee_cmp(a, b) == 0;
      break;
    case SymbolTag::FP_LT:
      if (!evaluate(atom->get_child(1), b)) return l_Undef;
      v = ieee_cmp(a, b) == -1;
      break;
    case SymbolTag::FP_LE:
      if (!evaluate(atom->get_child(1), b)) return l_Undef;
      v = ieee_cmp(a, b) == -1 || ieee_cmp(a, b) == 0;
      break;
    case SymbolTag::FP_ISNAN:
      v = a.is_nan();
      break;
    case SymbolTag::FP_ISINF:
      v = a.is_inf();
      break;
    case SymbolTag::FP_ISZERO:
      v = a.is_zero();
      break;
    case SymbolTag::FP_ISSUBNORMAL:
      v = a.is_subnormal();
      break;
    case SymbolTag::FP_ISNORMAL:
      v = a.is_normal();
      break;
    default:
      return l_Undef;
  }
  // The sign is applied last: a NaN test that yields true under a negated literal gives true !=
  // true, hence l_False. Undefined results have returned earlier and are not flipped.
  return v != lit.negated() ? l_True : l_False;
}

const Term_* FpAcdclSolver::get_model_value(const Term_* t) {
  std::uint64_t e = 0, m = 0;
  if (mgr->is_fp_type(t->get_type(), &e, &m)) {
    IEEEFloat v;
    if (!evaluate(t, v)) return nullptr;
    return mgr->make_fp_bits_number(v.get_bits(), e, m);
  }
  if (t->get_type() == mgr->get_fprounding_type()) {
    RM mode;
    if (!rounding_value(t, mode)) return nullptr;
    const Term_* consts[4] = {
        mgr->make_fprounding_even(), mgr->make_fprounding_zero(),
        mgr->make_fprounding_plus_inf(), mgr->make_fprounding_minus_inf()};
    // The mode serves as the index, so the array must keep the numbering of to_concrete_rounding.
    return consts[mode];
  }
  return nullptr;
}

lbool FpAcdclSolver::equal_in_model(const Term_* a, const Term_* b) {
  const Term_* va = get_model_value(a);
  const Term_* vb = get_model_value(b);
  if (va == nullptr || vb == nullptr) return l_Undef;
  // Compares the value terms by pointer, which relies on equal values yielding the same term.
  // Floating-point values are built from their bits, so the two zeros count as different.
  return va == vb ? l_True : l_False;
}

TheorySolver::Stats FpAcdclSolver::get_stats() const {
  Stats out;
  auto add = [&out](const char* name, auto v) {
    std::ostringstream s;
    // The fixed format with three digits affects the floating-point time, where 0.5 prints as
    // 0.500; the integer counters print unchanged.
    s << std::fixed << std::setprecision(3) << v;
    out.emplace_back(name, s.str());
  };
  add("acdcl decisions", search_stats_.decisions);
  add("acdcl conflicts", search_stats_.conflicts);
  add("acdcl propagations", search_stats_.propagations);
  add("acdcl learnts", search_stats_.learnts);
  add("acdcl restarts", search_stats_.restarts);
  add("interval propagation calls", icp_stats_.calls);
  add("interval propagation attempts", icp_stats_.attempts);
  add("interval propagations", icp_stats_.propagations);
  add("conflict generalization calls", abduction_stats_.calls);
  add("conflict search generalization attempts",
      abduction_stats_.search_attempts);
  add("conflict search generalizations",
      abduction_stats_.search_generalizations);
  add("conflict syntactic generalizations",
      abduction_stats_.syntactic_generalizations);
  add("conflict generalization time", abduction_stats_.time);
  return out;
}

}  // namespace fp
}  // namespace drvk
