/*
 * Turns a parsed class body into a new user type by moving each declaration into the type's scope.
 */
#include "planner/parsers/anml_support.h"

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"
#include "planner/model/user_type.h"
#include "planner/parsers/declared_type.h"

namespace vesko {

std::shared_ptr<model::UserTypeImpl> vesko_anml_parser_user_type(
    Environment& env, const std::string& name,
    const std::vector<std::shared_ptr<model::UserTypeImpl>>& parents,
    const std::vector<VeskoStatementSupport>& body) {
  auto type = make_declared_type(env, name);
  // Walks backwards because the last written declaration comes first in `body`.
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    if (it->action_) type->add_action(it->action_);
    if (it->type_) type->add_user_type(it->type_);
    if (it->fluent_) type->add_fluent(it->fluent_);
    if (it->constant_) type->add_constant(it->constant_);
  }
  // The parents need no reversal: base types are kept in an unordered set, which drops their order
  // anyway.
  for (const auto& parent : parents) type->add_base_type(parent);
  return type;
}

}  // namespace vesko
