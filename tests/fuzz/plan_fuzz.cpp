// Fuzz target of the plan reader: any input must either read or fail with
// an error the planner reports for bad input, a plan that reads must print and
// read back to the same text, and every short line must be judged by the line
// matcher as by the regular expression of the step line, whose bracketed
// duration is optional.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_line_matcher.h"
#include "planner/plans/ttp_parser.h"
#include "tests/fuzz/planner_fuzz.h"

namespace {

using namespace vesko;

// Problem: type t with instances a, b; actions go(), move(t, rational),
// set(integer, boolean); action up() of type t.
struct World {
  World() {
    auto& mf = *env.model_factory();
    type = mf.make_user_type("t");
    a = mf.make_instance("a", type);
    b = mf.make_instance("b", type);
    go = mf.make_action("go", {}, false, {}, {}, {});
    move = mf.make_action(
        "move", {}, false,
        {std::make_shared<model::ParameterImpl>("x", type),
         std::make_shared<model::ParameterImpl>("y", mf.make_rational_type())},
        {}, {});
    set = mf.make_action(
        "set", {}, false,
        {std::make_shared<model::ParameterImpl>("n", mf.make_integer_type()),
         std::make_shared<model::ParameterImpl>("v", mf.make_boolean_type())},
        {}, {});
    up = mf.make_action("up", {"t"}, false, {}, {}, {});
    type->add_action(up);
    problem = mf.make_problem_instance({go, move, set}, {}, {}, {a, b}, {type},
                                       {}, {}, {});
    env.configuration().set_value("rational-precision", true);
  }
  Environment env;
  std::shared_ptr<model::UserTypeImpl> type;
  std::shared_ptr<model::InstanceImpl> a, b;
  std::shared_ptr<model::ActionImpl> go, move, set, up;
  std::shared_ptr<model::ProblemInstanceImpl> problem;
};

// The library matcher recurses per character: short lines only.
void check_line(const std::string& line) {
  static const std::regex step(
      "^\\s*(\\d+((\\.\\d+)|(\\/\\d+))?)\\s*:\\s*(((\\w+)\\.)?(\\w+))\\s*\\(("
      "(\\w|\\/|\\.)+(\\,\\s*(\\w|\\/|\\.)+)*)?\\)\\s*"
      "(?:\\[\\s*(\\d+((\\.\\d+)|(\\/\\d+))?)\\s*\\]\\s*)?$");
  std::smatch m;
  const bool want = std::regex_match(line, m, step);
  TTPStepLine got;
  if (match_ttp_step_line(line, got) != want)
    fuzz::finding("the line matcher judges otherwise: " + line);
  if (want && (got.start_time != m.str(1) || got.object != m.str(7) ||
               got.action != m.str(8) || got.parameters != m.str(9) ||
               got.duration != m.str(13)))
    fuzz::finding("the line matcher splits otherwise: " + line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static World world;
  {
    std::istringstream lines(
        std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    while (std::getline(lines, line))
      if (line.size() <= 256) check_line(line);
  }
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::shared_ptr<TimeTriggeredPlan> plan;
  if (fuzz::planner_error(
          [&] { plan = TTPParser(world.env, world.problem).parse(in); }))
    return 0;
  std::ostringstream first;
  plan->print(first);
  std::istringstream again(first.str());
  std::ostringstream second;
  if (const auto error = fuzz::planner_error([&] {
        TTPParser(world.env, world.problem).parse(again)->print(second);
      }))
    fuzz::finding("the print does not read back (" + *error + "):\n" +
                  first.str());
  if (first.str() != second.str())
    fuzz::finding("the print of the print differs:\n" + first.str() +
                  "\n----\n" + second.str());
  return 0;
}
