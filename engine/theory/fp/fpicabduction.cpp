/*
 * Explains a deduced bound or a conflict by a set of bounds that is as weak as the search can make
 * it. `abduce` copies the trail's intervals for the leaves of the constraint into `work_`, has
 * them weakened, and turns what is left into domain elements. Clauses are weakened by reading
 * their disjuncts, theory literals by trying weaker bounds and asking `icp_` whether the literal
 * is still refuted. `work_` and `clause_deps_` are members reused by each call, so calls must not
 * overlap.
 */
#include "engine/theory/fp/fpicabduction.h"

#include <algorithm>
#include <ctime>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpicutils.h"
#include "engine/utils/logger.h"

namespace drvk::fp {

// A single generalization limit of 0 is stored as -1; the search treats values below 1 as an
// unlimited budget.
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

// For a clause the result points to `clause_deps_`, which the next clause overwrites, so use it
// before calling again. For a literal the set is cached by atom and thus shared by both
// polarities.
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
  // c.size() matches no index: in a conflict no disjunct was deduced, so all of them need a
  // falsifying premise.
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
      // If x >= 3 was deduced, its negation caps x below 3, so the disjunct x >= 3 is false and is
      // skipped.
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
      // To falsify t <= v it is enough that t is at least the next value above v. With the
      // disjunct x <= 2 and the current bound x >= 5, the premise weakens to the successor of 2.
      // If the successor is not below the current bound, the current bound stays.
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
  // Replacing `work_` drops terms that occur in no premise. It has to wait until here because the
  // loop reads the old intervals from it.
  work_.clear();
  for (const auto& [t, I] : r) work_[t] = I;
}

namespace {

// Intersects the interval of the bound's term in `e` with the bound.
void push_bound(TermManager* tm, FpValueElement& e, const FpBoundElement& b) {
  // Bounds only tighten the interval: a weaker one leaves it unchanged, so the order of pushes
  // does not matter.
  FpValueInterval& I = e[b.term()];
  if (!I.initialized()) I.init(tm, b.term());
  if (b.is_lower() ? packed_lt(I.lower(), b.value)
                   : packed_lt(b.value, I.upper()))
    (b.is_lower() ? I.lower() : I.upper()) = b.value;
}

// Whether `n` is strictly weaker than the frame's value and no weaker than
// `target`.
bool between(const FpIntervalSearchFrame& f, const IEEEFloat& n,
             const IEEEFloat& target) {
  if (f.is_lower())
    return packed_lt(n, f.value) && !packed_lt(n, target);
  return packed_lt(f.value, n) && !packed_lt(target, n);
}

}  // namespace

// Tests whether `c` has no solution under `base`, the frames other than `skip`, and `extra`.
// Passing F.size() as `skip` keeps all frames; passing an index together with `extra` replaces
// that frame's bound by the trial. `base` is copied and stays unchanged.
bool FpIntervalAbductionManager::refutes(
    const FpValueElement& base, const std::vector<FpIntervalSearchFrame>& F,
    std::size_t skip, const FpBoundElement* extra,
    const FpTLitConstraint& c) {
  FpValueElement e = base;
  for (std::size_t k = 0; k < F.size(); ++k)
    if (k != skip) push_bound(tm_, e, F[k]);
  if (extra != nullptr) push_bound(tm_, e, *extra);
  return !icp_.check_sat(e, c, 1, false);
}

bool FpIntervalAbductionManager::log_on() const {
  return logger_ != nullptr && logger_->get_verbosity() >= 3 &&
         logger_->section_enabled("FPACDCL");
}

void FpIntervalAbductionManager::try_relaxing(
    const FpValueElement& L, std::vector<FpIntervalSearchFrame>& F,
    std::size_t i, const FpTLitConstraint& c) {
  FpIntervalSearchFrame& f = F[i];
  ++stats_->search_attempts;
  // Cheap mode goes straight to the candidate at the back; otherwise the front candidate is the
  // goal and the steps towards it are bisected.
  const IEEEFloat target =
      cheap_ ? f.limits.back().second : f.limits.front().second;
  IEEEFloat n = target;
  // A budget of -1 never runs out. Once a positive budget has been counted down to 0, the target
  // itself is tried instead of a midpoint.
  if (!cheap_ && f.budget != 0) {
    n = utils::pick_mid_avg(f.value, target);
    if (packed_eq(n, f.value)) n = utils::pick_mid_packed(f.value, target);
    // A midpoint outside the way to the target aims at the target.
    if (!between(f, n, target)) n = target;
  }
  if (log_on())
    (*logger_)("FPACDCL") << loglevel(3) << "FPABD - Try relaxing from: "
                          << f.FpBoundElement::to_str() << " to: "
                          << n.to_str() << ", constr: "
                          << static_cast<const void*>(&c) << endlog;
  f.max_limit = f.value;
  FpBoundElement trial(f.term(), f.is_lower(), n);
  if (f.budget > 0) --f.budget;
  const bool ok = refutes(L, F, i, &trial, c);
  if (log_on())
    (*logger_)("FPACDCL") << loglevel(3) << "FPABD -    "
                          << (ok ? "OK" : "FAIL") << endlog;
  if (!ok) {
    // A failed value becomes the new back limit, so later trials stay closer to the current bound.
    // If a lower bound 8 with the sole limit 0 fails at 4, the limit becomes 4 and the next trial
    // lies in [4, 8). When the limit itself fails, it is set to the current value, which makes the
    // frame no longer relaxable and lets the main loop move on.
    if (packed_eq(n, f.limits.back().second)) n = f.max_limit;
    f.limits.back().second = n;
    return;
  }
  ++stats_->search_generalizations;
  f.value = n;
  f.max_limit = n;
}

