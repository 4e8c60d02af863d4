// Assertions, backtrack points and checks of the C interface.

#include <sstream>

#include "engine/api/handles.h"
#include "engine/opt/optenvironment.h"

using namespace drvk::api;

namespace {

// 1 and 0 pass through; every other answer is unknown.
int result_of(int answer) { return answer == 0 || answer == 1 ? answer : -1; }

// Adapts work that yields nothing to the status convention of the interface: 0 once `work` has
// returned, and -1 as the error value handed to `guarded`. The environment handle is resolved
// inside the guarded call, so a failure there is handled like one in `work`.
template <class F>
int status_call(drvk_env env, F&& work) {
  return guarded(env, -1, [&] {
    work(environment(env));
    return 0;
  });
}

}  // namespace

extern "C" {

// An optimising environment opens and closes a level of its objective
// stack with each backtrack point.
int drvk_push_backtrack_point(drvk_env env) {
  return status_call(env, [](drvk::Environment* e) {
    if (auto* o = dynamic_cast<drvk::opt::OptEnvironment*>(e))
      o->push_obj_backtrack_point();
    e->push_backtrack_point();
  });
}

int drvk_pop_backtrack_point(drvk_env env) {
  // The cast gives null for a plain environment, which has no objective stack. As in the push, the
  // objective level is handled before the assertion level, and both calls must stay paired or the
  // two stacks would differ in depth.
  return status_call(env, [](drvk::Environment* e) {
    if (auto* o = dynamic_cast<drvk::opt::OptEnvironment*>(e))
      o->pop_obj_backtrack_point();
    e->pop_backtrack_point();
  });
}

int drvk_num_backtrack_points(drvk_env env) {
  return guarded(env, -1, [&] {
    return static_cast<int>(environment(env)->num_backtrack_points());
  });
}

int drvk_reset_env(drvk_env env) {
  return status_call(env, [](drvk::Environment* e) { e->reset_assertions(); });
}

int drvk_assert_formula(drvk_env env, drvk_term formula) {
  return status_call(
      env, [&](drvk::Environment* e) { e->assert_formula(term(formula)); });
}

int drvk_add_preferred_for_branching(drvk_env env, drvk_term var, int value) {
  // The value is three-way: 1 prefers true, 0 prefers false, and any other number, such as -1 or
  // 2, gives `l_Undef`, which names no phase.
  return status_call(env, [&](drvk::Environment* e) {
    drvk::lbool phase = value == 1   ? drvk::l_True
                        : value == 0 ? drvk::l_False
                                     : drvk::l_Undef;
    e->add_preferred_for_branching(term(var), phase);
  });
}

int drvk_clear_preferred_for_branching(drvk_env env) {
  return status_call(
      env, [](drvk::Environment* e) { e->clear_preferred_for_branching(); });
}

drvk_result drvk_solve(drvk_env env) {
  return guarded(env, -1, [&] { return result_of(environment(env)->check()); });
}

drvk_result drvk_solve_with_assumptions(drvk_env env, drvk_term* assumptions,
                                        size_t num_assumptions) {
  return guarded(env, -1, [&] {
    const drvk::Symbol* not_symbol = manager(env)->get_not_symbol();
    std::vector<drvk::TheoryLit> lits;
    if (assumptions == nullptr && num_assumptions > 0)
      throw drvk::Exception("null assumption array", true);
    // Each assumption becomes an atom with a negation flag. With p and (not q) the list is (p,
    // false), (q, true). One negation is stripped per assumption, so (not (not p)) becomes ((not
    // p), true).
    for (size_t i = 0; i < num_assumptions; ++i) {
      const drvk::Term_* a = term(assumptions[i]);
      if (a->get_symbol() == not_symbol)
        lits.emplace_back(a->get_child(0), true);
      else
        lits.emplace_back(a, false);
    }
    return result_of(environment(env)->check_with_assumptions(lits));
  });
}

drvk_term* drvk_get_asserted_formulas(drvk_env env, size_t* num_asserted) {
  return guarded(env, static_cast<drvk_term*>(nullptr), [&] {
    std::vector<const drvk::Term_*> list;
    // The list is collected first and then copied out, so the array handed back does not depend on
    // this local vector. The count is written only after the collection has succeeded.
    environment(env)->get_asserted_formulas(&list);
    *num_asserted = list.size();
    return copy_terms(list);
  });
}

drvk_term* drvk_get_theory_lemmas(drvk_env env, size_t* num_lemmas) {
  return guarded(env, static_cast<drvk_term*>(nullptr), [&] {
    drvk::Environment* e = environment(env);
    std::vector<const drvk::Term_*> list;
    // The end is asked for again in each round, and the iterators are compared with == alone.
    for (auto it = e->theory_lemmas_begin(); !(it == e->theory_lemmas_end());
         ++it)
      list.push_back(*it);
    *num_lemmas = list.size();
    return copy_terms(list);
  });
}

char* drvk_get_search_stats(drvk_env env) {
  return guarded(env, static_cast<char*>(nullptr), [&] {
    std::ostringstream out;
    environment(env)->print_stats(out, "");
    return copy_text(out.str());
  });
}

}  // extern "C"
