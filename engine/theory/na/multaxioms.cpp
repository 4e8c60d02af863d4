#include "engine/theory/na/multaxioms.h"

#include <utility>

namespace drvk::na {

TheoryLit MultAxioms::leq(const Term_* t, const Term_* u, bool negated) {
  const Term_* a = mgr_->make_leq(t, u);
  while (mgr_->get_tag(a->get_symbol()) == SymbolTag::NOT) {
    a = a->get_child(0);
    negated = !negated;
  }
  return TheoryLit(a, negated);
}

TheoryLit MultAxioms::lt(const Term_* t, const Term_* u, bool negated) {
  return leq(u, t, !negated);
}

TheoryLit MultAxioms::eq(const Term_* t, const Term_* u, bool negated) {
  const Term_* a = mgr_->make_equal(t, u);
  while (mgr_->get_tag(a->get_symbol()) == SymbolTag::NOT) {
    a = a->get_child(0);
    negated = !negated;
  }
  return TheoryLit(a, negated);
}

TheoryLit MultAxioms::sign_lit(const Term_* t, int sign, bool negated) {
  const Term_* zero = mgr_->make_number(0);
  if (sign < 0) return lt(t, zero, negated);
  if (sign > 0) return lt(zero, t, negated);
  return eq(t, zero, negated);
}

bool MultAxioms::add(Clause c, std::vector<Clause>& out) const {
  const Term_* tt = mgr_->get_true_term();
  const Term_* ff = mgr_->get_false_term();
  Clause kept;
  for (TheoryLit l : c) {
    if ((l.atom() == tt && !l.negated()) || (l.atom() == ff && l.negated()))
      return false;
    if ((l.atom() == ff && !l.negated()) || (l.atom() == tt && l.negated()))
      continue;
    kept.push_back(l);
  }
  out.push_back(std::move(kept));
  return true;
}

std::size_t MultAxioms::make_bound_lemma(const Term_* m, const Term_* u,
                                         const Term_* r, TheoryLit lit,
                                         na::Op op, const Term_* p,
                                         const Term_* q, na::ModelEvaluator& ev,
                                         std::vector<Clause>& out,
                                         na::Proofs* proofs) {
  QNumber vm;
  if (mgr_->is_number(m->get_symbol()) || !ev.get_model(m, vm) ||
      vm.sign() == 0) {
    return 0;
  }
  const na::Op op2 = vm.sign() < 0 ? la::LinearTerm::flip_op(op) : op;
  TheoryLit l;
  switch (op2) {
    case na::Op::LT:
      l = lt(p, q);
      break;
    case na::Op::LE:
      l = leq(p, q);
      break;
    case na::Op::EQ:
      l = eq(p, q);
      break;
    case na::Op::GE:
      l = leq(q, p);
      break;
    case na::Op::GT:
      l = lt(q, p);
      break;
    default:
      return 0;
  }
  const lbool ur = ev.cmp_model(u, r, op, false);
  const lbool pq = ev.cmp_model(p, q, op2, false);
  // The sign of m, S, and its negation.
  const TheoryLit s = sign_lit(m, vm.sign());
  const std::size_t before = out.size();
  if (ur == l_True && pq == l_False)
    num_bound_lemmas_ += add<na::MulBoundLemma>({~s, ~lit, l}, out, proofs);
  // At m = 0 both products are 0 whatever lit says: the converse needs S.
  if (pq == l_True && ur == l_False)
    num_bound_lemmas_ += add<na::MulBoundLemma>({~l, lit, ~s}, out, proofs);
  return out.size() - before;
}

std::vector<std::pair<std::string, std::string>> MultAxioms::get_stats() const {
  return {
      {"num_zero_lemmas", std::to_string(num_zero_lemmas_)},
      {"num_sign_lemmas", std::to_string(num_sign_lemmas_)},
      {"num_neutral_lemmas", std::to_string(num_neutral_lemmas_)},
      {"num_proportionality_lemmas",
       std::to_string(num_proportionality_lemmas_)},
      {"num_bound_lemmas", std::to_string(num_bound_lemmas_)},
      {"num_tangent_lemmas", std::to_string(num_tangent_lemmas_)},
      {"num_monotonicity_lemmas", std::to_string(num_monotonicity_lemmas_)}};
}

void MultAxioms::make_lemmas(const Term_* p, const QNumber& a, const QNumber& b,
                             const QNumber& v, std::vector<Clause>& out,
                             na::Proofs* proofs) {
  make_sign_lemmas(p, a, b, v, out, proofs);
  make_tangent_lemmas(p, a, b, out, proofs);
}

void MultAxioms::make_sign_lemmas(const Term_* p, const QNumber& a,
                                  const QNumber& b, const QNumber& v,
                                  std::vector<Clause>& out,
                                  na::Proofs* proofs) {
  const Term_* x = p->get_child(0);
  const Term_* y = p->get_child(1);
  const bool square = x == y;
  // The signs of the factors fix the sign of the product.
  const int sa = a.sign(), sb = b.sign();
  if (square) {
    if (v.sign() < 0)
      num_zero_lemmas_ +=
          add<na::MulZeroLemma>({leq(mgr_->make_number(0), p)}, out, proofs);
  } else if (v.sign() != sa * sb) {
    num_zero_lemmas_ += add<na::MulZeroLemma>(
        {sign_lit(x, sa, true), sign_lit(y, sb, true), sign_lit(p, sa * sb)},
        out, proofs);
  }
}

void MultAxioms::make_tangent_lemmas(const Term_* p, const QNumber& a,
                                     const QNumber& b, std::vector<Clause>& out,
                                     na::Proofs* proofs) {
  const Term_* x = p->get_child(0);
  const Term_* y = p->get_child(1);
  const bool square = x == y;
  const Term_* na = mgr_->make_number(a);
  const Term_* nb = mgr_->make_number(b);
  // A factor at its value makes the product linear.
  auto tangent = [&](Clause c) {
    num_tangent_lemmas_ += add<na::MulTangentLemma>(std::move(c), out, proofs);
  };
  tangent({eq(x, na, true), eq(p, mgr_->make_times(na, y))});
  if (!square) tangent({eq(y, nb, true), eq(p, mgr_->make_times(nb, x))});
  // Tangent planes at (a, b): p - t = (x - a) * (y - b).
  const Term_* t = mgr_->make_plus(
      mgr_->make_plus(mgr_->make_times(nb, x), mgr_->make_times(na, y)),
      mgr_->make_number((a * b).neg()));
  if (square) {
    tangent({leq(t, p)});
    return;
  }
  tangent({lt(na, x, true), lt(y, nb, true), lt(p, t)});
  tangent({lt(x, na, true), lt(nb, y, true), lt(p, t)});
  tangent({lt(na, x, true), lt(nb, y, true), lt(t, p)});
  tangent({lt(x, na, true), lt(y, nb, true), lt(t, p)});
}

}  // namespace drvk::na
