// The optimisation functions of the C interface, over the environment
// record of the other functions. Every function that takes an objective
// checks it: a null objective, or one made by another environment, is
// "invalid objective". An iterator remembers the version of the objective
// list it was made on and refuses to move once the list has changed.

#include "engine/api/sorvane"

#include <vector>

#include "engine/api/handles.h"
#include "engine/dpll/maxsatinterface.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"

namespace drvk::api {

namespace {

using opt::OptEnvironment;
using opt::OptSearch;

// Null handles stand for failure. `search` refuses the null objective, so the result of a failed
// construction can be passed on and is reported there.
inline constexpr drvk_objective error_objective{nullptr};
inline constexpr drvk_objective_iterator error_objective_iterator{nullptr};

// The state behind an iterator handle, owned by that handle until drvk_destroy_objective_iterator
// deletes it. Both environment pointers are borrowed, so the environment must outlive any use of
// the iterator. `pos` is the next slot to look at and `end` is the number of slots at creation;
// `env` is kept because the iterator calls receive no environment handle, yet `guarded` needs one.
struct ObjectiveIteratorRecord {
  EnvRecord* env;
  OptEnvironment* opt_env;
  std::size_t pos;
  std::size_t end;
  std::uint64_t version;

  // True while the list has the version and the length seen at creation. Only then are the
  // positions from `pos` to `end` valid offsets from optsearch_begin(), so this has to be tested
  // before any slot is read.
  bool is_current() const {
    return opt_env->get_objectives_version() == version &&
           end == opt_env->num_objectives();
  }
};

ObjectiveIteratorRecord* record(drvk_objective_iterator i) {
  return static_cast<ObjectiveIteratorRecord*>(i.repr);
}

// The gate for the optimisation calls: the dynamic cast fails for an environment that is not an
// OptEnvironment, and this becomes an exception instead of a null pointer for the callers to test.
OptEnvironment* opt_environment(drvk_env env) {
  auto* e = dynamic_cast<OptEnvironment*>(environment(env));
  if (e == nullptr)
    throw Exception("optimizing version of environment required", true);
  return e;
}

// Resolves and validates an objective handle. The null test comes first because the other two read
// through the pointer; for the same reason a handle that is not null must point to a live
// OptSearch. The owner is compared by address, so an objective of a sibling environment is refused
// even if both share a term manager.
OptSearch* search(drvk_env env, drvk_objective obj) {
  OptEnvironment* e = opt_environment(env);
  auto* s = static_cast<OptSearch*>(obj.repr);
  if (s == nullptr || s->get_environment() != e ||
      s->get_objective() == nullptr)
    throw Exception("invalid objective", true);
  return s;
}

// Checks the range before the cast, so that no number outside 0 to 3 becomes an enum value: 3
// passes, while 4 and -1 throw.
OptSearch::api_code code(int which) {
  if (which < 0 || which > 3) throw Exception("Unrecognized code value.", true);
  return static_cast<OptSearch::api_code>(which);
}

// Runs `make` on the optimising environment and wraps the search it returns. Both the environment
// check and the construction lie inside `guarded`, so either failure gives the null objective.
template <class F>
drvk_objective make_objective(drvk_env env, F&& make) {
  return guarded(env, error_objective,
                 [&] { return drvk_objective{make(opt_environment(env))}; });
}

// With n equal to 0 the array is not read and may be null.
std::vector<const Term_*> term_list(std::size_t n, const drvk_term* terms) {
  std::vector<const Term_*> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(term(terms[i]));
  return out;
}

// One value query: `query(search, code)` on a valid objective; -1 on error.
template <class F>
int value_query(drvk_env env, drvk_objective obj, int which, F&& query) {
  // Both arguments are checked before `query` runs, but C++ leaves their order open. If the
  // objective and the code are both bad, either message may be the one reported.
  return guarded(env, -1, [&] { return query(search(env, obj), code(which)); });
}

}  // namespace

}  // namespace drvk::api

