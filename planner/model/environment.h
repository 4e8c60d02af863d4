#pragma once

#include <memory>

#include "planner/model/configuration.h"
#include "planner/model/expression_factory.h"
#include "planner/model/log.h"
#include "planner/model/type_checker.h"

namespace vesko {

namespace model {
class ModelFactory;
}

// The planner's root context: the model factory, the expression factory
// that owns every node, the type checker, the warnings and the option table
// with every planner option registered. Not copied or moved: every object
// made from it keeps its address, and must be released before it.
class Environment {
 public:
  Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment();

  const std::shared_ptr<model::ModelFactory>& model_factory() const {
    return model_factory_;
  }
  model::ExpressionFactory& expression_factory() { return expression_factory_; }
  model::ExpressionTypeChecker& type_checker() { return type_checker_; }
  WarningManager& warning_manager() { return warning_manager_; }
  Configuration& configuration() { return configuration_; }
  const Configuration& configuration() const { return configuration_; }

 private:
  std::shared_ptr<model::ModelFactory> model_factory_;
  model::ExpressionFactory expression_factory_;
  model::ExpressionTypeChecker type_checker_;
  WarningManager warning_manager_;
  Configuration configuration_;
};

}  // namespace vesko
