// Group 16 of the C interface: time-triggered plans and their steps. Times
// and durations cross as exact rational texts.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/api/file_input.h"
#include "planner/api/handles.h"
#include "planner/api/iterators.h"
#include "planner/api/plans_common.h"
#include "planner/model/action.h"
#include "planner/model/instance.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_parser.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;

namespace {

// Converts in the documented order: parameters, object, post-condition,
// duration, action, start time.
vesko_ttplan_step new_step(const char* start_time, vesko_action action,
                           vesko_expr* params, unsigned int param_count,
                           const char* duration, vesko_expr post_condition,
                           const vesko_instance* object) {
  // The null handle given first is the fallback result; the conversions sit inside the lambda so
  // that a failure in one of them is handled by guarded.
  return guarded(vesko_ttplan_step{nullptr}, [&] {
    // Each conversion is its own statement because C++ leaves the evaluation order of function
    // arguments open. Written inside the make_shared call, two bad arguments could be met in
    // either order.
    std::vector<vesko::Node*> parameters =
        vesko::api::to_nodes(params, param_count);
    // Stays empty when no object is passed, which is how a step without an object is represented.
    std::shared_ptr<vesko::model::InstanceImpl> instance;
    if (object != nullptr) instance = TO_CXX_PTR(*object);
    vesko::Node* post = TO_CXX_PTR(post_condition);
    vesko::rational length(vesko::api::to_string(duration));
    auto a = TO_CXX_PTR(action);
    vesko::rational start(vesko::api::to_string(start_time));
    // The constructor takes the start first and the duration fourth, unlike the conversion order
    // above. Both are rationals, so swapping them would still compile.
    return make_box<vesko_ttplan_step>(
        std::make_shared<vesko::TimeTriggeredStep>(start, a, parameters, length,
                                                   post, instance));
  });
}

}  // namespace

