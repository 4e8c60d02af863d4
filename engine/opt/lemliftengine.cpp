// Lemma lifting. Each round the SMT engine checks, under assumptions, the
// soft literals' values of the last MaxSAT answer (at first: every soft
// literal as preferred). A failed round lifts the theory lemmas stored since
// the last one, and the learnt clauses when they are shared; when that adds
// nothing, the failed part of the assignment (the assumptions of the final
// conflict) is excluded, so that no answer comes twice. Rounds whose answer
// repeats the previous one make no progress; after a few of them the search
// answers unknown.
//
// Every hard clause sent is implied by the formulas in force during the
// check (or is a theory lemma), so the MaxSAT engine's least cost is at most
// the optimum, and the first accepted assignment reaches it. The clauses go
// out only once the first round failed and a check without assumptions
// showed the formulas satisfiable: the hard clauses of every check are
// satisfiable, and the least cost of a closed check stays its last answer.

#include "engine/opt/lemliftengine.h"

#include <climits>
#include <unordered_map>
#include <vector>

#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/maxsatinterface.h"
#include "engine/opt/maxsatdpllclausesink.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/opt/pbmanager.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/rusage.h"

namespace drvk::opt {

namespace {

// Reads the SAT engine's stored theory lemmas, which it keeps protected.
struct LemmaAccess : DpllSolver {
  static const std::vector<dpll::Clause*>& lemmas(const DpllSolver& s) {
    return s.*(&LemmaAccess::stored_tlemmas);
  }
};

// Rounds in a row whose answer repeats the one before.
constexpr int kStaleRounds = 3;

}  // namespace

LemLiftEngine::LemLiftEngine(OptEnvironment* env) : Engine(env), offset(0) {}

void LemLiftEngine::reset() { lifted = 0; }

bool LemLiftEngine::should_handle(iterator it) {
  return env->get_pb_manager()->is_tracked_pseudo_boolean(
             (*it)->get_objective()->term) &&
         env->get_config()->maxsmt_engine == 2;
}

MaxSATDpllClauseSink* LemLiftEngine::sink() const {
  return dynamic_cast<MaxSATDpllClauseSink*>(env->get_clause_sink());
}

void LemLiftEngine::init() {
  bool& store = env->get_config()->dpll.store_tlemmas;
  if (maxsat == nullptr) {
    // The caller's setting comes back with the engine's removal.
    if (saved_store_tlemmas != -1) store = saved_store_tlemmas == 1;
    saved_store_tlemmas = -1;
    return;
  }
  // Every failed round must be able to lift what the theories found.
  if (saved_store_tlemmas == -1) saved_store_tlemmas = store ? 1 : 0;
  store = true;
  env->install_clause_sink(new MaxSATDpllClauseSink(
      mgr, env->get_dpll_solver(), env->get_polarity_checker(),
      env->get_config()->unsat_core_generation == 2, maxsat));
}

void LemLiftEngine::set_maxsat_interface(dpll::MaxSatInterface* m) {
  if (!env->assertion_stack_empty())
    throw Environment::error(
        "can't set maxsat assistent, assertion stack is not empty");
  maxsat = m;
  retired = last = base = max_var = 0;
  open = dirty = false;
  env->do_reset();
  env->init();
}

int LemLiftEngine::check(iterator begin, iterator) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  if (maxsat == nullptr)
    throw Environment::error("external maxsat engine not set");
  return run_in_backtrack_point(
      env, [this](bool) { reset(); },
      [&] { return do_lemma_lifting_search(begin); });
}

int LemLiftEngine::do_lemma_lifting_search(iterator it) {
  OptSearch* s = *it;
  offset = QNumber(0);
  const Objective* o = s->get_objective();
  goal = o->goal;
  s->search_start();
  QNumber cost(0);
  const int r = do_check_with_external_maxsat_solver(o->term, cost);
  if (r == 0) {
    s->search_step_unsat();
    return 0;
  }
  if (r == -1) return -1;
  if (goal == Objective::minimize)
    offset += cost;
  else
    offset -= cost;
  s->candidate_optimum_store(mgr->make_number(offset));
  s->search_step_sat(false);
  if (s->search_should_continue()) s->search_step_unsat();
  env->reset_model();
  return 1;
}

