/*
 * Builds the decision order of floating-point leaves from the equalities that define them.
 * `tell_atom` files each definition under its positive literal, and a definition counts only while
 * that literal is in `hypotheses`. `compute_order` takes a snapshot, so it has to run again after
 * atoms or hypotheses change, whereas `depends_on` and `get_dependencies` read the current
 * hypotheses at each call.
 */
#include "engine/theory/fp/fpdecdepmanager.h"

#include <algorithm>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpictrail.h"

namespace drvk::fp {

bool FpDecDepManager::is_fp_leaf(const Term_* t) const {
  return is_interval_leaf(tm_, t) && tm_->is_fp_type(t->get_type());
}

void FpDecDepManager::collect_leaves(const Term_* t,
                                     hsh::HashSet<const Term_*>& out) const {
  // Subterms may be shared, so `seen` keeps the walk linear in the number of distinct terms. `out`
  // is added to, not cleared, which lets `tell_atom` accumulate into `terms_`.
  std::vector<const Term_*> stack{t};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* s = stack.back();
    stack.pop_back();
    if (!seen.insert(s).second) continue;
    if (is_fp_leaf(s)) {
      out.insert(s);
      continue;
    }
    for (const Term_* c : *s) stack.push_back(c);
  }
}

void FpDecDepManager::tell_atom(const Term_* atom) {
  const SymbolTag::tag tag = tm_->get_tag(atom->get_symbol());
  const bool candidate =
      (tag == SymbolTag::EQ &&
       atom->get_child(0)->get_type() != tm_->get_fprounding_type()) ||
      tag == SymbolTag::FP_EQ;
  if (candidate) {
    const Term_* a = atom->get_child(0);
    const Term_* b = atom->get_child(1);
    const bool la = is_interval_leaf(tm_, a), lb = is_interval_leaf(tm_, b);
    // Only an equality with a leaf on exactly one side is a definition; with two leaves or none,
    // the atom just contributes its leaves.
    if (la != lb) {
      const Term_* x = la ? a : b;
      const Term_* e = la ? b : a;
      const TheoryLit pos(atom, false);
      auto& inner = deps_[x];
      hsh::HashSet<const Term_*>& set = inner[pos];
      collect_leaves(e, set);
      terms_.insert(x);
      for (const Term_* t : set) terms_.insert(t);
      // An expression that contains x itself, as in x = x + y, does not define x, so its entry is
      // dropped.
      if (set.find(x) != set.end()) inner.erase(pos);
      return;
    }
  }
  collect_leaves(atom, terms_);
}

// Looks at direct dependencies only: if a is defined by b and b by c, this is false for a and c
// unless another active definition of a mentions c.
bool FpDecDepManager::depends_on(const Term_* a, const Term_* b) const {
  auto it = deps_.find(a);
  if (it == deps_.end()) return false;
  for (const auto& [lit, set] : it->second)
    if (hypotheses.find(lit) != hypotheses.end() && set.find(b) != set.end())
      return true;
  return false;
}

void FpDecDepManager::get_dependencies(const Term_* t,
                                       hsh::HashSet<const Term_*>& out) const {
  out.clear();
  auto it = deps_.find(t);
  if (it == deps_.end()) return;
  for (const auto& [lit, set] : it->second)
    if (hypotheses.find(lit) != hypotheses.end())
      for (const Term_* d : set) out.insert(d);
}

void FpDecDepManager::compute_order() {
  order_.clear();
  for (const Term_* t : terms_) order_.push_back(t);
  auto mid = std::stable_partition(
      order_.begin(), order_.end(),
      [this](const Term_* t) { return deps_.find(t) == deps_.end(); });
  // The comparison is not transitive under cycles; insertion sort stays
  // within the sequence whatever it answers.
  auto lt = [this](const Term_* a, const Term_* b) {
    // `ab` means b is defined through a, so a goes first. If neither or both depend on the other,
    // the smaller id decides.
    const bool ab = depends_on(b, a), ba = depends_on(a, b);
    if (ab != ba) return ab;
    return a->get_id() < b->get_id();
  };
  auto sort = [&lt](auto first, auto last) {
    for (auto i = first; i != last; ++i)
      for (auto j = i; j != first && lt(*j, *(j - 1)); --j)
        std::iter_swap(j, j - 1);
  };
  sort(order_.begin(), mid);
  sort(mid, order_.end());
  independent_end_ = static_cast<std::size_t>(mid - order_.begin());
}

}  // namespace drvk::fp
