// Polarity codes merge 1 | 2 -> 3 and never go back within a backtrack
// point; every change leaves an undo record, so a pop restores the codes
// of the point's start. add_formula walks the connectives with an explicit
// stack and enters a term again only when its code changed, so each term
// of a DAG is expanded at most twice.

#include "engine/dpll/polaritychecker.h"

#include <algorithm>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk {

PolarityChecker::PolarityChecker(TermManager* mgr) : mgr_(mgr) {}

static Polarity negate(Polarity p) {
  return p == POLARITY_NEGATIVE   ? POLARITY_POSITIVE
         : p == POLARITY_POSITIVE ? POLARITY_NEGATIVE
                                  : p;
}

Polarity PolarityChecker::operator()(const Term_* t) const {
  if (t->get_symbol()->get_output_type() != mgr_->get_bool_type())
    throw error(
        "polarity information is meaningful only for terms of type Bool");
  const std::uint64_t i = t->get_id();
  return i < table_.size() && table_[i].term == t ? table_[i].code
                                                  : POLARITY_NONE;
}

Polarity& PolarityChecker::code(const Term_* t) {
  const std::uint64_t i = t->get_id();
  // Doubling keeps growth by rising ids cheap. The answered reference dies with the next resize,
  // so callers must use it before another call of code().
  if (i >= table_.size())
    table_.resize(std::max<std::uint64_t>(i + 1, 2 * table_.size()));
  Entry& e = table_[i];
  if (e.term != t) e = {t, POLARITY_NONE};
  return e.code;
}

Polarity PolarityChecker::merge(const Term_* t, Polarity p) {
  Polarity& c = code(t);
  if (c == POLARITY_NONE) {
    c = p;
    trail_.push_back({1, t});
    return p;
  }
  if (c == POLARITY_BOTH || c == p) return POLARITY_NONE;
  // The record holds the code before the change. In (and x (not x)) the stack yields the last
  // child first, so x is entered as negative and then becomes both, leaving records of kind 1 and
  // 3.
  trail_.push_back({c == POLARITY_POSITIVE ? 2u : 3u, t});
  c = POLARITY_BOTH;
  // Answers BOTH rather than p, so that the children are raised to both polarities as well.
  return POLARITY_BOTH;
}

void PolarityChecker::add_formula(const Term_* f) {
  if (!enabled_) return;
  stack_.emplace_back(f, POLARITY_POSITIVE);
  const Symbol* and_s = mgr_->get_and_symbol();
  const Symbol* or_s = mgr_->get_or_symbol();
  const Symbol* not_s = mgr_->get_not_symbol();
  const Symbol* iff_s = mgr_->get_iff_symbol();
  while (!stack_.empty()) {
    auto [t, p] = stack_.back();
    stack_.pop_back();
    Polarity q = merge(t, p);
    if (q == POLARITY_NONE) continue;
    const Symbol* s = t->get_symbol();
    if (s->get_output_type() != mgr_->get_bool_type()) continue;
    if (s == and_s || s == or_s) {
      stack_.emplace_back(t->get_child(0), q);
      stack_.emplace_back(t->get_child(1), q);
    } else if (s == not_s) {
      stack_.emplace_back(t->get_child(0), negate(q));
    } else if (s == iff_s) {
      // An equivalence uses each side both as it is and negated, whatever its own polarity.
      stack_.emplace_back(t->get_child(0), POLARITY_BOTH);
      stack_.emplace_back(t->get_child(1), POLARITY_BOTH);
    }
  }
}

void PolarityChecker::add_literal(const Term_* t, bool negated) {
  if (!enabled_) return;
  // Records t alone, without visiting its children.
  merge(t, negated ? POLARITY_NEGATIVE : POLARITY_POSITIVE);
}

// Markers are pushed even when recording is off, so pushes and pops stay paired across
// set_enabled.
void PolarityChecker::push_backtrack_point() { trail_.push_back({0, nullptr}); }

void PolarityChecker::pop_backtrack_point() {
  // Newest first, so a term changed twice passes through its middle code: x of (and x (not x))
  // goes from both to negative to not recorded. Without a marker the whole trail is undone.
  while (!trail_.empty()) {
    UndoFrame f = trail_.back();
    trail_.pop_back();
    if (f.kind == 0) return;
    if (f.kind == 1)
      code(f.term) = POLARITY_NONE;
    else if (f.kind == 2)
      code(f.term) = POLARITY_POSITIVE;
    else if (f.kind == 3)
      code(f.term) = POLARITY_NEGATIVE;
  }
}

void PolarityChecker::clear() {
  // The entries are reset but not removed, which keeps the allocation. Recording is switched on
  // again even if it was off.
  std::fill(table_.begin(), table_.end(), Entry{});
  enabled_ = true;
  trail_.clear();
  stack_.clear();
}

}  // namespace drvk
