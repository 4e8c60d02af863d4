// Set-up, variables and the clause database of the CDCL engine.
//
// Clauses are single blocks (see clause.h) held by reference count. Problem
// clauses live in `clauses_`, learnt ones in `learnts_`. Clauses added at the
// assumption level are simplified against the current assignment first;
// clauses added during a search are attached as they are and, when unit or
// false, queued in `pending_units` for the next return to level 0.

#include "engine/dpll/dpllsolver.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "engine/dpll/dpllpreprocessor.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/ghostfilter.h"
#include "engine/dpll/terminationtest.h"
#include "engine/terms/sort.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"

namespace drvk {

using dpll::Clause;
using dpll::Clause_new;
using dpll::Lit;
using dpll::LogLine;
using dpll::release;

DpllSolver::DpllSolver(dpll::DpllConfig* cfg, TermManager* mgr)
    : config(cfg),
      term_manager(mgr),
      order_heap(VarOrderLt{&activity}),
      random_state(static_cast<std::uint32_t>(cfg->config->random_seed)),
      restart_strategy(cfg->restart_strategy) {
  logger = new Logger();
  logger_owned = true;
  if (config->allsat_minimize_model || config->minimize_model) {
    ghost_filter = new dpll::GhostFilter(this, true);
  } else if (config->ghost_filtering) {
    ghost_filter = new dpll::GhostFilter(this, false);
  }
  if (config->preprocessor.mode != 0) {
    if (config->config->proof_generation) {
      delete ghost_filter;
      delete logger;
      throw Exception(
          "proof generation is not compatible with SAT-level preprocessing",
          true);
    }
    remove_satisfied_problem_clauses = false;
    preprocessor = new DpllPreprocessor(&config->preprocessor, *this);
  } else {
    remove_satisfied_problem_clauses = config->remove_satisfied;
  }
  lazy_reason =
      Clause_new(preprocessor != nullptr, -1, nullptr, 0, false, false);
  if (config->config->proof_generation) set_proof_logging(true);
}

DpllSolver::~DpllSolver() {
  delete preprocessor;
  dpll::release_all({&stored_tlemmas, &learnts_, &clauses_, &proof_clauses});
  release(lazy_reason);
  delete ghost_filter;
  if (logger_owned) delete logger;
  for (auto& e : clause_proofs)
    if (e.second != nullptr) e.second->release();
  if (unsat_proof != nullptr) unsat_proof->release();
  if (pending_proof != nullptr) pending_proof->release();
}

void DpllSolver::set_logger(Logger* l, const std::string& section,
                            const std::string& prefix) {
  if (logger_owned) delete logger;
  logger = l;
  logger_owned = false;
  log_section = section;
  log_prefix = prefix;
}

LogLine DpllSolver::log(int level, bool prefix) {
  if (!log_on(level)) return LogLine(nullptr);
  (*logger)(log_section.c_str()) << loglevel(level);
  LogLine line(logger);
  if (prefix) line << log_prefix;
  return line;
}

Clause* DpllSolver::make_clause(const std::vector<Lit>& lits, bool learnt,
                                bool theory) {
  Clause* c =
      Clause_new(preprocessor != nullptr, clause_counter, lits, learnt, theory);
  ++clause_counter;
  return c;
}

bool DpllSolver::has_been_eliminated(int v) const {
  return preprocessor != nullptr && preprocessor->has_been_eliminated(v);
}

// Compiled with everything it calls inline: a bit-blasted circuit creates
// one variable per gate.
[[gnu::flatten]] int DpllSolver::new_var() {
  int v = static_cast<int>(next_var());
  watches.emplace_back();
  watches.emplace_back();
  reason.push_back(nullptr);
  lit_values.push_back(static_cast<ValueByte>(l_Undef));
  lit_values.push_back(static_cast<ValueByte>(l_Undef ^ 1));
  phase.push_back(initial_phase());
  level.push_back(-1);
  activity.push_back(0.0);
  seen.push_back(Mark::CLEAR);
  polarity.push_back(l_Undef);
  decision.push_back(1);
  trail_pos.push_back(-1);
  problem_vars.push_back(false);
  order_heap.insert_inline(v);
  if (preprocessor != nullptr) preprocessor->new_var();
  return v;
}

void DpllSolver::reserve_vars(std::size_t n) {
  auto room = [](auto& v, std::size_t need) {
    if (need > v.capacity()) v.reserve(std::max(need, 2 * v.capacity()));
  };
  const std::size_t vars = next_var() + n;
  room(watches, 2 * vars);
  room(lit_values, 2 * vars);
  room(reason, vars);
  room(level, vars);
  room(trail_pos, vars);
  room(activity, vars);
  room(phase, vars);
  room(polarity, vars);
  room(decision, vars);
  room(seen, vars);
  room(problem_vars, vars);
  room(order_heap, vars);
}

bool DpllSolver::make_proxy(const Term_* t, int* var) {
  auto it = term_to_var.find(t);
  if (it != term_to_var.end()) {
    *var = it->second;
    return false;
  }
  int v = new_var();
  if (preprocessor != nullptr) {
    // Theory atoms are never eliminated. Without a term manager every atom
    // told to a theory manager counts as one.
    bool atom = theory_manager != nullptr;
    if (atom && term_manager != nullptr) {
      const Symbol* s = t->get_symbol();
      TermManager& m = *term_manager;
      atom = s->get_output_type() == m.get_bool_type() &&
             s != m.get_true_symbol() && s != m.get_false_symbol() &&
             s != m.get_and_symbol() && s != m.get_or_symbol() &&
             s != m.get_not_symbol() && s != m.get_iff_symbol() &&
             !m.is_constant(s);
    }
    preprocessor->set_frozen(v, atom);
  }
  if (term.size() <= static_cast<std::size_t>(v))
    term.resize(std::max(2 * term.size(), static_cast<std::size_t>(v) + 1),
                nullptr);
  term[v] = t;
  term_to_var.insert({t, v});
  if (log_on(4)) {
    LogLine line = log(4);
    line << "proxied term: ";
    if (term_manager != nullptr)
      line << term_manager->to_shallow_str_literal(t);
    line << ", with var: " << v;
  }
  if (theory_manager != nullptr) theory_manager->tell_atom(t, v);
  *var = v;
  return true;
}

int DpllSolver::proxy_for_term(const Term_* t) const {
  auto it = term_to_var.find(t);
  return it == term_to_var.end() ? -1 : it->second;
}

void DpllSolver::set_frozen(int v, bool b) {
  if (preprocessor != nullptr) preprocessor->set_frozen(v, b);
}

namespace {

// Sorts by literal code; the two- and three-literal clauses of encodings by
// compare-and-swap.
[[gnu::always_inline]] inline void sort_small_first(std::vector<Lit>& lits) {
  Lit* a = lits.data();
  auto order = [](Lit& x, Lit& y) {
    if (y < x) std::swap(x, y);
  };
  switch (lits.size()) {
    case 2:
      order(a[0], a[1]);
      return;
    case 3:
      order(a[0], a[1]);
      order(a[1], a[2]);
      order(a[0], a[1]);
      return;
    default:
      sortimpl::sort(a, lits.size(), std::less<>());
  }
}

// The scan of do_add_clause over sorted literals: drops repeats and, with
// `drop_false`, false literals, keeping the others in order; returns how many
// are kept, or SATISFIED when one is true or two are complementary.
constexpr std::size_t SATISFIED = ~std::size_t{0};
template <class Value>
[[gnu::always_inline]] inline std::size_t keep_literals(Lit* a, std::size_t n,
                                                        const Value* values,
                                                        bool drop_false) {
  std::size_t j = 0;
  Lit prev = dpll::lit_Undef;
  for (std::size_t i = 0; i < n; ++i) {
    const Lit l = a[i];
    const auto x = static_cast<lbool>(values[l.code()]);
    if (x == l_True || (prev != dpll::lit_Undef && l == ~prev))
      return SATISFIED;
    if (l == prev) continue;
    if (drop_false && x == l_False) continue;
    a[j++] = prev = l;
  }
  return j;
}

}  // namespace

Clause* DpllSolver::add_clause_inplace(std::vector<Lit>& lits, bool theory,
                                       bool tell_ghost) {
  if (log_on(3)) {
    LogLine line = log(3);
    line << "adding clause (size " << lits.size() << "): ";
    for (std::size_t i = 0; i < lits.size(); ++i)
      line << (i ? " " : "") << lits[i];
  }
  if (btpoint_lits.empty() && preprocessor == nullptr && level_starts.empty() &&
      !theory) [[likely]] {
    // The common case, as do_add_clause(lits, out, true) and the steps
    // below do it, in one pass: a clause that keeps two or more literals
    // under simplification is stored and attached here.
    Clause* out = nullptr;
    if (unsat_level < 0 && !proof_logging &&
        config->config->unsat_core_generation == 0) {
      sort_small_first(lits);
      const std::size_t n =
          keep_literals(lits.data(), lits.size(), lit_values.data(), true);
      if (n == SATISFIED) return nullptr;
      while (lits.size() > n) lits.pop_back();
      if (n >= 2) {
        // No preprocessor: no extension. The id is taken once the clause
        // exists, as make_clause does.
        out = Clause_new(false, clause_counter, lits, false, false);
        ++clause_counter;
        clauses_.push_back(out);
        attach_clause(*out);
      }
    }
    if (out == nullptr) do_add_clause(lits, out, true);
    if (out != nullptr && tell_ghost && ghost_filter != nullptr)
      ghost_filter->tell_clause(out);
    return out;
  }
  if (!btpoint_lits.empty()) lits.push_back(~btpoint_lits.back());
  if (preprocessor != nullptr) {
    // An eliminated variable reappears before any of its literals can be
    // assigned; otherwise a unit on it would be dropped by the enqueue.
    for (Lit l : lits)
      if (preprocessor->has_been_eliminated(l.var()))
        preprocessor->mark_reappearing(l.var());
  }
  Clause* out = nullptr;
  if (decision_level() > btpoint_lits.size()) {
    if (lits.size() != 1) {
      sort_theory_clause(lits);
      out = make_clause(lits, false, false);
      clauses_.push_back(out);
      if (lits.size() >= 2) {
        attach_clause(*out);
        bool rest_false = true;
        for (std::size_t i = 1; i < lits.size() && rest_false; ++i)
          rest_false = is_false(lits[i]);
        if (!is_unassigned(lits[0].var()) || rest_false)
          pending_units.push_back(out);
      } else {
        // The empty clause: unsatisfiable once search returns to level 0.
        pending_units.push_back(out);
      }
      if (proof_logging) store_hyp_proof(out);
    } else {
      out = make_clause(lits, false, false);
      pending_units.push_back(out);
      clauses_.push_back(out);
      if (proof_logging) store_hyp_proof(out);
    }
  } else {
    do_add_clause(lits, out, !theory);
  }
  if (out != nullptr) {
    if (!btpoint_lits.empty() && preprocessor != nullptr) {
      out->set_tag(btpoint_lits.back().var());
      if (!out->learnt()) out->compute_signature(out->tag());
    }
    if (theory) out->set_theory(true);
    if (tell_ghost && ghost_filter != nullptr) ghost_filter->tell_clause(out);
    if (preprocessor != nullptr) preprocessor->tell_clause(out);
  }
  return out;
}

bool DpllSolver::do_add_clause(std::vector<Lit>& lits) {
  Clause* out = nullptr;
  return do_add_clause(lits, out, true);
}

bool DpllSolver::do_add_clause(std::vector<Lit>& lits, Clause*& out,
                               bool simplify) {
  if (unsat_level >= 0) return false;
  const bool s = simplify && !proof_logging && decision_level() == 0 &&
                 config->config->unsat_core_generation == 0;
  sort_small_first(lits);
  const std::size_t j =
      keep_literals(lits.data(), lits.size(), lit_values.data(), s);
  if (j == SATISFIED) return true;
  lits.resize(j);
  const auto nbt = static_cast<std::int32_t>(btpoint_lits.size());
  if (lits.empty()) {
    unsat_level = nbt;
    return false;
  }
  if (lits.size() == 1) {
    Lit l = lits[0];
    if (proof_logging) {
      out = make_clause(lits, false, false);
      clauses_.push_back(out);
      store_hyp_proof(out);
      if (is_false(l)) {
        unsat_level = nbt;
        build_toplevel_conflict_proof(out);
        return false;
      }
      unchecked_enqueue(l, out);
    } else {
      if (!remove_satisfied_problem_clauses) {
        out = make_clause(lits, false, false);
        clauses_.push_back(out);
      }
      if (is_false(l)) {
        unsat_level = nbt;
        return false;
      }
      unchecked_enqueue(l, nullptr);
    }
    if (!propagate_ok()) unsat_level = nbt;
    return unsat_level < 0;
  }
  if (s) {
    out = make_clause(lits, false, false);
    clauses_.push_back(out);
    attach_clause(*out);
    return true;
  }
  for (std::size_t front = 0; front < 2; ++front) {
    if (!is_false(lits[front])) continue;
    for (std::size_t k = front + 1; k < lits.size(); ++k) {
      if (!is_false(lits[k])) {
        std::swap(lits[front], lits[k]);
        break;
      }
    }
  }
  out = make_clause(lits, false, false);
  clauses_.push_back(out);
  attach_clause(*out);
  if (proof_logging) store_hyp_proof(out);
  if (is_false(lits[0])) {
    unsat_level = nbt;
    build_toplevel_conflict_proof(out);
    return false;
  }
  if (is_false(lits[1]) && is_unassigned(lits[0].var())) {
    unchecked_enqueue(lits[0], out);
    if (!propagate_ok()) unsat_level = nbt;
  }
  return unsat_level < 0;
}

bool DpllSolver::propagate_ok() {
  Clause* confl = propagate();
  if (confl == nullptr) return true;
  build_toplevel_conflict_proof(confl);
  release(confl);
  return false;
}

bool DpllSolver::defer_watches_growing(std::uint32_t ref) {
  try {
    deferred_watches_.push_back(ref);
    return true;
  } catch (const std::bad_alloc&) {
    // No room to defer: the run's watches so far, then this clause's.
    write_deferred_watches();
    return false;
  }
}

void DpllSolver::append_deferred_watches() {
  ReallocVector<std::uint32_t>& ds = deferred_watches_;
  // The clause of watch reference r, whose two watches go, as attach_clause
  // pushes them, to the lists of ~c[0] and ~c[1]; no clause of the run has
  // changed since it was attached.
  auto clause_of = [](std::uint32_t r) -> const Clause& {
    return *dpll::ClauseArena::at(r >> 1);
  };
  auto list0 = [](const Clause& c) {
    return static_cast<std::uint32_t>((~c[0]).code());
  };
  auto list1 = [](const Clause& c) {
    return static_cast<std::uint32_t>((~c[1]).code());
  };
  if (ds.size() * 16 < watches.size()) {
    // Few watches for many lists: counting them per list costs more. When a
    // list cannot grow, the clauses written so far leave the run, a clause
    // half written is taken back, and the rest stay pending.
    std::size_t done = 0;
    try {
      for (; done < ds.size(); ++done) {
        const std::uint32_t r = ds[done];
        const Clause& c = clause_of(r);
        ReallocVector<Watch>& first = watches[list0(c)];
        first.push_back(Watch{c[1], r});
        try {
          watches[list1(c)].push_back(Watch{c[0], r});
        } catch (...) {
          first.pop_back();
          throw;
        }
      }
    } catch (...) {
      std::memmove(ds.data(), ds.data() + done,
                   (ds.size() - done) * sizeof(std::uint32_t));
      ds.resize(ds.size() - done);
      throw;
    }
  } else {
    // at[p]: first the number of watches for list p, then where the next
    // one goes.
    std::vector<std::uint32_t> at(watches.size(), 0);
    for (const std::uint32_t r : ds) {
      const Clause& c = clause_of(r);
      ++at[list0(c)];
      ++at[list1(c)];
    }
    std::size_t p = 0;
    try {
      for (; p < at.size(); ++p) {
        if (at[p] == 0) continue;
        ReallocVector<Watch>& ws = watches[p];
        const std::uint64_t old = ws.size(), n = old + at[p];
        // The capacity that pushing would reach; the new watches are written
        // below. A failed growth leaves the list as it was.
        ws.grow_as_pushed(n);
        at[p] = static_cast<std::uint32_t>(old);
      }
    } catch (...) {
      // The lists grown so far go back to their old lengths, and the whole
      // run stays pending.
      for (const std::uint32_t r : ds) {
        const Clause& c = clause_of(r);
        for (const std::uint32_t l : {list0(c), list1(c)})
          if (l < p) watches[l].resize(at[l]);
      }
      throw;
    }
    for (const std::uint32_t r : ds) {
      const Clause& c = clause_of(r);
      watches[list0(c)][at[list0(c)]++] = Watch{c[1], r};
      watches[list1(c)][at[list1(c)]++] = Watch{c[0], r};
    }
  }
  ds.clear();
  // The buffer of a large run is not kept for the next one.
  if (ds.capacity() > (std::size_t{1} << 16)) ds.release();
}

static void remove_watch(ReallocVector<DpllSolver::Watch>& ws,
                         const Clause* c) {
  std::uint64_t j = 0, n = ws.size();
  bool found = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!found && ws[i].clause() == c) {
      found = true;
      continue;
    }
    ws[j++] = ws[i];
  }
  ws.resize(j);
}

