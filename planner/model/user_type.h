#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "planner/model/scopes.h"
#include "planner/model/types.h"

namespace vesko::model {

// A declared object type: a type and a name scope for the actions, fluents,
// constants and nested user types declared inside it. Interned by name in
// the model factory while it lives.
class UserTypeImpl : public TypeScope, public TypeBase {
 public:
  // `placeholder` gives the kind UNRESOLVED instead of USER_DEFINED.
  UserTypeImpl(Environment& env, const std::string& name, bool placeholder);
  // Withdraws the type from the factory when it was registered there.
  ~UserTypeImpl() override;

  const std::string& name() const { return name_; }
  const std::string& reference_name() const override { return name_; }
  bool is_finite_domain() const override { return true; }

  const std::unordered_set<std::shared_ptr<TypeBase>>& base_types() const {
    return base_types_;
  }
  void add_base_type(std::shared_ptr<TypeBase> t);
  // Replaces `old_type` by `new_type` when `old_type` is a base; otherwise
  // does nothing.
  void resolve_base_type(std::shared_ptr<TypeBase> old_type,
                         std::shared_ptr<TypeBase> new_type);
  // Whether `t` is a base type, or with `transitive` a base of a base. A
  // type is not derived from itself unless it lists itself.
  bool is_derived_from(const std::shared_ptr<TypeBase>& t,
                       bool transitive) const;

  // Store the object under its name, replacing an entry of that name.
  void resolve_action(std::shared_ptr<ActionImpl> a);
  void resolve_user_type(std::shared_ptr<UserTypeImpl> t);
  void resolve_fluent(std::shared_ptr<FluentImpl> f);
  void resolve_constant(std::shared_ptr<ConstantImpl> c);

  // An action of the scope, or of a nested user type, has the feature.
  bool has_forall() const;
  bool has_continuous_change() const;

  void set_shared() { shared_ = true; }

 private:
  std::weak_ptr<ModelFactory> factory_;
  bool shared_ = false;
  std::string name_;
  std::unordered_set<std::shared_ptr<TypeBase>> base_types_;
};

// The placeholder for a type name met before its declaration; the name
// resolver replaces it by the declared type.
class UnresolvedType : public UserTypeImpl {
 public:
  UnresolvedType(Environment& env, const std::string& name);
  ~UnresolvedType() override;
  // "unresolved<" name ">".
  const std::string& reference_name() const override { return reference_; }

 private:
  std::string reference_;
};

struct UserTypeHash {
  std::size_t operator()(const UserTypeImpl* t) const;
};
struct UserTypeEquality {
  bool operator()(const UserTypeImpl* a, const UserTypeImpl* b) const {
    return a->name() == b->name();
  }
};

// Appends the base types of a type to the vector.
using BaseTypesOf =
    std::function<void(const TypeBase*, std::vector<const TypeBase*>&)>;

// Searches the base relation, starting from each of `roots` in turn, for a
// type that is its own ancestor. Returns the cycle as t, its base, ..., t, or
// nothing. Iterative and linear in the types and bases it visits.
std::vector<const TypeBase*> find_type_cycle(
    const std::vector<const TypeBase*>& roots, const BaseTypesOf& bases_of);

// The bases of a user type as they stand; other types have none.
void declared_base_types(const TypeBase* t, std::vector<const TypeBase*>& out);

// "A < B < A".
std::string describe_type_cycle(const std::vector<const TypeBase*>& cycle);

// Throws InvalidParameterError, naming the cycle, when `base` is `type` or
// derives from it, so that making it a base type of `type` would close a
// cycle.
void check_new_base_type(const UserTypeImpl& type, const TypeBase& base);

}  // namespace vesko::model
