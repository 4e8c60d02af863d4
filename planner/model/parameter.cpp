/*
 * Keeps a parameter's type through a weak pointer, so each read locks it again and fails once the
 * type is gone.
 */
#include "planner/model/parameter.h"

#include "planner/model/declarations.h"
#include "planner/model/types.h"

namespace vesko::model {

ParameterImpl::ParameterImpl(const std::string& name,
                             std::shared_ptr<TypeBase> type)
    : name_(name), type_(type) {}

std::shared_ptr<TypeBase> ParameterImpl::type() const {
  return lock_type(type_);
}

}  // namespace vesko::model
