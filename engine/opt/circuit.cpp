#include "engine/opt/circuit.h"

#include "engine/opt/optenvironment.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

Circuit::Circuit(OptEnvironment* e, const Term_* out, const Term_* w)
    : env(e),
      mgr(e->get_term_manager()),
      output(out),
      weight(w),
      zero(mgr->make_number(0)),
      weight_positive(mgr->make_leq(zero, w) == mgr->get_true_term()) {}

const Term_* Circuit::weight_times(std::size_t k) {
  return mgr->make_times(weight, mgr->make_number(static_cast<int>(k)));
}

const Term_* Circuit::make_circuit_bounded(std::size_t k) {
  if (k == 0) return mgr->make_equal(output, zero);
  const Term_* kw = weight_times(k);
  if (weight_positive)
    return mgr->make_and(mgr->make_leq(zero, output),
                         mgr->make_leq(output, kw));
  return mgr->make_and(mgr->make_leq(kw, output), mgr->make_leq(output, zero));
}

// For the k-th count literal c: c -> A, not c -> B and not (A and B), with
// A = (k·w <= o) and B = (o <= (k-1)·w) for a positive weight (mirrored for
// a negative one), and c -> c' for the count literal c' before it.
const Term_* Circuit::make_connection(const std::vector<const Term_*>& counts) {
  const Term_* f = mgr->get_true_term();
  for (std::size_t k = 1; k <= counts.size(); ++k) {
    const Term_* c = counts[k - 1];
    const Term_* kw = weight_times(k);
    const Term_* k1w = weight_times(k - 1);
    const Term_* a =
        weight_positive ? mgr->make_leq(kw, output) : mgr->make_leq(output, kw);
    const Term_* b = weight_positive ? mgr->make_leq(output, k1w)
                                     : mgr->make_leq(k1w, output);
    f = mgr->make_and(f, mgr->make_or(mgr->make_not(c), a));
    f = mgr->make_and(f, mgr->make_or(c, b));
    f = mgr->make_and(f, mgr->make_or(mgr->make_not(a), mgr->make_not(b)));
    if (k >= 2)
      f = mgr->make_and(f, mgr->make_or(mgr->make_not(c), counts[k - 2]));
  }
  return f;
}

const Term_* Circuit::make_bool_var(const char* name) {
  return mgr->make_constant(
      mgr->make_unique_symbol(name, mgr->get_bool_type()));
}

}  // namespace drvk::opt
