// Floating-point pivot search. With W = e + m the sign position, step k
// decides bit c = W - k of the pivot: the pivot is the least favourable
// value with the bits above c decided and bit c at its better value, and a
// check asks for the objective not worse than it. An unsatisfiable step
// keeps the objective worse than the pivot and turns bit c back at the
// next step.

#include "engine/opt/ofpblsengine.h"

#include <gmpxx.h>

#include <algorithm>

#include "engine/opt/objective.h"
#include "engine/opt/obvbsengine.h"
#include "engine/opt/ofpbsengine.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

namespace {

mpz_class bits_of(const QNumber& q) { return q.to_mpq().get_num(); }

void set_bit(mpz_class& z, unsigned i, bool v) {
  if (v)
    mpz_setbit(z.get_mpz_t(), i);
  else
    mpz_clrbit(z.get_mpz_t(), i);
}

bool bit(const mpz_class& z, unsigned i) {
  return mpz_tstbit(z.get_mpz_t(), i) != 0;
}

bool is_nan_pattern(const mpz_class& z, unsigned e, unsigned m) {
  bool exp_ones = true, frac = false;
  for (unsigned k = m; k < m + e; ++k) exp_ones = exp_ones && bit(z, k);
  for (unsigned k = 0; k < m; ++k) frac = frac || bit(z, k);
  return exp_ones && frac;
}

}  // namespace

bool OFPBLSEngine::should_handle(iterator it) {
  const Term_* t = (*it)->get_objective()->term;
  return mgr->is_fp_type(t->get_symbol()->get_output_type()) &&
         env->get_config()->theory.fp.opt_engine == 2;
}

int OFPBLSEngine::check(iterator begin, iterator) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  return run_bit_search(env, saved, [&] { return do_ofpbls_search(begin); });
}

void OFPBLSEngine::update_fp_piv(const Objective* o, QNumber& pivot,
                                 unsigned e, unsigned m, unsigned step,
                                 bool last_unsat) {
  const unsigned w = e + m;
  const bool minimise = o->goal == Objective::minimize;
  mpz_class z = bits_of(pivot);
  if (step == 0) {
    z = 0;
    set_bit(z, w, minimise);
  } else {
    const unsigned c = w - step;
    if (last_unsat) set_bit(z, c + 1, !bit(z, c + 1));
    const bool up = minimise ? bit(z, w) : !bit(z, w);
    set_bit(z, c, up);
    for (unsigned k = 0; k < c; ++k) set_bit(z, k, !up);
    bool exp_ones = true;
    for (unsigned k = w - e; k < w; ++k) exp_ones = exp_ones && bit(z, k);
    if (exp_ones)
      for (unsigned k = 0; k < std::min(c, m); ++k) set_bit(z, k, false);
  }
  pivot = QNumber(z, mpz_class(1));
}

int OFPBLSEngine::do_ofpbls_search(iterator it) {
  OptSearch* s = *it;
  const Objective* o = s->get_objective();
  const Term_* t = o->term;
  const auto* fo = static_cast<const FpObjective*>(o);
  const unsigned e = static_cast<unsigned>(fo->format.exp_width);
  const unsigned m = static_cast<unsigned>(fo->format.mant_width);
  int r = first_bit_check(env, saved, s, t);
  if (r != 2) return r;
  r = exclude_nan(env, saved, s, t, e, m);
  if (r != 2) return r;
  QNumber pivot(0);
  bool last_unsat = false;
  for (unsigned step = 0; step <= e + m; ++step) {
    update_fp_piv(o, pivot, e, m, step, last_unsat);
    if (is_nan_pattern(bits_of(pivot), e, m)) break;
    const Term_* p = mgr->make_fp_bits_number(pivot, e, m);
    const Term_* g = s->make_not_worse_than(p);
    if (bit_model_value(env, g) == mgr->get_true_term()) {
      env->assert_formula(g);
      last_unsat = false;
      continue;
    }
    env->push_backtrack_point();
    env->assert_formula(g);
    r = env->do_check();
    if (r == 0) {
      env->pop_backtrack_point();
      env->assert_formula(s->make_worse_than(p));
      saved.restore(env);
      last_unsat = true;
    } else if (r == 1) {
      saved.save(env->get_model_store());
      const bool ok = store_bit_solution(env, s, t);
      env->pop_backtrack_point();
      saved.restore(env);
      if (!ok) return 1;
      last_unsat = false;
    } else {
      env->pop_backtrack_point();
      return -1;
    }
  }
  s->search_step_unsat();
  return 1;
}

}  // namespace drvk::opt
