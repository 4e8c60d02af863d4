// Branch and bound over the simplex model. Among the integer variables
// whose value is not integral (a fractional rational part or an
// infinitesimal part), the one whose value is nearest zero is branched on,
// so equal runs branch alike and unbounded problems do not drift away.
#include "engine/theory/laz/lazsolver.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/laz/diophantine.h"

namespace drvk::laz {

namespace {

// Fresh variables far above the simplex's own, handed back in stack order.
class LocalFreshVars : public FreshVarProvider {
 public:
  int new_var() override { return next_++; }
  void free_var(int v) override {
    if (v == next_ - 1) --next_;
  }

 private:
  int next_ = 1 << 28;
};

}  // namespace

Solver::Solver(LaSolverInterface* la) : la_(la) {}

bool Solver::branch_and_bound() {
  ++num_integrality_checks_;
  bb_clause_.clear();
  la::LinearTermMapper* mapper = la_->get_mapper();
  const la::Solver* simplex = la_->get_la_solver();
  TermManager* mgr = la_->get_term_manager();
  std::vector<int> fractional;
  for (int x = 1; x < mapper->next_var; ++x) {
    const Term_* t = mapper->term(x);
    if (t == nullptr || t->get_type() != mgr->get_int_type()) continue;
    const la::DNumber& v = simplex->get_value(x);
    if (v.is_inf()) continue;
    if (v.real().is_integer() && v.delta().sign() == 0) continue;
    fractional.push_back(x);
  }
  if (fractional.empty()) return true;
  if (check_pinned_equalities()) return false;
  // The value closest to zero: branching on the largest values first lets
  // unbounded problems drift away.
  int x = fractional[0];
  for (int y : fractional) {
    if (abs(simplex->get_value(y).real()) < abs(simplex->get_value(x).real()))
      x = y;
  }
  const Term_* t = mapper->term(x);
  const QNumber k = simplex->get_value(x).floor();
  const Term_* le = mgr->make_leq(t, mgr->make_number(k));
  const Term_* ge = mgr->make_leq(mgr->make_number(k + QNumber(1)), t);
  bb_clause_.push_back(TheoryLit(le, false));
  bb_clause_.push_back(TheoryLit(ge, false));
  ++num_bb_lemmas_;
  return false;
}

bool Solver::check_pinned_equalities() {
  la::LinearTermMapper* mapper = la_->get_mapper();
  la::Solver* simplex = la_->get_la_solver();
  TermManager* mgr = la_->get_term_manager();
  // Asserted relations over integer variables, by linear part scaled to a
  // positive first coefficient: the greatest lower and the least upper
  // bound, each with the constraint that states it.
  struct Pin {
    Equation form;
    bool has_lower = false, has_upper = false;
    QNumber lower, upper;
    int lower_id = 0, upper_id = 0;
  };
  std::map<std::vector<std::pair<int, QNumber>>, Pin> pins;
  for (const auto& [id, rc] : simplex->constraints_) {
    if (rc.inactive || rc.kind == la::RangeConstraint::DISEQ) continue;
    if (mapper->constraint_to_lit(id) == tlit_Undef) continue;
    const la::LinearTerm lt = mapper->linear_term(id);
    if (lt.equation.entries.empty() || !lt.bound.is_integer()) continue;
    bool integral = true;
    for (const auto& [v, c] : lt.equation.entries) {
      const Term_* t = mapper->term(v);
      integral = integral && t != nullptr &&
                 t->get_type() == mgr->get_int_type() && c.is_integer();
    }
    if (!integral) continue;
    const bool flip = lt.equation.entries.front().second.sign() < 0;
    std::vector<std::pair<int, QNumber>> key = lt.equation.entries;
    if (flip) {
      for (auto& e : key) e.second.self_neg();
    }
    const QNumber b = flip ? lt.bound.neg() : lt.bound;
    la::LinearTerm::op op = lt.op_;
    if (flip) op = la::LinearTerm::flip_op(op);
    Pin& p = pins[key];
    const bool lower = op == la::LinearTerm::GE || op == la::LinearTerm::GT ||
                       op == la::LinearTerm::EQ;
    const bool upper = op == la::LinearTerm::LE || op == la::LinearTerm::LT ||
                       op == la::LinearTerm::EQ;
    if (!lower && !upper) continue;
    if (p.form.entries.empty()) {
      for (const auto& [v, c] : key) p.form.add_var(c, v);
    }
    if (lower && (!p.has_lower || p.lower < b)) {
      p.has_lower = true;
      p.lower = b;
      p.lower_id = id;
    }
    if (upper && (!p.has_upper || b < p.upper)) {
      p.has_upper = true;
      p.upper = b;
      p.upper_id = id;
    }
  }
  LocalFreshVars fresh;
  DiophantineSystem dioph(&fresh, false);
  std::vector<std::pair<int, int>> used;  // per equation: its two bounds
  bool ok = true;
  for (auto& [key, p] : pins) {
    if (!p.has_lower || !p.has_upper || !(p.lower == p.upper)) continue;
    Equation e = p.form;
    e.add_const(p.lower.neg());
    used.emplace_back(p.lower_id, p.upper_id);
    ok = dioph.add_equation(static_cast<int>(used.size()), e);
    if (!ok) break;
  }
  if (ok && !used.empty()) ok = dioph.check();
  if (ok) return false;
  std::vector<int> ids;
  dioph.get_unsat_proof(&ids, nullptr);
  dioph.reset();
  bb_clause_.clear();
  std::vector<int> cs;
  for (int id : ids) {
    cs.push_back(used[id - 1].first);
    cs.push_back(used[id - 1].second);
  }
  std::sort(cs.begin(), cs.end());
  cs.erase(std::unique(cs.begin(), cs.end()), cs.end());
  for (int c : cs) bb_clause_.push_back(~mapper->constraint_to_lit(c));
  ++num_dioph_conflicts_;
  return true;
}

void Solver::get_branch_and_bound_clause(std::vector<TheoryLit>& out) {
  out.swap(bb_clause_);
  bb_clause_.clear();
}

TheorySolver::Stats Solver::get_stats() const {
  return {{"integrality checks", std::to_string(num_integrality_checks_)},
          {"branch and bound lemmas", std::to_string(num_bb_lemmas_)},
          {"diophantine conflicts", std::to_string(num_dioph_conflicts_)}};
}

std::shared_ptr<Solver> make_laz_solver(LaSolverInterface* la) {
  return std::make_shared<Solver>(la);
}

}  // namespace drvk::laz
