// Integrality and models. A model comes from one of three places, recorded
// in integrality_: the simplex values (2); the simplex values with the
// Diophantine solution for the variables equality elimination substituted
// away (1); or the internal branch and bound's solver, completed by the
// values of the variables it dropped as bounded from one side only and by
// the Diophantine solution (3, 4). Such a dropped variable takes the
// tightest value its constraints allow on their bounded side, so that they
// all hold.

#include <algorithm>
#include <set>

#include "engine/theory/laz/lazsolver.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk::laz {

namespace {

bool is_integral(const la::DNumber& v) {
  return v.real().is_integer() && v.delta().sign() == 0;
}

bool holds(la::LinearTerm::op op, int c) {
  switch (op) {
    case la::LinearTerm::LT:
      return c < 0;
    case la::LinearTerm::LE:
      return c <= 0;
    case la::LinearTerm::EQ:
      return c == 0;
    case la::LinearTerm::NE:
      return c != 0;
    case la::LinearTerm::GE:
      return c >= 0;
    case la::LinearTerm::GT:
      return c > 0;
    default:
      return true;
  }
}

}  // namespace

bool Solver::dioph_model_holds() {
  dioph_.build_model();
  std::unordered_map<int, la::DNumber> memo;
  auto value = [&](int x) {
    auto it = memo.find(x);
    if (it != memo.end()) return it->second;
    la::DNumber v;
    Equation me;
    if (dioph_.get_model_value(x, &me)) {
      v = la::DNumber(me.constant);
      for (const auto& [w, c] : me.entries) {
        la::DNumber wv;
        if (la_solver_->get_abstract_value(w, &wv)) v += wv * c;
      }
    } else {
      la_solver_->get_abstract_value(x, &v);
    }
    memo.emplace(x, v);
    return v;
  };
  for (int c : stacked_constraints(la_solver_)) {
    const la::LinearTerm& lt = get_linear_term(c);
    bool touched = false;
    for (const auto& [x, a] : lt.equation.entries) {
      touched = touched || dioph_.has_substitution(x);
    }
    if (!touched) continue;
    la::DNumber sum;
    for (const auto& [x, a] : lt.equation.entries) sum += value(x) * a;
    if (!holds(lt.op_, la::cmp(sum, la::DNumber(lt.bound)))) return false;
  }
  return true;
}

bool Solver::model_is_integral(bool full) {
  if (!full && integrality_ != 0) return true;
  integrality_ = 0;
  bb_candidates_.clear();
  bb_candidate_equations_.clear();
  const std::vector<int> vars = constraint_mapper_->get_all_vars();
  bool artificial = false;
  for (int v : vars) {
    if (!full && dioph_.has_substitution(v)) continue;
    if (should_skip_variable(v)) continue;
    la::DNumber val;
    if (!la_solver_->get_abstract_value(v, &val) || is_integral(val)) continue;
    if (dioph_.is_artificial_var(v, false)) {
      artificial = true;
      continue;
    }
    if (has_int_term(v)) bb_candidates_.push_back(v);
  }
  if (full) {
    if (!bb_candidates_.empty()) return false;
    integrality_ = 2;
    return true;
  }
  for (int v : constraint_mapper_->get_all_equation_vars()) {
    if (should_skip_variable(v)) continue;
    la::DNumber val;
    if (!la_solver_->get_abstract_value(v, &val)) continue;
    if (!equation_is_good_for_bb(v) || is_integral(val)) continue;
    if (logger_->get_verbosity() >= 3) {
      (*logger_)("LAZ") << loglevel(3) << "LAZ - "
                        << "CANDIDATE EQUATION: " << v << endlog;
    }
    bb_candidate_equations_.push_back(v);
  }
  if (!bb_candidates_.empty()) {
    integrality_ = 0;
    return false;
  }
  // The Diophantine values must also keep the constraints on the
  // substituted variables, which the simplex values of the artificial
  // variables need not do.
  if (!artificial && (dioph_.size() == 0 || dioph_model_holds())) {
    integrality_ = 1;
    return true;
  }
  integrality_ = 2;
  for (int v : vars) {
    if (should_skip_variable(v)) continue;
    la::DNumber val;
    if (!la_solver_->get_abstract_value(v, &val) || !has_int_term(v) ||
        is_integral(val) || dioph_.is_artificial_var(v, false)) {
      continue;
    }
    bb_candidates_.push_back(v);
  }
  if (bb_candidates_.empty()) return true;
  integrality_ = 0;
  return false;
}

