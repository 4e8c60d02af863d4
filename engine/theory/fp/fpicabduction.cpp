#include "engine/theory/fp/fpicabduction.h"

#include <ctime>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"

namespace drvk::fp {

FpIntervalAbductionManager::FpIntervalAbductionManager(
    Logger* logger, FpIntervalDomain& domain, int generalization_level,
    bool generalize_for_proof, bool cheap_generalization,
    int single_generalization_limit, bool unfair)
    : logger_(logger),
      domain_(domain),
      tm_(domain.tm),
      generalization_level_(generalization_level),
      generalize_for_proof_(generalize_for_proof),
      cheap_(cheap_generalization),
      single_limit_(
          single_generalization_limit == 0 ? -1 : single_generalization_limit),
      unfair_(unfair),
      icp_(logger, domain, generalization_level > 1, 1),
      stats_(&own_stats_) {}

const hsh::HashSet<const Term_*>* FpIntervalAbductionManager::get_dependencies(
    const FpConstraint* c) {
  if (const auto* bc = dynamic_cast<const FpBoundsConstraint*>(c)) {
    clause_deps_.clear();
    for (const FpBoundElement& b : *bc) clause_deps_.insert(b.term());
    return &clause_deps_;
  }
  const Term_* atom = static_cast<const FpTLitConstraint*>(c)->lit.atom();
  auto it = dep_cache_.find(atom);
  if (it != dep_cache_.end()) return &it->second;
  hsh::HashSet<const Term_*>& deps = dep_cache_[atom];
  std::vector<const Term_*> stack{atom};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    if (!seen.insert(t).second) continue;
    if (t->get_arity() == 0 || is_interval_leaf(tm_, t)) {
      deps.insert(t);
      continue;
    }
    for (const Term_* s : *t) stack.push_back(s);
  }
  return &deps;
}

void FpIntervalAbductionManager::generalize_syntactically(
    const FpBoundsConstraint& c, const FpBoundElement* bound) {
  std::size_t skip = c.size();
  if (bound != &domain_.bottom) {
    // The disjunct that the negated deduced bound falsifies is the one the
    // clause deduced; it is no premise.
    const FpBoundElement n = bound->negation();
    FpValueInterval I;
    I.init(n.value.fmt);
    (n.is_lower() ? I.lower() : I.upper()) = n.value;
    for (std::size_t i = 0; i < c.size(); ++i) {
      const FpBoundElement& d = c[i];
      if (d.term() != n.term()) continue;
      const bool is_false = d.is_lower() ? packed_lt(I.upper(), d.value)
                                         : packed_lt(d.value, I.lower());
      if (is_false) {
        skip = i;
        break;
      }
    }
  }
  FpValueElement r;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (i == skip) continue;
    const FpBoundElement& d = c[i];
    const FpValueInterval& W = work_[d.term()];
    FpValueInterval& R = r[d.term()];
    if (!R.initialized()) R.init(W.lower().fmt);
    if (!d.is_lower()) {
      IEEEFloat s = d.value;
      s.packed_next(true);
      if (packed_lt(s, W.lower())) {
        R.lower() = s;
        ++stats_->syntactic_generalizations;
      } else {
        R.lower() = W.lower();
      }
    } else {
      IEEEFloat p = d.value;
      p.packed_next(false);
      if (packed_lt(W.upper(), p)) {
        R.upper() = p;
        ++stats_->syntactic_generalizations;
      } else {
        R.upper() = W.upper();
      }
    }
  }
  work_.clear();
  for (const auto& [t, I] : r) work_[t] = I;
}

namespace {

// One premise of the search: a bound of the trail, the older values of the
// same bound (most recent first) that it may be relaxed to, and whether it
// was dropped.
struct Premise {
  const Term_* term;
  bool lower;
  IEEEFloat value;
  std::vector<IEEEFloat> candidates;
  bool dropped = false;
};

}  // namespace

