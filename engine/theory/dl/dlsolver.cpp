// The difference-logic solver: bounds become graph edges (an edge u -> v
// of weight w stands for v - u <= w).
//
//   P - N <= b   N -> P, weight b
//   P - N >= b   P -> N, weight -b
//   P - N =  b   both
//
// A disequality is left to the simplex: its two strict edges P - N > b and
// P - N < b would form a cycle of weight -2 delta, a conflict on its own.

#include "engine/theory/dl/dlsolver.h"

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/solver.h"
#include "engine/theory/la/termmapper.h"
#include "engine/utils/logger.h"

namespace drvk::dl {

Solver::Solver(Configuration::Theory::La* config, la::LinearTermMapper* mapper,
               TermManager* mgr)
    : mgr_(mgr), graph_(config, mapper, mgr) {}

bool Solver::initialize() {
  unsat_ = false;
  return true;
}

void Solver::set_logger(Logger* l) {
  logger_ = l;
  graph_.set_logger(l);
}

Logger& Solver::log(int level) {
  (*logger_)("DL") << loglevel(level) << "DL - ";
  return *logger_;
}

bool Solver::log_on(int level) const {
  return logger_ != nullptr && logger_->get_verbosity() >= level &&
         logger_->section_enabled("DL");
}

void Solver::do_tell_bound(int c, int v, const la::Equation* eq,
                           const la::DNumber& b, Kind kind) {
  if (kind == DISEQ) {
    if (log_on(log_level_)) {
      log(log_level_) << "disequality left to the simplex: " << c << endlog;
    }
    return;
  }
  int p = v, n = 0;
  if (eq != nullptr) {
    p = n = -1;
    for (const auto& [x, coeff] : eq->entries) {
      if (coeff.sign() < 0) {
        n = x;
      } else {
        p = x;
      }
    }
    // Not a difference: nothing to record.
    if (p < 0 || n < 0) return;
  }
  const la::DNumber nb = -b;
  if (kind == UPPER) {
    graph_.tell_edge(c, Edge(n, p, b, c));
  } else if (kind == LOWER) {
    graph_.tell_edge(c, Edge(p, n, nb, c));
  } else {
    graph_.tell_bi_edge(c, Edge(n, p, b, c), Edge(p, n, nb, c));
  }
  if (log_on(log_level_)) {
    Logger& l = log(log_level_);
    l << "tell constraint: " << c << " -- " << graph_.get_edge(2 * c);
    if (kind == EQUAL) l << ", " << graph_.get_edge(2 * c + 1);
    l << endlog;
  }
  if (static_cast<size_t>(c) >= constraints_.size()) {
    constraints_.resize(static_cast<size_t>(c) + 1, 0);
  }
  constraints_[c] = 1;
}

bool Solver::push_constraint(int c) {
  if (!has_constraint(c)) return true;
  graph_.push_edge(c);
  if (log_on(log_level_ + 2)) {
    log(log_level_ + 2) << "push constraint: " << c << endlog;
  }
  return true;
}

int Solver::pop_constraint(int c) {
  if (!has_constraint(c)) return c;
  graph_.pop_edge(c);
  if (log_on(log_level_ + 2)) {
    log(log_level_ + 2) << "pop constraint: " << c << endlog;
  }
  unsat_ = false;
  return c;
}

void Solver::retract_bound(int c) {
  if (!has_constraint(c)) return;
  graph_.retract_edge(c);
  constraints_[c] = 0;
  if (log_on(log_level_)) {
    log(log_level_) << "retract constraint: " << c << endlog;
  }
}

bool Solver::check(bool approx) {
  const bool r = graph_.check(approx);
  unsat_ = !r;
  if (log_on(log_level_ + 1)) {
    log(log_level_ + 1) << "check: " << (r ? "sat" : "unsat") << endlog;
  }
  return r;
}

bool Solver::get_conflict_set(std::vector<int>* out) {
  graph_.get_conflict_set(out);
  if (log_on(log_level_)) {
    Logger& l = log(log_level_);
    l << "conflict set: { ";
    for (int c : *out) l << c << " ";
    l << "}" << endlog;
  }
  return true;
}

LemmaRecord Solver::get_lemma(std::vector<TheoryLit>& out) {
  Graph::Lemma lemma = graph_.get_next_lemma();
  out.clear();
  for (const Term_* t : lemma.second) {
    if (t->get_symbol() == mgr_->get_not_symbol()) {
      out.emplace_back(t->get_child(0), true);
    } else {
      out.emplace_back(t, false);
    }
  }
  return {const_cast<Term_*>(lemma.first),
          lemma_keep | lemma_no_interface_terms | lemma_itp_groups, nullptr};
}

void Solver::dump_debug_status(std::ostream& out) const {
  out << "DL - last status: " << (unsat_ ? "unsat" : "sat") << "\n";
  graph_.dump_debug_status(out);
}

}  // namespace drvk::dl
