#include "engine/theory/na/nasolverinterface.h"

#include <cstdio>
#include <utility>

#include "engine/utils/logger.h"
#include "engine/utils/rusage.h"

namespace drvk {

NaSolverInterface::NaSolverInterface(Configuration::Theory::Na* config,
                                     TermManager* mgr, LaSolverInterface* la)
    : UnavailableSolver(mgr, "na", "the non-linear arithmetic solver"),
      config_(config),
      la_(la),
      mult_axioms_(mgr) {}

bool NaSolverInterface::is_theory_term(const Term_* t) const {
  switch (mgr->get_tag(t->get_symbol())) {
    case SymbolTag::PI:
    case SymbolTag::EXP:
    case SymbolTag::SIN:
    case SymbolTag::LOG:
    case SymbolTag::POW:
    case SymbolTag::ASIN:
      return true;
    default:
      return false;
  }
}

bool NaSolverInterface::values(const Term_* p, QNumber& a, QNumber& b,
                               QNumber& v) {
  const Term_* ta = la_->get_model_value(p->get_child(0));
  const Term_* tb = la_->get_model_value(p->get_child(1));
  const Term_* tv = la_->get_model_value(p);
  return ta != nullptr && tb != nullptr && tv != nullptr &&
         mgr->is_number(ta->get_symbol(), &a) &&
         mgr->is_number(tb->get_symbol(), &b) &&
         mgr->is_number(tv->get_symbol(), &v);
}

Logger& NaSolverInterface::log(int level) {
  (*logger)("NA") << loglevel(level) << "NA - ";
  return *logger;
}

void NaSolverInterface::no_new_lemma() const {
  throw error("unknown (no new lemma discovered)");
}

bool NaSolverInterface::check(bool approx) {
  if (approx || !la_->has_nonlinear_constraints() || la_->has_lemmas()) {
    return true;
  }
  const double start = get_cpu_time_sec();
  ++num_axiom_checks_;
  la_->build_model();
  const la::LinearTermMapper* mapper = la_->get_mapper();
  bool conflict = false;
  std::vector<std::vector<TheoryLit>> found;
  for (int var : mapper->nonlinear_vars) {
    const Term_* p = mapper->term(var);
    QNumber a, b, v;
    if (!values(p, a, b, v)) {
      conflict = true;
      continue;
    }
    if (a * b == v) continue;
    conflict = true;
    log(3) << "conflicting product " << outshallowterm{mgr, p} << endlog;
    mult_axioms_.make_lemmas(p, a, b, v, found);
  }
  for (auto& c : found) {
    std::string key;
    for (TheoryLit l : c) {
      key.append(reinterpret_cast<const char*>(&l), sizeof l);
    }
    if (given_.insert(key).second) lemmas_.push_back(std::move(c));
  }
  axiom_check_time_ += get_cpu_time_sec() - start;
  if (conflict && lemmas_.empty()) no_new_lemma();
  return true;
}

LemmaRecord NaSolverInterface::get_lemma(std::vector<TheoryLit>& out) {
  out = std::move(lemmas_.back());
  lemmas_.pop_back();
  ++num_lemmas_;
  const bool keep = config_->permanent_lemmas;
  return {nullptr, keep ? lemma_keep : lemma_keep | lemma_removable, nullptr};
}

void NaSolverInterface::build_model() {
  // The model of the linear solver is the model of the products: a
  // product whose value is not that of its factors gets no answer.
  if (la_->has_nonlinear_constraints() && !la_->nonlinear_model_agrees()) {
    no_new_lemma();
  }
}

TheorySolver::Stats NaSolverInterface::get_stats() const {
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", axiom_check_time_);
  return {{"axiom_checks", std::to_string(num_axiom_checks_)},
          {"lemmas", std::to_string(num_lemmas_)},
          {"axiom_check_time", time}};
}

}  // namespace drvk
