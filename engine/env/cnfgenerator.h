#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/dpll/terminationtest.h"
#include "engine/preprocessing/cnfgeneratorhelpers.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/entryat.h"
#include "engine/utils/exception.h"

namespace drvk {

// Turns asserted formulas into clauses handed to a sink. The environment
// holds its generator through this base.
class CNFGenerator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  virtual ~CNFGenerator() = default;
  // Converts one Boolean formula; may throw `error` or the termination test's
  // exception (clauses emitted before it stay with the sink).
  virtual void operator()(const Term_* formula) = 0;
  // Must run in step with the sink's backtrack points: a pop assumes the
  // clauses emitted since the matching push are gone.
  virtual void push_backtrack_point() = 0;
  virtual void pop_backtrack_point() = 0;
  // Not owned; null calls no test.
  virtual void set_termination_test(const TerminationTest* t) {
    termination_test_ = t;
  }

 protected:
  const TerminationTest* termination_test_ = nullptr;
};

// Tseitin conversion over a sink with create_label, begin_clause,
// add_literal and end_clause.
//
// Top-level conjunctions are split; a conjunct already in clause form goes
// out as its clause; any other conjunct gets a label per `and`, `or` and
// `iff` node it reaches, with clauses for both directions of the label's
// definition, and a unit clause for the conjunct's label. `not` never gets a
// label. Chains of one connective whose inner nodes occur under one parent
// only (parent counts over every converted formula) are flattened into one
// n-ary definition; a node with two parents or more is shared and keeps its
// own label so it is not defined twice. Everything is iterative over member
// stacks, so deep formulas are fine. Definitions emitted while a backtrack
// point is open are forgotten at its pop, so they are emitted again when
// needed; those emitted with none open stay for the generator's life.
template <class Sink>
class TseitinCNFGenerator : public CNFGenerator {
 public:
  TseitinCNFGenerator(TermManager* mgr, Sink* sink, bool full_conversion)
      : mgr_(mgr), sink_(sink), full_(full_conversion), helper_(mgr) {}

  void operator()(const Term_* formula) override;
  void push_backtrack_point() override;
  void pop_backtrack_point() override;

 private:
  bool is_sym(const Term_* t, const Symbol* s) const {
    return t->get_symbol() == s;
  }
  bool is_not(const Term_* t) const {
    return is_sym(t, mgr_->get_not_symbol());
  }
  bool is_shared(const Term_* t) const {
    auto it = parents_.find(t);
    return it != parents_.end() && it->second >= 2;
  }
  static bool test(const std::vector<bool>& set, const Term_* t) {
    return t->get_id() < set.size() && set[t->get_id()];
  }
  static void do_set_seen(const Term_* t, std::vector<bool>& set,
                          std::vector<const Term_*>& trail);
  static void pop_trail(std::vector<const Term_*>& trail,
                        std::vector<bool>* set);

  bool check_clause(const Term_* u) {
    helper_.check_clause(u, clause_form_);
    return clause_form_.find(u)->second;
  }
  void make_cnf(const Term_* root);
  void finish(const Term_* x);
  void handle_and(const Term_* t) { handle_and_or(t, true); }
  void handle_or(const Term_* t) { handle_and_or(t, false); }
  void handle_and_or(const Term_* t, bool is_and);
  void handle_iff(const Term_* t);
  void handle_clause(const Term_* u, bool negated);

  TermManager* mgr_;
  Sink* sink_;
  bool full_;
  CnfHelper::ParentCounts parents_;
  CnfHelper::ClauseMemo clause_form_;
  CnfHelper helper_;
  std::vector<bool> encoded_;
  std::vector<bool> emitted_;
  std::vector<const Term_*> work_;
  std::vector<const Term_*> aux_;
  std::vector<const Term_*> leaves_;
  std::vector<std::pair<const Term_*, bool>> signed_;
  std::vector<const Term_*> encoded_trail_;
  std::vector<const Term_*> emitted_trail_;
  std::vector<const Term_*> root_trail_;
};

