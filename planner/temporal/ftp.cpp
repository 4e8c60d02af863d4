/*
 * Sets up the planner's events once at construction and frees them through one routine, shared by
 * the destructor and the constructor's failure path. The public constructor delegates to the
 * protected one with every_action false.
 */
#include "planner/temporal/ftp.h"

#include "planner/model/environment.h"
#include "planner/model/problem_instance.h"

namespace vesko::tp::ftp {

FtpPlanner::FtpPlanner(
    Environment& env,
    const std::shared_ptr<model::ProblemInstanceImpl>& problem,
    HeuristicCallback custom_heuristic)
    : FtpPlanner(env, problem, std::move(custom_heuristic), false) {}

FtpPlanner::FtpPlanner(
    Environment& env,
    const std::shared_ptr<model::ProblemInstanceImpl>& problem,
    HeuristicCallback custom_heuristic, bool every_action)
    : TpPlanner(env, problem, std::move(custom_heuristic), every_action),
      no_moving_targets_(problem->no_moving_targets()),
      simultaneity_(env.configuration().get_boolean_reference("simultaneity")),
      deordering_(env.configuration().get_boolean_reference("ftp-deordering")) {
  try {
    epsilon_ = rational_from_string(
        env_.configuration().get_string_value("plan-epsilon"));
    build_global_events();
    build_action_events();
    build_openable_sets();
    stages_.lap("events");
  } catch (...) {
    // The destructor does not run when this constructor throws, so events built by the steps that
    // succeeded are freed here.
    delete_events();
    throw;
  }
}

FtpPlanner::~FtpPlanner() { delete_events(); }

// An event must sit in just one of these containers, or it would be deleted twice. Null pointers
// are harmless, and the clearing makes a repeated call a no-op. Caches keyed by event are left
// alone, so call this only at teardown.
void FtpPlanner::delete_events() {
  for (Event* e : global_events_) delete e;
  for (Event* e : global_end_events_) delete e;
  for (auto& [action, events] : start_end_events_) {
    delete events.first;
    delete events.second;
  }
  for (auto& [action, events] : action_events_)
    for (Event* e : events) delete e;
  delete start_plan_event_;
  delete end_plan_event_;
  global_events_.clear();
  global_end_events_.clear();
  start_end_events_.clear();
  action_events_.clear();
  start_plan_event_ = end_plan_event_ = nullptr;
}

const std::vector<Node*>& FtpPlanner::at_start_conditions(
    const ActionPtr& a) const {
  // Throws std::out_of_range for an action without an entry.
  return at_start_conditions_.at(a);
}

tp::SearchState* FtpPlanner::_initial_state() {
  return initial_state<double>();
}

}  // namespace vesko::tp::ftp