void FpIntervalAbductionManager::generalize_with_search(
    const FpTLitConstraint& c, const FpBoundElement* bound, bool for_proof) {
  FpValueElement base;
  if (bound != &domain_.bottom) {
    const FpBoundElement n = bound->negation();
    FpValueInterval& I = base[n.term()];
    I.init(tm_, n.term());
    if (n.is_lower() ? packed_lt(I.lower(), n.value)
                     : packed_lt(n.value, I.upper()))
      (n.is_lower() ? I.lower() : I.upper()) = n.value;
  }
  std::vector<Premise> premises;
  for (const auto& [t, I] : work_) {
    for (bool lower : {true, false}) {
      const std::vector<IEEEFloat>& stack = lower ? I.lowers : I.uppers;
      const IEEEFloat& v = stack.back();
      if (lower ? v.is_nan() : (v.is_inf() && !v.get_sign())) continue;
      Premise p{t, lower, v, {}};
      for (std::size_t k = stack.size() - 1; k-- > 0;)
        if (!packed_eq(stack[k],
                       p.candidates.empty() ? v : p.candidates.back()))
          p.candidates.push_back(stack[k]);
      premises.push_back(std::move(p));
    }
  }
  if (premises.empty()) return;
  // Whether propagation refutes the literal under the kept premises.
  auto refutes = [&]() {
    FpValueElement e = base;
    for (const Premise& p : premises) {
      if (p.dropped) continue;
      FpValueInterval& I = e[p.term];
      if (!I.initialized()) I.init(tm_, p.term);
      if (p.lower ? packed_lt(I.lower(), p.value)
                  : packed_lt(p.value, I.upper()))
        (p.lower ? I.lower() : I.upper()) = p.value;
    }
    return !icp_.check_sat(e, c, 1, false);
  };
  if (!for_proof && !refutes()) return;
  for (std::size_t u = 0; u < premises.size(); ++u) {
    Premise& p = premises[u];
    p.dropped = true;
    ++stats_->search_attempts;
    if (refutes()) {
      ++stats_->search_generalizations;
      if (logger_ != nullptr && logger_->get_verbosity() >= 3 &&
          logger_->section_enabled("FPACDCL"))
        (*logger_)("FPACDCL")
            << loglevel(3) << "FPABD - REMOVED: " << u << ", "
            << FpBoundElement(p.term, p.lower, p.value).to_str() << endlog;
      continue;
    }
    p.dropped = false;
  }
  for (Premise& p : premises) {
    if (p.dropped) continue;
    for (const IEEEFloat& v : p.candidates) {
      const IEEEFloat old = p.value;
      p.value = v;
      ++stats_->search_attempts;
      if (!refutes()) {
        p.value = old;
        break;
      }
      ++stats_->search_generalizations;
    }
  }
  work_.clear();
  for (const Premise& p : premises) {
    if (p.dropped) continue;
    FpValueInterval& I = work_[p.term];
    if (!I.initialized()) I.init(p.value.fmt);
    (p.lower ? I.lower() : I.upper()) = p.value;
  }
}

void FpIntervalAbductionManager::abduce(
    FpIntervalChoiceHeuristic& heur, FpBoundsTrail& trail, unsigned long pos,
    const FpBoundElement* const& elem, const FpConstraint& c, bool for_proof,
    std::vector<const FpBoundElement*>& out) {
  (void)heur;
  (void)pos;
  ++stats_->calls;
  const hsh::HashSet<const Term_*>* deps = get_dependencies(&c);
  const Term_* target = elem != &domain_.bottom ? elem->term() : nullptr;
  const bool generalize =
      for_proof ? generalize_for_proof_ : generalization_level_ != 0;
  const auto* bc = dynamic_cast<const FpBoundsConstraint*>(&c);
  if (!generalize && bc != nullptr) {
    for (const FpBoundElement& b : *bc)
      if (!domain_.leq(&b, elem))
        out.push_back(domain_.new_element(b.negation()));
    return;
  }
  const std::clock_t start = std::clock();
  work_.clear();
  for (const auto& [t, I] : trail.values) {
    if (!is_interval_leaf(tm_, t)) continue;
    if (deps->find(t) == deps->end() && t != target) continue;
    work_[t] = I;
  }
  if (generalize && bc != nullptr) generalize_syntactically(*bc, elem);
  if (generalize && bc == nullptr)
    generalize_with_search(static_cast<const FpTLitConstraint&>(c), elem,
                           for_proof);
  stats_->time += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  for (const auto& [t, I] : work_) {
    if (!I.lower().is_nan())
      out.push_back(domain_.new_element(t, true, I.lower()));
    if (!(I.upper().is_inf() && !I.upper().get_sign()))
      out.push_back(domain_.new_element(t, false, I.upper()));
  }
}

}  // namespace drvk::fp
