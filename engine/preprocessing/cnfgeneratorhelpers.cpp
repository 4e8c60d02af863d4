// Clause shape test and parent counts for the CNF conversion.
//
// A formula is a clause when it is built from `or` under an even number of
// negations, `and` under an odd number, `not` and Boolean atoms. A
// subformula that occurs in both polarities is examined in both: judging it
// only where it is first met would accept (or (and a b) (not (and a b))).
// A subformula judged by an earlier call is reused only in a positive
// position.
#include "engine/preprocessing/cnfgeneratorhelpers.h"

#include <algorithm>

#include "engine/terms/termmanager.h"
#include "engine/utils/entryat.h"

namespace drvk {

bool is_boolean_atom(const TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  return t->get_type() == mgr->get_bool_type() && s != mgr->get_and_symbol() &&
         s != mgr->get_or_symbol() && s != mgr->get_not_symbol() &&
         s != mgr->get_iff_symbol() && s != mgr->get_true_symbol() &&
         s != mgr->get_false_symbol();
}

CnfHelper::CnfHelper(TermManager* mgr) : mgr_(mgr) {}

void CnfHelper::reset_seen() {
  for (std::uint64_t k : seen_trail_) seen_[k] = false;
  seen_trail_.clear();
}

bool CnfHelper::mark_seen(std::uint64_t key) {
  if (entry_at(seen_, key)) return false;
  seen_[key] = true;
  seen_trail_.push_back(key);
  return true;
}

bool CnfHelper::is_literal(const Term_* t) const {
  while (t->get_symbol() == mgr_->get_not_symbol()) t = t->get_child(0);
  return is_boolean_atom(mgr_, t);
}

void CnfHelper::check_clause(const Term_* f, ClauseMemo& memo) {
  if (!memo.empty() && memo.find(f) != memo.end()) return;
  const Symbol* iff = mgr_->get_iff_symbol();
  const Symbol* no = mgr_->get_not_symbol();
  const Term_* g = f;
  if (g->get_symbol() == no && g->get_child(0)->get_symbol() == iff) {
    g = g->get_child(0);
  }
  if (g->get_symbol() == iff) {
    memo[f] = is_literal(g->get_child(0)) && is_literal(g->get_child(1));
    return;
  }
  bool verdict = true;
  stack_.clear();
  reset_seen();
  stack_.emplace_back(f, false);
  while (verdict && !stack_.empty()) {
    auto [t, neg] = stack_.back();
    stack_.pop_back();
    if (!mark_seen(2 * t->get_id() + (neg ? 1 : 0))) continue;
    const Symbol* s = t->get_symbol();
    if (!memo.empty()) {
      auto it = memo.find(t);
      if (it != memo.end()) {
        const Term_* inner = s == no ? t->get_child(0) : t;
        verdict = !neg && it->second && inner->get_symbol() != iff;
        continue;
      }
    }
    if ((s == mgr_->get_or_symbol() && !neg) ||
        (s == mgr_->get_and_symbol() && neg)) {
      for (const Term_* c : *t) stack_.emplace_back(c, neg);
    } else if (s == no) {
      stack_.emplace_back(t->get_child(0), !neg);
    } else if (!is_boolean_atom(mgr_, t)) {
      verdict = false;
    }
  }
  memo[f] = verdict;
}

void CnfHelper::find_parents(const Term_* f, ParentCounts& counts, bool add) {
  const std::int32_t step = add ? 1 : -1;
  stack_.clear();
  reset_seen();
  stack_.emplace_back(f, false);
  while (!stack_.empty()) {
    const Term_* t = stack_.back().first;
    stack_.pop_back();
    if (!mark_seen(t->get_id())) continue;
    // The arguments of an atom are not counted.
    if (is_boolean_atom(mgr_, t)) continue;
    for (const Term_* a : *t) {
      std::int32_t& c = counts[a];
      c += step;
      if (c == 0) counts.erase(a);
      stack_.emplace_back(a, false);
    }
  }
}

}  // namespace drvk