void FpIntervalAbductionManager::generalize_with_search(
    FpIntervalChoiceHeuristic& heur, const FpTLitConstraint& c,
    const FpBoundElement* bound, bool for_proof) {
  FpValueElement L;
  const Term_* pinned = nullptr;
  if (bound != &domain_.bottom) {
    // For a deduced bound the refutation may assume its negation; `L` carries it through all the
    // tests and it is not reported as a premise itself.
    const FpBoundElement n = bound->negation();
    push_bound(tm_, L, n);
    // With a negated literal and a lower bound as the assumption, the lower bound of that term is
    // not removed outright below, though it may still be relaxed.
    if (n.is_lower() && c.lit.negated()) pinned = n.term();
  }
  std::vector<FpIntervalSearchFrame>& F = heur.get_search_candidates(work_);
  for (FpIntervalSearchFrame& f : F)
    f.budget = single_limit_ < 1
                   ? -1
                   : static_cast<int>(f.limits.size()) * single_limit_;
  if (!unfair_) std::make_heap(F.begin(), F.end());
  if (F.empty()) return;
  // The search needs a refutation to start from. If `icp_` cannot reproduce it within its limits,
  // `work_` is left alone and all copied bounds are kept.
  if (!for_proof && !refutes(L, F, F.size(), nullptr, c)) return;
  // Bounds that need not be there at all.
  for (std::size_t u = 0; u < F.size();) {
    if (!F[u].max_limit_inf() ||
        (pinned != nullptr && F[u].term() == pinned && F[u].is_lower())) {
      ++u;
      continue;
    }
    ++stats_->search_attempts;
    if (!refutes(L, F, u, nullptr, c)) {
      ++u;
      continue;
    }
    ++stats_->search_generalizations;
    if (log_on())
      (*logger_)("FPACDCL") << loglevel(3) << "FPABD - REMOVED: " << u << ", "
                            << F[u].FpBoundElement::to_str() << endlog;
    // The last frame fills the gap and `u` stays put, so the moved frame is tested next. Later
    // tests already run without the removed bound.
    F[u] = F.back();
    F.pop_back();
  }
  if (F.empty()) return;
  // The others relaxed candidate by candidate.
  for (std::size_t active = F.size(); active > 0;) {
    // Only the first `active` frames are still being relaxed. Finished ones are swapped behind
    // them but stay in F, since `refutes` needs their bounds as premises.
    FpIntervalSearchFrame& f = F[0];
    const IEEEFloat& b = f.limits.back().second;
    // A frame can be relaxed while its back limit is strictly weaker than its value: lower for a
    // lower bound, higher for an upper one.
    const bool relaxable = f.is_lower()
                               ? !packed_eq(b, f.value) && packed_lt(b, f.value)
                               : !packed_eq(b, f.value) && packed_lt(f.value, b);
    if (relaxable) {
      try_relaxing(L, F, 0, c);
    } else if (f.limits.size() > 1) {
      // This candidate is settled, so the one before it in the list becomes the next limit.
      f.limits.pop_back();
      if (!unfair_) std::make_heap(F.begin(), F.begin() + active);
    } else {
      std::swap(F[0], F[active - 1]);
      --active;
      if (!unfair_) std::make_heap(F.begin(), F.begin() + active);
    }
  }
  // Rebuilt from the surviving frames alone; a side without a frame keeps the initial range.
  work_.clear();
  for (const FpIntervalSearchFrame& f : F) {
    FpValueInterval& I = work_[f.term()];
    if (!I.initialized()) I.init(f.value.fmt);
    (f.is_lower() ? I.lower() : I.upper()) = f.value;
  }
}

void FpIntervalAbductionManager::abduce(
    FpIntervalChoiceHeuristic& heur, FpBoundsTrail& trail, unsigned long pos,
    const FpBoundElement* const& elem, const FpConstraint& c, bool for_proof,
    std::vector<const FpBoundElement*>& out) {
  (void)pos;
  ++stats_->calls;
  const hsh::HashSet<const Term_*>* deps = get_dependencies(&c);
  // A conflict is recognised by the address of `domain_.bottom`, so callers have to pass that very
  // object.
  const Term_* target = elem != &domain_.bottom ? elem->term() : nullptr;
  const bool generalize =
      for_proof ? generalize_for_proof_ : generalization_level_ != 0;
  const auto* bc = dynamic_cast<const FpBoundsConstraint*>(&c);
  // Without generalization a clause explains itself: the negations of the disjuncts that do not
  // imply the deduced bound are the premises.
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
    // The target's own interval is kept too, because its earlier bounds can take part in deducing
    // the new one.
    if (deps->find(t) == deps->end() && t != target) continue;
    work_[t] = I;
  }
  if (generalize && bc != nullptr) generalize_syntactically(*bc, elem);
  if (generalize && bc == nullptr)
    generalize_with_search(heur, static_cast<const FpTLitConstraint&>(c),
                           elem, for_proof);
  stats_->time += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  for (const auto& [t, I] : work_) {
    // A NaN lower end or a +infinity upper end is no restriction and yields no element. `out` is
    // appended to, not cleared.
    if (!I.lower().is_nan())
      out.push_back(domain_.new_element(t, true, I.lower()));
    if (!(I.upper().is_inf() && !I.upper().get_sign()))
      out.push_back(domain_.new_element(t, false, I.upper()));
  }
}

}  // namespace drvk::fp