namespace drvk {

// The caller's MaxSAT engine behind the engine's interface; it cannot open
// or close backtrack points.
class ExternalMaxSATInterface : public dpll::MaxSatInterface {
 public:
  // Keeps the caller's function table by pointer, without copying or owning it, so the table must
  // outlive this object.
  explicit ExternalMaxSATInterface(drvk_maxsat_functions* f) : f_(f) {}
  int add_soft_clause(int* literals, long weight) override {
    // The table passes itself as the first argument, as in the other forwarders. An engine that
    // places the table inside a larger structure can find its own state from it.
    return f_->add_soft_clause(f_, literals, weight);
  }
  int add_hard_clause(int* literals, int flag) override {
    return f_->add_hard_clause(f_, literals, flag);
  }
  long solve() override { return f_->solve(f_); }
  int get_model_value(int variable) override {
    return f_->get_model_value(f_, variable);
  }

 private:
  drvk_maxsat_functions* f_;
};

}  // namespace drvk

using namespace drvk::api;

extern "C" {

drvk_env drvk_create_opt_env(drvk_config cfg) {
  return new_env(
      cfg, [](const drvk::Configuration* c) { return new OptEnvironment(c); });
}

// The new environment is built on the sibling's term manager instead of one of its own, which is
// what lets the two work with the same terms.
drvk_env drvk_create_shared_opt_env(drvk_config cfg, drvk_env sibling) {
  return new_env(cfg, [&](const drvk::Configuration* c) {
    return new OptEnvironment(c, manager(sibling));
  });
}

int drvk_set_opt_priority(drvk_env env, int priority) {
  return guarded(env, -1, [&] {
    OptEnvironment* e = opt_environment(env);
    // The range is tested before the configuration is touched, so a refused value such as 3 leaves
    // the old priority in force.
    if (priority < 0 || priority > 2)
      throw drvk::Exception("Invalid optimization priority", true);
    e->get_config()->optimization.priority = priority;
    return 0;
  });
}

drvk_objective drvk_make_minimize(drvk_env env, drvk_term t) {
  // The last argument selects the signed reading of the term: false here and in the other plain
  // variants, true in those whose names end in _signed.
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_minimize(term(t), "", false);
  });
}

drvk_objective drvk_make_maximize(drvk_env env, drvk_term t) {
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_maximize(term(t), "", false);
  });
}

drvk_objective drvk_make_minimize_signed(drvk_env env, drvk_term t) {
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_minimize(term(t), "", true);
  });
}

drvk_objective drvk_make_maximize_signed(drvk_env env, drvk_term t) {
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_maximize(term(t), "", true);
  });
}

drvk_objective drvk_make_minmax(drvk_env env, size_t n, drvk_term* terms) {
  // The terms are converted inside the guarded call, so a failure on one of them ends the
  // construction before the environment sees the list.
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_minmax(term_list(n, terms), "", false);
  });
}

drvk_objective drvk_make_maxmin(drvk_env env, size_t n, drvk_term* terms) {
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_maxmin(term_list(n, terms), "", false);
  });
}

drvk_objective drvk_make_minmax_signed(drvk_env env, size_t n,
                                       drvk_term* terms) {
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_minmax(term_list(n, terms), "", true);
  });
}

drvk_objective drvk_make_maxmin_signed(drvk_env env, size_t n,
                                       drvk_term* terms) {
  return make_objective(env, [&](OptEnvironment* e) {
    return e->make_maxmin(term_list(n, terms), "", true);
  });
}

int drvk_assert_objective(drvk_env env, drvk_objective obj) {
  return guarded(env, -1, [&] {
    opt_environment(env)->assert_optsearch(search(env, obj));
    return 0;
  });
}

void drvk_destroy_objective(drvk_env env, drvk_objective obj) {
  // A null objective is ignored without an error, unlike in the other objective calls, so the
  // result of a failed construction can be destroyed. The 0 below only gives `guarded` a result
  // type; the function itself returns nothing.
  if (obj.repr == nullptr) return;
  guarded(env, 0, [&] {
    opt_environment(env)->destroy_optsearch(search(env, obj));
    return 0;
  });
}

