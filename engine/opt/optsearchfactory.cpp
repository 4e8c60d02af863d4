/*
 * Turns a term, or a list of terms for min-max and max-min, into a search for its best value. A
 * list is first reduced to one fresh constant bounded by its terms, after which every request
 * takes the same route: the type of the term selects arithmetic, bit-vector or floating-point
 * search. Each route names the cost by a constant, ties it to the term in the objective's
 * constraint and protects both from substitution. The objective built from these parts is owned by
 * the new search, whose single initial reference goes to the caller.
 */
#include "engine/opt/optsearchfactory.h"

#include "engine/opt/bvoptsearch.h"
#include "engine/opt/fpoptsearch.h"
#include "engine/opt/laoptsearch.h"
#include "engine/opt/optenvironment.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"

namespace drvk::opt {

namespace {
// Numbers the unnamed cost constants of the process.
std::uint32_t cost_counter = 0;
}  // namespace

OptSearchFactory::OptSearchFactory(OptEnvironment* e)
    : env(e), mgr(e->get_term_manager()), true_term(mgr->get_true_term()) {}

// True serves as the neutral constraint, to which `common_parts` adds the definition of the cost.
// The signedness matters for bit-vector terms only.
OptSearch* OptSearchFactory::make_minimize(const Term_* term,
                                           const std::string& id,
                                           bool is_signed) {
  return do_make_optsearch(Objective::minimize, term, id, is_signed, true_term);
}

OptSearch* OptSearchFactory::make_maximize(const Term_* term,
                                           const std::string& id,
                                           bool is_signed) {
  return do_make_optsearch(Objective::maximize, term, id, is_signed, true_term);
}

OptSearch* OptSearchFactory::make_minmax(const std::vector<const Term_*>& terms,
                                         const std::string& id,
                                         bool is_signed) {
  return make_bound(true, terms, id, is_signed);
}

OptSearch* OptSearchFactory::make_maxmin(const std::vector<const Term_*>& terms,
                                         const std::string& id,
                                         bool is_signed) {
  return make_bound(false, terms, id, is_signed);
}

const Term_* OptSearchFactory::make_cost_var(const Type* t,
                                             const std::string& name) {
  std::string n = name;
  // The counter is shared by all factories and never reset here, so unnamed costs become ".cost0",
  // ".cost1" and so on without repeating a number between environments.
  if (n.empty()) n = ".cost" + std::to_string(cost_counter++);
  return mgr->make_constant(mgr->make_symbol(n, t));
}

// Keeps a running type that starts at `t` and can only be replaced by real. For an integer term
// followed by a real one it starts as integer, finds that real is no subtype of it, and ends as
// real. On failure `widened` is not written; it may be null when only the answer is wanted.
bool OptSearchFactory::have_compatible_type(
    const Type* t, const std::vector<const Term_*>& terms,
    const Type** widened) const {
  const Type* r = t;
  for (const Term_* x : terms) {
    const Type* xt = x->get_type();
    if (mgr->is_subtype(xt, r)) continue;
    if (xt != mgr->get_real_type()) return false;
    r = xt;
  }
  if (widened != nullptr) *widened = r;
  return true;
}

// min-max: (and true (<= t_1 m) ... (<= t_n m)), minimise m; max-min the
// same with (<= m t_i), maximised. The fresh constant takes the widened
// type, so an integer term followed by a real one bounds a real maximum.
OptSearch* OptSearchFactory::make_bound(bool minmax,
                                        const std::vector<const Term_*>& terms,
                                        const std::string& id, bool is_signed) {
  const std::string kind = minmax ? "minmax" : "maxmin";
  // Must come before the type check, which reads the first term.
  if (terms.empty())
    throw Exception(kind + " objective: empty list of terms", true);
  const Type* t = nullptr;
  if (!have_compatible_type(terms[0]->get_type(), terms, &t))
    throw Exception(
        kind + " terms must have the same type: use conversion operators",
        true);
  // The constant stands for the bound itself. For min-max over values 3 and 7 the constraints
  // force m to be at least 7, and minimising m brings it down to exactly 7, the maximum of the
  // terms.
  const Term_* m = mgr->make_constant(mgr->make_unique_symbol(kind, t));
  const bool bv = mgr->is_bv_type(t);
  const Term_* c = true_term;
  for (const Term_* x : terms) {
    // Swapping the sides is the only difference between the two kinds: each term lies below m for
    // min-max and above it for max-min.
    const Term_* lo = minmax ? x : m;
    const Term_* hi = minmax ? m : x;
    const Term_* leq = mgr->is_fp_type(t) ? mgr->make_fp_le(lo, hi)
                       : !bv              ? mgr->make_leq(lo, hi)
                       : is_signed        ? mgr->make_bv_sle(lo, hi)
                                          : mgr->make_bv_ule(lo, hi);
    c = mgr->make_and(c, leq);
  }
  // The bounds travel as the constraint of the objective, so they hold wherever that constraint is
  // asserted. `id` names the cost constant that is set equal to m, not m itself.
  return do_make_optsearch(minmax ? Objective::minimize : Objective::maximize,
                           m, id, is_signed, c);
}

OptSearch* OptSearchFactory::do_make_optsearch(Objective::Goal goal,
                                               const Term_* term,
                                               const std::string& id,
                                               bool is_signed,
                                               const Term_* constraint) {
  const Type* t = term->get_type();
  OptSearch* s = nullptr;
  // Both arithmetic types share one search. `is_signed` is passed on to bit-vectors only, and a
  // type outside these families is refused before any search exists.
  if (t == mgr->get_real_type() || t == mgr->get_int_type())
    s = do_make_la_optsearch(goal, term, id, constraint);
  else if (mgr->is_bv_type(t))
    s = do_make_bv_optsearch(goal, term, id, is_signed, constraint);
  else if (mgr->is_fp_type(t))
    s = do_make_fp_optsearch(goal, term, id, constraint);
  else
    throw Exception("unsupported objective type", true);
  // Done here so that all the public makers hand out searches that report their models to the
  // factory's handler.
  if (partial_model_handler != nullptr)
    s->set_partial_model_handler(partial_model_handler);
  return s;
}

OptSearchFactory::Parts OptSearchFactory::common_parts(
    const Term_* term, const std::string& id, const Term_* constraint) {
  // The cost constant is made even when the term is itself a constant, so the constraint always
  // defines it. For x + y without an id the constraint gains .cost0 = x + y and the search works
  // on .cost0; for a plain constant x that has not been substituted it works on x directly.
  const Term_* cost = make_cost_var(term->get_type(), id);
  Parts p;
  p.constraint = mgr->make_and(constraint, mgr->make_equal(cost, term));
  // A constant that propagation has replaced in the formulas so far is
  // known to no solver: the search reasons on the cost constant instead.
  p.cost_term = mgr->is_constant(term->get_symbol()) &&
                        !env->is_substituted(term)
                    ? term
                    : cost;
  // The term and the constant the search reasons on must keep their meaning after later
  // simplification, as cuts and model values refer to them.
  env->protect_term(term);
  env->protect_term(p.cost_term);
  // The cost constant too: top-level propagation must not take it out of
  // the objective constraint that every model is checked against.
  env->protect_term(cost);
  return p;
}

OptSearch* OptSearchFactory::do_make_la_optsearch(Objective::Goal goal,
                                                  const Term_* term,
                                                  const std::string& id,
                                                  const Term_* constraint) {
  const Parts p = common_parts(term, id, constraint);
  // The search takes ownership of the objective and deletes it in its destructor.
  return new LaOptSearch(
      env, new LaObjective(goal, term, p.cost_term, p.constraint));
}

// Unsigned: sentinels -1 and 2^w; signed: -2^(w-1) - 1 and 2^(w-1). The
// extreme is the best representable value as a bit pattern.
OptSearch* OptSearchFactory::do_make_bv_optsearch(Objective::Goal goal,
                                                  const Term_* term,
                                                  const std::string& id,
                                                  bool is_signed,
                                                  const Term_* constraint) {
  std::uint64_t w = 0;
  mgr->is_bv_type(term->get_type(), &w);
  QNumber pow(1);
  // Repeated doubling in `QNumber` gives 2^w without the overflow a machine integer would have
  // from a width of 64 on.
  for (std::uint64_t i = 0; i < w; ++i) pow *= QNumber(2);
  QNumber lo, hi;
  if (is_signed) {
    hi = pow / QNumber(2);
    lo = hi.neg() - QNumber(1);
  } else {
    lo = QNumber(-1);
    hi = pow;
  }
  // The sentinels lie one step outside the range, so the best value is one step inside. For 8
  // signed bits they are -129 and 128, giving -128 for minimise and 127 for maximise.
  QNumber extreme =
      goal == Objective::minimize ? lo + QNumber(1) : hi - QNumber(1);
  // A negative extreme is turned into its two's complement pattern by adding 2^w: at 8 bits -128
  // becomes 128, the pattern 0x80. Unsigned extremes are never negative and stay unchanged.
  if (extreme.sign() < 0) extreme += pow;
  const Parts p = common_parts(term, id, constraint);
  return new BvOptSearch(
      env, new BvObjective(goal, term, p.cost_term, p.constraint, is_signed, w,
                           lo, hi, extreme));
}

// The extreme is the finite value next to the infinity on the goal's side:
// the most negative finite value for minimise, the largest for maximise.
OptSearch* OptSearchFactory::do_make_fp_optsearch(Objective::Goal goal,
                                                  const Term_* term,
                                                  const std::string& id,
                                                  const Term_* constraint) {
  std::uint64_t e = 0, m = 0;
  mgr->is_fp_type(term->get_type(), &e, &m);
  const IEEEFloat::format f(e, m);
  IEEEFloat extreme(f, IEEEFloat::ROUND_EVEN);
  // Starts at the infinity on the goal's side and steps back once, so no limit has to be worked
  // out from the widths. In single precision this gives the patterns 0xff7fffff for minimise and
  // 0x7f7fffff for maximise.
  extreme.self_inf(goal == Objective::minimize);
  extreme.next_representable(goal == Objective::minimize);
  const Parts p = common_parts(term, id, constraint);
  return new FpOptSearch(
      env, new FpObjective(goal, term, p.cost_term, p.constraint, f,
                           extreme.get_bits()));
}

}  // namespace drvk::opt
