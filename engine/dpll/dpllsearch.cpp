// Propagation, conflict analysis, learning and the search loop.
//
// Propagation visits the watch list of each newly true literal; a watch
// carries a blocker literal, so a clause whose blocker is true is skipped
// without touching its block, and binary clauses are handled from the watch
// alone. Conflicts are analysed to the first unique implication point, the
// learnt clause is minimised recursively (or locally) and asserted after a
// backjump. Restarts follow a geometric, Luby, agility-adjusted Luby or
// glue-queue policy; the learnt database is halved on a schedule that grows
// with the number of conflicts.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "engine/dpll/dpllpreprocessor.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/ghostfilter.h"
#include "engine/dpll/terminationtest.h"
#include "engine/terms/sort.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"

namespace drvk {

using dpll::Clause;
using dpll::Clause_new;
using dpll::Lit;
using dpll::lit_Error;
using dpll::lit_Undef;
using dpll::LogLine;
using dpll::release;

void DpllSolver::new_decision_level() {
  if (theory_manager != nullptr) {
    theory_manager->new_decision_level();
    theory_heads.push_back(theory_head);
  }
  level_starts.push_back(static_cast<std::uint32_t>(trail.size()));
  level_openings.push_back(++openings);
}

void DpllSolver::forget_scan_hints() {
  scan_hints.clear();
  level_openings.resize(level_starts.size() + 1);
  for (std::uint64_t& o : level_openings) o = ++openings;
}

bool DpllSolver::is_dropped_assignment(int v) const {
  return preprocessor->has_been_eliminated(v) &&
         preprocessor->reelim_first == -1;
}

Clause* DpllSolver::propagate() {
  write_deferred_watches();
  enqueue_theory_implications();
  if (implied_conflict != nullptr) {
    // A theory implied a literal that is already false.
    Clause* c = implied_conflict;
    implied_conflict = nullptr;
    qhead = trail.size();
    return c;
  }
  Clause* confl = nullptr;
  std::uint64_t props = 0, visits = 0, bin_visits = 0;
  // No variable is created while propagating, so the per-variable arrays
  // stay put; the arena never moves.
  ValueByte* const lits_val = lit_values.data();
  std::int32_t* const lv = level.data();
  Clause** const rs = reason.data();
  std::int32_t* const tp = trail_pos.data();
  const auto cur_level = static_cast<std::int32_t>(level_starts.size());
  // Whether eliminated variables stay unassigned does not change while
  // propagating.
  const DpllPreprocessor* const pre = preprocessor;
  const bool check_dropped = pre != nullptr && pre->reelim_first == -1;
  const bool agility = restart_strategy == 2;
  ReallocVector<Watch>* const lists = watches.data();
  // The openings stay put while propagating; without one per open level
  // no prefix is trusted.
  const std::uint64_t* const opened = level_openings.data();
  const bool hints_on =
      level_openings.size() == level_starts.size() + 1;
  auto val = [lits_val](Lit l) -> lbool {
    return static_cast<lbool>(lits_val[l.code()]);
  };
  // unchecked_enqueue, kept inline on this path.
  auto assign = [&](Lit q, Clause* from) __attribute__((always_inline)) {
    const int v = q.var();
    if (check_dropped && pre->has_been_eliminated(v)) return;
    const lbool b = q.sign() ? l_False : l_True;
    lits_val[2 * v] = static_cast<ValueByte>(b);
    lits_val[2 * v + 1] = static_cast<ValueByte>(b ^ 1);
    lv[v] = cur_level;
    rs[v] = from;
    tp[v] = static_cast<std::int32_t>(trail.size());
    trail.push_back(q);
  };
  // The first position from `from` on whose literal is not false, or n.
  // Four values are tested at once: a value byte XOR 1 is zero exactly when
  // its literal is false, so the lowest non-zero byte of the packed word
  // names the first literal that is not.
  auto first_non_false = [val, lits_val](const Lit* lits, std::uint32_t from,
                                         std::uint32_t n) -> std::uint32_t {
    std::uint32_t k = from;
    for (; k + 4 <= n; k += 4) {
      const std::uint32_t packed =
          static_cast<std::uint32_t>(lits_val[lits[k].code()]) |
          static_cast<std::uint32_t>(lits_val[lits[k + 1].code()]) << 8 |
          static_cast<std::uint32_t>(lits_val[lits[k + 2].code()]) << 16 |
          static_cast<std::uint32_t>(lits_val[lits[k + 3].code()]) << 24;
      const std::uint32_t not_false = packed ^ 0x01010101u;
      if (not_false != 0)
        return k + static_cast<std::uint32_t>(__builtin_ctz(not_false)) / 8;
    }
    for (; k < n; ++k)
      if (val(lits[k]) != l_False) return k;
    return n;
  };
  // first_non_false from 2 for a long clause, starting behind its false
  // prefix while that holds; a new watch found at k makes 2..k that prefix
  // (the watch's false literal goes to k), none of it above this level.
  // Captured by value: a reference would keep the loop's locals in memory.
  auto long_scan = [this, opened, hints_on, cur_level, first_non_false](
                       const Clause& c) __attribute__((noinline))
      -> std::uint32_t {
    const std::uint32_t n = c.size();
    if (!hints_on) return first_non_false(c.begin(), 2, n);
    std::uint32_t from = 2;
    auto it = scan_hints.find(c.id());
    if (it != scan_hints.end()) {
      const ScanHint& h = it->second;
      if (h.level <= static_cast<std::uint32_t>(cur_level) &&
          opened[h.level] == h.opening)
        from = h.pos + 1;
    }
    const std::uint32_t k = first_non_false(c.begin(), from, n);
    if (k < n) {
      const ScanHint h{k, static_cast<std::uint32_t>(cur_level),
                       opened[cur_level]};
      if (it != scan_hints.end())
        it->second = h;
      else
        scan_hints[c.id()] = h;
    }
    return k;
  };
  char* const arena = const_cast<char*>(dpll::ClauseArena::base());
  auto clause_of = [arena](const Watch& w) -> Clause* {
    return reinterpret_cast<Clause*>(arena +
                                     (std::uintptr_t{w.cref >> 1} << 3));
  };
  // What handling one watch did with it: left it in this list, moved it to
  // another one, or found its clause false.
  enum Outcome { KEEP, MOVED, CONFLICT };
  // Handles the watch at `w` of the list of the now false `false_lit`; a
  // kept watch may get a new blocker.
  auto handle = [&](Watch* w, Lit false_lit) __attribute__((always_inline))
      -> Outcome {
    const Lit blocker = w->blocker;
    if (w->binary()) {
      ++visits;
      ++bin_visits;
      Clause* c = clause_of(*w);
      if (val(blocker) == l_False) {
        confl = c;
        if ((*c)[1] != false_lit) std::swap((*c)[0], (*c)[1]);
        return CONFLICT;
      }
      assign(blocker, c);
      if (agility) restart_strategy_update_agility(blocker.var());
      return KEEP;
    }
    Clause& c = *clause_of(*w);
    if (c[0] == false_lit) {
      c[0] = c[1];
      c[1] = false_lit;
    }
    const Lit first = c[0];
    if (first != blocker && val(first) == l_True) {
      w->blocker = first;
      return KEEP;
    }
    ++visits;
    const std::uint32_t n = c.size();
    const std::uint32_t k = n >= SCAN_HINT_MIN
                                ? long_scan(c)
                                : first_non_false(c.begin(), 2, n);
    if (k < n) {
      c[1] = c[k];
      c[k] = false_lit;
      lists[(~c[1]).code()].push_back(Watch{first, w->cref});
      return MOVED;
    }
    if (val(first) == l_False) {
      confl = &c;
      return CONFLICT;
    }
    assign(first, &c);
    if (agility) restart_strategy_update_agility(first.var());
    return KEEP;
  };
  while (qhead < trail.size()) {
    Lit p = trail[qhead++];
    ++props;
    const Lit false_lit = ~p;
    ReallocVector<Watch>& ws = lists[p.code()];
    // Start loading the next literal's watches, and the list head of the
    // one after it, while this list is walked.
    if (qhead < trail.size()) {
      __builtin_prefetch(lists[trail[qhead].code()].begin());
      if (qhead + 1 < trail.size())
        __builtin_prefetch(&lists[trail[qhead + 1].code()]);
    }
    Watch* i = ws.begin();
    Watch* const end = ws.end();
    // Watches before the first one that must be handled stay where they are.
    while (i != end && val(i->blocker) == l_True) ++i;
    // Until a watch moves to another list, the kept ones stay in place.
    Outcome out = KEEP;
    for (; i != end; ++i) {
      if (val(i->blocker) == l_True) continue;
      // Start loading the next long clause while this watch is handled.
      if (i + 1 != end && !i[1].binary()) __builtin_prefetch(clause_of(i[1]));
      out = handle(i, false_lit);
      if (out != KEEP) break;
    }
    if (out == KEEP) continue;
    if (out == CONFLICT) {
      confl->retain();
      qhead = trail.size();
      break;
    }
    // From the first moved watch on, the kept ones close up behind.
    Watch* j = i++;
    for (; i != end; ++i) {
      if (val(i->blocker) == l_True) {
        *j++ = *i;
        continue;
      }
      if (i + 1 != end && !i[1].binary()) __builtin_prefetch(clause_of(i[1]));
      out = handle(i, false_lit);
      if (out == MOVED) continue;
      *j++ = *i;
      if (out == CONFLICT) {
        for (++i; i != end; ++i) *j++ = *i;
        break;
      }
    }
    ws.resize(static_cast<std::uint64_t>(j - ws.begin()));
    if (out == CONFLICT) {
      confl->retain();
      qhead = trail.size();
      break;
    }
  }
  stats.propagations += props;
  check_propagations += props;
  simp_db_props -= static_cast<std::int64_t>(props);
  stats.watched_clauses_visited += visits;
  stats.binary_watched_clauses_visited += bin_visits;
  return confl;
}

void DpllSolver::cancel_until(std::size_t lvl) {
  if (theory_manager != nullptr) {
    while (theory_heads.size() > lvl) {
      theory_head = theory_heads.back();
      theory_heads.pop_back();
    }
    theory_manager->cancel_until(static_cast<int>(lvl));
  }
  if (lvl < decision_level()) {
    preferred_head = 0;
    const int cache = config->branching_cache_phase;
    const bool eliminating = preprocessor != nullptr;
    const std::uint8_t initial = initial_phase();
    const std::uint32_t top_start = level_starts.back();
    const std::uint32_t stop = level_starts[lvl];
    // Byte stores may alias anything, so the arrays are used through
    // locals; inserting into the heap touches none of them.
    const Lit* const tr = trail.data();
    std::uint8_t* const ph = phase.data();
    ValueByte* const lits_val = lit_values.data();
    std::int32_t* const tp = trail_pos.data();
    Clause** const rs = reason.data();
    const std::uint8_t* const dec = decision.data();
    // Undoes the assignment at trail position c; the phase is saved first
    // where the cache mode says so.
    auto heap = order_heap.positions();
    auto undo = [&](std::size_t c, bool save) __attribute__((always_inline)) {
      const int v = tr[c].var();
      if (save)
        ph[v] =
            ph[v] == 4 ? initial : static_cast<std::uint8_t>(lits_val[2 * v]);
      lits_val[2 * v] = static_cast<ValueByte>(l_Undef);
      lits_val[2 * v + 1] = static_cast<ValueByte>(l_Undef ^ 1);
      tp[v] = -1;
      rs[v] = nullptr;
      if (dec[v] && !heap.contains(v) &&
          !(eliminating && has_been_eliminated(v))) {
        order_heap.insert(v);
        heap = order_heap.positions();
      }
    };
    // Positions from `saved` on save their phase: all of them, those above
    // the top level's start, or none.
    const std::size_t saved =
        cache == 2   ? stop
        : cache == 1 ? std::max<std::size_t>(stop, std::size_t{top_start} + 1)
                     : trail.size();
    std::size_t c = trail.size();
    while (c > saved) undo(--c, true);
    while (c > stop) undo(--c, false);
    qhead = stop;
    trail.resize(stop);
    level_starts.resize(lvl);
    if (level_openings.size() > lvl + 1) level_openings.resize(lvl + 1);
    if (theory_head > trail.size()) theory_head = trail.size();
  }
  for (int v : set_aside_vars)
    if (decision[v] && !order_heap.in_heap(v)) order_heap.insert(v);
  set_aside_vars.clear();
}

void DpllSolver::var_bump_activity(int v) {
  activities_zero = false;
  if ((activity[v] += var_inc) > 1e100) {
    for (double& a : activity) a *= 1e-100;
    var_inc *= 1e-100;
  }
  if (order_heap.in_heap(v)) order_heap.decrease(v);
}

void DpllSolver::cla_bump_activity(Clause* c) {
  c->set_activity(c->activity() + static_cast<float>(cla_inc));
  if (static_cast<double>(c->activity()) > 1e20) {
    for (Clause* l : learnts_) l->set_activity(l->activity() * 1e-20f);
    cla_inc *= 1e-20;
  }
}

std::uint32_t DpllSolver::compute_glue(const Lit* lits, std::uint32_t n) {
  ++level_stamp;
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    int lv = level[lits[i].var()];
    if (lv < 0) lv = static_cast<int>(decision_level());
    auto l = static_cast<std::uint64_t>(lv);
    if (l >= level_stamps.size())
      level_stamps.resize(std::max(2 * level_stamps.size(), l + 1), 0);
    if (level_stamps[l] != level_stamp) {
      level_stamps[l] = level_stamp;
      ++count;
    }
  }
  return count;
}

