/*
 * Computes Craig interpolants from interval proofs. get_interpolant() stores the classifier,
 * clears the per-proof tables and picks a method by the kind of proof: a direct answer for
 * rounding lemmas, the equality-logic interpolator for clashing rounding modes, and otherwise a
 * walk over the proof graph. That walk first colours the leaves, then gives nodes their partial
 * interpolants bottom-up, with the handlers passing results through `cache`. The cache, the work
 * stack and the colour tables are shared members, so runs on one object must not overlap, and
 * do_get_interpolant() needs the classifier to be set first.
 */
#include "engine/theory/fp/fpicinterpolator.h"

#include <fstream>

#include "engine/config/configuration.h"
#include "engine/proofs/eqsubstinterpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/apitracer.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufinterpolator.h"
#include "engine/theory/iesimplifier.h"

namespace drvk::fp {

using TAC = itp::TheoryAtomClassifier;

FpIntervalInterpolator::FpIntervalInterpolator(
    TermManager* m, bool inline_equalities, itp::Interpolator::Algorithm a)
    : mgr(m), inline_eqs(inline_equalities), algorithm(a) {}

const Term_* FpIntervalInterpolator::term_of(TheoryLit l) const {
  return l.negated() ? mgr->make_not(l.atom()) : l.atom();
}

const Term_* FpIntervalInterpolator::get_interpolant(TAC* c,
                                                     FpIntervalProof* proof) {
  cache.clear();
  lit_colors.clear();
  bound_colors.clear();
  proof_colors.clear();
  to_process.clear();
  classifier = c;
  if (auto* r = dynamic_cast<FpRoundingLemma*>(proof)) {
    // The side that owns the rounding term is contradictory by itself: A's contradiction gives
    // false, B's gives true, and a shared term is counted as B's.
    const int s = classifier->classify(r->term, false);
    if (s == TAC::A_LOCAL) return mgr->get_false_term();
    if (s == TAC::B_LOCAL || s == TAC::AB_COMMON) return mgr->get_true_term();
    throw error("uncolorable rounding variable");
  }
  if (auto* s = dynamic_cast<FpIntervalSymbolicRounding*>(proof))
    return get_rounding_interpolant(s);
  if (auto* r = dynamic_cast<FpRoundingEqProof*>(proof)) {
    // Built on the first use and kept for later calls: four modes give 3 + 2 + 1 = 6 pairs.
    if (rounding_eqs.empty()) {
      const Term_* consts[4] = {
          mgr->make_fprounding_even(), mgr->make_fprounding_zero(),
          mgr->make_fprounding_plus_inf(), mgr->make_fprounding_minus_inf()};
      for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
          rounding_eqs.push_back(
              make_interface_equality(mgr, consts[i], consts[j]));
    }
    // The modes' disequalities belong to both sides.
    for (const Term_* eq : rounding_eqs) {
      classifier->add_A_atom(eq);
      classifier->add_B_atom(eq);
    }
    euf::Interpolator itp(mgr, r->solver);
    return itp.get_interpolant(classifier, r->proof);
  }
  return do_get_interpolant(proof);
}

// The inner proof's lemmas hold under the rounding equalities R, which are
// no hypotheses of it. Those over local roundings lie on the side of their
// rounding; those over shared ones are lent to the other side as well: with
// I* the inner proof's interpolant for A and R_B against B and R_A, the
// interpolant is R_A and (R_B implies I*).
const Term_* FpIntervalInterpolator::get_rounding_interpolant(
    FpIntervalSymbolicRounding* s) {
  std::vector<TheoryLit> ra, rb;
  std::vector<const Term_*> lent_a, lent_b;
  for (const Term_* eq : s->eqs) {
    const int st = classifier->classify_atom(eq);
    const Term_* r = eq->get_child(0);
    // The constant can stand on either side of the equality; r ends as the other side, whose
    // symbols decide whether the equality is lent.
    if (is_rounding_constant(r)) r = eq->get_child(1);
    const bool shared = classifier->classify(r, false) == TAC::AB_COMMON;
    if (st == TAC::A_LOCAL || st == TAC::AB_COMMON) {
      ra.push_back(TheoryLit(eq, false));
      if (shared) lent_a.push_back(eq);
    } else if (st == TAC::B_LOCAL) {
      rb.push_back(TheoryLit(eq, false));
      if (shared) lent_b.push_back(eq);
    } else {
      throw error("bad status hyp");
    }
  }
  if (inline_eqs) {
    // Here the rounding equalities join the hypotheses of their own sides, so the result needs
    // none of the wrapping done below.
    if (const Term_* t = get_eq_interpolant(s->proof, &ra, &rb)) return t;
  }
  const Term_* itp = do_get_interpolant(s->proof, false);
  // With one lent equality e of A and none of B, pre stays true and the result is e and (not true
  // or I*), which amounts to e and I*.
  const Term_* pre = mgr->get_true_term();
  for (const Term_* eq : lent_b) pre = mgr->make_and(pre, eq);
  itp = mgr->make_or(mgr->make_not(pre), itp);
  for (const Term_* eq : lent_a) itp = mgr->make_and(eq, itp);
  return itp;
}

bool FpIntervalInterpolator::is_rounding_constant(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return mgr->is_fprounding_even(s) || mgr->is_fprounding_zero(s) ||
         mgr->is_fprounding_plus_inf(s) || mgr->is_fprounding_minus_inf(s);
}

const Term_* FpIntervalInterpolator::do_get_interpolant(FpIntervalProof* proof,
                                                        bool try_eqs) {
  if (inline_eqs && try_eqs) {
    if (const Term_* t = get_eq_interpolant(proof)) return t;
  }
  // Colours come first since the handlers look them up. leaves() inside it also uses the cache and
  // the stack, hence the fresh start after it.
  assign_colors(proof);
  cache.clear();
  to_process.clear();
  to_process.push_back(proof);
  while (!to_process.empty()) {
    FpIntervalProof* p = to_process.back();
    // A node with several parents can be on the stack more than once; later copies are just
    // popped.
    if (p != nullptr && find_in_cache(p) != nullptr) {
      to_process.pop_back();
      continue;
    }
    if (auto* h = dynamic_cast<FpIntervalHyp*>(p))
      handle_hyp(h);
    else if (auto* l = dynamic_cast<FpIntervalLemma*>(p))
      handle_lemma(l);
    else if (auto* r = dynamic_cast<FpIntervalRes*>(p))
      handle_res(r);
    else
      throw error("unknown proof step");
  }
  return find_in_cache(proof);
}

std::vector<FpIntervalProof*> FpIntervalInterpolator::leaves(
    FpIntervalProof* proof) {
  std::vector<FpIntervalProof*> out;
  cache.clear();
  to_process.clear();
  to_process.push_back(proof);
  while (!to_process.empty()) {
    FpIntervalProof* p = to_process.back();
    to_process.pop_back();
    if (p == nullptr || cache.find(p) != cache.end()) continue;
    // The cache serves as the visited set here. Its null entries look like missing ones to
    // find_in_cache(), and it is emptied again before returning.
    cache[p] = nullptr;
    if (auto* r = dynamic_cast<FpIntervalRes*>(p)) {
      // Pushed in reverse, with the premise last, so that the premise is popped first and the
      // steps follow in order.
      for (auto it = r->steps.rbegin(); it != r->steps.rend(); ++it)
        to_process.push_back(it->second);
      to_process.push_back(r->premise);
    } else {
      out.push_back(p);
    }
  }
  cache.clear();
  return out;
}

std::vector<FpIntervalHyp*> FpIntervalInterpolator::hypotheses(
    FpIntervalProof* proof) {
  std::vector<FpIntervalHyp*> out;
  for (FpIntervalProof* p : leaves(proof))
    if (auto* h = dynamic_cast<FpIntervalHyp*>(p)) out.push_back(h);
  return out;
}

const Term_* FpIntervalInterpolator::get_eq_interpolant(
    FpIntervalProof* proof, const std::vector<TheoryLit>* more_a,
    const std::vector<TheoryLit>* more_b) {
  std::vector<TheoryLit> a, b;
  if (more_a != nullptr) a = *more_a;
  if (more_b != nullptr) b = *more_b;
  for (FpIntervalHyp* h : hypotheses(proof)) {
    const int s = classifier->classify_atom(h->lit.atom());
    // A hypothesis that both sides hold is one of B's.
    if (s == TAC::A_LOCAL) {
      a.push_back(h->lit);
      proof_colors[h] = 0;
    } else if (s == TAC::B_LOCAL || s == TAC::AB_COMMON) {
      b.push_back(h->lit);
      proof_colors[h] = 1;
    } else {
      throw error("bad status hyp");
    }
  }
  itp::EqSubstInterpolator eq(mgr, classifier);
  const Term_* r = eq.get_interpolant(a, b);
  // Without a result the colours are dropped, and assign_colors() sets them afresh from the
  // classifier.
  if (r == nullptr) proof_colors.clear();
  return r;
}

// Records the classifier's raw colours of the leaves; project() applies the algorithm when they
// are read. A colour other than A, B or shared ends in an error.
void FpIntervalInterpolator::assign_colors(FpIntervalProof* proof) {
  for (FpIntervalProof* p : leaves(proof)) {
    if (auto* h = dynamic_cast<FpIntervalHyp*>(p)) {
      const Term_* atom = h->lit.atom();
      // c tells which side asserted the atom, lc which side its symbols belong to. An atom
      // asserted by A may use just shared symbols, but one whose symbols are local to B must come
      // from B.
      const int c = classifier->classify_atom(atom);
      if (c != TAC::A_LOCAL && c != TAC::B_LOCAL && c != TAC::AB_COMMON)
        throw error("unclassifiable hyp");
      const int lc = classifier->classify(atom, false);
      if ((lc == TAC::B_LOCAL && c != TAC::B_LOCAL) ||
          (lc == TAC::A_LOCAL && c != TAC::A_LOCAL))
        throw error("mismatch between hyp and lit color");
      if (lc != TAC::A_LOCAL && lc != TAC::B_LOCAL && lc != TAC::AB_COMMON)
        throw error("uncolorable atom in hyp");
      proof_colors[p] = c;
      lit_colors[atom] = lc;
    } else if (auto* l = dynamic_cast<FpIntervalLemma*>(p)) {
      const FpBoundLit& first = l->lits[0];
      std::size_t from = 0;
      int c;
      // A lemma may start with a whole atom instead of a bound: var is then null, bound_term() is
      // the atom, and the bounds start at index 1. color() finds such an atom in lit_colors, which
      // the hypotheses fill.
      if (first.var != nullptr) {
        c = classifier->classify(first.to_lit(mgr).atom(), false);
      } else {
        c = classifier->classify_atom(first.bound_term());
        from = 1;
      }
      if (c != TAC::A_LOCAL && c != TAC::B_LOCAL && c != TAC::AB_COMMON)
        throw error("uncolorable atom in lemma");
      for (std::size_t i = from; i < l->lits.size(); ++i) {
        const FpBoundLit& b = l->lits[i];
        const int s = classifier->classify(b.var, false);
        // A bound that is local to the side opposite the lemma's is refused; shared bounds fit
        // either side.
        if ((s == TAC::B_LOCAL && c == TAC::A_LOCAL) ||
            (s == TAC::A_LOCAL && c == TAC::B_LOCAL))
          throw error("mixed lemma");
        if (s != TAC::A_LOCAL && s != TAC::B_LOCAL && s != TAC::AB_COMMON)
          throw error("uncolorable bound in lemma");
        bound_colors[{b.var, b.bound_term()}] = s;
      }
      proof_colors[p] = c;
    }
  }
}

int FpIntervalInterpolator::project(int c, bool for_proof) const {
  // Only shared items depend on the algorithm. A proof node comes out as A or B, while under the
  // symmetric system a shared literal stays shared and gets its own treatment as a pivot.
  if (c != TAC::AB_COMMON) return c;
  switch (algorithm) {
    case itp::Interpolator::MCMILLAN:
      return TAC::B_LOCAL;
    case itp::Interpolator::MCMILLAN_PRIME:
      return TAC::A_LOCAL;
    default:
      return for_proof ? TAC::B_LOCAL : TAC::AB_COMMON;
  }
}

int FpIntervalInterpolator::color(TheoryLit l) const {
  auto it = lit_colors.find(l.atom());
  if (it == lit_colors.end()) throw error("uncolored lit");
  return project(it->second, false);
}

int FpIntervalInterpolator::color(const FpBoundLit& l) const {
  if (l.var == nullptr) {
    auto it = lit_colors.find(l.bound_term());
    if (it == lit_colors.end()) throw error("uncolored bound");
    return project(it->second, false);
  }
  auto it = bound_colors.find({l.var, l.bound_term()});
  if (it == bound_colors.end()) throw error("uncolored bound");
  return project(it->second, false);
}

int FpIntervalInterpolator::color(const FpIntervalProof* p) const {
  auto it = proof_colors.find(p);
  if (it == proof_colors.end()) throw error("uncolored proof");
  return project(it->second, true);
}

const Term_* FpIntervalInterpolator::find_in_cache(
    const FpIntervalProof* p) const {
  auto it = cache.find(p);
  return it == cache.end() ? nullptr : it->second;
}

void FpIntervalInterpolator::store_in_cache(const FpIntervalProof* p,
                                            const Term_* t) {
  cache[p] = t;
}

void FpIntervalInterpolator::handle_hyp(FpIntervalHyp* h) {
  to_process.pop_back();
  const int c = color(h);
  const int lc = color(h->lit);
  const Term_* r;
  // For an A hypothesis over a shared atom p, McMillan colours p as B's and yields p, while the
  // inverse system colours it A's and yields false.
  if (c == TAC::A_LOCAL)
    r = lc == TAC::A_LOCAL ? mgr->get_false_term() : term_of(h->lit);
  else if (c == TAC::B_LOCAL)
    r = lc == TAC::B_LOCAL ? mgr->get_true_term()
                           : mgr->make_not(term_of(h->lit));
  else
    throw error("bad color for hyp");
  store_in_cache(h, r);
}

void FpIntervalInterpolator::handle_lemma(FpIntervalLemma* l) {
  to_process.pop_back();
  const int c = color(l);
  if (c == TAC::AB_COMMON) throw error("bad color for lemma");
  const Term_* r = mgr->get_false_term();
  for (const FpBoundLit& b : l->lits) {
    const int col = color(b);
    // Keeps the literals that do not belong to the lemma's own side. An A lemma yields their
    // disjunction and a B lemma its negation, so with none kept the results are false and true.
    if (col == TAC::AB_COMMON || (col == TAC::B_LOCAL && c == TAC::A_LOCAL) ||
        (col == TAC::A_LOCAL && c == TAC::B_LOCAL))
      r = mgr->make_or(r, term_of(b.to_lit(mgr)));
    else if (col != TAC::A_LOCAL && col != TAC::B_LOCAL)
      throw error("bad status for literal in lemma");
  }
  store_in_cache(l, c == TAC::A_LOCAL ? r : mgr->make_not(r));
}

void FpIntervalInterpolator::handle_res(FpIntervalRes* r) {
  bool ready = true;
  if (find_in_cache(r->premise) == nullptr) {
    to_process.push_back(r->premise);
    ready = false;
  }
  for (auto& [pivot, p] : r->steps)
    if (find_in_cache(p) == nullptr) {
      to_process.push_back(p);
      ready = false;
    }
  // The node stays on the stack until its children are in the cache, so it is visited again once
  // they are done.
  if (!ready) return;
  to_process.pop_back();
  const Term_* i = find_in_cache(r->premise);
  // Folds the chain from the left: i is the partial interpolant of the resolvent so far, j that of
  // the next step.
  for (auto& [pivot, p] : r->steps) {
    const Term_* j = find_in_cache(p);
    const int col = color(pivot);
    if (col == TAC::B_LOCAL) {
      i = mgr->make_and(i, j);
    } else if (col == TAC::A_LOCAL) {
      i = mgr->make_or(i, j);
    } else if (col == TAC::AB_COMMON) {
      // A shared pivot selects between the two: where it holds the formula reduces to i, where it
      // fails to j.
      const Term_* t = term_of(~pivot.to_lit(mgr));
      i = mgr->make_and(mgr->make_or(t, i), mgr->make_or(mgr->make_not(t), j));
    } else {
      throw error("bad status for pivot");
    }
  }
  store_in_cache(r, i);
}

// ---- Diagnostics ----

void FpIntervalInterpolator::debug_dump_interpolation_check(
    FpIntervalProof* proof, const Term_* itp) {
  // One counter for all instances, so successive dumps get file names with 0, 1, 2 and so on.
  static unsigned counter = 0;
  const Term_* a = mgr->get_true_term();
  const Term_* b = mgr->get_true_term();
  for (FpIntervalHyp* h : hypotheses(proof)) {
    // Reads the colours left by the last run, so the same proof must have been interpolated first.
    const int c = color(h);
    if (c == TAC::A_LOCAL)
      a = mgr->make_and(a, term_of(h->lit));
    else if (c == TAC::B_LOCAL)
      b = mgr->make_and(b, term_of(h->lit));
    else
      throw error("bad status hyp");
  }
  const std::string n = std::to_string(counter);
  auto write = [this](const std::string& name, const Term_* f) {
    std::ofstream out(name, std::ios::trunc);
    SmtLib2TermPrinter printer(mgr, nullptr, "", "", false);
    printer.print_formula(out, f);
    out << "(check-sat)" << std::endl;
  };
  write("a_impl_itp_" + n + ".smt2", mgr->make_and(a, mgr->make_not(itp)));
  write("b_and__itp_" + n + ".smt2", mgr->make_and(b, itp));
  ++counter;
}

void FpIntervalInterpolator::debug_dump_interpolation_query(
    FpIntervalProof* proof, const char* filename) {
  std::vector<const Term_*> a, b;
  for (FpIntervalHyp* h : hypotheses(proof)) {
    const int s = classifier->classify_atom(h->lit.atom());
    if (s != TAC::A_LOCAL && s != TAC::B_LOCAL && s != TAC::AB_COMMON)
      throw error("bad status hyp");
    // A shared hypothesis goes into both groups.
    if (s != TAC::B_LOCAL) a.push_back(term_of(h->lit));
    if (s != TAC::A_LOCAL) b.push_back(term_of(h->lit));
  }
  std::ofstream out(filename, std::ios::trunc);
  const Configuration config;
  SmtLib2ApiTracer tracer(&config, mgr, out, true, false);
  tracer.trace_set_interpolation_group(1);
  for (const Term_* t : a) tracer.trace_assert_formula(t);
  tracer.trace_set_interpolation_group(2);
  for (const Term_* t : b) tracer.trace_assert_formula(t);
  tracer.trace_check();
  tracer.trace_get_interpolant({1});
}

}  // namespace drvk::fp