bool Solver::model_is_integral() {
  // A simplex that never held a non-integral value, over a tableau without
  // eliminated variables, has an integral model.
  if (la_solver_->all_values_integral_ &&
      !la_solver_->has_eliminated_variables()) {
    integrality_ = 2;
    return true;
  }
  if (!bb_eliminated_.empty()) return false;
  return model_is_integral(true);
}

bool Solver::bb_model_value(int v, QNumber* out) {
  auto it = model_values_.find(v);
  if (it != model_values_.end()) {
    *out = it->second;
    return true;
  }
  Equation me;
  if (dioph_.get_model_value(v, &me)) {
    QNumber sum = me.constant;
    for (const auto& [w, c] : me.entries) {
      QNumber wv;
      if (bb_model_value(w, &wv)) sum += c * wv;
    }
    *out = sum;
    return true;
  }
  return internal_bb_get_value(v, out);
}

bool Solver::get_model_value(int v, QNumber* out) {
  if (integrality_ == 0) {
    throw Exception("unexpected call to laz::Solver::get_model_value()", true);
  }
  if (integrality_ == 2) return la_solver_->get_value(v, out);
  Equation me;
  if (dioph_.get_model_value(v, &me)) {
    if (me.has_const()) *out = me.constant;
    for (const auto& [w, c] : me.entries) {
      QNumber wv;
      bool ok;
      if (integrality_ == 1) {
        ok = la_solver_->get_value(w, &wv);
      } else {
        ok = bb_model_value(w, &wv);
      }
      if (ok) *out += c * wv;
    }
    if (has_int_term(v) && !out->is_integer()) {
      throw Exception("non-integer model value", true);
    }
    return true;
  }
  if (integrality_ == 1) return la_solver_->get_value(v, out);
  auto it = model_values_.find(v);
  if (it != model_values_.end()) {
    *out = it->second;
    return true;
  }
  if (internal_bb_get_value(v, out)) {
    if (has_int_term(v) && !out->is_integer()) {
      throw Exception("non-integer model value", true);
    }
    return true;
  }
  la::DNumber seen;
  if (la_solver_->is_basic(v) || la_solver_->get_abstract_value(v, &seen)) {
    *out = 0;
    return true;
  }
  return false;
}

bool Solver::get_abstract_model_value(int v, la::DNumber* out) {
  if (integrality_ == 2) return la_solver_->get_abstract_value(v, out);
  Equation me;
  if (dioph_.get_model_value(v, &me)) {
    *out = la::DNumber(me.constant);
    for (const auto& [w, c] : me.entries) {
      la::DNumber wv;
      const bool ok = integrality_ > 2 ? internal_bb_get_abstract_value(w, &wv)
                                       : la_solver_->get_abstract_value(w, &wv);
      if (ok) *out += wv * c;
    }
    return true;
  }
  if (integrality_ < 3) return la_solver_->get_abstract_value(v, out);
  return internal_bb_get_abstract_value(v, out);
}

bool Solver::equal_in_model(int a, int b) {
  la::DNumber va, vb;
  if (!get_abstract_model_value(a, &va) || !get_abstract_model_value(b, &vb)) {
    return false;
  }
  return la::cmp(va, vb) == 0;
}