// Depth first over the reasons below p. A literal is marked seen once its
// whole reason subtree is accepted; on a failure the literals on the open
// path fail as well (the graph is acyclic and the accepted set only grows
// within one analysis), so they are marked failed and a later test stops
// at them at once. Which literals are removed is as with a plain search.
bool DpllSolver::lit_redundant(Lit p, std::uint32_t abstract_levels) {
  Mark* const sn = seen.data();
  const std::int32_t* const lv = level.data();
  Clause* const* const rs = reason.data();
  const Clause* const placeholder = lazy_reason;
  const bool keep_level0 = proof_logging;
  const std::size_t top = to_clear.size();
  redundant_stack.clear();
  Lit q = p;
  std::uint32_t i = 1;
  Clause* c = rs[q.var()];
  if (c->size() == 2 && (*c)[0].var() != q.var()) std::swap((*c)[0], (*c)[1]);
  for (;;) {
    if (i < c->size()) {
      Lit r = (*c)[i++];
      int v = r.var();
      if (sn[v] == Mark::SEEN ||
          (sn[v] != Mark::FAILED && !keep_level0 && lv[v] <= 0))
        continue;
      Clause* rr = rs[v];
      if (sn[v] == Mark::FAILED || rr == nullptr || rr == placeholder ||
          (abstract_levels & (1u << (lv[v] & 31))) == 0)
        break;
      redundant_stack.push_back({q, i});
      q = r;
      i = 1;
      c = rr;
      if (c->size() == 2 && (*c)[0].var() != v) std::swap((*c)[0], (*c)[1]);
      // The reasons below are visited depth first; start loading the first
      // few (a long reason often fails at one of its first literals).
      const std::uint32_t ahead = std::min<std::uint32_t>(c->size(), 9);
      for (std::uint32_t k = 1; k < ahead; ++k)
        __builtin_prefetch(rs[(*c)[k].var()]);
      continue;
    }
    if (redundant_stack.empty()) return true;
    sn[q.var()] = Mark::SEEN;
    to_clear.push_back(q);
    q = redundant_stack.back().lit;
    i = redundant_stack.back().next;
    redundant_stack.pop_back();
    c = rs[q.var()];
  }
  // The subtrees accepted on the way stay accepted: the seen set only grows
  // within one analysis, so a later test would accept them again. With proof
  // logging the to-clear list holds the removed literals only, so they are
  // forgotten, as if never searched.
  if (keep_level0) {
    for (std::size_t k = top; k < to_clear.size(); ++k)
      sn[to_clear[k].var()] = Mark::CLEAR;
    to_clear.resize(top);
  }
  if (!redundant_stack.empty()) {
    // The open path below the root (which stays seen: it is in the clause).
    failed_lits.push_back(q);
    sn[q.var()] = Mark::FAILED;
    for (std::size_t k = 1; k < redundant_stack.size(); ++k) {
      failed_lits.push_back(redundant_stack[k].lit);
      sn[redundant_stack[k].lit.var()] = Mark::FAILED;
    }
  }
  return false;
}