template <class Sink>
void TseitinCNFGenerator<Sink>::do_set_seen(const Term_* t,
                                            std::vector<bool>& set,
                                            std::vector<const Term_*>& trail) {
  entry_at(set, t->get_id()) = true;
  if (!trail.empty()) trail.push_back(t);
}

template <class Sink>
void TseitinCNFGenerator<Sink>::pop_trail(std::vector<const Term_*>& trail,
                                          std::vector<bool>* set) {
  while (!trail.empty()) {
    const Term_* t = trail.back();
    trail.pop_back();
    if (t == nullptr) break;
    if (set != nullptr) (*set)[t->get_id()] = false;
  }
}

template <class Sink>
void TseitinCNFGenerator<Sink>::push_backtrack_point() {
  encoded_trail_.push_back(nullptr);
  emitted_trail_.push_back(nullptr);
  root_trail_.push_back(nullptr);
}

template <class Sink>
void TseitinCNFGenerator<Sink>::pop_backtrack_point() {
  pop_trail(encoded_trail_, &encoded_);
  pop_trail(emitted_trail_, &emitted_);
  while (!root_trail_.empty()) {
    const Term_* f = root_trail_.back();
    root_trail_.pop_back();
    if (f == nullptr) break;
    helper_.find_parents(f, parents_, false);
  }
}

template <class Sink>
void TseitinCNFGenerator<Sink>::operator()(const Term_* formula) {
  if (full_) {
    make_cnf(formula);
    return;
  }
  if (!root_trail_.empty()) root_trail_.push_back(formula);
  helper_.find_parents(formula, parents_, true);
  std::vector<const Term_*> todo{formula};
  while (!todo.empty()) {
    const Term_* u = todo.back();
    todo.pop_back();
    if (mgr_->is_quantifier(u->get_symbol()))
      throw error("The CNF conversion does not support quantifiers");
    if (is_sym(u, mgr_->get_and_symbol()) && !is_shared(u)) {
      for (const Term_* c : *u) todo.push_back(c);
      continue;
    }
    if (check_clause(u))
      handle_clause(u, is_not(u));
    else
      make_cnf(u);
  }
}

template <class Sink>
void TseitinCNFGenerator<Sink>::handle_clause(const Term_* u, bool negated) {
  if (test(emitted_, u)) return;
  do_set_seen(u, emitted_, emitted_trail_);
  const Term_* w = negated ? u->get_child(0) : u;
  if (is_sym(w, mgr_->get_iff_symbol())) {
    const Term_* a = w->get_child(0);
    const Term_* b = w->get_child(1);
    sink_->begin_clause(true);
    sink_->add_literal(a, !negated);
    sink_->add_literal(b, false);
    sink_->end_clause();
    sink_->begin_clause(true);
    sink_->add_literal(b, true);
    sink_->add_literal(a, negated);
    sink_->end_clause();
    return;
  }
  sink_->begin_clause(true);
  signed_.clear();
  signed_.emplace_back(w, negated);
  while (!signed_.empty()) {
    auto [x, neg] = signed_.back();
    signed_.pop_back();
    if ((!neg && is_sym(x, mgr_->get_or_symbol())) ||
        (neg && is_sym(x, mgr_->get_and_symbol()))) {
      signed_.emplace_back(x->get_child(0), neg);
      signed_.emplace_back(x->get_child(1), neg);
    } else if (is_not(x)) {
      signed_.emplace_back(x->get_child(0), !neg);
    } else {
      sink_->add_literal(x, neg);
    }
  }
  sink_->end_clause();
}

