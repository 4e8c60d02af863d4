/*
 * Turns ANML text into a planner whose setup a test can inspect. The ProbePlanner constructor
 * gives assigned fluents of the problem a slot and a value, and _initial_state writes those values
 * into a new PlainState together with the actions in `open`. The public fields are read when a
 * state or a solution is asked for, so a test sets them first.
 */
#pragma once

// A temporal planner without a search, for the tests of the planner base
// and the heuristics: its initial state holds the problem's initial values
// and chosen open actions, and its search records how it was called.

#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/temporal/search_state.h"
#include "planner/temporal/tp.h"

namespace vesko::tp::testing {

// A state whose open actions are whatever the test says.
class PlainState : public SearchState {
 public:
  using Open =
      std::unordered_map<std::shared_ptr<model::ActionImpl>, unsigned long>;
  PlainState(unsigned long slots, unsigned long heuristics, Open open = {})
      : SearchState(slots, heuristics), open_(std::move(open)) {}
  unsigned long open_actions() const override { return open_.size(); }
  TodoSizes todo_sizes() const override {
    return TodoSizes(open_.begin(), open_.end());
  }

  Open open_;
};

inline std::shared_ptr<model::ProblemInstanceImpl> parse_anml(
    Environment& env, const std::string& text) {
  std::istringstream in(text);
  AnmlParser parser(env);
  return parser.parse(in);
}

class ProbePlanner : public TpPlanner {
 public:
  ProbePlanner(Environment& env,
               const std::shared_ptr<model::ProblemInstanceImpl>& problem,
               HeuristicCallback custom = nullptr)
      : TpPlanner(env, problem, std::move(custom)) {
    model::ExpressionFactory& f = env_.expression_factory();
    model::ExpressionSimplifier simplify(env_);
    for (Node* e : problem_->expressions()) {
      // A timed statement carries its assignment as child 1, so timed and plain ones are read
      // alike from here on.
      Node* body = f.is_temporal_expression(e) ? e->child(1) : e;
      if (!f.is_assign(body) || !f.is_fluent_reference(body->child(0)))
        continue;
      // The size before the push is the position the value is about to take, so these two lines
      // must keep their order.
      fluent_index_.emplace(body->child(0), values_.size());
      values_.push_back(simplify(body->child(1)));
    }
  }
  std::string name() const override { return "probe"; }

  SearchState* _initial_state() override {
    if (inconsistent) return nullptr;
    // The caller owns the state. It holds a copy of `open`, so a later change to the field reaches
    // new states only.
    auto* s = new PlainState(values_.size(), heuristic_slots(), open);
    for (std::size_t i = 0; i < values_.size(); ++i)
      s->override_slot(i, values_[i]);
    return s;
  }
  std::shared_ptr<Plan> _solve(bool weak) override {
    // A strong attempt followed by a weak one is recorded as false, true.
    calls.push_back(weak);
    return weak ? weak_plan : strong_plan;
  }

  using TpPlanner::initialize_heuristic;
  const std::vector<std::shared_ptr<model::BasicTransformer>>& chain() const {
    return compilers_;
  }
  // Compares the printed form exactly, arguments included, as in mended(fuse0); null when no
  // fluent prints that way.
  Node* slot_fluent(const std::string& text) const {
    for (const auto& [r, i] : fluent_index_) {
      std::ostringstream os;
      os << print_expression(r);
      if (os.str() == text) return r;
    }
    return nullptr;
  }

  bool inconsistent = false;
  PlainState::Open open;
  std::vector<bool> calls;
  std::shared_ptr<Plan> weak_plan, strong_plan;

 private:
  std::vector<Node*> values_;
};

}  // namespace vesko::tp::testing