void DpllSolver::analyze(Clause* confl, std::vector<Lit>& out, int& btlevel) {
  out.clear();
  out.push_back(lit_Error);
  btlevel = 0;
  const bool drop_level0 = !proof_logging && !config->store_tlemmas;
  const int cur = static_cast<int>(decision_level());
  if (proof_logging) {
    // The start of the chain first: every reference the analysis takes is
    // in the list until the chain is made.
    proof::Proof* p = get_proof_of(confl);
    p->retain();
    chain_steps.clear();
    chain_steps.emplace_back(lit_Undef, p);
  }
  int path_c = 0;
  Lit p = lit_Undef;
  Clause* c = confl;
  std::int64_t index = static_cast<std::int64_t>(trail.size()) - 1;
  const bool glue_bumps = config->glucose_var_activity;
  activities_zero = false;
  for (;;) {
    assert(c != nullptr);
    // The arrays, taken again after each theory reason (whose explanation
    // may create variables).
    Mark* const sn = seen.data();
    const std::int32_t* const lv = level.data();
    Clause* const* const rs = reason.data();
    double* const act = activity.data();
    const std::uint32_t n = c->size();
    Lit* const lits = c->begin();
    if (p != lit_Undef && n == 2 && lits[0].var() != p.var())
      std::swap(lits[0], lits[1]);
    if (c->learnt()) cla_bump_activity(c);
    for (std::uint32_t k = (p == lit_Undef ? 0 : 1); k < n; ++k) {
      Lit q = lits[k];
      int v = q.var();
      const int lvl = lv[v];
      if (sn[v] != Mark::CLEAR || (lvl <= 0 && drop_level0)) continue;
      // The activity bump, inline.
      if ((act[v] += var_inc) > 1e100) {
        for (double& a : activity) a *= 1e-100;
        var_inc *= 1e-100;
      }
      if (order_heap.in_heap(v)) order_heap.decrease(v);
      sn[v] = Mark::SEEN;
      // Its reason is read later, by this walk or by the minimisation.
      __builtin_prefetch(rs[v]);
      if (lvl >= cur) {
        ++path_c;
        if (glue_bumps && rs[v] != nullptr && rs[v]->learnt())
          glue_bump_vars.push_back(v);
      } else {
        out.push_back(q);
        if (lvl > btlevel) btlevel = lvl;
      }
    }
    const Lit* const tr = trail.data();
    while (sn[tr[index].var()] == Mark::CLEAR) --index;
    p = tr[index--];
    c = rs[p.var()];
    if (path_c > 1 && c == lazy_reason) c = get_theory_reason(p, true);
    --path_c;
    seen[p.var()] = Mark::CLEAR;
    if (path_c <= 0) break;
    if (proof_logging && c != nullptr) {
      proof::Proof* pr = get_proof_of(c);
      pr->retain();
      chain_steps.emplace_back(p, pr);
    }
  }
  out[0] = ~p;

  // Minimisation.
  const std::size_t before = out.size();
  if (proof_logging)
    to_clear.clear();
  else
    to_clear.assign(out.begin(), out.end());
  std::size_t j = 1;
  if (config->learnt_minimization) {
    std::uint32_t abstract_levels = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
      abstract_levels |= 1u << (level[out[i].var()] & 31);
    for (std::size_t i = 1; i < out.size(); ++i) {
      Lit l = out[i];
      Clause* r = reason[l.var()];
      if (r == nullptr || r == lazy_reason ||
          !lit_redundant(l, abstract_levels)) {
        out[j++] = l;
      } else if (proof_logging) {
        to_clear.push_back(l);
      }
    }
    for (Lit l : failed_lits) seen[l.var()] = Mark::CLEAR;
    failed_lits.clear();
  } else {
    for (std::size_t i = 1; i < out.size(); ++i) {
      Lit l = out[i];
      Clause* r = reason[l.var()];
      bool keep = true;
      if (r != nullptr && r != lazy_reason) {
        if (r->size() == 2 && (*r)[0].var() != l.var())
          std::swap((*r)[0], (*r)[1]);
        keep = false;
        for (std::uint32_t k = 1; k < r->size(); ++k) {
          int v = (*r)[k].var();
          if (seen[v] == Mark::CLEAR && !(drop_level0 && level[v] <= 0)) {
            keep = true;
            break;
          }
        }
      }
      if (keep)
        out[j++] = l;
      else if (proof_logging)
        to_clear.push_back(l);
    }
  }
  out.resize(j);
  learnt_lits_before += before;
  learnt_lits_after += out.size();

  if (proof_logging) {
    // Resolve away the removed literals, newest first; their reasons'
    // literals are all seen or at level 0, so the chain stays a valid
    // derivation of the minimised clause.
    std::vector<Lit>& removed = redundant_order;
    removed.assign(to_clear.begin(), to_clear.end());
    sortimpl::sort(removed.data(), removed.size(),
                   analyze_ccmin_lt{&trail_pos});
    for (Lit l : removed) {
      Clause* r = reason[l.var()];
      if (r->size() == 2 && (*r)[0].var() != l.var())
        std::swap((*r)[0], (*r)[1]);
      proof::Proof* pr = get_proof_of(r);
      pr->retain();
      chain_steps.emplace_back((*r)[0], pr);
    }
    // Level-0 literals kept out of the learnt clause must be resolved too.
    to_clear.insert(to_clear.end(), out.begin(), out.end());
  }

  if (config->glucose_learnt_minimization && !proof_logging &&
      out.size() <= 30) {
    std::uint32_t g =
        compute_glue(out.data(), static_cast<std::uint32_t>(out.size()));
    if (g <= 6 && out.size() > 1) {
      for (std::size_t i = 1; i < out.size(); ++i) {
        seen[out[i].var()] = Mark::BINARY_CANDIDATE;
        to_clear.push_back(out[i]);
      }
      int marked = 0;
      for (const Watch& w : watches[(~out[0]).code()]) {
        if (!w.binary()) continue;
        int v = w.blocker.var();
        if (seen[v] == Mark::BINARY_CANDIDATE && is_true(w.blocker)) {
          seen[v] = Mark::BINARY_IMPLIED;
          ++marked;
        }
      }
      if (marked > 0) {
        for (std::size_t i = 1; i < out.size();) {
          if (seen[out[i].var()] == Mark::BINARY_IMPLIED) {
            out[i] = out.back();
            out.pop_back();
          } else {
            ++i;
          }
        }
      }
    }
  }

  if (out.size() == 1) {
    btlevel = 0;
  } else {
    std::size_t max_i = 1;
    for (std::size_t i = 2; i < out.size(); ++i)
      if (level[out[i].var()] > level[out[max_i].var()]) max_i = i;
    std::swap(out[1], out[max_i]);
    btlevel = level[out[1].var()];
  }
  for (Lit l : to_clear) seen[l.var()] = Mark::CLEAR;
  for (std::size_t i = 0; i < out.size(); ++i) seen[out[i].var()] = Mark::CLEAR;
  seen[p.var()] = Mark::CLEAR;

  if (proof_logging) {
    // One block of the exact size: chains live as long as their clauses.
    auto* chain =
        new dpll::proof::BooleanResolutionChain(chain_steps.front().second);
    chain_steps.front().second = chain;
    chain->steps.assign(chain_steps.begin() + 1, chain_steps.end());
    chain_steps.clear();
    if (pending_proof != nullptr) pending_proof->release();
    pending_proof = chain->finish();
  }
}

