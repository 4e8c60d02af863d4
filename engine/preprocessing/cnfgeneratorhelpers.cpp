// Clause shape test and parent counts for the CNF conversion. Both walks
// are iterative visit-once walks over the term manager's shared marks, so
// each distinct subterm is examined once per call.
#include "engine/preprocessing/cnfgeneratorhelpers.h"

#include "engine/terms/termmanager.h"

namespace drvk {

bool is_boolean_atom(const TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  return t->get_type() == mgr->get_bool_type() && s != mgr->get_and_symbol() &&
         s != mgr->get_or_symbol() && s != mgr->get_not_symbol() &&
         s != mgr->get_iff_symbol() && s != mgr->get_true_symbol() &&
         s != mgr->get_false_symbol();
}

CnfHelper::CnfHelper(TermManager* mgr)
    : mgr_(mgr), checker_(mgr), finder_(mgr) {}

bool CnfHelper::is_literal(const Term_* t) const {
  while (t->get_symbol() == mgr_->get_not_symbol()) t = t->get_child(0);
  return is_boolean_atom(mgr_, t);
}

void CnfHelper::check_clause(const Term_* f, ClauseMemo& memo) {
  if (!memo.empty() && memo.find(f) != memo.end()) return;
  const Term_* g = f;
  if (g->get_symbol() == mgr_->get_not_symbol() &&
      g->get_child(0)->get_symbol() == mgr_->get_iff_symbol()) {
    g = g->get_child(0);
  }
  if (g->get_symbol() == mgr_->get_iff_symbol()) {
    memo[f] = is_literal(g->get_child(0)) && is_literal(g->get_child(1));
    return;
  }
  checker_.context_.clear();
  checker_.context_.push_back(false);
  checker_.verdict_ = true;
  checker_.memo_ = &memo;
  TermVisitor<ClauseChecker> visitor(&checker_, true, &marks_);
  visitor.visit(f, true);
  memo[f] = checker_.verdict_;
}

int CnfHelper::ClauseChecker::reuse(const Term_* t, bool positive) {
  auto it = memo_->find(t);
  const Term_* inner = t;
  if (inner->get_symbol() == mgr_->get_not_symbol())
    inner = inner->get_child(0);
  if (positive && it->second && inner->get_symbol() != mgr_->get_iff_symbol()) {
    return 1;
  }
  verdict_ = false;
  return 0;
}

int CnfHelper::ClauseChecker::visit(const Term_* t, bool pre) {
  const bool b = context_.back();
  const bool memoised = !memo_->empty() && memo_->find(t) != memo_->end();
  if (memoised) return reuse(t, !b);
  if (!pre) {
    context_.pop_back();
    return 2;
  }
  const Symbol* s = t->get_symbol();
  if ((s == mgr_->get_or_symbol() && !b) ||
      (s == mgr_->get_and_symbol() && b)) {
    context_.push_back(b);
    return 2;
  }
  if (s == mgr_->get_not_symbol()) {
    context_.push_back(!b);
    return 2;
  }
  if (is_boolean_atom(mgr_, t)) {
    context_.push_back(b);
    return 1;
  }
  verdict_ = false;
  return 0;
}

void CnfHelper::find_parents(const Term_* f, ParentCounts& counts, bool add) {
  finder_.step_ = add ? 1 : -1;
  finder_.counts_ = &counts;
  TermVisitor<ParentFinder> visitor(&finder_, true, &marks_);
  visitor.visit(f, true);
}

int CnfHelper::ParentFinder::visit(const Term_* t, bool pre) {
  if (!pre) return 2;
  if (is_boolean_atom(mgr_, t)) return 1;
  for (const Term_* a : *t) {
    std::int32_t& c = (*counts_)[a];
    c += step_;
    if (c == 0) counts_->erase(a);
  }
  return 2;
}

}  // namespace drvk