void DpllSolver::detach_clause(Clause& c) {
  assert(c.size() >= 2);
  write_deferred_watches();
  remove_watch(watches[(~c[0]).code()], &c);
  remove_watch(watches[(~c[1]).code()], &c);
  drop_scan_hint(c);
  forget_literal_counts(c);
}

void DpllSolver::forget_literal_counts(const Clause& c) {
  if (c.learnt()) {
    learnt_literals -= c.size();
    if (c.theory()) --learnt_theory_clauses;
  } else {
    problem_literals -= c.size();
  }
}

bool DpllSolver::locked(const Clause& c) const {
  if (c.size() == 0) return false;
  for (std::uint32_t i = 0; i < (c.size() == 2 ? 2u : 1u); ++i) {
    int v = c[i].var();
    if (reason[v] == &c && (proof_logging || is_true(c[i]))) return true;
  }
  return false;
}

void DpllSolver::insert_var_order(int v) {
  if (!order_heap.in_heap(v) && decision[v]) order_heap.insert(v);
}

bool DpllSolver::remove_clause(Clause* c, bool retract) {
  if (c->size() > 1) detach_clause(*c);
  return drop_detached_clause(c, retract);
}

void DpllSolver::remove_clauses_in_bulk(const std::vector<Clause*>& cs) {
  detach_in_bulk(cs);
  for (Clause* c : cs) {
    [[maybe_unused]] bool dropped = drop_detached_clause(c, true);
    assert(dropped);
  }
}

