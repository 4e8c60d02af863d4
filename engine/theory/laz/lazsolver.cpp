// Branch and bound over the simplex model. Among the integer variables
// whose value is not integral (a fractional rational part or an
// infinitesimal part), one is drawn by the layer's own generator, seeded
// by "random_seed", so that equal runs branch alike.
#include "engine/theory/laz/lazsolver.h"

#include <string>

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lasolverinterface.h"

namespace drvk::laz {

Solver::Solver(LaSolverInterface* la)
    : la_(la),
      rng_(static_cast<std::uint64_t>(
          la->get_config()->theory->config->random_seed)) {}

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
  const int x = fractional[rng_() % fractional.size()];
  const Term_* t = mapper->term(x);
  const QNumber k = simplex->get_value(x).floor();
  const Term_* le = mgr->make_leq(t, mgr->make_number(k));
  const Term_* ge = mgr->make_leq(mgr->make_number(k + QNumber(1)), t);
  bb_clause_.push_back(TheoryLit(le, false));
  bb_clause_.push_back(TheoryLit(ge, false));
  ++num_bb_lemmas_;
  return false;
}

void Solver::get_branch_and_bound_clause(std::vector<TheoryLit>& out) {
  out.swap(bb_clause_);
  bb_clause_.clear();
}

TheorySolver::Stats Solver::get_stats() const {
  return {{"integrality checks", std::to_string(num_integrality_checks_)},
          {"branch and bound lemmas", std::to_string(num_bb_lemmas_)}};
}

std::shared_ptr<Solver> make_laz_solver(LaSolverInterface* la) {
  return std::make_shared<Solver>(la);
}

}  // namespace drvk::laz
