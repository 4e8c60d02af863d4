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

// Weak registry of live objects, keyed by their contents through `Hash` and
// `Equality`: open addressing with linear probing over slots that keep each
// entry's hash, so that an entry costs no allocation of its own.
template <class T, class Hash, class Equality>
class Registry {
 public:
  struct Slot {
    std::size_t hash = 0;
    T* key = nullptr;
    std::weak_ptr<T> value;
  };

  // The entry of an object equal to `key`, or a new empty entry for `key`
  // (its `value` unset); the second member says which.
  std::pair<Slot*, bool> find_or_add(T* key) {
    if (4 * (used_ + 1) > 3 * slots_.size()) grow();
    const std::size_t hash = Hash()(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.key == nullptr) {
        s.hash = hash;
        s.key = key;
        ++used_;
        return {&s, true};
      }
      if (s.hash == hash && Equality()(s.key, key)) return {&s, false};
    }
  }
  // Drops the entry of exactly `address`. The probe from its content's hash
  // finds it unless that content changed after registration; then every
  // entry is looked at.
  void withdraw(T* address) {
    if (used_ == 0) return;
    const std::size_t hash = Hash()(address);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].key != nullptr;
         i = (i + 1) & mask)
      if (slots_[i].key == address) return erase(i);
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].key == address) return erase(i);
  }

 private:
  // Empties slot `i` and moves back the entries after it that their probe
  // would no longer reach.
  void erase(std::size_t i) {
    const std::size_t mask = slots_.size() - 1;
    slots_[i] = Slot();
    --used_;
    for (std::size_t j = (i + 1) & mask; slots_[j].key != nullptr;
         j = (j + 1) & mask) {
      const std::size_t home = slots_[j].hash & mask;
      // Entry j stays when its home lies cyclically in (i, j].
      const bool stays =
          i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = std::move(slots_[j]);
      slots_[j] = Slot();
      i = j;
    }
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
      if (s.key == nullptr) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].key != nullptr) i = (i + 1) & mask;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Registers `fresh` or returns the live equal object. `after_register` runs
// on a newly registered object only. The object and its count share one
// allocation; an unregistered object withdraws nothing when it dies.
template <class T, class Hash, class Equality, class AfterRegister>
std::shared_ptr<T> intern(Registry<T, Hash, Equality>& registry,
                          std::shared_ptr<T> fresh,
                          AfterRegister after_register) {
  // One look-up finds the equal object or makes the entry of the new one.
  auto [slot, added] = registry.find_or_add(fresh.get());
  if (!added) {
    if (auto live = slot->value.lock()) return live;
    // The registered object is dying; the new one takes its place.
    slot->key = fresh.get();
  }
  slot->value = fresh;
  after_register(fresh);
  return fresh;
}

// Drops the entry of exactly `address`, if any.
template <class T, class Hash, class Equality>
void withdraw(Registry<T, Hash, Equality>& registry, T* address) {
  registry.withdraw(address);
}

template <class T>
void adopt_parameters(const std::shared_ptr<T>& owner) {
  if (!owner->parameters().empty()) {
    std::weak_ptr<ParametricObject> weak =
        std::static_pointer_cast<ParametricObject>(owner);
    for (const auto& p : owner->parameters()) p->set_owner(weak);
  }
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
  auto fresh = std::make_shared<FluentImpl>(*this, name, std::move(type), path);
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
