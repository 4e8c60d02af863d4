/*
 * Translates between the ids the interpolator works with and literals, terms and linear relations.
 * A positive constraint id is looked up in the solver's term mapper first and then in the table of
 * assumed interface equalities. Negative ids go through the fake tables, which the two allocating
 * methods at the end fill in both directions.
 */
#include "engine/theory/la/laitpmapper.h"

#include "engine/theory/iesimplifier.h"
#include "engine/theory/la/lainterpolator.h"
#include "engine/theory/theorysolver.h"

namespace drvk::la {

namespace {

// The simplex bounds the variable of a one-variable relation a x op b as
// x op b/a (op flipped for a < 0); proofs combine those bounds.
void as_bound(LinearTerm& lt) {
  auto& entries = lt.equation.entries;
  if (entries.size() != 1) return;
  const QNumber a = entries[0].second;
  if (a == QNumber(1)) return;
  lt.bound /= a;
  entries[0].second = QNumber(1);
  // Dividing by a negative number turns the relation round: -2 x <= 6 becomes x >= -3.
  if (a.sign() < 0) lt.op_ = LinearTerm::flip_op(lt.op_);
}

}  // namespace

LaItpMapper::LaItpMapper(TermManager* mgr, LinearTermMapper* lmapper,
                         const TeqMap& teq_map)
    : mgr_(mgr), lmapper_(lmapper), teq_map_(teq_map) {}

LinearTerm LaItpMapper::linear_term(int c) {
  LinearTerm lt;
  if (c > 0 && lmapper_->constraint_to_lit(c) != tlit_Undef) {
    lt = lmapper_->linear_term(c);
  } else if (auto it = teq_map_.find(c); c > 0 && it != teq_map_.end()) {
    lt = lmapper_->make_linear(
        make_interface_equality(mgr_, it->second->first, it->second->second),
        false);
  } else {
    // Zero and fake ids end here too, as the branches above ask for c > 0.
    throw Interpolator::error("unknown constraint in the ItpMapper");
  }
  as_bound(lt);
  return lt;
}

LinearTerm LaItpMapper::make_linear(TheoryLit l) {
  return lmapper_->make_linear(l.atom(), l.negated());
}

TheoryLit LaItpMapper::to_lit(int c) {
  if (c < 0) {
    auto it = fake_constraint_lits_.find(c);
    return it == fake_constraint_lits_.end() ? tlit_Undef : it->second;
  }
  const TheoryLit l = lmapper_->constraint_to_lit(c);
  if (l != tlit_Undef) return l;
  auto it = teq_map_.find(c);
  if (it == teq_map_.end()) return tlit_Undef;
  return TheoryLit(
      make_interface_equality(mgr_, it->second->first, it->second->second),
      false);
}

const Term_* LaItpMapper::to_term(int v) {
  if (v < 0) {
    auto it = fake_var_terms_.find(v);
    return it == fake_var_terms_.end() ? nullptr : it->second;
  }
  return lmapper_->term(v);
}

int LaItpMapper::to_constraint(TheoryLit l) {
  // 0 means no constraint, so an id of the solver wins over a fake one.
  if (const int c = lmapper_->lit_to_constraint(l); c != 0) return c;
  auto it = fake_constraints_.find(l);
  return it == fake_constraints_.end() ? 0 : it->second;
}

int LaItpMapper::to_variable(const Term_* t, bool allow_fake) {
  if (const int v = lmapper_->variable(t, true); v != 0) return v;
  if (!allow_fake) return 0;
  auto it = fake_vars_.find(t);
  return it == fake_vars_.end() ? 0 : it->second;
}

int LaItpMapper::get_fake_variable(const Term_* t) {
  auto it = fake_vars_.find(t);
  if (it != fake_vars_.end()) return it->second;
  // Counts down: the first term gets -2, the next new one -3.
  const int v = next_fake_var_--;
  fake_var_terms_[v] = t;
  fake_vars_[t] = v;
  return v;
}

int LaItpMapper::new_fake_constraint(TheoryLit l) {
  const int c = next_fake_constraint_--;
  fake_constraint_lits_[c] = l;
  // A literal told twice gets two ids; the reverse table keeps the first, which to_constraint then
  // returns.
  if (fake_constraints_.find(l) == fake_constraints_.end())
    fake_constraints_[l] = c;
  return c;
}

}  // namespace drvk::la
