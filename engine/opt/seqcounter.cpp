// Sequential counter: s(1,1) = x1, and for r > 1
//   s(r,1) <-> (x_r or s(r-1,1))
//   s(r,k) <-> ((x_r and s(r-1,k-1)) or s(r-1,k)),  s(r-1,r) = false.
// The last row is the unary count of the inputs.

#include "engine/opt/seqcounter.h"

#include <cassert>

#include "engine/opt/optenvironment.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

SeqCounter::SeqCounter(OptEnvironment* env, const Term_* output,
                       const Term_* weight)
    : Circuit(env, output, weight), false_term(mgr->get_false_term()) {}

void SeqCounter::push_clause(const Term_* x) {
  pending = nullptr;
  const std::size_t r = n + 1;
  if (r == 1) {
    vars.push_back(x);
    n = r;
    return;
  }
  std::vector<const Term_*> row;
  row.reserve(r);
  for (std::size_t k = 1; k <= r; ++k) {
    const Term_* s = make_bool_var(".s_i_j");
    const Term_* above = k < r ? at(r - 1, k) : false_term;
    const Term_* def =
        k == 1 ? mgr->make_or(x, above)
               : mgr->make_or(mgr->make_and(x, at(r - 1, k - 1)), above);
    env->assert_formula(mgr->make_iff(s, def));
    row.push_back(s);
  }
  vars.insert(vars.end(), row.begin(), row.end());
  n = r;
}

void SeqCounter::pop_clause() {
  assert(n > 0);
  pending = nullptr;
  --n;
  vars.resize(n * (n + 1) / 2);
}

bool SeqCounter::has_pending_push(const Term_*& t) {
  if (n == 0) return false;
  if (pending == nullptr) {
    std::vector<const Term_*> counts;
    for (std::size_t k = 1; k <= n; ++k) counts.push_back(at(n, k));
    pending = mgr->make_and(make_circuit_bounded(n), make_connection(counts));
  }
  t = pending;
  return true;
}

}  // namespace drvk::opt
