#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"

namespace vesko::testing {

// An environment and the problems parsed in it.
class CompilerTest : public ::testing::Test {
 protected:
  std::shared_ptr<model::ProblemInstanceImpl> anml(const std::string& text) {
    std::istringstream in(text);
    return AnmlParser(env).parse(in);
  }

  // The substitution of a ground action's parameter values into its lifted
  // action's expressions.
  model::ExpressionSubstituter::NodeMap parameter_values(
      const model::ActionImpl& lifted, const std::vector<Node*>& values) {
    model::ExpressionSubstituter::NodeMap map;
    for (std::size_t k = 0; k < values.size(); ++k)
      map[ef.make_parameter_reference(lifted.parameters()[k])] = values[k];
    return map;
  }

  std::string text(Node* e) {
    std::ostringstream out;
    out << print_expression(e);
    return out.str();
  }

  Environment env;
  model::ExpressionFactory& ef = env.expression_factory();
};

// The text of the error that `f` raises, or "no error".
inline std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace vesko::testing
