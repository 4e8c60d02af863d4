// The model store answers value queries from what it read out of the solver
// once. The light stage records the truth value of every assigned problem
// atom of the SAT engine (a variable with a term that is no connective);
// without a theory manager that is the whole model: an atom answers its
// truth value and every other term answers itself.

#include "engine/env/modelstore.h"

#include "engine/dpll/dpllsolver.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"

namespace drvk {

ModelStore::ModelStore(TermManager* mgr, DpllSolver* dpll,
                       TheoryManager* theory_manager, PolarityChecker* polarity,
                       std::shared_ptr<bool> terms_alive)
    : mgr_(mgr),
      dpll_(dpll),
      theory_manager_(theory_manager),
      polarity_(polarity),
      logger_(new Logger()),
      owns_logger_(true),
      terms_alive_(std::move(terms_alive)) {}

ModelStore::~ModelStore() {
  if (owns_logger_) delete logger_;
}

void ModelStore::set_logger(Logger* l) {
  if (owns_logger_) delete logger_;
  logger_ = l;
  owns_logger_ = false;
}

void ModelStore::check_valid() const {
  if (terms_alive_ != nullptr && !*terms_alive_)
    throw error("the model is no longer valid: its terms were collected");
}

void ModelStore::compute() {
  check_valid();
  state_ = COMPUTED;
  model_values_.clear();
  const Symbol* skip[] = {mgr_->get_and_symbol(),  mgr_->get_or_symbol(),
                          mgr_->get_not_symbol(),  mgr_->get_iff_symbol(),
                          mgr_->get_true_symbol(), mgr_->get_false_symbol()};
  const std::size_t n = dpll_->next_var();
  for (std::size_t v = 0; v < n; ++v) {
    const int var = static_cast<int>(v);
    const Term_* a = dpll_->term_of(var);
    if (a == nullptr || !dpll_->is_problem_var(var)) continue;
    if (a->get_type() != mgr_->get_bool_type()) continue;
    bool connective = false;
    for (const Symbol* s : skip) connective |= a->get_symbol() == s;
    if (connective) continue;
    const lbool val = dpll_->get_model_value(var);
    if (val == l_Undef) continue;
    const Term_* tv =
        val == l_False ? mgr_->get_false_term() : mgr_->get_true_term();
    model_values_[a] = tv;
    if (logger_->get_verbosity() >= 4)
      (*logger_)("MODELSTORE")
          << loglevel(4) << "MODELSTORE - DPLL MODEL: " << a->to_shallow_str()
          << " " << tv->to_shallow_str() << endlog;
  }
}

const Term_* ModelStore::get_value(const Term_* t) {
  check_valid();
  if (state_ == FRESH) compute();
  auto it = model_values_.find(t);
  if (it != model_values_.end()) return it->second;
  return t;
}

bool ModelStore::debug_check() {
  check_valid();
  for (const Term_* f : formulas_)
    if (get_value(f) != mgr_->get_true_term()) return false;
  return true;
}

void ModelStore::init_iter_terminals() {
  check_valid();
  if (state_ == FRESH) compute();
  iter_ready_ = true;
}

ModelStore::ModelIterator ModelStore::begin() {
  init_iter_terminals();
  return ModelIterator(this, 0);
}

ModelStore::ModelIterator ModelStore::end() {
  init_iter_terminals();
  return ModelIterator(this, iter_terminals_.size());
}

const std::pair<const Term_*, const Term_*>&
ModelStore::ModelIterator::operator*() {
  const Term_* t = store_->iter_terminals_[pos_];
  current_ = {t, store_->get_value(t)};
  return current_;
}

}  // namespace drvk