int LemLiftEngine::do_check_with_external_maxsat_solver(const Term_* t,
                                                        QNumber& cost) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  if (env->is_interrupted()) env->reset_after_interrupted();
  env->do_assert_stack();
  env->reset_model();
  if (env->get_unsat_level() != -1) return 0;
  (*env->get_logger())("ENV") << loglevel(1) << "searching..." << endlog;
  try {
    const int r = do_check_with_external_maxsat_solver_search(t, cost);
    end_round_set();
    return r;
  } catch (...) {
    end_round_set();
    throw;
  }
}

int LemLiftEngine::do_check_with_external_maxsat_solver_search(
    const Term_* t, QNumber& cost) {
  Logger& log = *env->get_logger();
  // The soft literals, each with the value it prefers; constant ones only
  // add to the cost.
  std::vector<Soft> softs;
  QNumber fixed(0);
  PBManager* pb = env->get_pb_manager();
  const Symbol* not_sym = mgr->get_not_symbol();
  for (auto it = pb->softclauses_begin(t); it != pb->softclauses_end(t);
       ++it) {
    const Term_* f = it->first;
    QNumber w(0);
    mgr->is_number(it->second->get_symbol(), &w);
    if (w.sign() < 0) {
      offset += w;
      w = w.neg();
      f = mgr->make_not(f);
    }
    if (goal == Objective::maximize) {
      offset += w;
      f = mgr->make_not(f);
    }
    if (!w.fits_long())
      throw Environment::error(
          "external maxsat engine requires weights that can be represented "
          "with a long variable.");
    if (w.sign() == 0) continue;
    bool neg = false;
    while (f->get_symbol() == not_sym) {
      f = f->get_child(0);
      neg = !neg;
    }
    if (f == mgr->get_true_term() || f == mgr->get_false_term()) {
      if ((f == mgr->get_true_term()) == neg) fixed += w;
      continue;
    }
    const Symbol* sym = f->get_symbol();
    if (sym == mgr->get_and_symbol() || sym == mgr->get_or_symbol() ||
        sym == mgr->get_iff_symbol()) {
      // Assumptions are atoms: a formula gets a label of its own.
      const Term_* p = mgr->make_constant(
          mgr->make_unique_symbol(".lemlift", mgr->get_bool_type()));
      env->assert_formula(mgr->make_iff(p, f));
      f = p;
    }
    softs.push_back({TheoryLit(f, neg), w.get_long()});
  }
  std::unordered_multimap<const Term_*, std::size_t> index;
  for (std::size_t i = 0; i < softs.size(); ++i)
    index.emplace(softs[i].lit.term(), i);

  std::vector<TheoryLit> assumptions;
  for (const Soft& s : softs) assumptions.push_back(s.lit);
  DpllSolver* dpll = env->get_dpll_solver();
  QNumber found(0);
  int stale = 0;
  for (;;) {
    double t0 = get_cpu_time_sec();
    const int r = env->check_with_assumptions(assumptions);
    log("ENV") << loglevel(2) << "SMT call took " << get_cpu_time_sec() - t0
               << " seconds .." << endlog;
    if (r == 1) {
      cost = found;
      cost += fixed;
      return 1;
    }
    if (r == -1) return -1;
    if (env->get_unsat_level() != -1) return 0;
    std::vector<bool> in_conflict(softs.size(), false);
    for (auto it = env->unsat_assumptions_begin();
         it != env->unsat_assumptions_end(); ++it) {
      auto [from, to] = index.equal_range((*it).term());
      for (; from != to; ++from) in_conflict[from->second] = true;
    }
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < softs.size(); ++i)
      if (in_conflict[i]) failed.push_back(i);
    if (!open) {
      // Without assumptions: the formulas themselves may be unsatisfiable,
      // which the MaxSAT engine must never be shown.
      const int plain = env->do_check();
      env->reset_model();
      if (plain != 1) return plain;
      for (Soft& s : softs) s.var = dpll->proxy_for_term(s.lit.term());
      start_round_set(softs);
    }
    if (failed.empty())
      for (std::size_t i = 0; i < softs.size(); ++i) failed.push_back(i);
    bool blocked = false;
    auto block = [&] {
      std::vector<int> c;
      for (std::size_t i : failed)
        c.push_back(dimacs(~dpll::Lit(softs[i].var, assumptions[i].negated())));
      c.push_back(0);
      send_hard(c, 1);
      blocked = true;
    };
    if (!lift_lemmas()) block();
    std::vector<TheoryLit> next(assumptions);
    for (;;) {
      t0 = get_cpu_time_sec();
      const long total = solve_maxsat();
      log("ENV") << loglevel(2) << "MaxSAT call took "
                 << get_cpu_time_sec() - t0 << " seconds .." << endlog;
      if (total < 0) {
        log("ENV") << loglevel(2) << "No optimum exists .." << endlog;
        return 0;
      }
      found = QNumber(total - retired);
      log("ENV") << loglevel(2) << "Found a model with weight: "
                 << (total - retired) << " .." << endlog;
      for (std::size_t i = 0; i < softs.size(); ++i) {
        const int m = maxsat->get_model_value(
            static_cast<int>(base + softs[i].var + 1));
        next[i] = TheoryLit(softs[i].lit.term(), m < 1);
      }
      if (next != assumptions) break;
      // The failed assignment came back: what was lifted does not exclude
      // it, so it is excluded itself; an engine that answers it again
      // makes no progress.
      if (!blocked)
        block();
      else if (++stale >= kStaleRounds)
        return -1;
    }
    assumptions = next;
  }
}

