/*
 * Ties a name to a weakly held user type; a shared instance withdraws from its factory when
 * destroyed, unless the factory is already gone.
 */
#include "planner/model/instance.h"

#include <functional>

#include "planner/model/declarations.h"
#include "planner/model/model_factory.h"
#include "planner/model/user_type.h"

namespace vesko::model {

InstanceImpl::InstanceImpl(ModelFactory& factory, const std::string& name,
                           std::shared_ptr<UserTypeImpl> type)
    : factory_(factory.get_shared_ptr()), name_(name), type_(type) {}

InstanceImpl::~InstanceImpl() {
  if (!shared_) return;
  if (auto factory = factory_.lock()) factory->remove_instance(this);
}

std::shared_ptr<UserTypeImpl> InstanceImpl::type() const {
  return lock_type(type_);
}

bool InstanceImpl::operator==(const InstanceImpl& other) const {
  return name_ == other.name_ && same_weak_type(type_, other.type_);
}

// Equal instances have equal names, so hashing the name suffices; namesakes of different types
// collide and are separated by operator==.
std::size_t InstanceHash::operator()(const InstanceImpl* i) const {
  return std::hash<std::string>()(i->name());
}

}  // namespace vesko::model
