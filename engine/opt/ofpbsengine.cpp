// Floating-point bit search. With b_k tied to bit n-1-k of the cost term's
// IEEE pattern (b_0 the sign, then the exponent and the significand from
// their most significant bits), step k assumes the decided bits and b_k at
// its aimed value. For one sign the patterns order by magnitude, so the
// aim is the pattern of the best value the decided bits allow: minimising,
// negative infinity, then (an exponent bit failed) the largest negative
// magnitude, or (the sign failed) positive zero; maximising the mirror.

#include "engine/opt/ofpbsengine.h"

#include <string>

#include "engine/opt/objective.h"
#include "engine/opt/obvbsengine.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

bool OFPBSEngine::should_handle(iterator it) {
  const Term_* t = (*it)->get_objective()->term;
  return mgr->is_fp_type(t->get_symbol()->get_output_type()) &&
         env->get_config()->theory.fp.opt_engine == 1;
}

int OFPBSEngine::check(iterator begin, iterator) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  return run_bit_search(env, saved, [&] { return do_ofpbs_search(begin); });
}

int exclude_nan(OptEnvironment* env, SavedModel& saved, OptSearch* s,
                const Term_* t, unsigned e, unsigned m) {
  TermManager* mgr = env->get_term_manager();
  const bool was_nan =
      bit_model_value(env, mgr->make_fp_isnan(bit_model_value(env, t))) ==
      mgr->get_true_term();
  env->assert_formula(mgr->make_not(mgr->make_equal(t, mgr->make_fp_nan(e, m))));
  if (!was_nan) return 2;
  const int r = env->do_check();
  if (r == -1) return -1;
  if (r == 0) {
    // Satisfiable, only not without NaN.
    s->search_step_unsat();
    return 1;
  }
  saved.save(env->get_model_store());
  return store_bit_solution(env, s, t) ? 2 : 1;
}

std::size_t OFPBSEngine::do_init_search(const Objective* o,
                                        std::vector<const Term_*>& vars) {
  const auto* fo = static_cast<const FpObjective*>(o);
  const std::size_t n = fo->format.exp_width + fo->format.mant_width + 1;
  const Term_* bits = mgr->make_fp_as_ieeebv(o->cost_term);
  const Term_* one = mgr->make_bv_number(1, 1);
  vars.clear();
  vars.reserve(n);
  const Term_* f = mgr->get_true_term();
  for (std::size_t i = n; i-- > 0;) {
    const Term_* b = mgr->make_constant(mgr->make_unique_symbol(
        ".ofpbs_dynattr_" + std::to_string(i), mgr->get_bool_type()));
    const Term_* e = mgr->make_equal(mgr->make_bv_extract(i, i, bits), one);
    f = mgr->make_and(f, mgr->make_and(mgr->make_or(mgr->make_not(b), e),
                                       mgr->make_or(b, mgr->make_not(e))));
    vars.push_back(b);
  }
  env->assert_formula(f);
  return n;
}

OFPBSEngine::attractor OFPBSEngine::init_expected_values(
    std::vector<bool>& expected, int goal, unsigned e, unsigned m) {
  expected.clear();
  expected.reserve(e + m + 1);
  const bool minimise = goal == Objective::minimize;
  expected.push_back(minimise);
  expected.insert(expected.end(), e, true);
  expected.insert(expected.end(), m, false);
  return minimise ? minus_inf : plus_inf;
}

void OFPBSEngine::update_expected_values(std::vector<bool>& expected,
                                         attractor& a, bool value, unsigned i,
                                         unsigned e, unsigned m) {
  expected[i] = value;
  const attractor before = a;
  if (a == minus_inf || a == plus_inf) {
    const bool minus = a == minus_inf;
    if (i == 0) {
      if (value != minus) a = minus ? plus_zero : minus_zero;
    } else if (i <= e) {
      if (!value) a = minus ? minus_max : plus_max;
    } else if (value) {
      a = none;
    }
  }
  if (a == before) return;
  if (a == minus_zero || a == plus_zero)
    for (unsigned k = 1; k <= e; ++k) expected[k] = false;
  if (a == minus_max || a == plus_max)
    for (unsigned k = e + 1; k <= e + m; ++k) expected[k] = true;
}

void OFPBSEngine::do_set_polarity_and_branching(
    const std::vector<const Term_*>& vars, const std::vector<bool>& expected,
    std::size_t start, unsigned e, unsigned, attractor a) {
  const auto& fp = env->get_config()->theory.fp;
  const bool p = fp.opt_polarity, b = fp.opt_branch_preference;
  const bool safe = fp.opt_safe_bits_only;
  if (!p && !b) return;
  if (start < vars.size()) {
    std::size_t last = vars.size() - 1;
    if (start == 0 && safe)
      last = 0;
    else if (start > 0 && safe && (a == minus_inf || a == plus_inf) &&
             start < e)
      last = e;
    for (std::size_t k = start; k <= last; ++k)
      env->add_preferred_for_branching(vars[k], !p            ? l_Undef
                                                : expected[k] ? l_True
                                                              : l_False);
  }
  if (!b) env->clear_preferred_for_branching();
}

int OFPBSEngine::do_ofpbs_search(iterator it) {
  OptSearch* s = *it;
  const Objective* o = s->get_objective();
  const Term_* t = o->term;
  const auto* fo = static_cast<const FpObjective*>(o);
  const unsigned e = static_cast<unsigned>(fo->format.exp_width);
  const unsigned m = static_cast<unsigned>(fo->format.mant_width);
  std::vector<const Term_*> vars;
  std::vector<bool> expected;
  const std::size_t n = do_init_search(o, vars);
  attractor a = init_expected_values(expected, o->goal, e, m);
  do_set_polarity_and_branching(vars, expected, 0, e, m, a);
  int r = first_bit_check(env, saved, s, t);
  if (r != 2) return r;
  r = exclude_nan(env, saved, s, t, e, m);
  if (r != 2) return r;
  std::vector<TheoryLit> assumptions;
  for (std::size_t k = 0; k < n && a != none; ++k) {
    const bool current = bit_model_value(env, vars[k]) == mgr->get_true_term();
    if (expected[k] == current) {
      assumptions.emplace_back(vars[k], !current);
      continue;
    }
    assumptions.emplace_back(vars[k], current);
    do_set_polarity_and_branching(vars, expected, k, e, m, a);
    r = env->check_with_assumptions(assumptions);
    if (r == 0) {
      assumptions.back() = TheoryLit(vars[k], !current);
      saved.restore(env);
      update_expected_values(expected, a, current, static_cast<unsigned>(k),
                             e, m);
    } else if (r == 1) {
      saved.save(env->get_model_store());
      if (!store_bit_solution(env, s, t)) return 1;
    } else {
      return -1;
    }
  }
  s->search_step_unsat();
  return 1;
}

}  // namespace drvk::opt