int drvk_assert_soft_formula(drvk_env env, drvk_term formula, drvk_term weight,
                             const char* id) {
  // The weight and the id are optional: a null weight handle is passed on as a null term, and a
  // null id as an empty string. The result is the number given by the environment, not a plain 0
  // for success.
  return guarded(env, -1, [&] {
    return opt_environment(env)->assert_soft_formula(
        term(formula), term_or_null(weight), id != nullptr ? id : "");
  });
}

int drvk_objective_result(drvk_env env, drvk_objective obj) {
  return guarded(env, -1, [&] {
    // The numbers are fixed here independently of the enum's own values. The result -1 covers both
    // an error and a status not listed, so it does not by itself prove a failure.
    switch (search(env, obj)->get_status()) {
      case OptSearch::sat_partial:
        return 1;
      case OptSearch::sat_approx:
        return 2;
      case OptSearch::sat_optimal:
        return 3;
      case OptSearch::unsat:
        return 0;
      default:
        return -1;
    }
  });
}

int drvk_objective_get_type(drvk_env env, drvk_objective obj) {
  // The error value is 0 because -1 already means minimize.
  return guarded(env, 0, [&] {
    switch (search(env, obj)->get_objective()->goal) {
      case drvk::opt::Objective::minimize:
        return -1;
      case drvk::opt::Objective::maximize:
        return 1;
    }
    // Reached when the goal is neither of the two cases, since the switch has no default.
    throw drvk::Exception("invalid objective type", true);
  });
}

drvk_term drvk_objective_get_term(drvk_env env, drvk_objective obj) {
  return guarded(env, error_term,
                 [&] { return wrap(search(env, obj)->get_objective()->term); });
}

int drvk_objective_value_is_unbounded(drvk_env env, drvk_objective obj,
                                      int which) {
  // The flag queries answer 1 or 0, with -1 for an error, so callers must compare with 1 instead
  // of testing for nonzero.
  return value_query(env, obj, which, [](OptSearch* s, OptSearch::api_code c) {
    return s->value_is_unbounded(c) ? 1 : 0;
  });
}

int drvk_objective_value_is_plus_inf(drvk_env env, drvk_objective obj,
                                     int which) {
  return value_query(env, obj, which, [](OptSearch* s, OptSearch::api_code c) {
    return s->value_is_plus_inf(c) ? 1 : 0;
  });
}

int drvk_objective_value_is_minus_inf(drvk_env env, drvk_objective obj,
                                      int which) {
  return value_query(env, obj, which, [](OptSearch* s, OptSearch::api_code c) {
    return s->value_is_minus_inf(c) ? 1 : 0;
  });
}

int drvk_objective_value_is_strict(drvk_env env, drvk_objective obj,
                                   int which) {
  return value_query(env, obj, which, [](OptSearch* s, OptSearch::api_code c) {
    return s->value_is_strict(c) ? 1 : 0;
  });
}

int drvk_objective_value_get_epsilon(drvk_env env, drvk_objective obj,
                                     int which) {
  return value_query(env, obj, which, [](OptSearch* s, OptSearch::api_code c) {
    // The epsilon is returned as it is, not reduced to 1 or 0 as in the flag queries.
    return s->value_get_epsilon(c);
  });
}

drvk_term drvk_objective_value_term(drvk_env env, drvk_objective obj, int which,
                                    drvk_term inf, drvk_term eps) {
  return guarded(env, error_term, [&] {
    // Infinity and epsilon are optional: null handles reach value_to_term as null terms, whereas a
    // bad code or objective is an error.
    return wrap(
        search(env, obj)->value_to_term(code(which), term_or_null(inf),
                                        term_or_null(eps)));
  });
}

