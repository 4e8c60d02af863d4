// Interning. Types that live for the factory's life sit in owning tables
// keyed by value. Objects that the caller owns (user types, set types over
// them, fluents, constants, actions, instances, problems) sit in weak
// registries keyed by their address; the hash and equality functors look
// through the address at the content, so a new object that equals a live
// registered one finds its entry, and the maker hands out the live one.
// Each registered object withdraws its entry from its destructor.

#include "planner/model/model_factory.h"

#include <unordered_map>
#include <utility>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_combine.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

// Bounds pairs and half-bounded keys hash over the whole value, so that
// many bounds inside (-1, 1) do not share one bucket.
template <class Number, class ValueHash>
struct BoundsHash {
  std::size_t operator()(const std::pair<Number, Number>& b) const {
    return hash_combine(ValueHash()(b.first), ValueHash()(b.second));
  }
  std::size_t operator()(const std::pair<Number, bool>& b) const {
    return hash_combine(ValueHash()(b.first), b.second ? 1 : 0);
  }
};

template <class T, class Hash, class Equality>
using Registry = std::unordered_map<T*, std::weak_ptr<T>, Hash, Equality>;

// Registers `fresh` or returns the live equal object. `after_register` runs
// on a newly registered object only. The object and its count share one
// allocation; an unregistered object withdraws nothing when it dies.
template <class T, class Hash, class Equality, class AfterRegister>
std::shared_ptr<T> intern(Registry<T, Hash, Equality>& registry,
                          std::shared_ptr<T> fresh,
                          AfterRegister after_register) {
  // One look-up finds the equal object or makes the entry of the new one.
  auto [it, inserted] = registry.try_emplace(fresh.get());
  if (!inserted) {
    if (auto live = it->second.lock()) return live;
    // The registered object is dying; the new one takes its place.
    registry.erase(it);
    it = registry.try_emplace(fresh.get()).first;
  }
  it->second = fresh;
  after_register(fresh);
  return fresh;
}

// Drops the entry of exactly `address`. The hash lookup finds it unless the
// object's content changed after registration; then the entries are walked.
template <class T, class Hash, class Equality>
void withdraw(Registry<T, Hash, Equality>& registry, T* address) {
  auto found = registry.find(address);
  if (found != registry.end() && found->first == address) {
    registry.erase(found);
    return;
  }
  for (auto it = registry.begin(); it != registry.end(); ++it) {
    if (it->first == address) {
      registry.erase(it);
      return;
    }
  }
}

template <class T>
void adopt_parameters(const std::shared_ptr<T>& owner) {
  std::weak_ptr<ParametricObject> weak =
      std::static_pointer_cast<ParametricObject>(owner);
  for (const auto& p : owner->parameters()) p->set_owner(weak);
  owner->set_shared();
}

}  // namespace

struct ModelFactory::Tables {
  std::shared_ptr<TypeBase> boolean_type;
  std::shared_ptr<TypeBase> rational_type;
  std::unordered_map<std::pair<rational, rational>, std::shared_ptr<TypeBase>,
                     BoundsHash<rational, RationalValueHash>>
      bounded_rational_types;
  std::unordered_map<std::pair<rational, bool>, std::shared_ptr<TypeBase>,
                     BoundsHash<rational, RationalValueHash>>
      half_bounded_rational_types;
  std::shared_ptr<TypeBase> integer_type;
  std::unordered_map<std::pair<integer, integer>, std::shared_ptr<TypeBase>,
                     BoundsHash<integer, IntegerValueHash>>
      bounded_integer_types;
  std::unordered_map<std::pair<integer, bool>, std::shared_ptr<TypeBase>,
                     BoundsHash<integer, IntegerValueHash>>
      half_bounded_integer_types;
  std::unordered_map<TypeBase*, std::shared_ptr<SetTypeBase>>
      set_types_by_element;
  Registry<SetTypeBase, SetTypeHash, SetTypeEquality> set_types;
  Registry<UserTypeImpl, UserTypeHash, UserTypeEquality> user_types;
  Registry<FluentImpl, FluentHash, FluentEquality> fluents;
  Registry<ConstantImpl, ConstantHash, ConstantEquality> constants;
  Registry<ActionImpl, ActionHash, ActionEquality> actions;
  Registry<InstanceImpl, InstanceHash, InstanceEquality> instances;
  Registry<ProblemInstanceImpl, ProblemInstanceHash, ProblemInstanceEquality>
      problems;
  std::unordered_map<std::string, std::shared_ptr<UnresolvedType>> placeholders;
  std::unordered_map<std::string, std::shared_ptr<SetTypeBase>>
      placeholder_set_types;
  std::shared_ptr<UserTypeImpl> object_type;
};

