/*
 * Gives a test its own environment and short helpers that build expression nodes and print them
 * back to text. The helpers go through the two factories of env_, so a node is for use only while
 * the test object lives. Nodes are handed out as bare pointers, while the fluents, instances and
 * parameters behind them are held in keep_.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/user_type.h"

namespace vesko::model {

// An environment with helpers that make small expressions; the model
// objects it makes are kept alive for the test's life.
class ExpressionTest : public ::testing::Test {
 protected:
  Environment env_;
  // Members are initialised in declaration order, so env_ has to stay above the two references
  // bound through it.
  ExpressionFactory& f_ = env_.expression_factory();
  ModelFactory& mf_ = *env_.model_factory();

  Node* i(long v) { return f_.make_integer_constant(integer(v)); }
  Node* q(long n, long d) {
    // A denominator of 1 still makes a rational constant: q(5, 1) prints as 5.0, while i(5) prints
    // as 5.
    return f_.make_rational_constant(rational(integer(n), integer(d)));
  }
  Node* t() { return f_.make_boolean_constant(true); }
  Node* fl() { return f_.make_boolean_constant(false); }

  std::shared_ptr<UserTypeImpl> object_type() {
    // Made on the first call and then held, so later parameters and instances share one type.
    if (!object_) object_ = mf_.make_user_type("thing");
    return object_;
  }

  // A fluent over `arity` parameters of the user type, of the given type
  // (integer by default).
  std::shared_ptr<FluentImpl> fluent(const std::string& name, int arity = 0,
                                     std::shared_ptr<TypeBase> type = nullptr) {
    if (type == nullptr) type = mf_.make_integer_type();
    std::vector<std::shared_ptr<ParameterImpl>> params;
    // Arity 2 gives p0 and p1. They are new objects on each call, so two calls do not share
    // parameters.
    for (int k = 0; k < arity; ++k)
      params.push_back(std::make_shared<ParameterImpl>("p" + std::to_string(k),
                                                       object_type()));
    auto fl = mf_.make_fluent(name, type, {}, params);
    keep_.push_back(fl);
    return fl;
  }
  Node* ref(const std::shared_ptr<FluentImpl>& fl,
            const std::vector<Node*>& args = {}) {
    return f_.make_fluent_reference(fl, args);
  }
  // A nullary fluent reference of the given type.
  Node* var(const std::string& name, std::shared_ptr<TypeBase> type = nullptr) {
    return ref(fluent(name, 0, type));
  }
  Node* bvar(const std::string& name) {
    return var(name, mf_.make_boolean_type());
  }
  Node* instance(const std::string& name) {
    auto inst = mf_.make_instance(name, object_type());
    keep_.push_back(inst);
    return f_.make_instance_reference(inst);
  }
  std::shared_ptr<ParameterImpl> param(const std::string& name) {
    auto p = std::make_shared<ParameterImpl>(name, object_type());
    keep_.push_back(p);
    return p;
  }
  Node* pref(const std::shared_ptr<ParameterImpl>& p) {
    return f_.make_parameter_reference(p);
  }
  Node* sym(const std::string& name, const std::vector<Node*>& args = {}) {
    return f_.make_unresolved_symbol(name, args);
  }
  std::string print(Node* e) {
    std::ostringstream os;
    os << print_expression(e);
    return os.str();
  }

  std::shared_ptr<UserTypeImpl> object_;
  // A shared_ptr<void> can own an object of another type and still destroys it as the type it was
  // made with.
  std::vector<std::shared_ptr<void>> keep_;
};

}  // namespace vesko::model
