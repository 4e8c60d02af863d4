/*
 * Sits behind the SmtOptimizer interface and appends assertions, objectives and soft formulas to
 * public vectors in call order, so that a caller can inspect the encoder's output or replay it
 * into a real engine.
 */
#pragma once

// A solver that only records what the planner hands it, for looking at the
// encoding without an engine.

#include <string>
#include <tuple>
#include <vector>

#include "planner/smt/solver.h"

namespace vesko::smt::testing {

class RecordingSolver : public SmtOptimizer {
 public:
  using SmtOptimizer::SmtOptimizer;

  std::string version() override { return "recording"; }
  void add_assertion(Node* f) override { assertions.push_back(f); }
  // Scopes are ignored: what is asserted after a push stays recorded after the pop.
  void push() override {}
  void pop() override {}
  // There is no model to read, in keeping with solve, whose answer is UNKNOWN.
  Node* get_value(Node*) override { return nullptr; }
  SmtResult solve() override { return UNKNOWN; }
  SmtResult solve(const std::vector<Node*>&) override { return UNKNOWN; }
  void add_minimization_objective(Node* t) override {
    objectives.emplace_back("min", t);
  }
  void add_maximization_objective(Node* t) override {
    objectives.emplace_back("max", t);
  }
  void assert_soft(Node* f, Node* w, const std::string& id) override {
    soft.emplace_back(f, w, id);
  }

  std::vector<Node*> assertions;
  std::vector<std::pair<std::string, Node*>> objectives;
  std::vector<std::tuple<Node*, Node*, std::string>> soft;
};

}  // namespace vesko::smt::testing