extern "C" {

// Yields a null handle if the file can't be opened; otherwise the parser reads the open stream and
// its plan is boxed.
vesko_ttplan vesko_parse_ttplan(vesko_problem problem, const char* filename) {
  return guarded(vesko_ttplan{nullptr}, [&] {
    auto p = TO_CXX_PTR(problem);
    vesko::TTPParser parser(p->env(), p);
    std::string name = vesko::api::to_string(filename);
    std::ifstream in;
    // An empty reason means the file is open. With the name p.txt and the reason "is missing", the
    // message would read: File 'p.txt' is missing!
    if (std::string why = vesko::api::open_input_file(in, name); !why.empty()) {
      std::string text = "File '" + name + "' " + why + "!";
      // This path returns normally instead of throwing, so it has to record the message itself.
      vesko_set_last_error_message(text.c_str());
      return vesko_ttplan{nullptr};
    }
    // Formatted reads skip whitespace by default. Read that way one character at a time, "1 2"
    // would arrive as "12" and separators and line ends would be lost.
    in.unsetf(std::ios::skipws);
    return make_box<vesko_ttplan>(parser.parse(in));
  });
}

vesko_ttplan vesko_ttplan_new(vesko_env env) {
  return guarded(vesko_ttplan{nullptr}, [&] {
    return make_box<vesko_ttplan>(
        std::make_shared<vesko::TimeTriggeredPlan>(*TO_CXX_PTR(env)));
  });
}

vesko_ttplan_step vesko_ttplan_step_new(const char* start_time,
                                        vesko_action action, vesko_expr* params,
                                        unsigned int param_count,
                                        const char* duration,
                                        vesko_expr post_condition) {
  return new_step(start_time, action, params, param_count, duration,
                  post_condition, nullptr);
}

// The object arrives by value, so its address is valid only during this call; new_step converts it
// before returning. That address is not null, so the handle is converted even if it is empty
// inside.
vesko_ttplan_step vesko_ttplan_step_new_object_action(
    const char* start_time, vesko_action action, vesko_expr* params,
    unsigned int param_count, const char* duration, vesko_expr post_condition,
    vesko_instance object) {
  return new_step(start_time, action, params, param_count, duration,
                  post_condition, &object);
}

int vesko_ttplan_add_step(vesko_ttplan plan, vesko_ttplan_step step) {
  return guarded(-1, [&] {
    auto p = TO_CXX_PTR(plan);
    auto s = TO_CXX_PTR(step);
    // Steps are grouped by start time, and indexing creates the group on first use. Adding A at 5,
    // B at 2 and C at 5 leaves A then C under 5 and B under 2. Adding one step twice lists it
    // twice.
    p->steps[s->start_time].push_back(s);
    return 0;
  });
}

// An empty plan gives 0, so -1 stays free to signal failure.
int vesko_ttplan_get_size(vesko_ttplan plan) {
  return guarded(-1,
                 [&] { return static_cast<int>(TO_CXX_PTR(plan)->size()); });
}

char* vesko_ttplan_get_string(vesko_ttplan plan) {
  return guarded(static_cast<char*>(nullptr), [&] {
    std::ostringstream out;
    TO_CXX_PTR(plan)->print(out);
    // The text must be copied out, since the stream and its string end with this call.
    return vesko::api::copy_text(out.str());
  });
}

vesko_ttplan_step_iter vesko_ttplan_get_steps(vesko_ttplan plan) {
  return guarded(vesko_ttplan_step_iter{nullptr}, [&] {
    const auto& steps = TO_CXX_PTR(plan)->steps;
    // A position needs two parts, a start-time group and an index within it, here the first group
    // and 0. The iterator refers to the plan's own container without owning it, so the plan must
    // outlive it.
    return vesko_ttplan_step_iter{
        new vesko::api::TTStepIter{steps.begin(), 0, &steps}};
  });
}

char* vesko_ttplan_step_get_start_time(vesko_ttplan_step step) {
  return guarded(static_cast<char*>(nullptr), [&] {
    return vesko::api::rational_text(TO_CXX_PTR(step)->start_time);
  });
}

char* vesko_ttplan_step_get_duration(vesko_ttplan_step step) {
  return guarded(static_cast<char*>(nullptr), [&] {
    return vesko::api::rational_text(TO_CXX_PTR(step)->duration);
  });
}

vesko_action vesko_ttplan_step_get_action(vesko_ttplan_step step) {
  return guarded(vesko_action{nullptr}, [&] {
    // Makes a new box for the action, separate from the step's own handle.
    return make_box<vesko_action>(TO_CXX_PTR(step)->action);
  });
}

// Valid indexes for vesko_ttplan_step_get_parameter run from 0 to one less than this count.
int vesko_ttplan_step_get_num_parameters(vesko_ttplan_step step) {
  return guarded(-1, [&] {
    return static_cast<int>(TO_CXX_PTR(step)->parameters.size());
  });
}

vesko_expr vesko_ttplan_step_get_parameter(vesko_ttplan_step step,
                                           unsigned int index) {
  return guarded(vesko_expr{nullptr}, [&] {
    return vesko::api::parameter_of(*TO_CXX_PTR(step), index);
  });
}

vesko_instance vesko_ttplan_step_get_instance(vesko_ttplan_step step) {
  return guarded(vesko_instance{nullptr},
                 [&] { return vesko::api::instance_of(*TO_CXX_PTR(step)); });
}

// The node pointer goes straight into the handle; unlike the action getter, no box is made.
vesko_expr vesko_ttplan_step_get_post_condition(vesko_ttplan_step step) {
  return guarded(vesko_expr{nullptr},
                 [&] { return vesko_expr{TO_CXX_PTR(step)->post_condition}; });
}

int vesko_ttplan_destroy(vesko_ttplan plan) {
  return vesko::api::destroy_box<vesko::TimeTriggeredPlan>(plan.repr);
}

// The type named here must match the one new_step boxed.
int vesko_ttplan_step_destroy(vesko_ttplan_step step) {
  return vesko::api::destroy_box<vesko::TimeTriggeredStep>(step.repr);
}

}  // extern "C"
