/*
 * Makes declared types directly, neither placeholders nor marked as shared with the factory.
 */
#include "planner/parsers/declared_type.h"

#include "planner/model/user_type.h"

namespace vesko {

std::shared_ptr<model::UserTypeImpl> make_declared_type(
    Environment& env, const std::string& name) {
  return std::make_shared<model::UserTypeImpl>(env, name, false);
}

}  // namespace vesko