bool DpllSolver::backjump_and_learn(Clause* confl, bool from_theory) {
  (void)from_theory;
  ++stats.conflicts;
  ++check_conflicts;
  // A conflict at level 0: the clauses are unsatisfiable also when an
  // explanation asked for by its proof throws; the reference goes anyway.
  auto at_level0 = [&] {
    unsat_level = 0;
    close_toplevel_conflict(confl);
    return false;
  };
  // An empty conflict holds whatever is assigned.
  if (confl->size() == 0) return at_level0();
  int l = level[(*confl)[0].var()];
  if (confl->size() > 1) l = std::max(l, level[(*confl)[1].var()]);
  if (l < static_cast<int>(decision_level())) {
    cancel_until(static_cast<std::size_t>(std::max(l, 0)));
    drop_scan_hint(*confl);
    sortimpl::sort(confl->begin(), confl->size(), TheoryClauseLitLess{this});
  }
  if (decision_level() == 0) return at_level0();
  if (confl->size() == 1) {
    if (log_on(3)) log(3) << "unit conflict, backtracking to level zero";
    cancel_until(0);
    if (proof_logging) {
      confl->retain();
      proof_clauses.push_back(confl);
      unchecked_enqueue((*confl)[0], confl);
    } else {
      unchecked_enqueue((*confl)[0], nullptr);
    }
    if (restart_strategy == 2)
      restart_strategy_update_agility((*confl)[0].var());
    release(confl);
    return true;
  }
  int btlevel = 0;
  try {
    analyze(confl, learnt_scratch, btlevel);
  } catch (...) {
    // An exception out of a theory explanation (or out of memory) leaves
    // no reference and no analysis mark behind.
    for (auto& st : chain_steps) st.second->release();
    chain_steps.clear();
    std::fill(seen.begin(), seen.end(), Mark::CLEAR);
    failed_lits.clear();
    glue_bump_vars.clear();
    release(confl);
    throw;
  }
  std::uint32_t glue = compute_glue(
      learnt_scratch.data(), static_cast<std::uint32_t>(learnt_scratch.size()));
  if (config->glucose_var_activity) {
    for (int v : glue_bump_vars)
      if (reason[v] != nullptr && reason[v]->glue() < glue)
        var_bump_activity(v);
    glue_bump_vars.clear();
  }
  cancel_until(static_cast<std::size_t>(btlevel));
  if (log_on(3)) {
    log(3) << "backtracking to level " << btlevel;
    LogLine line = log(3);
    line << "learnt clause: ";
    for (std::size_t i = 0; i < learnt_scratch.size(); ++i)
      line << (i ? " " : "") << learnt_scratch[i];
  }
  if (restart_strategy == 3) {
    glue_queue[glue_next] = glue;
    glue_queue_sum += glue;
    glue_next = (glue_next + 1) % glue_capacity;
    if (glue_entries < glue_capacity) {
      ++glue_entries;
    } else {
      glue_queue_sum -= glue_queue[glue_oldest];
      glue_oldest = (glue_oldest + 1) % glue_capacity;
      glue_queue_sum += 0;
    }
    restart_limit += glue;
  }
  Lit asserting = learnt_scratch[0];
  if (learnt_scratch.size() > 1 || proof_logging ||
      (allsat_mode && config->allsat_minimize_model)) {
    Clause* c = make_clause(learnt_scratch, true, false);
    c->set_glue(glue);
    if (learnt_scratch.size() > 1) {
      learnts_.push_back(c);
      attach_clause(*c);
      cla_bump_activity(c);
    } else if (proof_logging) {
      proof_clauses.push_back(c);
    } else {
      learnts_.push_back(c);
    }
    unchecked_enqueue(asserting, c);
    if (proof_logging) {
      store_proof(c, pending_proof);
      pending_proof = nullptr;
    }
  } else {
    unchecked_enqueue(asserting, nullptr);
  }
  if (restart_strategy == 2) restart_strategy_update_agility(asserting.var());
  var_inc *= config->var_activity_factor;
  cla_inc *= config->clause_activity_factor;
  release(confl);
  return true;
}

