// Cardinality networks: Batcher's odd-even merge sort over Boolean terms,
// where a comparator of x and y outputs (or x y) and (and x y).

#include "engine/preprocessing/cardmanager.h"

#include <utility>

#include "engine/terms/termmanager.h"

namespace drvk {

// Says that at most k of the literals, each negated first when negate_ is set, are true. Sorting
// puts the true ones first, so outputs[k] holds exactly when at least k + 1 are true: for five
// literals and k = 2 the answer is the negation of outputs[2].
const Term_* CardManager::make_atmost(std::uint64_t k) {
  const std::vector<const Term_*>& lits = *literals_;
  auto lit = [&](const Term_* l) { return negate_ ? mgr_->make_not(l) : l; };
  if (k == 0) {
    const Term_* acc = mgr_->get_true_term();
    for (const Term_* l : lits)
      acc = mgr_->make_and(acc, mgr_->make_not(lit(l)));
    return acc;
  }
  // This also keeps k a valid index into outputs below.
  if (k >= lits.size()) return mgr_->get_true_term();
  std::vector<const Term_*> inputs, outputs;
  for (const Term_* l : lits) inputs.push_back(lit(l));
  make_sorting(mgr_, inputs, outputs);
  return mgr_->make_not(outputs[k]);
}

void CardManager::make_sorting(TermManager* mgr,
                               const std::vector<const Term_*>& inputs,
                               std::vector<const Term_*>& outputs) {
  const std::size_t m = inputs.size();
  if (m <= 1) {
    outputs = inputs;
    return;
  }
  if (m == 2) {
    outputs = {mgr->make_or(inputs[0], inputs[1]),
               mgr->make_and(inputs[0], inputs[1])};
    return;
  }
  // An odd length gives the extra input to hi: 5 splits into 2 and 3.
  const std::vector<const Term_*> lo(inputs.begin(), inputs.begin() + m / 2);
  const std::vector<const Term_*> hi(inputs.begin() + m / 2, inputs.end());
  std::vector<const Term_*> slo, shi;
  make_sorting(mgr, lo, slo);
  make_sorting(mgr, hi, shi);
  make_merge(mgr, &slo, &shi, outputs);
}

// Both inputs must be sorted with true first, and out must be neither of them, as it is cleared
// before they are read.
void CardManager::make_merge(TermManager* mgr,
                             const std::vector<const Term_*>* a,
                             const std::vector<const Term_*>* b,
                             std::vector<const Term_*>& out) {
  out.clear();
  // Ends the recursion: splitting 1 and 1 by parity would give the same pair again.
  if (a->size() == 1 && b->size() == 1) {
    out = {mgr->make_or((*a)[0], (*b)[0]), mgr->make_and((*a)[0], (*b)[0])};
    return;
  }
  if (a->empty()) {
    out = *b;
    return;
  }
  if (b->empty()) {
    out = *a;
    return;
  }
  const std::vector<const Term_*>* X = a;
  const std::vector<const Term_*>* Y = b;
  // When one length is even and the other odd, X is the even one.
  if (b->size() % 2 == 0 && a->size() % 2 == 1) std::swap(X, Y);
  std::vector<const Term_*> xe, xo, ye, yo, E, O;
  for (std::size_t i = 0; i < X->size(); ++i)
    (i % 2 == 0 ? xe : xo).push_back((*X)[i]);
  for (std::size_t i = 0; i < Y->size(); ++i)
    (i % 2 == 0 ? ye : yo).push_back((*Y)[i]);
  make_merge(mgr, &xe, &ye, E);
  make_merge(mgr, &xo, &yo, O);
  const bool both_odd = X->size() % 2 == 1 && Y->size() % 2 == 1;
  const bool both_even = X->size() % 2 == 0 && Y->size() % 2 == 0;
  // E[0] is already in place, and each later E[i] is compared with O[i - 1]. Lengths 3 and 3 give
  // E four entries and O two, so E[3] has no partner and goes last; lengths 2 and 2 leave O[1]
  // over instead.
  const std::size_t L = both_odd ? E.size() - 1 : E.size();
  out.push_back(E[0]);
  for (std::size_t i = 1; i < L; ++i) {
    out.push_back(mgr->make_or(O[i - 1], E[i]));
    out.push_back(mgr->make_and(O[i - 1], E[i]));
  }
  if (both_even) out.push_back(O.back());
  if (both_odd) out.push_back(E.back());
}

}  // namespace drvk
