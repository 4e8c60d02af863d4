#pragma once

#include <memory>
#include <string>

namespace vesko::model {

class TypeBase;

// Empty base of fluents, constants and actions: the objects that declare
// parameters. A parameter refers to its owner through it.
class ParametricObject {};

// A typed formal argument of a fluent, constant or action. Not interned;
// owned by the object that declares it.
class ParameterImpl {
 public:
  // The type is held weakly: its owner is the factory or a scope.
  ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type);

  const std::string& name() const { return name_; }
  // Throws InternalError "Trying to lock an expired weak_ptr!" when the type
  // no longer exists.
  std::shared_ptr<TypeBase> type() const;
  // Empty until the model factory has interned the owner.
  std::weak_ptr<ParametricObject> owner() const { return owner_; }
  void set_owner(std::weak_ptr<ParametricObject> owner) {
    owner_ = std::move(owner);
  }

 private:
  std::string name_;
  std::weak_ptr<TypeBase> type_;
  std::weak_ptr<ParametricObject> owner_;
};

}  // namespace vesko::model