template <class Sink>
void TseitinCNFGenerator<Sink>::make_cnf(const Term_* root) {
  const Symbol* and_s = mgr_->get_and_symbol();
  const Symbol* or_s = mgr_->get_or_symbol();
  work_.clear();
  work_.push_back(root);
  while (!work_.empty()) {
    const Term_* x = work_.back();
    if (test(encoded_, x)) {
      work_.pop_back();
      continue;
    }
    const Symbol* s = x->get_symbol();
    if (s == and_s || s == or_s) {
      bool pushed = false;
      if (is_shared(x)) {
        for (const Term_* c : *x)
          if (!test(encoded_, c)) {
            work_.push_back(c);
            pushed = true;
          }
      } else {
        // The unshared region of the same connective below x becomes one
        // flattened definition of x.
        aux_.clear();
        aux_.push_back(x);
        while (!aux_.empty()) {
          const Term_* y = aux_.back();
          aux_.pop_back();
          if (test(encoded_, y)) continue;
          if (y->get_symbol() == s && (y == x || !is_shared(y))) {
            aux_.push_back(y->get_child(0));
            aux_.push_back(y->get_child(1));
          } else {
            work_.push_back(y);
            pushed = true;
          }
        }
      }
      if (!pushed) finish(x);
    } else if (s == mgr_->get_not_symbol() || s == mgr_->get_iff_symbol()) {
      bool pushed = false;
      for (const Term_* c : *x)
        if (!test(encoded_, c)) {
          work_.push_back(c);
          pushed = true;
        }
      if (!pushed) finish(x);
    } else if (s == mgr_->get_true_symbol() || s == mgr_->get_false_symbol()) {
      throw error("The CNF conversion does not support `true' and `false'");
    } else if (mgr_->is_quantifier(s)) {
      throw error("The CNF conversion does not support quantifiers");
    } else {
      do_set_seen(x, encoded_, encoded_trail_);
      work_.pop_back();
    }
  }
  sink_->begin_clause(true);
  sink_->add_literal(root, false);
  sink_->end_clause();
}

template <class Sink>
void TseitinCNFGenerator<Sink>::finish(const Term_* x) {
  work_.pop_back();
  const Symbol* s = x->get_symbol();
  if (s == mgr_->get_and_symbol())
    handle_and(x);
  else if (s == mgr_->get_or_symbol())
    handle_or(x);
  else if (s == mgr_->get_iff_symbol())
    handle_iff(x);
  else if (s != mgr_->get_not_symbol())
    throw error(std::string("Unexpected symbol: ") + s->get_name());
  do_set_seen(x, encoded_, encoded_trail_);
  if (termination_test_ != nullptr) (*termination_test_)();
}

// and: {-t, l} per leaf and {t, -l1, ..., -ln}; or: {t, -l} per leaf and
// {-t, l1, ..., ln}.
template <class Sink>
void TseitinCNFGenerator<Sink>::handle_and_or(const Term_* t, bool is_and) {
  sink_->create_label(t);
  const Symbol* s = t->get_symbol();
  leaves_.clear();
  aux_.clear();
  aux_.push_back(t);
  while (!aux_.empty()) {
    const Term_* y = aux_.back();
    aux_.pop_back();
    if (y->get_symbol() == s && !test(encoded_, y) &&
        (y == t || !is_shared(y))) {
      aux_.push_back(y->get_child(0));
      aux_.push_back(y->get_child(1));
    } else {
      leaves_.push_back(y);
    }
  }
  for (const Term_* l : leaves_) {
    sink_->begin_clause(true);
    sink_->add_literal(t, is_and);
    sink_->add_literal(l, !is_and);
    sink_->end_clause();
  }
  sink_->begin_clause(true);
  sink_->add_literal(t, !is_and);
  for (const Term_* l : leaves_) sink_->add_literal(l, is_and);
  sink_->end_clause();
}

template <class Sink>
void TseitinCNFGenerator<Sink>::handle_iff(const Term_* t) {
  sink_->create_label(t);
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool signs[4][3] = {{true, true, false},
                            {true, false, true},
                            {false, true, true},
                            {false, false, false}};
  for (const auto& c : signs) {
    sink_->begin_clause(true);
    sink_->add_literal(t, c[0]);
    sink_->add_literal(a, c[1]);
    sink_->add_literal(b, c[2]);
    sink_->end_clause();
  }
}

}  // namespace drvk
