/*
 * Turns plan text into a TimeTriggeredPlan, one line at a time. A line that is not a comment is
 * split by match_ttp_step_line, its names are resolved against the problem, its parameters become
 * expression nodes, and the finished step is filed under its start time. The pieces of a line are
 * views into the line buffer, so they are used or copied to strings before the next line is read.
 */
#include "planner/plans/ttp_parser.h"

// Lines are matched by the linear matchers of ttp_line_matcher.h, so a line
// of any length is read without deep recursion. A parameter list is read
// item by item from its front ("," and an item at a time); whatever cannot
// be read that way is reported as bad parameters.

#include <istream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/instance.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_line_matcher.h"

namespace vesko {

namespace {

// Actions of the problem itself win over actions of user types with the same name; among the
// types, the first in iteration order that has the name wins. Gives null when no one has it.
std::shared_ptr<model::ActionImpl> find_action(
    const model::ProblemInstanceImpl& problem, const std::string& name) {
  auto it = problem.actions().find(name);
  if (it != problem.actions().end()) return it->second;
  for (const auto& [type_name, type] : problem.user_types()) {
    auto found = type->actions().find(name);
    if (found != type->actions().end()) return found->second;
  }
  return nullptr;
}

// Files `step` under its start time. Plan files list steps by time, so the
// last start time is tried first: exact rationals compare slowly.
void file_step(TimeTriggeredPlan& plan,
               std::shared_ptr<TimeTriggeredStep> step) {
  auto& steps = plan.steps;
  // Refers into the step, so the map must take its copy of the key before the pointer is moved
  // away. Each branch below keeps that order.
  const rational& start = step->start_time;
  if (!steps.empty()) {
    auto last = std::prev(steps.end());
    if (last->first == start) {
      last->second.push_back(std::move(step));
      return;
    }
    // Later than all filed steps, so the end is the right hint. For times 0, 0, 5, 3 the second 0
    // joins the last list, 5 is appended here, and 3 falls through to the ordinary lookup.
    if (last->first < start) {
      steps.emplace_hint(steps.end(), start, TimeTriggeredPlan::StepList{})
          ->second.push_back(std::move(step));
      return;
    }
  }
  steps[start].push_back(std::move(step));
}

}  // namespace

TTPParser::TTPParser(Environment& env,
                     std::shared_ptr<model::ProblemInstanceImpl>& problem)
    : EnvObject(env), problem_(problem) {}

TTPParser::~TTPParser() = default;

std::shared_ptr<TimeTriggeredPlan> TTPParser::parse(std::istream& in) {
  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  model::ExpressionFactory& factory = env_.expression_factory();
  const auto& instances = problem_->instances();
  std::string line;
  unsigned long number = 0;
  while (std::getline(in, line)) {
    // Counted before comment lines are skipped, so the numbers in errors are those of the input.
    ++number;
    if (match_ttp_comment_line(line)) continue;
    TTPStepLine parts;
    if (!match_ttp_step_line(line, parts))
      throw ParserError("at line ") << number;

    const rational start = rational_from_string(std::string(parts.start_time));
    // Stays null for a step without an object, and is passed on to the step that way.
    std::shared_ptr<model::InstanceImpl> object;
    if (!parts.object.empty()) {
      auto it = instances.find(std::string(parts.object));
      if (it == instances.end())
        throw ParserError("Object not found at line ") << number;
      object = it->second;
    }
    auto action = find_action(*problem_, std::string(parts.action));
    if (!action) throw ParserError("Action not found at line ") << number;

    std::vector<Node*> parameters;
    if (!parts.parameters.empty()) {
      // The added comma makes the first item look like the later ones. The string needs a name
      // because rest is a view into it for the whole loop. "a, 3" becomes ",a, 3"; the first match
      // consumes ",a" and the second ", 3".
      const std::string list = "," + std::string(parts.parameters);
      std::string_view rest = list;
      TTPParameter p;
      while (match_ttp_parameter(rest, p)) {
        const std::string text(p.text);
        switch (p.kind) {
          case TTPParameter::Kind::rational:
            parameters.push_back(
                factory.make_rational_constant(rational_from_string(text)));
            break;
          case TTPParameter::Kind::integer:
            parameters.push_back(
                factory.make_integer_constant(integer(std::stoi(text))));
            break;
          case TTPParameter::Kind::boolean_true:
            parameters.push_back(factory.make_boolean_constant(true));
            break;
          case TTPParameter::Kind::boolean_false:
            parameters.push_back(factory.make_boolean_constant(false));
            break;
          case TTPParameter::Kind::word: {
            // A word can only be the name of an instance of the problem; it becomes a reference to
            // that instance.
            auto it = instances.find(text);
            if (it == instances.end())
              throw ParserError("Parameter not correct: ")
                  << text << " at line " << number;
            parameters.push_back(factory.make_instance_reference(it->second));
            break;
          }
        }
        // A match consumes at least a comma and one character, so the loop ends.
        rest.remove_prefix(p.length);
      }
      // The loop stops at the first text that is no item. "1/2/3" passes the line matcher, but
      // here 1/2 is taken and "/3" is left over, which ends up in this error.
      if (!rest.empty())
        throw ParserError("Action parameters not correct at line ") << number;
    }
    // Empty parentheses skip the block above and count as zero parameters, which fits an action
    // that declares none.
    if (parameters.size() != action->parameters().size())
      throw ParserError("Wrong number of parameters at line ") << number;

    // A step printed without a duration (one its action decides) reads
    // back as such.
    file_step(*plan,
              parts.duration.empty()
                  ? std::make_shared<TimeTriggeredStep>(start, action,
                                                        parameters, nullptr,
                                                        object)
                  : std::make_shared<TimeTriggeredStep>(
                        start, action, parameters,
                        rational_from_string(std::string(parts.duration)),
                        nullptr, object));
  }
  return plan;
}

}  // namespace vesko