bool DpllSolver::ReduceDbClauseLess::operator()(const Clause* a,
                                                const Clause* b) const {
  if (a->size() <= 2) return false;
  if (b->size() == 2) return true;
  float wa = a->activity() * (a->theory() ? weight : 1.0f);
  float wb = b->activity() * (b->theory() ? weight : 1.0f);
  return wa < wb;
}

std::size_t DpllSolver::reduce_db() {
  std::size_t n = learnts_.size();
  if (n == 0) return 0;
  double extra = cla_inc / static_cast<double>(n);
  // The order of ReduceDbClauseLess, with the keys read once per clause so
  // that sorting touches no clause block. Clauses of at most two literals
  // form one class at the end, which makes the order strict weak: their key
  // is infinite, above every (finite) activity.
  struct Key {
    float weight;
    std::uint32_t ref;
  };
  const auto w = static_cast<float>(config->learnt_activity_weight);
  std::vector<Key> keys;
  keys.reserve(n);
  for (Clause* c : learnts_) {
    const float k = c->size() <= 2 ? std::numeric_limits<float>::infinity()
                                   : c->activity() * (c->theory() ? w : 1.0f);
    keys.push_back({k, dpll::ClauseArena::ref_of(c)});
  }
  sortimpl::sort(keys.data(), keys.size(), [](const Key& a, const Key& b) {
    return a.weight < b.weight;
  });
  for (std::size_t i = 0; i < n; ++i)
    learnts_[i] = dpll::ClauseArena::at(keys[i].ref);
  std::size_t half =
      static_cast<std::size_t>(static_cast<double>(n) * reduce_fraction);
  std::vector<Clause*> doomed;
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Clause* c = learnts_[i];
    bool removable = c->glue() != 1 && c->glue() != 2 && !locked(*c);
    if (removable && i >= half)
      removable = static_cast<double>(c->activity()) < extra;
    if (removable)
      doomed.push_back(c);
    else
      learnts_[j++] = c;
  }
  learnts_.resize(j);
  remove_clauses_in_bulk(doomed);
  std::size_t removed = doomed.size();
  if (log_on(2))
    log(2) << "reduced clause db (removed " << removed << " learnt clauses)";
  show_progress();
  return removed;
}

