/*
 * Turns equalities deduced by other theories into implied proxy literals or conflicts for the SAT
 * engine. `relay` stores a copy of the equality and queues its literal; `get_next_implied` later
 * takes it out and saves the explanation that `get_explanation` hands over. An equality that
 * contradicts the assignment is held as the single conflict, which `check` reports and
 * `get_conflict` consumes. Copies are owned here and must be destroyed exactly once.
 */
#include "engine/theory/bv/eagereqrelay.h"

#include <utility>

#include "engine/dpll/dpllsolver.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::bv::eager {

EagerEqRelay::EagerEqRelay(TermManager* mgr, DpllSolver* dpll,
                           std::string prefix, bool imply_true)
    : mgr_(mgr),
      dpll_(dpll),
      prefix_(std::move(prefix)),
      imply_true_(imply_true) {}

EagerEqRelay::~EagerEqRelay() {
  for (auto& e : pending_) e.second->destroy();
  if (conflict_eq_ != nullptr) conflict_eq_->destroy();
}

const Term_* EagerEqRelay::proxy_of(const Term_* e, bool* encoded) {
  auto it = proxies_.find(e);
  // A known proxy may still lack a SAT variable, so `encoded` is asked of the engine at each call.
  if (it != proxies_.end()) {
    *encoded = dpll_->proxy_for_term(it->second) >= 0;
    return it->second;
  }
  *encoded = false;
  const std::string name = prefix_ + std::to_string(e->get_id());
  const Term_* p = mgr_->make_constant(
      mgr_->make_unique_symbol(name, mgr_->get_bool_type()));
  proxies_[e] = p;
  return p;
}

void EagerEqRelay::refuse(const TheoryEq& eq) {
  drop_conflict();
  conflict_eq_ = eq.new_copy();
}

void EagerEqRelay::relay(const TheoryEq& eq, TheoryLit p) {
  auto old = pending_.find(p);
  // One copy is kept per literal. The queue may then hold `p` twice; the second entry finds
  // nothing pending and is skipped.
  if (old != pending_.end()) {
    old->second->destroy();
    pending_.erase(p);
  }
  const lbool v = sat_value(p);
  if (v == l_False) {
    drop_conflict();
    conflict_eq_ = eq.new_copy();
    conflict_lit_ = p;
  } else if (v == l_Undef || imply_true_) {
    pending_[p] = eq.new_copy();
    implied_.push_back(p);
  }
}

void EagerEqRelay::cancel() {
  // Pending copies stay behind without a queue entry until `relay` replaces them or the destructor
  // frees them.
  implied_.clear();
  drop_conflict();
}

void EagerEqRelay::drop_conflict() {
  if (conflict_eq_ != nullptr) conflict_eq_->destroy();
  conflict_eq_ = nullptr;
  conflict_lit_ = tlit_Undef;
}

lbool EagerEqRelay::sat_value(TheoryLit l) const {
  const int var = dpll_->proxy_for_term(l.atom());
  if (var < 0) return l_Undef;
  const lbool v = dpll_->value(var);
  if ((v & 2) != 0) return l_Undef;
  // True and false differ in the lowest bit, so the exclusive or swaps them for a negated literal.
  return l.negated() ? static_cast<lbool>(v ^ 1) : v;
}

bool EagerEqRelay::check() {
  if (conflict_eq_ == nullptr) return true;
  // A conflict without a literal comes from `refuse` and does not depend on the proxy's value.
  if (conflict_lit_ == tlit_Undef) return false;
  // The proxy may have lost its false value since the conflict was recorded; the conflict is then
  // dropped.
  if (sat_value(conflict_lit_) == l_False) return false;
  drop_conflict();
  return true;
}

TheoryLit EagerEqRelay::get_next_implied() {
  while (!implied_.empty()) {
    const TheoryLit p = implied_.front();
    implied_.pop_front();
    auto it = pending_.find(p);
    if (it == pending_.end()) continue;
    TheoryEq* q = it->second;
    pending_.erase(p);
    std::vector<TheoryLit>& why = explanations_[p];
    why.clear();
    TheoryLit answer = tlit_Undef;
    // The proxy may have become false while queued. The result is then undefined although a
    // conflict now exists, so `check` must follow.
    if (sat_value(p) == l_False) {
      if (conflict_eq_ == nullptr) {
        conflict_lit_ = p;
        conflict_eq_ = q->new_copy();
      }
    } else {
      // Explained now, because the copy is destroyed below.
      q->explain(why, nullptr);
      answer = p;
    }
    q->destroy();
    return answer;
  }
  return tlit_Undef;
}

bool EagerEqRelay::get_explanation(TheoryLit lit, bool required, bool delay,
                                   std::vector<TheoryLit>& out) {
  if (!required && delay) return false;
  auto it = explanations_.find(lit);
  if (it == explanations_.end()) return false;
  // The explanation is moved out, so a second request for the same literal returns false.
  out = std::move(it->second);
  explanations_.erase(lit);
  return true;
}

void EagerEqRelay::get_conflict(std::vector<TheoryLit>& out) {
  if (conflict_eq_ != nullptr) conflict_eq_->explain(out, nullptr);
  // The proxy is false, so its negation is the true literal that completes the conflict.
  if (conflict_lit_ != tlit_Undef) out.push_back(~conflict_lit_);
  drop_conflict();
}

}  // namespace drvk::bv::eager
