#pragma once

#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/model/numbers.h"

namespace vesko {
class Node;
}

namespace vesko::model {

class ActionImpl;
class BooleanTypeBase;
class ConstantImpl;
class FluentImpl;
class FunctionValueImpl;
class InstanceImpl;
class IntegerTypeBase;
class ParameterImpl;
class ProblemInstanceImpl;
class RationalTypeBase;
class SetTypeBase;
class SimulatedEffectImpl;
class TypeBase;
class UnresolvedType;
class UserTypeImpl;
struct PlanQualityMetric;

// The maker of every model object. Asking twice for the same type, or
// making an object equal to a live one, returns the existing object, so the
// planner compares model objects by pointer. Built-in, numeric and
// placeholder types are owned here for the factory's life; user types, set
// types over them, fluents, constants, actions, instances and problems are
// owned by the caller and only weakly registered here.
class ModelFactory : public EnvObject,
                     public std::enable_shared_from_this<ModelFactory> {
 public:
  explicit ModelFactory(Environment& env);
  ~ModelFactory() override;

  // Throws std::bad_weak_ptr when the factory is not held by a shared_ptr.
  std::shared_ptr<ModelFactory> get_shared_ptr() { return shared_from_this(); }

  std::shared_ptr<TypeBase> make_boolean_type();
  std::shared_ptr<TypeBase> make_integer_type();
  std::shared_ptr<TypeBase> make_rational_type();
  std::shared_ptr<TypeBase> make_integer_type(integer lower, integer upper);
  // `is_lower` true: lower bound only; false: upper bound only. Interned
  // apart from the bounded types. A template, so that two plain numbers
  // pick the bounded maker: make_integer_type(1, 1) is [1, 1].
  template <class Side>
  requires std::same_as<Side, bool> std::shared_ptr<TypeBase> make_integer_type(
      integer bound, Side is_lower) {
    return make_half_bounded_integer_type(std::move(bound), is_lower);
  }
  std::shared_ptr<TypeBase> make_rational_type(rational lower, rational upper);
  template <class Side>
  requires std::same_as<Side, bool> std::shared_ptr<TypeBase>
  make_rational_type(rational bound, Side is_lower) {
    return make_half_bounded_rational_type(std::move(bound), is_lower);
  }
  // One set type per element: per object for built-in and numeric types,
  // per live user type, per placeholder name.
  std::shared_ptr<SetTypeBase> make_set_type(std::shared_ptr<TypeBase> element);

  std::shared_ptr<UserTypeImpl> make_user_type(const std::string& name);
  // The root type "object"; not the type that make_user_type("object")
  // gives.
  std::shared_ptr<UserTypeImpl> make_object_type();
  // One placeholder per name for the factory's life.
  std::shared_ptr<UserTypeImpl> make_unresolved_type(const std::string& name);

  std::shared_ptr<FluentImpl> make_fluent(
      const std::string& name, std::shared_ptr<TypeBase> type,
      const std::vector<std::string>& path,
      const std::vector<std::shared_ptr<ParameterImpl>>& params);
  std::shared_ptr<ConstantImpl> make_constant(
      const std::string& name, std::shared_ptr<TypeBase> type,
      const std::vector<std::string>& path,
      const std::vector<std::shared_ptr<ParameterImpl>>& params,
      const std::map<std::string, std::shared_ptr<FunctionValueImpl>>& values);
  std::shared_ptr<ActionImpl> make_action(
      const std::string& name, const std::vector<std::string>& path,
      bool process, const std::vector<std::shared_ptr<ParameterImpl>>& params,
      const std::vector<Node*>& expressions,
      const std::vector<std::shared_ptr<SimulatedEffectImpl>>& effects);
  std::shared_ptr<InstanceImpl> make_instance(
      const std::string& name, std::shared_ptr<UserTypeImpl> type);
  std::shared_ptr<ProblemInstanceImpl> make_problem_instance(
      const std::vector<std::shared_ptr<ActionImpl>>& actions,
      const std::vector<std::shared_ptr<FluentImpl>>& fluents,
      const std::vector<std::shared_ptr<ConstantImpl>>& constants,
      const std::vector<std::shared_ptr<InstanceImpl>>& instances,
      const std::vector<std::shared_ptr<UserTypeImpl>>& user_types,
      const std::vector<Node*>& expressions,
      const std::vector<std::pair<Node*, Node*>>& label_orderings,
      const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics,
      bool no_moving_targets = false);

  // Called by the destructors of registered objects; drop the entry whose
  // key is that address, if any.
  void remove_set_type(SetTypeBase* s);
  void remove_user_type(UserTypeImpl* t);
  void remove_fluent(FluentImpl* f);
  void remove_constant(ConstantImpl* c);
  void remove_action(ActionImpl* a);
  void remove_instance(InstanceImpl* i);
  void remove_problem_instance(ProblemInstanceImpl* p);

 private:
  std::shared_ptr<TypeBase> make_half_bounded_integer_type(integer bound,
                                                           bool is_lower);
  std::shared_ptr<TypeBase> make_half_bounded_rational_type(rational bound,
                                                            bool is_lower);

  struct Tables;  // the registries and type tables
  std::unique_ptr<Tables> tables_;
};

}  // namespace vesko::model