ModelFactory::ModelFactory(Environment& env)
    : EnvObject(env), tables_(std::make_unique<Tables>()) {}

// The members of Tables go in reverse order: the object type first, the
// boolean type last.
ModelFactory::~ModelFactory() = default;

std::shared_ptr<TypeBase> ModelFactory::make_boolean_type() {
  auto& t = tables_->boolean_type;
  if (!t) t = std::make_shared<BooleanTypeBase>();
  return t;
}

std::shared_ptr<TypeBase> ModelFactory::make_integer_type() {
  auto& t = tables_->integer_type;
  if (!t) t = std::make_shared<IntegerTypeBase>();
  return t;
}

std::shared_ptr<TypeBase> ModelFactory::make_rational_type() {
  auto& t = tables_->rational_type;
  if (!t) t = std::make_shared<RationalTypeBase>();
  return t;
}

std::shared_ptr<TypeBase> ModelFactory::make_integer_type(integer lower,
                                                          integer upper) {
  auto& t = tables_->bounded_integer_types[{lower, upper}];
  if (!t) t = std::make_shared<IntegerTypeBase>(lower, upper);
  return t;
}

std::shared_ptr<TypeBase> ModelFactory::make_half_bounded_integer_type(
    integer bound, bool is_lower) {
  auto& t = tables_->half_bounded_integer_types[{bound, is_lower}];
  if (!t) t = std::make_shared<IntegerTypeBase>(bound, is_lower);
  return t;
}

std::shared_ptr<TypeBase> ModelFactory::make_rational_type(rational lower,
                                                           rational upper) {
  auto& t = tables_->bounded_rational_types[{lower, upper}];
  if (!t) t = std::make_shared<RationalTypeBase>(lower, upper);
  return t;
}

std::shared_ptr<TypeBase> ModelFactory::make_half_bounded_rational_type(
    rational bound, bool is_lower) {
  auto& t = tables_->half_bounded_rational_types[{bound, is_lower}];
  if (!t) t = std::make_shared<RationalTypeBase>(bound, is_lower);
  return t;
}