bool DpllSolver::bulk_detach_pays(const std::vector<Clause*>& cs) const {
  if (cs.size() < BULK_DETACH_MIN) return false;
  // Each attached clause has two watches.
  const std::uint64_t sweep =
      watches.size() + 2 * (clauses_.size() + learnts_.size());
  std::uint64_t searched = 0;
  for (const Clause* c : cs) {
    if (c->size() < 2) continue;
    searched +=
        watches[(~(*c)[0]).code()].size() + watches[(~(*c)[1]).code()].size();
    if (searched >= sweep) return true;
  }
  return false;
}

void DpllSolver::detach_in_bulk(const std::vector<Clause*>& cs) {
  if (cs.empty()) return;
  write_deferred_watches();
  // The attached ones are marked in a bitmap over their arena references,
  // so the sweep reads the watches alone.
  std::uint32_t lo = UINT32_MAX, hi = 0;
  for (Clause* c : cs) {
    if (c->size() < 2) continue;
    const std::uint32_t r = dpll::ClauseArena::ref_of(c);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
    forget_literal_counts(*c);
    drop_scan_hint(*c);
  }
  if (lo <= hi) {
    std::vector<std::uint64_t> doomed((std::uint64_t{hi} - lo) / 64 + 1, 0);
    for (Clause* c : cs) {
      if (c->size() < 2) continue;
      const std::uint32_t r = dpll::ClauseArena::ref_of(c) - lo;
      doomed[r >> 6] |= std::uint64_t{1} << (r & 63);
    }
    for (auto& ws : watches) {
      std::uint64_t j = 0, n = ws.size();
      for (std::uint64_t i = 0; i < n; ++i) {
        // References below lo wrap around to large offsets.
        const std::uint32_t r = (ws[i].cref >> 1) - lo;
        if (r > hi - lo || ((doomed[r >> 6] >> (r & 63)) & 1) == 0)
          ws[j++] = ws[i];
      }
      ws.resize(j);
    }
  }
}