int LemLiftEngine::dimacs(dpll::Lit l) {
  const long v = base + l.var() + 1;
  if (v > INT_MAX)
    throw Environment::error("external maxsat engine: too many variables");
  if (v > max_var) max_var = v;
  return l.sign() ? -static_cast<int>(v) : static_cast<int>(v);
}

void LemLiftEngine::send_hard(const std::vector<int>& clause, int flag) {
  std::vector<int> c = clause;
  maxsat->add_hard_clause(c.data(), flag);
  dirty = true;
}

void LemLiftEngine::start_round_set(const std::vector<Soft>& softs) {
  open = true;
  base = max_var;
  lifted = 0;
  MaxSATDpllClauseSink* s = sink();
  auto shifted = [this](const std::vector<int>& c) {
    std::vector<int> out;
    out.reserve(c.size() + 1);
    for (int x : c)
      out.push_back(
          dimacs(dpll::Lit(x > 0 ? x - 1 : -x - 1, x < 0)));
    out.push_back(0);
    return out;
  };
  for (const auto& c : s->clauses()) send_hard(shifted(c), 1);
  s->set_forwarder([this, shifted](const std::vector<int>& c) {
    send_hard(shifted(c), 1);
  });
  // What every check assumes holds here: the open backtrack points and the
  // guard labels.
  DpllSolver* dpll = env->get_dpll_solver();
  std::vector<int> points;
  dpll->get_backtrack_points(points);
  for (int v : points) send_hard({dimacs(dpll::Lit(v, false)), 0}, 1);
  std::vector<dpll::Lit> assumed;
  env->check_assumptions(assumed);
  for (dpll::Lit l : assumed) send_hard({dimacs(l), 0}, 1);
  for (const Soft& x : softs) {
    int c[2] = {dimacs(dpll::Lit(x.var, x.lit.negated())), 0};
    maxsat->add_soft_clause(c, x.weight);
  }
}

void LemLiftEngine::end_round_set() {
  if (!open) return;
  if (MaxSATDpllClauseSink* s = sink()) s->set_forwarder(nullptr);
  if (dirty) solve_maxsat();
  if (last >= 0) retired = last;
  open = false;
}

long LemLiftEngine::solve_maxsat() {
  last = maxsat->solve();
  dirty = false;
  return last;
}

bool LemLiftEngine::lift_lemmas() {
  DpllSolver* dpll = env->get_dpll_solver();
  bool sent = false;
  auto send = [&](const dpll::Clause* c, int flag) {
    std::vector<int> out;
    for (std::uint32_t i = 0; i < c->size(); ++i) out.push_back(dimacs((*c)[i]));
    out.push_back(0);
    send_hard(out, flag);
    sent = true;
  };
  const auto& lemmas = LemmaAccess::lemmas(*dpll);
  for (; lifted < lemmas.size(); ++lifted) send(lemmas[lifted], 1);
  if (env->get_config()->maxdpll.share_learnt_clauses)
    for (const dpll::Clause* c : dpll->learnt_clauses()) send(c, 0);
  return sent;
}

}  // namespace drvk::opt