std::shared_ptr<SetTypeBase> ModelFactory::make_set_type(
    std::shared_ptr<TypeBase> element) {
  if (element->is_unresolved()) {
    const auto& name = static_cast<UserTypeImpl&>(*element).name();
    auto& t = tables_->placeholder_set_types[name];
    if (!t) t = std::make_shared<SetTypeBase>(env(), element);
    return t;
  }
  if (element->is_user_defined()) {
    return intern(
        tables_->set_types, std::make_shared<SetTypeBase>(env(), element),
        [](const std::shared_ptr<SetTypeBase>& s) { s->set_shared(); });
  }
  auto& t = tables_->set_types_by_element[element.get()];
  if (!t) t = std::make_shared<SetTypeBase>(env(), element);
  return t;
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_user_type(
    const std::string& name) {
  return intern(
      tables_->user_types, std::make_shared<UserTypeImpl>(env(), name, false),
      [](const std::shared_ptr<UserTypeImpl>& t) { t->set_shared(); });
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_object_type() {
  auto& t = tables_->object_type;
  if (!t) t = std::make_shared<UserTypeImpl>(env(), "object", false);
  return t;
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_unresolved_type(
    const std::string& name) {
  auto& t = tables_->placeholders[name];
  if (!t) t = std::make_shared<UnresolvedType>(env(), name);
  return t;
}

std::shared_ptr<FluentImpl> ModelFactory::make_fluent(
    const std::string& name, std::shared_ptr<TypeBase> type,
    const std::vector<std::string>& path,
    const std::vector<std::shared_ptr<ParameterImpl>>& params) {
  auto fresh = std::make_shared<FluentImpl>(*this, name, type, path);
  for (const auto& p : params) fresh->add_parameter(p);
  return intern(tables_->fluents, std::move(fresh),
                adopt_parameters<FluentImpl>);
}

std::shared_ptr<ConstantImpl> ModelFactory::make_constant(
    const std::string& name, std::shared_ptr<TypeBase> type,
    const std::vector<std::string>& path,
    const std::vector<std::shared_ptr<ParameterImpl>>& params,
    const std::map<std::string, std::shared_ptr<FunctionValueImpl>>& values) {
  auto fresh = std::make_shared<ConstantImpl>(*this, name, type, path);
  for (const auto& p : params) fresh->add_parameter(p);
  for (const auto& [key, value] : values) fresh->set_value(key, value);
  return intern(tables_->constants, std::move(fresh),
                adopt_parameters<ConstantImpl>);
}

std::shared_ptr<ActionImpl> ModelFactory::make_action(
    const std::string& name, const std::vector<std::string>& path, bool process,
    const std::vector<std::shared_ptr<ParameterImpl>>& params,
    const std::vector<Node*>& expressions,
    const std::vector<std::shared_ptr<SimulatedEffectImpl>>& effects) {
  auto fresh = std::make_shared<ActionImpl>(env(), name, path, process);
  for (const auto& p : params) fresh->add_parameter(p);
  fresh->set_expressions(expressions);
  for (const auto& e : effects) fresh->add_simulated_effect(e);
  return intern(tables_->actions, std::move(fresh),
                adopt_parameters<ActionImpl>);
}

std::shared_ptr<InstanceImpl> ModelFactory::make_instance(
    const std::string& name, std::shared_ptr<UserTypeImpl> type) {
  return intern(
      tables_->instances, std::make_shared<InstanceImpl>(*this, name, type),
      [](const std::shared_ptr<InstanceImpl>& i) { i->set_shared(); });
}

std::shared_ptr<ProblemInstanceImpl> ModelFactory::make_problem_instance(
    const std::vector<std::shared_ptr<ActionImpl>>& actions,
    const std::vector<std::shared_ptr<FluentImpl>>& fluents,
    const std::vector<std::shared_ptr<ConstantImpl>>& constants,
    const std::vector<std::shared_ptr<InstanceImpl>>& instances,
    const std::vector<std::shared_ptr<UserTypeImpl>>& user_types,
    const std::vector<Node*>& expressions,
    const std::vector<std::pair<Node*, Node*>>& label_orderings,
    const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics,
    bool no_moving_targets) {
  auto fresh = std::make_shared<ProblemInstanceImpl>(env());
  fresh->set_no_moving_targets(no_moving_targets);
  for (const auto& a : actions) fresh->add_action(a);
  for (const auto& f : fluents) fresh->add_fluent(f);
  for (const auto& c : constants) fresh->add_constant(c);
  for (const auto& i : instances) fresh->add_instance(i);
  for (const auto& t : user_types) {
    fresh->add_user_type(t);
    fresh->add_set_type(make_set_type(t));
  }
  for (const auto& [first, second] : label_orderings)
    fresh->add_labels_ordering(first, second);
  ExpressionFactory& ef = env().expression_factory();
  for (Node* e : expressions) {
    fresh->add_expression(e);
    if (ef.is_temporal_expression(e)) {
      Node* timing = e->child(0);
      if (ef.is_contains(timing) && !ef.get_label_from_contains(timing).empty())
        fresh->add_label(ef.get_label_from_contains(timing), e);
    }
  }
  for (const auto& m : metrics) fresh->add_metric(m);
  return intern(
      tables_->problems, std::move(fresh),
      [](const std::shared_ptr<ProblemInstanceImpl>& p) { p->set_shared(); });
}

void ModelFactory::remove_set_type(SetTypeBase* s) {
  withdraw(tables_->set_types, s);
}

void ModelFactory::remove_user_type(UserTypeImpl* t) {
  withdraw(tables_->user_types, t);
}

void ModelFactory::remove_fluent(FluentImpl* f) {
  withdraw(tables_->fluents, f);
}

void ModelFactory::remove_constant(ConstantImpl* c) {
  withdraw(tables_->constants, c);
}

void ModelFactory::remove_action(ActionImpl* a) {
  withdraw(tables_->actions, a);
}

void ModelFactory::remove_instance(InstanceImpl* i) {
  withdraw(tables_->instances, i);
}

void ModelFactory::remove_problem_instance(ProblemInstanceImpl* p) {
  withdraw(tables_->problems, p);
}

}  // namespace vesko::model