bool DpllSolver::drop_detached_clause(Clause* c, bool retract) {
  if (c->theory()) {
    auto it = lemma_handles.find(c->id());
    if (it != lemma_handles.end()) {
      if (retract) {
        if (theory_manager != nullptr)
          theory_manager->retract_lemma(it->second);
        if (ghost_filter != nullptr) ghost_filter->retract_lemma(c);
      } else if (decision_level() > 0) {
        if (c->size() > 1) attach_clause(*c);
        return false;
      }
      lemma_handles.erase(c->id());
    }
  }
  if (preprocessor != nullptr && !c->learnt()) preprocessor->retract_clause(c);
  if (proof_logging) delete_proof(c);
  release(c);
  return true;
}

void DpllSolver::remove_satisfied(std::vector<Clause*>& cs, int act_var) {
  write_deferred_watches();
  const std::int64_t limit = act_var < 0 ? -1 : trail_pos[act_var];
  // Removal changes no assignment, so the clauses to remove are chosen
  // first; many of them leave the watch lists in one sweep, where that costs
  // less.
  std::vector<Clause*> doomed;
  for (Clause* c : cs) {
    // Most clauses are not satisfied (an empty one never is), so that is
    // tested before whether the clause is a kept reason.
    bool satisfied = false;
    for (Lit l : *c) {
      if (is_true(l) && (limit < 0 || trail_pos[l.var()] <= limit)) {
        satisfied = true;
        break;
      }
    }
    if (!satisfied) continue;
    bool keep = false;
    for (std::uint32_t k = 0; k < (c->size() == 2 ? 2u : 1u); ++k) {
      Lit l = (*c)[k];
      if (reason[l.var()] == c && (proof_logging || is_true(l))) keep = true;
    }
    if (keep) continue;
    bool removable = act_var < 0;
    if (!removable)
      for (Lit l : *c)
        if (l.var() >= act_var) removable = true;
    if (removable) doomed.push_back(c);
  }
  const bool bulk = bulk_detach_pays(doomed);
  if (bulk) detach_in_bulk(doomed);
  // The chosen clauses are in list order, each once.
  std::size_t j = 0, d = 0;
  for (Clause* c : cs) {
    const bool chosen = d < doomed.size() && doomed[d] == c;
    if (chosen) ++d;
    // A clause that removal refuses stays (attached again).
    if (chosen &&
        (bulk ? drop_detached_clause(c, false) : remove_clause(c, false)))
      continue;
    cs[j++] = c;
  }
  cs.resize(j);
}

