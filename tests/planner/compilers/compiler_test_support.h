/*
 * Provides the fixture and the error helper that compiler tests in vesko::model build on. A test
 * calls parse first, because the look-ups by name read input_, which is null until then. Nodes are
 * made through the one factory of env_, and tests compare them by pointer.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "tests/planner/parsers/parse_helpers.h"

namespace vesko::model {

// The text of the exception that `run` raises, or "no error".
inline std::string error_text(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    // Only exceptions derived from std::exception are turned into text; others pass through to the
    // test.
    return e.what();
  }
  return "no error";
}

// A parsed ANML problem with helpers that name its objects.
class ProblemTest : public ::testing::Test {
 protected:
  void parse(const std::string& text) {
    input_ = testing::parse_anml(env_, text);
  }
  Node* inst(const std::string& name) {
    return f_.make_instance_reference(input_->instances().at(name));
  }
  Node* fluent(const std::string& name, const std::vector<Node*>& args = {}) {
    return f_.make_fluent_reference(input_->fluents().at(name), args);
  }
  Node* at_start(Node* e) {
    return f_.make_temporal_expression(
        f_.make_point_interval(f_.make_start_anchor()), e);
  }
  Node* at_end(Node* e) {
    return f_.make_temporal_expression(
        f_.make_point_interval(f_.make_end_anchor()), e);
  }
  std::string print(Node* e) {
    std::ostringstream os;
    os << print_expression(e);
    return os.str();
  }

  Environment env_;
  // Refers into env_, so env_ has to be declared before it.
  ExpressionFactory& f_ = env_.expression_factory();
  std::shared_ptr<ProblemInstanceImpl> input_;
};

}  // namespace vesko::model
