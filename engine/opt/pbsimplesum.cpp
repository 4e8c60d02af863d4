// For label l, weight w >= 0 and weight variable v:
//   (l or w <= v), (not l or v <= 0), not (w <= v and v <= 0),
//   0 <= v <= w
// so v = 0 when l holds and v = w when it does not (mirrored for w < 0).

#include "engine/opt/pbsimplesum.h"

#include "engine/opt/optenvironment.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

void PBSimpleSum::assert_soft_formula(const Term_* formula, const Term_* w) {
  const Term_ *label, *not_label, *v, *def;
  if (!do_assert_soft_formula(formula, w, label, not_label, v, def)) return;
  const bool p = is_positive_weight(w);
  const Term_* a = p ? mgr->make_leq(w, v) : mgr->make_leq(v, w);
  const Term_* b = p ? mgr->make_leq(v, zero) : mgr->make_leq(zero, v);
  def = mgr->make_and(def, mgr->make_or(label, a));
  def = mgr->make_and(def, mgr->make_or(not_label, b));
  def = mgr->make_and(def, mgr->make_or(mgr->make_not(a), mgr->make_not(b)));
  def = mgr->make_and(
      def, p ? mgr->make_and(mgr->make_leq(v, w), mgr->make_leq(zero, v))
             : mgr->make_and(mgr->make_leq(w, v), mgr->make_leq(v, zero)));
  env->assert_formula(def);
  sum = sum == nullptr ? v : mgr->make_plus(sum, v);
}

bool PBSimpleSum::has_pending_push(const Term_*& t) {
  t = mgr->make_equal(cost, sum == nullptr ? zero : sum);
  return true;
}

void PBSimpleSum::push() {
  PBSum::push();
  if (sum != nullptr) saved_sums.push_back(sum);
}

void PBSimpleSum::pop() {
  PBSum::pop();
  if (saved_sums.empty()) {
    sum = nullptr;
  } else {
    sum = saved_sums.back();
    saved_sums.pop_back();
  }
}

}  // namespace drvk::opt
