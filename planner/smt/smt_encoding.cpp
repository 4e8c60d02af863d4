// The formulas of one horizon: time order, the problem's and the actions'
// statements, explanatory frame axioms (a value changes between steps k - 1
// and k only when exactly one effect on it falls on t(k)), and either the
// end-of-plan bounds or, with the abstract step, the modification and
// density formulas.

#include <algorithm>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/fluent.h"
#include "planner/model/problem_instance.h"
#include "planner/smt/smt.h"
#include "planner/smt/solver.h"

namespace vesko {

void SmtPlanner::encode(unsigned long h, SolverPtr& solver,
                        model::ExpressionSimplifier& simplifier,
                        bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  unsigned long last = abstract ? h : h - 1;
  for (unsigned long i = 0; i < last; ++i)
    solver->add_assertion(factory_.make_lt(t(i), t(i + 1)));
  for (Node* s : problem_->expressions())
    solver->add_assertion(to_smt(nullptr, simplifier(s), 0, 0, 0, h, abstract));
  for (const auto& [name, a] : problem_->actions()) {
    for (unsigned long i = 1; i <= last; ++i) {
      std::vector<Node*> statements;
      for (Node* s : a->expressions())
        statements.push_back(to_smt(a, simplifier(s), i, i, i, h, abstract));
      solver->add_assertion(
          factory_.make_imply(action(a, i), factory_.make_and(statements)));
    }
  }
  encode_frame_axioms(h, solver, abstract);
  if (separate_interference_) encode_interference(h, solver, abstract);
  if (!abstract) {
    for (const auto& [name, a] : problem_->actions())
      for (unsigned long i = 1; i < h; ++i)
        solver->add_assertion(factory_.make_imply(
            action(a, i),
            factory_.make_lt(factory_.make_plus(t(i), dur(a, i)), t(h - 1))));
    for (Node* s : problem_->expressions()) {
      if (!ef.is_temporal_expression(s)) continue;
      Node* interval = s->child(0);
      Node* bound;
      if (ef.is_point_interval(interval)) {
        bound = interval->child(0);
        if (ef.is_end_anchor(bound)) continue;
      } else {
        bound = ef.is_end_anchor(interval->child(1)) ? interval->child(0)
                                                     : interval->child(1);
      }
      solver->add_assertion(factory_.make_lt(
          to_smt(nullptr, bound, 0, 0, 0, h, false), t(h - 1)));
    }
  } else {
    encode_mod_formula(h, solver, true);
    encode_concrete_goal(h, simplifier);
    encode_density_formula(h, solver);
  }
  for (Node* c : type_constraints_) solver->add_assertion(c);
}

void SmtPlanner::encode_concrete_goal(unsigned long h,
                                      model::ExpressionSimplifier& simplifier) {
  model::ExpressionFactory& ef = env_.expression_factory();
  std::vector<Node*> conditions;
  for (Node* s : problem_->expressions()) {
    if (!ef.is_temporal_expression(s)) continue;
    Node* interval = s->child(0);
    if (!ef.is_point_interval(interval)) {
      Node* bound = ef.is_end_anchor(interval->child(1)) ? interval->child(0)
                                                         : interval->child(1);
      conditions.push_back(
          factory_.make_lt(to_smt(nullptr, bound, 0, 0, 0, h, true), t(h - 1)));
    } else if (ef.is_end_anchor(interval->child(0))) {
      conditions.push_back(
          to_smt(nullptr, simplifier(s->child(1)), h - 1, 0, h - 1, h, true));
    } else {
      conditions.push_back(factory_.make_lt(
          to_smt(nullptr, interval->child(0), 0, 0, 0, h, true), t(h - 1)));
    }
  }
  for (const auto& [name, a] : problem_->actions())
    for (unsigned long i = 1; i < h; ++i)
      conditions.push_back(factory_.make_imply(
          action(a, i),
          factory_.make_lt(factory_.make_plus(t(i), dur(a, i)), t(h - 1))));
  concrete_goal_ = factory_.make_and(conditions);
}

// The cause of effect `e` at step k for an occurrence started at j (j is k
// for a start-anchored effect, 0 for an effect of the problem): argument
// tests against `tuple`, t(k) = time, and the occurrence. Null when a
// constant argument differs from the tuple's value.
Node* SmtPlanner::frame_cause(const Effect& e, const std::vector<Node*>* tuple,
                              unsigned long k, unsigned long j, unsigned long h,
                              bool abstract) {
  std::vector<Node*> parts;
  if (tuple != nullptr) {
    for (std::size_t i = 0; i < tuple->size(); ++i) {
      Node* g = to_smt(nullptr, (*tuple)[i], 0, 0, 0, h, abstract);
      Node* arg =
          to_smt(e.action, e.arguments[i], k - 1, j, k - 1, h, abstract);
      if (factory_.is_constant(g) && factory_.is_constant(arg)) {
        if (g != arg) return nullptr;
      } else {
        parts.push_back(factory_.make_equals(g, arg));
      }
    }
  }
  Node* x = e.action == nullptr
                ? to_smt(nullptr, e.time, k, 0, k, h, abstract)
                : to_smt(e.action, e.time, k, j, k, h, abstract);
  parts.push_back(factory_.make_equals(t(k), x));
  if (e.action != nullptr) parts.push_back(action(e.action, j));
  if (tuple == nullptr) {
    // Without arguments: the time test alone, or a two-operand conjunction.
    if (parts.size() == 1) return parts[0];
    return factory_.make_and(parts[1], parts[0]);
  }
  return factory_.make_and(parts);
}

void SmtPlanner::encode_frame_axioms(unsigned long h, SolverPtr& solver,
                                     bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  step_events_.assign(h, {});
  step_causes_.clear();
  auto axiom = [&](Node* changed, std::vector<Cause>& causes, unsigned long k) {
    for (const Cause& c : causes) step_events_[k].push_back(c.formula);
    if (causes.empty()) {
      solver->add_assertion(factory_.make_not(changed));
      return;
    }
    if (causes.size() == 1) {
      solver->add_assertion(factory_.make_imply(changed, causes[0].formula));
      return;
    }
    std::vector<Node*> formulas;
    for (const Cause& c : causes) formulas.push_back(c.formula);
    solver->add_assertion(
        factory_.make_imply(changed, factory_.make_or(formulas)));
    for (std::size_t a = 0; a < formulas.size(); ++a)
      for (std::size_t b = a + 1; b < formulas.size(); ++b)
        solver->add_assertion(
            factory_.make_not(factory_.make_and(formulas[a], formulas[b])));
  };
  auto causes_of = [&](const FluentPtr& f, const std::vector<Node*>* tuple,
                       unsigned long k) {
    std::vector<Cause> causes;
    auto it = fluent_effects_.find(f.get());
    if (it == fluent_effects_.end()) return causes;
    for (const auto& e : it->second) {
      auto add = [&](unsigned long j) {
        Node* c = frame_cause(*e, tuple, k, j, h, abstract);
        if (c != nullptr) causes.push_back({c, e->action.get(), j});
      };
      if (e->action == nullptr)
        add(0);
      else if (ef.is_start_anchor(e->time))
        add(k);
      else
        for (unsigned long j = 1; j <= k; ++j) add(j);
    }
    return causes;
  };
  for (const auto& [name, f] : problem_->fluents()) {
    std::size_t tuples = f->has_parameters() ? ground_tuples(f).size() : 1;
    auto& recorded = step_causes_[f.get()];
    recorded.assign(tuples, std::vector<std::vector<Cause>>(h));
    for (unsigned long k = 1; k < h; ++k) {
      if (!f->has_parameters()) {
        Node* changed = factory_.make_not(
            factory_.make_equals(fluent(f, k - 1), fluent(f, k)));
        std::vector<Cause> causes = causes_of(f, nullptr, k);
        axiom(changed, causes, k);
        recorded[0][k] = std::move(causes);
        continue;
      }
      const auto& all = ground_tuples(f);
      for (std::size_t g = 0; g < all.size(); ++g) {
        Node* changed = factory_.make_not(factory_.make_equals(
            fluent_function(f, all[g], k - 1), fluent_function(f, all[g], k)));
        std::vector<Cause> causes = causes_of(f, &all[g], k);
        axiom(changed, causes, k);
        recorded[g][k] = std::move(causes);
      }
    }
  }
}

// An effect at step k excludes every other occurrence that reads its
// fluent at t(k): one starting at k that reads it at its start, one ending
// at t(k) that reads it at its end. Two effects on one fluent at one step
// are already excluded by the frame axioms.
void SmtPlanner::encode_interference(unsigned long h, SolverPtr& solver,
                                     bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  for (const Read& r : reads_) {
    auto f = ef.get_fluent_from_reference(r.reference);
    auto it = step_causes_.find(f.get());
    if (it == step_causes_.end()) continue;
    static const std::vector<std::vector<Node*>> kNoArguments{{}};
    const auto& tuples = f->has_parameters() ? ground_tuples(f) : kNoArguments;
    for (unsigned long k = 1; k < h; ++k) {
      for (std::size_t g = 0; g < tuples.size(); ++g) {
        const std::vector<Cause>& causes = it->second[g][k];
        if (causes.empty()) continue;
        for (unsigned long j = r.at_end ? 1 : k; j <= k; ++j) {
          std::vector<Node*> parts;
          bool ruled_out = false;
          for (std::size_t i = 0; i < tuples[g].size() && !ruled_out; ++i) {
            Node* value = to_smt(nullptr, tuples[g][i], 0, 0, 0, h, abstract);
            Node* arg = to_smt(r.action, r.reference->child(i), k - 1, j, k - 1,
                               h, abstract);
            if (factory_.is_constant(value) && factory_.is_constant(arg))
              ruled_out = value != arg;
            else
              parts.push_back(factory_.make_equals(value, arg));
          }
          if (ruled_out) continue;
          parts.push_back(action(r.action, j));
          if (r.at_end)
            parts.push_back(factory_.make_equals(
                factory_.make_plus(t(j), dur(r.action, j)), t(k)));
          Node* read = factory_.make_and(parts);
          for (const Cause& c : causes) {
            if (c.action == nullptr ||
                (c.action == r.action.get() && c.start_step == j))
              continue;
            solver->add_assertion(
                factory_.make_not(factory_.make_and(c.formula, read)));
          }
        }
      }
    }
  }
}

void SmtPlanner::encode_mod_formula(unsigned long h, SolverPtr& solver,
                                    bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  auto causes_of = [&](const FluentPtr& f, const std::vector<Node*>* tuple) {
    std::vector<Node*> causes;
    auto it = fluent_effects_.find(f.get());
    if (it == fluent_effects_.end()) return causes;
    for (const auto& e : it->second) {
      bool ruled_out = false;
      for (std::size_t i = 0; tuple != nullptr && i < tuple->size(); ++i)
        ruled_out = ruled_out || (ef.is_constant(e->arguments[i]) &&
                                  ef.is_constant((*tuple)[i]) &&
                                  e->arguments[i] != (*tuple)[i]);
      if (ruled_out) continue;
      if (e->action == nullptr) {
        Node* x = to_smt(nullptr, e->time, 0, 0, 0, h, abstract);
        causes.push_back(factory_.make_gt(x, t(h - 1)));
        continue;
      }
      for (unsigned long j = 1; j <= h; ++j) {
        Node* x = to_smt(e->action, e->time, 0, j, 0, h, abstract);
        causes.push_back(factory_.make_and(
            action(e->action, j),
            factory_.make_gt(factory_.make_plus(t(j), x), t(h - 1))));
      }
    }
    return causes;
  };
  for (const auto& [name, f] : problem_->fluents()) {
    if (!f->has_parameters()) {
      solver->add_assertion(factory_.make_iff(
          mod_fluent(f), factory_.make_or(causes_of(f, nullptr))));
      continue;
    }
    for (const auto& g : ground_tuples(f))
      solver->add_assertion(factory_.make_iff(
          mod_fluent_function(f, g), factory_.make_or(causes_of(f, &g))));
  }
}

void SmtPlanner::encode_density_formula(unsigned long h, SolverPtr& solver) {
  std::vector<Node*> steps;
  for (unsigned long k = 1; k < h; ++k) {
    std::vector<Node*> d = step_events_[k];
    for (const auto& [name, a] : problem_->actions()) d.push_back(action(a, k));
    steps.push_back(factory_.make_or(d));
  }
  solver->add_assertion(factory_.make_imply(factory_.make_not(concrete_goal_),
                                            factory_.make_and(steps)));
}

}  // namespace vesko