std::size_t DpllSolver::remove_learnt_clauses() {
  std::size_t n = learnts_.size();
  std::vector<Clause*> all;
  all.swap(learnts_);
  remove_clauses_in_bulk(all);
  return n;
}

bool DpllSolver::simplify() {
  if (unsat_level >= 0) return false;
  if (decision_level() == 0) {
    Clause* confl = propagate();
    if (confl != nullptr) {
      // Known also when an explanation for the proof throws.
      unsat_level = static_cast<std::int32_t>(btpoint_lits.size());
      close_toplevel_conflict(confl);
      return false;
    }
  }
  if (static_cast<std::int64_t>(trail.size()) == simp_db_assigns ||
      simp_db_props > 0 ||
      order_heap.size() > clauses_.size() + learnts_.size())
    return true;
  const std::size_t nc = clauses_.size(), nl = learnts_.size(),
                    nh = order_heap.size();
  int act_var = -1;
  if (decision_level() > 0) act_var = btpoint_lits[decision_level() - 1].var();
  remove_satisfied(learnts_, act_var);
  if (remove_satisfied_problem_clauses) remove_satisfied(clauses_, act_var);
  if (preprocessor != nullptr) {
    bool run = config->preprocessor.mode == 2 || !preprocessing_done;
    if (run) {
      preprocessing_done = true;
      if (!preprocessor->boolean_preprocessing()) {
        // Unsatisfiable under the open points, whatever the assumptions, or
        // for good after a conflict at level 0: the clauses that showed it
        // may be gone with eliminated variables, or no longer watched.
        unsat_level = preprocessor->conflict_at_top()
                          ? 0
                          : static_cast<std::int32_t>(btpoint_lits.size());
        return false;
      }
    }
  }
  if (decision_level() == 0 && !order_heap.empty())
    order_heap.filter(VarFilter{this});
  simp_db_assigns = static_cast<std::int64_t>(trail.size());
  simp_db_props = static_cast<std::int64_t>(problem_literals + learnt_literals);
  if (log_on(2))
    log(2) << "simplified clause db (removed " << nc - clauses_.size() << " / "
           << nc << " orig clauses, " << nl - learnts_.size() << " / " << nl
           << " learnt, " << nh - order_heap.size() << " / " << nh << " vars)";
  show_progress();
  return true;
}

