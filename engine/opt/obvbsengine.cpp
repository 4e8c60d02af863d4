// Bit search. With b_k tied to bit w-1-k of the cost term and e_k that bit
// of the ideal value, step k assumes the decided bits and b_k = e_k; a
// model keeps e_k (and is the best so far), unsatisfiability fixes the
// other value and brings back the model before the step. Bits that the
// current model already gives their ideal value cost no check.

#include "engine/opt/obvbsengine.h"

#include <gmpxx.h>

#include <string>

#include "engine/env/modelstore.h"
#include "engine/opt/objective.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

const Term_* bit_model_value(OptEnvironment* env, const Term_* t) {
  ModelStore* m = env->get_model_store();
  // A fresh store has no values to read yet, so the model is built first; a store in another
  // state, such as one brought back by a restore, is read as it stands.
  if (m == nullptr || m->get_state() == ModelStore::FRESH) env->compute_model();
  return env->get_model_value(t);
}

bool store_bit_solution(OptEnvironment* env, OptSearch* s, const Term_* t) {
  s->candidate_optimum_store(bit_model_value(env, t));
  s->search_step_sat(false);
  return s->search_should_continue();
}

int run_bit_search(OptEnvironment* env, SavedModel& saved,
                   const std::function<int()>& search) {
  // Dropping a model left by an earlier run keeps the handler below from restoring one that does
  // not belong to this search.
  saved.reset();
  const int r = run_in_backtrack_point(
      env,
      [&](bool interrupted) {
        if (interrupted && !saved.empty()) saved.restore(env);
      },
      search);
  saved.reset();
  return r;
}

int first_bit_check(OptEnvironment* env, SavedModel& saved, OptSearch* s,
                    const Term_* t) {
  s->search_start();
  const int r = env->do_check();
  if (r == -1) return -1;
  if (r == 0) {
    s->search_step_unsat();
    return 0;
  }
  // Saved before the candidate is stored, so an interruption from here on finds a model to
  // restore.
  saved.save(env->get_model_store());
  return store_bit_solution(env, s, t) ? 2 : 1;
}

bool OBVBSEngine::should_handle(iterator it) {
  const Term_* t = (*it)->get_objective()->term;
  return mgr->is_bv_type(t->get_type()) &&
         env->get_config()->theory.bv.opt_engine == 2;
}

int OBVBSEngine::check(iterator begin, iterator) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  return run_bit_search(env, saved, [&] { return do_obvbs_search(begin); });
}

std::size_t OBVBSEngine::do_init_search(const Objective* o,
                                        std::vector<const Term_*>& vars,
                                        std::vector<bool>& expected) {
  const auto* bo = static_cast<const BvObjective*>(o);
  const std::size_t w = bo->width;
  const Term_* one = mgr->make_bv_number(1, 1);
  vars.clear();
  expected.clear();
  vars.reserve(w);
  expected.reserve(w);
  // The numerator holds the bit pattern itself, so the sign bit needs no special case: for a
  // signed maximum of width 4 the pattern is 0111 and the top variable expects false.
  const mpq_class ideal = bo->extreme_bits.to_mpq();
  const Term_* f = mgr->get_true_term();
  // Counting down puts bit w-1-k at index k, the order in which the search decides the bits.
  for (std::size_t i = w; i-- > 0;) {
    const Term_* b = mgr->make_constant(mgr->make_unique_symbol(
        ".obvbs_attr_" + std::to_string(i), mgr->get_bool_type()));
    const Term_* e =
        mgr->make_equal(mgr->make_bv_extract(i, i, o->cost_term), one);
    // Both directions are needed: the search assumes b as well as its negation, and either must
    // force the bit of the cost term.
    f = mgr->make_and(f, mgr->make_and(mgr->make_or(mgr->make_not(b), e),
                                       mgr->make_or(b, mgr->make_not(e))));
    vars.push_back(b);
    expected.push_back(mpz_tstbit(ideal.get_num_mpz_t(), i) != 0);
  }
  env->assert_formula(f);
  return w;
}

void OBVBSEngine::do_set_polarity_and_branching(
    const std::vector<const Term_*>& vars, const std::vector<bool>& expected,
    std::size_t start) {
  const bool p = env->get_config()->theory.bv.opt_polarity;
  const bool b = env->get_config()->theory.bv.opt_branch_preference;
  if (!p && !b) return;
  if (start >= vars.size()) return;
  // Variables before start are already fixed by assumptions. With the polarity option off a
  // variable is listed without a phase.
  for (std::size_t k = start; k < vars.size(); ++k)
    env->add_preferred_for_branching(vars[k], !p            ? l_Undef
                                              : expected[k] ? l_True
                                                            : l_False);
  if (!b) env->clear_preferred_for_branching();
}

int OBVBSEngine::do_obvbs_search(iterator it) {
  OptSearch* s = *it;
  const Term_* t = s->get_objective()->term;
  std::vector<const Term_*> vars;
  std::vector<bool> expected;
  const std::size_t w = do_init_search(s->get_objective(), vars, expected);
  do_set_polarity_and_branching(vars, expected, 0);
  int r = first_bit_check(env, saved, s, t);
  if (r != 2) return r;
  std::vector<TheoryLit> assumptions;
  for (std::size_t k = 0; k < w; ++k) {
    // With ideal 1111 and first model 1010, steps 0 and 2 cost nothing, and only steps 1 and 3 run
    // a check.
    const bool current = bit_model_value(env, vars[k]) == mgr->get_true_term();
    if (expected[k] == current) {
      // The second argument negates the literal, so !current pins the variable to its current
      // value and current asks for the opposite.
      assumptions.emplace_back(vars[k], !current);
      continue;
    }
    assumptions.emplace_back(vars[k], current);
    do_set_polarity_and_branching(vars, expected, k);
    r = env->check_with_assumptions(assumptions);
    if (r == 0) {
      // The flipped literal stays as an assumption, so later steps cannot change this bit. The
      // model must come back too, because the next step reads its variable from it.
      assumptions.back() = TheoryLit(vars[k], !current);
      saved.restore(env);
    } else if (r == 1) {
      // This model agrees with every assumption so far, which lets later steps accept matching
      // bits without a check.
      saved.save(env->get_model_store());
      if (!store_bit_solution(env, s, t)) return 1;
    } else {
      return -1;
    }
  }
  // Each bit now has its ideal value or was refuted given the higher ones. As a higher bit
  // outweighs all lower ones together, the last stored candidate is optimal.
  s->search_step_unsat();
  return 1;
}

}  // namespace drvk::opt