void DpllSolver::restart_strategy_update_agility(int v) {
  if ((phase[v] & 2) != 0) return;
  agility *= config->agility_decay;
  if (value(v) != phase[v]) agility += 1 - config->agility_decay;
}

std::uint32_t DpllSolver::next_random() {
  random_state = (random_state * 25214903917ULL + 11) & ((1ULL << 48) - 1);
  return static_cast<std::uint32_t>(random_state >> 16);
}

double DpllSolver::random_uniform() {
  return static_cast<double>(next_random() % 2147483647u) / 2147483647.0;
}

static std::int32_t luby(std::int32_t i) {
  for (;;) {
    int k = 1;
    while (k < 32 && ((std::int64_t{1} << k) - 1) < i) ++k;
    if (((std::int64_t{1} << k) - 1) == i)
      return static_cast<std::int32_t>(std::int64_t{1} << (k - 1));
    i = static_cast<std::int32_t>(i - (std::int64_t{1} << (k - 1)) + 1);
  }
}

bool DpllSolver::solve(const std::vector<Lit>& a, bool keep) {
  conflict_limit = propagation_limit = decision_limit = 0;
  limits_active = false;
  return do_solve(a, keep) == l_True;
}

bool DpllSolver::solve(const std::vector<Lit>& a) { return solve(a, false); }

bool DpllSolver::solve(bool keep) { return solve(std::vector<Lit>(), keep); }

bool DpllSolver::solve() { return solve(false); }

lbool DpllSolver::solve_limited(const std::vector<Lit>& a, std::uint64_t confl,
                                std::uint64_t props, std::uint64_t decs,
                                bool keep) {
  conflict_limit = confl;
  propagation_limit = props;
  decision_limit = decs;
  limits_active = confl != 0 || props != 0 || decs != 0;
  return do_solve(a, keep);
}

bool DpllSolver::expose_vars(const std::vector<int>& vars,
                             std::vector<bool>& was_frozen) {
  // Variables the caller reads or assumes must not stay eliminated: freeze
  // them, and bring back the ones already eliminated.
  was_frozen.clear();
  bool any = false;
  for (int v : vars) {
    was_frozen.push_back(preprocessor->is_frozen(v));
    preprocessor->set_frozen(v, true);
    if (preprocessor->has_been_eliminated(v)) {
      preprocessor->mark_reappearing(v);
      any = true;
    }
  }
  // Variables that reappeared in new clauses are re-examined before the
  // search, whether or not this check's simplification runs.
  any = any || preprocessor->reelim_first != -1;
  if (!any || unsat_level >= 0) return unsat_level < 0;
  cancel_until(btpoint_lits.size());
  if (decision_level() != btpoint_lits.size()) return true;
  preprocessor->mark_satisfied_clauses_as_dropped();
  preprocessor->clean_occurrences();
  bool ok = preprocessor->perform_reelimination();
  preprocessor->clean_solver_database();
  if (!ok) unsat_level = static_cast<std::int32_t>(btpoint_lits.size());
  return ok;
}

static bool limit_reached(std::uint64_t limit, std::uint64_t count) {
  return limit != 0 && limit <= count;
}