bool DpllSolver::add_pending_units() {
  cancel_until(0);
  for (Clause* c : pending_units) {
    bool conflict = false;
    if (c->size() == 0) {
      conflict = true;
    } else if (c->size() == 1) {
      Lit l = (*c)[0];
      if (is_unassigned(l.var()))
        unchecked_enqueue(l, proof_logging ? c : nullptr);
      else if (is_false(l))
        conflict = true;
    } else {
      bool rest_false = true;
      for (std::uint32_t i = 1; i < c->size() && rest_false; ++i)
        rest_false = is_false((*c)[i]);
      if (rest_false && !is_true((*c)[0])) {
        if (is_false((*c)[0]))
          conflict = true;
        else
          unchecked_enqueue((*c)[0], c);
      }
    }
    if (conflict) {
      build_toplevel_conflict_proof(c);
      unsat_level = 0;
      pending_units.clear();
      return false;
    }
  }
  pending_units.clear();
  return true;
}

bool DpllSolver::TheoryClauseLitLess::operator()(const Lit& a,
                                                 const Lit& b) const {
  lbool va = s->value(a), vb = s->value(b);
  bool ua = (va & 2) != 0, ub = (vb & 2) != 0;
  if (ua != ub) return ua;
  if (!ua && va != vb) return false;  // true and false are unordered
  int pa = s->trail_pos[a.var()], pb = s->trail_pos[b.var()];
  if (pa != pb) return pa > pb;
  return a.code() < b.code();
}

void DpllSolver::sort_theory_clause(std::vector<Lit>& lits) {
  // True and false literals are unordered against each other, which is not
  // a strict weak order; sort by (class, position, code) with assigned
  // literals merged by trail position instead. The order is total, so the
  // literals are sorted once by a key read up front.
  const std::size_t n = lits.size();
  if (n < 2) return;
  theory_sort_keys.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Lit l = lits[i];
    const int v = l.var();
    // Unassigned first, then decreasing trail position, then the code.
    const std::uint64_t cls = is_unassigned(v) ? 0 : 1;
    const auto pos = static_cast<std::uint32_t>(
        std::int64_t{std::numeric_limits<std::int32_t>::max()} - trail_pos[v]);
    theory_sort_keys[i] = {cls << 32 | pos, l.code()};
  }
  std::sort(theory_sort_keys.begin(), theory_sort_keys.end());
  for (std::size_t i = 0; i < n; ++i)
    lits[i] = Lit::from_code(theory_sort_keys[i].second);
}

}  // namespace drvk