drvk_model drvk_objective_get_model(drvk_env env, drvk_objective obj) {
  return guarded(env, error_model, [&] {
    drvk::ModelStore* m = search(env, obj)->get_model();
    if (m == nullptr) throw drvk::Exception("no model available", true);
    // The handle needs a reference of its own, which drvk_destroy_model releases. Without it the
    // store could go away while the caller still holds the handle. Unlike drvk_get_model, this
    // call does not compute a model first.
    m->retain();
    return drvk_model{m};
  });
}

int drvk_load_objective_model(drvk_env env, drvk_objective obj) {
  return guarded(env, -1, [&] {
    opt_environment(env)->load_objective_model(search(env, obj), false);
    return 0;
  });
}

char* drvk_objective_get_search_stats(drvk_env env, drvk_objective obj) {
  return guarded(env, static_cast<char*>(nullptr),
                 [&] { return copy_text(search(env, obj)->to_str()); });
}

drvk_objective_iterator drvk_create_objective_iterator(drvk_env env) {
  return guarded(env, error_objective_iterator, [&] {
    OptEnvironment* e = opt_environment(env);
    // The length and the version are read together, so the iterator starts out current.
    return drvk_objective_iterator{new ObjectiveIteratorRecord{
        record(env), e, 0, e->num_objectives(), e->get_objectives_version()}};
  });
}

int drvk_objective_iterator_has_next(drvk_objective_iterator i) {
  ObjectiveIteratorRecord* r = record(i);
  if (r == nullptr || !r->is_current()) return 0;
  // Slots may be null, so the scan looks for a filled one without moving `pos`; repeated calls
  // give the same answer. With slots a, null, b and `pos` at 1, it passes the null and finds b. A
  // changed list answers 0 here, while the next call reports it as an error.
  for (std::size_t p = r->pos; p < r->end; ++p)
    if (*(r->opt_env->optsearch_begin() + p) != nullptr) return 1;
  return 0;
}

int drvk_objective_iterator_next(drvk_objective_iterator i,
                                 drvk_objective* obj) {
  ObjectiveIteratorRecord* r = record(i);
  // Tested outside `guarded`, because the environment handle comes from the record itself.
  if (r == nullptr) return -1;
  return guarded(r->env, -1, [&] {
    if (!r->is_current())
      throw drvk::Exception("objective iterator: the objectives have changed",
                            true);
    while (r->pos < r->end) {
      // The position advances before the slot is tested, so null slots are passed once and for
      // all. With null, a, null the first call returns a and leaves `pos` at 2; the second moves
      // it to 3 and returns -1, the same value as for an error.
      OptSearch* s = *(r->opt_env->optsearch_begin() + r->pos++);
      if (s != nullptr) {
        // A null `obj` is allowed and just skips one objective.
        if (obj != nullptr) *obj = drvk_objective{s};
        return 0;
      }
    }
    return -1;
  });
}

void drvk_destroy_objective_iterator(drvk_objective_iterator i) {
  delete record(i);
}

drvk_ext_maxsat_engine drvk_create_ext_maxsat_engine(
    drvk_maxsat_functions* functions) {
  return drvk_ext_maxsat_engine{new drvk::ExternalMaxSATInterface(functions)};
}

// The cast restores the type that was created, so the right destructor runs; a null handle does
// nothing. No environment is told, so an engine still set in one must first be removed with
// drvk_unset_ext_maxsat_engine.
void drvk_destroy_ext_maxsat_engine(drvk_ext_maxsat_engine engine) {
  delete static_cast<drvk::ExternalMaxSATInterface*>(engine.repr);
}

int drvk_set_ext_maxsat_engine(drvk_env env, drvk_ext_maxsat_engine engine) {
  return guarded(env, -1, [&] {
    // The environment receives the pointer itself, not a copy. A null engine handle stays null
    // through the cast and so has the same effect as unsetting.
    opt_environment(env)->set_maxsat_interface(
        static_cast<drvk::ExternalMaxSATInterface*>(engine.repr));
    return 0;
  });
}

int drvk_unset_ext_maxsat_engine(drvk_env env) {
  return guarded(env, -1, [&] {
    opt_environment(env)->set_maxsat_interface(nullptr);
    return 0;
  });
}

}  // extern "C"