void Solver::evaluate_eliminated(std::unordered_map<int, QNumber>& values,
                                 bool abstract) {
  for (size_t i = bb_eliminated_.size(); i-- > 0;) {
    auto& [s, cs] = bb_eliminated_[i];
    // A constraint retracted since (neither an atom nor a linear term)
    // binds the variable no more.
    cs.erase(std::remove_if(cs.begin(), cs.end(),
                            [&](int c) {
                              return term_mapper_->constraint_to_lit(c) ==
                                         tlit_Undef &&
                                     linear_terms_.count(c) == 0;
                            }),
             cs.end());
    const int x = std::abs(s);
    QNumber best;
    bool first = true;
    for (int c : cs) {
      const la::LinearTerm& t = get_linear_term(c);
      QNumber r = t.bound.neg();
      QNumber a;
      for (const auto& [w, aw] : t.equation.entries) {
        if (w == x) {
          a = abs(aw);
          continue;
        }
        auto it = values.find(w);
        QNumber wv;
        bool ok;
        if (it != values.end()) {
          wv = it->second;
          ok = true;
        } else if (abstract) {
          // The value that the abstract model gives w, Diophantine
          // substitution included.
          la::DNumber d;
          ok = get_abstract_model_value(w, &d);
          wv = d.real();
        } else {
          ok = bb_model_value(w, &wv);
        }
        if (ok) r += aw * wv;
      }
      if (a.sign() == 0) continue;
      if (t.op_ == la::LinearTerm::GE) r.self_neg();
      QNumber q;
      if (s >= 0) {
        q = (r.neg() / a).floor();
        if (first || q < best) best = q;
      } else {
        q = (r / a).floor() + QNumber(1);
        if (first || best < q) best = q;
      }
      first = false;
    }
    values[x] = best;
  }
}

void Solver::build_model(const std::vector<la::Equation>& eqs) {
  if (integrality_ == 0) {
    throw Exception("unexpected call to laz::Solver::build_model()", true);
  }
  if (integrality_ == 2) {
    la_solver_->build_model(eqs);
    return;
  }
  dioph_.build_model();
  if (integrality_ == 1) {
    la_solver_->build_model(eqs);
    return;
  }
  std::vector<la::Equation> copies = eqs;
  for (la::Equation& e : copies) dioph_.apply_model(e);
  bb_solver_->build_model(copies);
  abstract_values_.clear();
  model_values_.clear();
  evaluate_eliminated(model_values_, false);
}

// The variables of the terms whose values other theories see are moved
// apart before the values are read, a substituted variable standing for the
// variables of its Diophantine solution.
void Solver::build_abstract_model(
    const std::unordered_set<const Term_*>& terms) {
  if (integrality_ == 0) {
    throw Exception("unexpected call to laz::Solver::build_abstract_model()",
                    true);
  }
  if (integrality_ != 2) dioph_.build_model();
  std::set<int>& relevant = la_solver_->model_relevant_vars_;
  relevant.clear();
  for (const Term_* t : terms) {
    const int v = term_mapper_->variable(t, true);
    if (v == 0) continue;
    Equation me;
    if (integrality_ != 2 && dioph_.has_substitution(v)) {
      relevant.erase(v);
      if (dioph_.get_model_value(v, &me)) {
        for (const auto& [w, c] : me.entries) relevant.insert(w);
      }
    } else {
      relevant.insert(v);
    }
  }
  if (integrality_ < 3) {
    if (relevant.empty()) return;
    // In status 2 the simplex values are the model, substituted variables
    // included, so those must stay integral too.
    const IntVarTest is_int{mgr_, term_mapper_,
                            integrality_ == 2 ? nullptr : &dioph_};
    const auto moves = mutate_model(la_solver_, is_int);
    la_solver_->adjust_model_for_disequalities();
    // The substituted variables take their Diophantine values over the
    // moved ones, which must still keep their constraints.
    if (integrality_ == 1 && !moves.empty() && dioph_.size() != 0 &&
        !dioph_model_holds()) {
      undo_moves(la_solver_, moves);
    }
    return;
  }
  std::set<int>& bb_relevant = bb_solver_->model_relevant_vars_;
  bb_relevant.clear();
  std::unordered_set<int> dropped;
  for (const auto& [s, cs] : bb_eliminated_) dropped.insert(std::abs(s));
  for (int v : relevant) {
    if (dropped.count(v) == 0) bb_relevant.insert(v);
  }
  if (!bb_relevant.empty()) {
    mutate_model(bb_solver_, IntVarTest{mgr_, term_mapper_, &dioph_});
    bb_solver_->adjust_model_for_disequalities();
  }
  abstract_values_.clear();
  evaluate_eliminated(abstract_values_, true);
}

}  // namespace drvk::laz