lbool DpllSolver::do_solve(const std::vector<Lit>& a, bool keep) {
  if (unsat_level >= 0) return l_False;
  ++stats.checks;
  preprocessing_done = false;
  needs_backtrack = true;
  model.clear();
  full_model.clear();
  final_conflict.clear();
  explained_level = INT32_MAX;
  if (unsat_proof != nullptr) {
    unsat_proof->release();
    unsat_proof = nullptr;
    proof_simplified = false;
  }
  assumptions = a;
  std::vector<int> assumed_vars;
  for (Lit l : a) {
    assert(l.var() >= 0 && static_cast<std::size_t>(l.var()) < next_var() &&
           "assumption over an unknown variable");
    assumed_vars.push_back(l.var());
  }
  std::vector<bool> was_frozen;
  if (preprocessor != nullptr && !expose_vars(assumed_vars, was_frozen))
    return l_False;
  struct Restore {
    DpllSolver* s;
    const std::vector<int>& vars;
    const std::vector<bool>& frozen;
    ~Restore() {
      if (s->preprocessor != nullptr)
        for (std::size_t i = 0; i < vars.size(); ++i)
          s->preprocessor->set_frozen(vars[i], frozen[i]);
    }
  } restore{this, assumed_vars, was_frozen};
  if (log_on(2)) log(2) << std::string(77, '=');
  show_progress();
  check_conflicts = check_propagations = check_decisions = 0;
  if (log_on(2))
    log(2) << "searching (vars: " << order_heap.size()
           << ", clauses: " << clauses_.size() << ")";
  show_progress();
  const std::uint64_t m = clauses_.size();
  sched_base = std::max<std::uint64_t>(m, 3000);
  learnt_limit = std::max<std::uint64_t>(m / 3, 1000) * 50;
  sched_inc = std::max<std::uint64_t>(m / 10, 500);
  switch (restart_strategy) {
    case 0:
      restart_limit = config->restart_initial;
      break;
    case 1:
    case 2:
      luby_index = 1;
      luby_unit = config->restart_initial;
      restart_limit = luby_unit;
      break;
    default:
      restart_limit = 0.0;
      glue_queue.clear();
      glue_queue.resize(100, 0);
      glue_capacity = 100;
      glue_entries = glue_oldest = glue_next = 0;
      glue_queue_sum = 0;
      break;
  }
  lbool r = l_Undef;
  do {
    if (log_on(2)) {
      LogLine line = log(2);
      line << "restarting (after " << check_conflicts << " conflicts";
      if (restart_strategy == 2) {
        std::ostringstream a;
        a << std::setprecision(3) << agility;
        line << ", with agility " << a.str() << " and luby unit " << luby_unit;
      }
      line << ")";
    }
    show_progress();
    r = search();
    switch (restart_strategy) {
      case 0:
        restart_limit *= config->restart_geometric_factor;
        break;
      case 3:
        glue_entries = glue_oldest = glue_next = 0;
        glue_queue_sum = 0;
        break;
      case 2:
        if (agility >= config->agility_upper_limit)
          luby_unit *= 2;
        else if (agility <= config->agility_lower_limit)
          luby_unit = std::max(luby_unit / 2, config->restart_initial);
        [[fallthrough]];
      case 1:
        ++luby_index;
        restart_limit = static_cast<double>(
            static_cast<std::int32_t>(luby_unit * luby(luby_index)));
        break;
    }
    if (limits_active && (limit_reached(conflict_limit, check_conflicts) ||
                          limit_reached(decision_limit, check_decisions) ||
                          limit_reached(propagation_limit, check_propagations)))
      break;
  } while (r == l_Undef);
  if (log_on(1))
    (*logger)(log_section.c_str()) << loglevel(1) << "" << flushlog;
  if (log_on(2)) log(2) << std::string(77, '=');
  if (keep) return r;
  if (r != l_True) {
    const auto nbt = static_cast<std::int32_t>(btpoint_lits.size());
    cancel_until(static_cast<std::size_t>(
        explained_level <= nbt ? std::max(explained_level - 1, 0) : nbt));
    explained_level = INT32_MAX;
    return r;
  }
  build_model();
  if (config->minimize_model) minimize_model();
  verify_model();
  cancel_until(btpoint_lits.size());
  return l_True;
}

