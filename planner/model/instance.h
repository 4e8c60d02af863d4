#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vesko::model {

class ModelFactory;
class UserTypeImpl;

// A named object of a user type. Made and interned by the model factory.
class InstanceImpl {
 public:
  InstanceImpl(ModelFactory& factory, const std::string& name,
               std::shared_ptr<UserTypeImpl> type);
  InstanceImpl(const InstanceImpl&) = delete;
  InstanceImpl& operator=(const InstanceImpl&) = delete;
  // Withdraws the instance from the factory when it was registered there.
  virtual ~InstanceImpl();

  const std::string& name() const { return name_; }
  // Throws InternalError when the type no longer exists.
  std::shared_ptr<UserTypeImpl> type() const;
  void set_shared() { shared_ = true; }

  // Same name and same type object (or both types gone).
  bool operator==(const InstanceImpl& other) const;

 private:
  std::weak_ptr<ModelFactory> factory_;
  std::string name_;
  std::weak_ptr<UserTypeImpl> type_;
  bool shared_ = false;
};

struct InstanceHash {
  std::size_t operator()(const InstanceImpl* i) const;
};
struct InstanceEquality {
  bool operator()(const InstanceImpl* a, const InstanceImpl* b) const {
    return *a == *b;
  }
};

}  // namespace vesko::model
