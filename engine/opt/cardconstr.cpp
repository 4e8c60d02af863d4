// Sorting network: halves sorted recursively and joined by Batcher's
// odd-even merge, which works on lists of any length. A comparator
// (y1, y2) = (x or y, x and y) is given by six clauses, both directions.

#include "engine/opt/cardconstr.h"

#include <algorithm>
#include <cassert>

#include "engine/opt/optenvironment.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

// The cached formula covers the old inputs, so any change drops it.
void CardConstr::push_clause(const Term_* x) {
  pending = nullptr;
  inputs.push_back(x);
}

void CardConstr::pop_clause() {
  assert(!inputs.empty());
  pending = nullptr;
  inputs.pop_back();
}

// Builds the formula once and returns the same one until the inputs change. The sorted outputs
// serve as count literals: the k-th is true exactly when at least k inputs are. Without inputs, t
// is left untouched.
bool CardConstr::has_pending_push(const Term_*& t) {
  if (inputs.empty()) return false;
  if (pending == nullptr) {
    const Term_* f = make_circuit_bounded(inputs.size());
    Terms counts;
    sorting_network(inputs, counts, f);
    pending = mgr->make_and(f, make_connection(counts));
  }
  t = pending;
  return true;
}

void CardConstr::sorting_network(const Terms& in, Terms& out, const Term_*& f) {
  if (in.size() <= 1) {
    out = in;
    return;
  }
  if (in.size() == 2) {
    merge_network({in[0]}, {in[1]}, out, f);
    return;
  }
  // Halves may differ in length: five inputs split into two and three.
  const std::size_t h = in.size() / 2;
  Terms lo, hi;
  sorting_network(Terms(in.begin(), in.begin() + h), lo, f);
  sorting_network(Terms(in.begin() + h, in.end()), hi, f);
  merge_network(lo, hi, out, f);
}

// Both lists must already be sorted, true first, and out must start empty because results are
// appended.
void CardConstr::merge_network(const Terms& a, const Terms& b, Terms& out,
                               const Term_*& f) {
  if (a.size() == 1 && b.size() == 1) {
    two_comparator(a[0], b[0], out, f);
    return;
  }
  if (a.empty()) {
    out.insert(out.end(), b.begin(), b.end());
    return;
  }
  // Swapping leaves odd with even lengths in one order only, a even and b odd.
  if (b.empty() || (a.size() % 2 == 1 && b.size() % 2 == 0)) {
    merge_network(b, a, out, f);
    return;
  }
  // Odd and even count positions from one, so a_odd takes indexes 0, 2 and so on.
  Terms a_odd, a_even, b_odd, b_even;
  for (std::size_t i = 0; i < a.size(); ++i)
    (i % 2 == 0 ? a_odd : a_even).push_back(a[i]);
  for (std::size_t i = 0; i < b.size(); ++i)
    (i % 2 == 0 ? b_odd : b_even).push_back(b[i]);
  Terms v, w;
  merge_network(a_odd, b_odd, v, f);
  merge_network(a_even, b_even, w, f);
  out.push_back(v[0]);
  // Lengths 2 and 2 give v and w two entries each: v[0], one comparator on w[0] and v[1], then
  // w[1] left over. Lengths 3 and 3 give four and two, and v[3] is left over.
  const std::size_t m = std::min(v.size() - 1, w.size());
  for (std::size_t i = 0; i < m; ++i) two_comparator(w[i], v[i + 1], out, f);
  if (a.size() % 2 == 0 && b.size() % 2 == 0) out.push_back(w.back());
  if (a.size() % 2 == 1 && b.size() % 2 == 1) out.push_back(v.back());
}

void CardConstr::two_comparator(const Term_* x, const Term_* y, Terms& out,
                                const Term_*& f) {
  const Term_* y1 = make_bool_var(".cc_y_1");
  const Term_* y2 = make_bool_var(".cc_y_2");
  auto clause = [&](std::initializer_list<const Term_*> lits) {
    const Term_* c = mgr->get_false_term();
    for (const Term_* l : lits) c = mgr->make_or(c, l);
    f = mgr->make_and(f, c);
  };
  const Term_* nx = mgr->make_not(x);
  const Term_* ny = mgr->make_not(y);
  // The first three clauses stop an output from being true without cause, the last three force it:
  // x false and y true give y1 true, y2 false.
  clause({x, y, mgr->make_not(y1)});
  clause({y, mgr->make_not(y2)});
  clause({x, mgr->make_not(y2)});
  clause({mgr->make_not(mgr->make_and(x, y)), y2});
  clause({ny, y1});
  clause({nx, y1});
  out.push_back(y1);
  out.push_back(y2);
}

}  // namespace drvk::opt
