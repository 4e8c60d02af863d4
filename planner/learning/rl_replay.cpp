// Training memories along a known plan.
//
// `goal_state` opens the plan's steps in one state, pins each start to its
// time after the plan start, and reads the order of execution off the
// network's minimum-makespan schedule: per instant, starts first, then
// conditions, then effects. `get_memory` walks that path again from the
// initial state and records, at every state, all of its successors.

#include <map>
#include <set>
#include <tuple>

#include "planner/compilers/basic_transformer.h"
#include "planner/learning/rl_simulator.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/action.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::tp::ftp {

SearchState<double>* RLSimulator::goal_state(
    std::shared_ptr<TimeTriggeredPlan> plan) {
  // The compiled action of each step: every compiled action mapped back
  // through the compilers, last applied first, gives the step it stands for.
  // The plan is not mapped forward through the compilers, since the
  // free-variable-parameters compiler, which every chain applies, maps no
  // plan forward; it and the other compilers of the chain map single steps
  // back, except the forall and contains compilers, which only problems
  // with those constructs get (their replay raises the compiler's error).
  std::map<model::BasicTransformer::Step, ActionPtr> compiled;
  for (const auto& a : action_list_) {
    model::BasicTransformer::Step step{nullptr, a, {}};
    for (auto c = compilers_.rbegin(); c != compilers_.rend(); ++c)
      step = (*c)->map_back(std::get<0>(step), std::get<1>(step),
                            std::get<2>(step));
    compiled.emplace(std::move(step), a);
  }
  std::unique_ptr<SearchState<double>> first(
      FtpPlanner::initial_state<double>());
  if (first == nullptr)
    throw InternalError("The initial state of the plan's problem is "
                        "inconsistent");
  auto state = std::make_unique<SearchState<double>>(*first);
  first.reset();

  TimePoint origin{start_plan_event_, 0};
  for (const auto& [time, steps] : plan->steps) {
    double t = static_cast<double>(time);
    for (const auto& step : steps) {
      auto it = compiled.find({step->instance, step->action, step->parameters});
      if (it == compiled.end()) {
        InternalError err("The plan's action ");
        err << step->action->name()
            << " has no counterpart in the compiled problem";
        throw err;
      }
      TimePoint start = add_action<double>(state.get(), it->second);
      state->tn_->add_le(tn_interpreter_, origin, start, -t);
      state->tn_->add_le(tn_interpreter_, start, origin, t);
    }
  }

  auto schedule = state->tn_->get_min_makespan_solution(tn_interpreter_);
  std::map<rational, std::set<TimePoint>> groups;
  for (const auto& [key, t] : schedule) groups[rational(t)].insert(key);

  auto& f = env_.expression_factory();
  for (const auto& [t, keys] : groups) {
    for (const TimePoint& key : keys)
      if (key.first->kind() == EventKind::START_ACTION)
        state->add_to_path(key);
    for (const TimePoint& key : keys) {
      Event* e = key.first;
      if (e->kind() != EventKind::CONDITION) continue;
      bool durative = e->is_durative_condition(f);
      if (durative && e->start_time_point() != nullptr &&
          state->active_conditions_.erase(e->start_time_point()) != 0) {
        state->add_to_path(key);
        continue;
      }
      if (durative) state->active_conditions_.insert(e);
      if (!f.is_start_anchor(e->expression()->child(0)->child(0)))
        state->add_to_path(key);
    }
    for (const TimePoint& key : keys) {
      Event* e = key.first;
      if (e->kind() != EventKind::EFFECT) continue;
      // A value out of bounds leaves the state as it was.
      apply(env_, *state, e->expression()->child(1), fluent_index_);
      state->add_to_path(key);
    }
  }
  return state.release();
}

MemoryList RLSimulator::get_memory(std::vector<SearchState<double>*> states) {
  std::vector<std::unique_ptr<SearchState<double>>> owned;
  for (auto* s : states) owned.emplace_back(s);
  MemoryList result;
  auto& config = env_.configuration();
  for (auto& goal : owned) {
    config.set_value("simultaneity", false);
    model::ExpressionFreeVars free_vars(env_);
    std::unique_ptr<SearchState<double>> current(
        FtpPlanner::initial_state<double>());
    if (current == nullptr)
      throw InternalError("The initial state of the plan's problem is "
                          "inconsistent");
    std::vector<TimePoint> path;
    for (auto node = goal->path_.get(); node != nullptr;
         node = node->parent().get())
      path.push_back(node->event_instance());

    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      Event* e = it->first;
      Memory memory;
      std::unique_ptr<SearchState<double>> next;
      auto record = [&](SearchState<double>* s, bool matches) {
        std::unique_ptr<SearchState<double>> succ(s);
        if (succ == nullptr) {
          memory.second.emplace_back(-1.0, std::vector<float>{});
          return;
        }
        memory.second.emplace_back(is_final(s) ? 1.0 : 0.0,
                                   get_state_as_float_vec(s));
        if (matches) next = std::move(succ);
      };
      bool executes = e->kind() == EventKind::CONDITION ||
                      e->kind() == EventKind::EFFECT;
      for (const auto& list : current->todo_) {
        Event* x = list.front().first;
        bool matches = executes && x->expression() == e->expression() &&
                       x->action() == e->action();
        record(get_new_state<double>(current.get(), list.front(), free_vars,
                                     true),
               matches);
      }
      for (const auto& a : action_list_) {
        bool matches =
            e->kind() == EventKind::START_ACTION && e->action() == a;
        record(get_new_state<double>(current.get(), a, free_vars, true),
               matches);
      }
      memory.first = get_state_as_float_vec(current.get());
      result.push_back(std::move(memory));
      if (next == nullptr) {
        InternalError err("The replay of the plan has no successor for the "
                          "event ");
        err << *e;
        throw err;
      }
      current = std::move(next);
    }
    config.set_value("simultaneity", true);
  }
  return result;
}

}  // namespace vesko::tp::ftp