lbool DpllSolver::search() {
  std::uint64_t c = 0;
  ++stats.restarts;
  const std::size_t nbt = btpoint_lits.size();
  for (;;) {
    if (termination != nullptr && c % 100 == 0) (*termination)();
    if (limits_active &&
        (limit_reached(conflict_limit, check_conflicts) ||
         limit_reached(decision_limit, check_decisions) ||
         limit_reached(propagation_limit, check_propagations))) {
      cancel_until(nbt);
      return l_Undef;
    }
    bool restart = false;
    if (restart_strategy == 3) {
      if (glue_entries == glue_capacity && check_conflicts != 0) {
        auto avg = static_cast<std::uint32_t>(glue_queue_sum / glue_entries);
        restart =
            avg * 0.7 > restart_limit / static_cast<double>(check_conflicts);
      }
    } else {
      restart = static_cast<double>(c) >= restart_limit;
    }
    if (restart) {
      cancel_until(nbt);
      return l_Undef;
    }
    if (!pending_units.empty() && !add_pending_units()) return l_False;
    Clause* confl = propagate();
    if (confl != nullptr) {
      if (log_on(3)) log(3) << "boolean conflict: " << *confl;
      ++c;
      if (!backjump_and_learn(confl, false)) return l_False;
      continue;
    }
    lbool b = search_btpoints();
    if (b == l_False) return l_False;
    if (b == l_True) continue;
    check_theory(true);
    if (theory_manager != nullptr && theory_manager->conflict()) {
      Clause* tc = get_theory_conflict();
      if (log_on(3)) log(3) << "theory conflict: " << *tc;
      if (!backjump_and_learn(tc, true)) return l_False;
      ++c;
      continue;
    }
    lbool lr = add_theory_lemmas();
    if (lr == l_False) return l_False;
    if (enqueue_theory_implications() || lr == l_True) continue;
    if (decision_level() <= nbt && !simplify()) return l_False;
    // Units that re-elimination applies take the search down to level 0;
    // the backtrack points are assumed again first.
    if (decision_level() < nbt) continue;
    if (sched_base * sched_mult <= check_conflicts &&
        (learnt_limit == 0 || learnts_.size() <= learnt_limit)) {
      sched_mult = check_conflicts / sched_base + 1;
      sched_base += sched_inc;
      reduce_db();
    } else if (learnt_limit != 0 && learnts_.size() > learnt_limit) {
      learnt_limit = static_cast<std::uint64_t>(
          static_cast<double>(learnt_limit) * learnt_limit_growth);
      reduce_db();
    }
    bool assumed = false;
    while (decision_level() - nbt < assumptions.size()) {
      Lit p = assumptions[decision_level() - nbt];
      if (is_true(p)) {
        new_decision_level();
      } else if (is_false(p)) {
        analyze_final(~p, final_conflict);
        build_toplevel_conflict_proof(p);
        return l_False;
      } else {
        new_decision_level();
        unchecked_enqueue(p, nullptr);
        assumed = true;
        break;
      }
    }
    if (assumed) continue;
    ++stats.decisions;
    ++check_decisions;
    if (stats.decisions % 100 == 0) show_progress();
    Lit next = pick_branch_lit();
    if (next != lit_Undef) {
      new_decision_level();
      unchecked_enqueue(next, nullptr);
      continue;
    }
    // Every decision variable is assigned: the complete check.
    check_theory(false);
    if (theory_manager != nullptr && theory_manager->conflict()) {
      Clause* tc = get_theory_conflict();
      if (log_on(3)) log(3) << "theory complete conflict: " << *tc;
      if (!backjump_and_learn(tc, true)) return l_False;
      continue;
    }
    lr = add_theory_lemmas();
    if (lr == l_False) return l_False;
    if (lr == l_True) continue;
    if (enqueue_theory_implications()) continue;
    if (theory_manager != nullptr) {
      int bl = theory_manager->boolean_model_found();
      if (bl >= 0) {
        cancel_until(static_cast<std::size_t>(bl));
        continue;
      }
    }
    next = pick_branch_lit();
    if (next != lit_Undef) {
      new_decision_level();
      unchecked_enqueue(next, nullptr);
      continue;
    }
    if (!pending_units.empty()) continue;
    check_theory(false);
    if (theory_manager != nullptr && theory_manager->conflict()) {
      Clause* tc = get_theory_conflict();
      if (log_on(3)) log(3) << "theory complete conflict: " << *tc;
      if (!backjump_and_learn(tc, true)) return l_False;
      continue;
    }
    lr = add_theory_lemmas();
    if (!pending_units.empty()) continue;
    if (lr == l_False) return l_False;
    if (lr == l_True) continue;
    if (enqueue_theory_implications()) continue;
    if (allsat_mode) {
      if (!allsat_backjump_and_learn()) return l_False;
      continue;
    }
    dump_bool_model();
    if (config->config->model_generation && theory_manager != nullptr)
      theory_manager->build_model();
    return l_True;
  }
}

Lit DpllSolver::pick_branch_lit() {
  for (std::size_t i = preferred_head; i < preferred.size(); ++i) {
    const int v = preferred[i];
    if (!is_unassigned(v)) {
      if (i == preferred_head) ++preferred_head;
      continue;
    }
    if (!has_been_eliminated(v)) {
      bool neg;
      if ((polarity[v] & 2) == 0)
        neg = polarity[v] == l_False;
      else
        neg = (phase[v] & 2) != 0 || phase[v] == 1;
      return Lit(v, neg);
    }
  }
  int cand = -1;
  bool random_value = false;
  if (config->branching_random_frequency > random_uniform() &&
      !order_heap.empty()) {
    cand = order_heap[next_random() % order_heap.size()];
    if (is_unassigned(cand) && decision[cand] && !has_been_eliminated(cand)) {
      ++stats.random_decisions;
      random_value = config->branching_random_ignore_polarity;
      if (config->branching_random_invalidate_phase_cache) phase[cand] = 4;
    }
  }
  for (;;) {
    if (cand >= 0 && is_unassigned(cand) && decision[cand] &&
        !has_been_eliminated(cand)) {
      bool neg;
      if ((polarity[cand] & 2) == 0)
        neg = polarity[cand] == l_False;
      else if (random_value)
        neg = ((next_random() >> 16) & 1) != 0;
      else
        neg = (phase[cand] & 2) != 0 || phase[cand] == 1;
      if (config->ghost_filtering && ghost_filter != nullptr &&
          ghost_filter->is_ghost(cand)) {
        set_aside_vars.push_back(cand);
      } else {
        Lit l(cand, neg);
        if (log_on(3)) log_branch(l);
        return l;
      }
    }
    random_value = false;
    if (order_heap.empty()) return lit_Undef;
    cand = order_heap.remove_min();
  }
}

void DpllSolver::log_branch(Lit l) {
  const Term_* t = term_of(l.var());
  if (t == nullptr || term_manager == nullptr) {
    log(3) << "branching on: " << l;
    return;
  }
  // The term is shown from level 4 on; the line ends at level 3 as well.
  LogLine line = log(3);
  line << "branching on: " << l;
  if (log_on(4)) line << " (" << term_manager->to_shallow_str_literal(t) << ")";
}

void DpllSolver::set_decision_var(int v, bool b) {
  decision[v] = b ? 1 : 0;
  if (b && !order_heap.in_heap(v)) order_heap.insert(v);
  auto it = decision_deps.find(v);
  if (it != decision_deps.end()) {
    std::vector<int> deps(it->second.begin(), it->second.end());
    for (int d : deps)
      if (d != v) set_decision_var(d, b);
  }
}

void DpllSolver::reset_var_order() {
  const int n = static_cast<int>(next_var());
  if (activities_zero && order_heap.is_identity()) {
    // Nothing has moved since the last reset: only variables created or
    // removed since then change the order, at its end.
    order_heap.truncate_identity(static_cast<std::uint64_t>(n));
  } else {
    order_heap.clear();
    for (double& a : activity) a = 0.0;
    activities_zero = true;
  }
  for (int v = static_cast<int>(order_heap.size()); v < n; ++v)
    order_heap.insert(v);
}

}  // namespace drvk
