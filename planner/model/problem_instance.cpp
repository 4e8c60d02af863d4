// The problem instance adds objects, labels, orderings and metrics to the
// two scopes. Its ground view enumerates, per fluent, every combination of
// parameter values with the first parameter varying fastest, so the nodes
// of a fluent's ground references are made in a fixed order.

#include "planner/model/problem_instance.h"

#include <functional>
#include <limits>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_combine.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

std::uint64_t node_id(const Node* n) { return n == nullptr ? 0 : n->id(); }

// Number of values of a finite parameter type; `instances` are the problem's
// objects, of which those of `type` and of its subtypes count.
std::uint64_t domain_size(const std::shared_ptr<TypeBase>& type,
                          const ProblemInstanceImpl::InstanceTable& instances) {
  switch (type->kind()) {
    case TypeBase::BOOLEAN:
      return 2;
    case TypeBase::INTEGER: {
      const auto& t = static_cast<const IntegerTypeBase&>(*type);
      // Computed in unbounded integers, so extreme bounds cannot overflow: bounds 3 and 7 give 7 -
      // 3 + 1 = 5.
      integer size = t.upper_bound() - t.lower_bound() + integer(1);
      // Tested before the conversion below, which keeps only the low 64 bits and would turn a size
      // of 2^64 into 0.
      if (size > integer(std::numeric_limits<std::uint64_t>::max())) {
        InvalidParameterError err;
        err << "The domain of type " << type->reference_name()
            << " is too large to ground";
        throw err;
      }
      return static_cast<unsigned long>(size);
    }
    case TypeBase::RATIONAL:
      return 1;
    case TypeBase::USER_DEFINED: {
      // Stays 0 when no object matches, which later leaves a fluent with such a parameter without
      // ground references.
      std::uint64_t n = 0;
      for (const auto& [name, i] : instances)
        if (is_instance_of(*i, type)) ++n;
      return n;
    }
    default:
      throw InternalError("Found an undefined finite-domain type");
  }
}

// The `size` values of a finite parameter type, in the order of
// `domain_item`.
std::vector<Node*> domain_items(
    Environment& env, const ProblemInstanceImpl::InstanceTable& instances,
    const std::shared_ptr<TypeBase>& type, std::uint64_t size) {
  std::vector<Node*> items;
  items.reserve(size);
  // One walk in name order gives the same sequence as calling domain_item for each index, which
  // would restart the walk every time.
  if (type->kind() == TypeBase::USER_DEFINED) {
    ExpressionFactory& ef = env.expression_factory();
    for (const auto& [name, i] : instances)
      if (is_instance_of(*i, type))
        items.push_back(ef.make_instance_reference(i));
    return items;
  }
  for (std::uint64_t k = 0; k < size; ++k)
    items.push_back(domain_item(env, instances, type, k));
  return items;
}

// Hash and equality of a metric's content: its kind and, for action costs,
// the cost table.
std::uint64_t metric_hash(const PlanQualityMetric& m) {
  std::uint64_t h = static_cast<std::uint64_t>(m.kind);
  if (m.kind == MINIMIZE_EXPRESSION_ON_FINAL_VALUE)
    h = hash_combine(
        h,
        node_id(
            static_cast<const MinimizeExpressionOnFinalValue&>(m).expression));
  if (m.kind == MAXIMIZE_EXPRESSION_ON_FINAL_VALUE)
    h = hash_combine(
        h,
        node_id(
            static_cast<const MaximizeExpressionOnFinalValue&>(m).expression));
  if (m.kind == MINIMIZE_ACTION_COST) {
    // Order-free: the table is unordered.
    std::uint64_t sum = 0;
    // Each pair is hashed by itself and added, and the unsigned sum may wrap. Names are hashed
    // although same_metric compares action pointers; equal tables still get equal hashes.
    for (const auto& [action, cost] :
         static_cast<const MinimizeActionCost&>(m).costs)
      sum +=
          hash_combine(std::hash<std::string>()(action->name()), node_id(cost));
    h = hash_combine(h, sum);
  }
  return h;
}

bool same_metric(const PlanQualityMetric* a, const PlanQualityMetric* b) {
  if (a == b) return true;
  // The kinds must agree before the switch, since the casts below rely on `kind` to tell the class
  // of both arguments.
  if (a == nullptr || b == nullptr || a->kind != b->kind) return false;
  switch (a->kind) {
    case MINIMIZE_ACTION_COST:
      return static_cast<const MinimizeActionCost*>(a)->costs ==
             static_cast<const MinimizeActionCost*>(b)->costs;
    case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
      return static_cast<const MinimizeExpressionOnFinalValue*>(a)
                 ->expression ==
             static_cast<const MinimizeExpressionOnFinalValue*>(b)->expression;
    case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
      return static_cast<const MaximizeExpressionOnFinalValue*>(a)
                 ->expression ==
             static_cast<const MaximizeExpressionOnFinalValue*>(b)->expression;
    default:
      // Equal kinds are enough here, as a makespan metric carries nothing else.
      return true;
  }
}

// Steps through both tables in parallel, so it needs containers whose iteration order follows from
// their keys, such as std::map. Shared pointers are matched by identity, not by the content they
// point to.
template <class Table>
bool same_table(const Table& a, const Table& b) {
  // Equal sizes also keep `j` from running past the end of `b`, since the loop tests only `i`.
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || i->second != j->second) return false;
  return true;
}

}  // namespace

std::size_t NodePairHash::operator()(const std::pair<Node*, Node*>& p) const {
  return hash_combine(node_id(p.first), node_id(p.second));
}

// EnvObject is a virtual base reached through the scopes, so this constructor must initialise it
// itself. The factory is held weakly, so a problem does not keep it alive.
ProblemInstanceImpl::ProblemInstanceImpl(Environment& env)
    : EnvObject(env),
      TypeScope(env),
      ExpressionScope(env),
      model_factory_(env.model_factory()->get_shared_ptr()) {}

ProblemInstanceImpl::~ProblemInstanceImpl() {
  // A registered problem may outlive the factory, hence the lock. The members still exist while
  // this body runs, so the content hash can still be computed from `this`.
  if (!shared_) return;
  if (auto factory = model_factory_.lock())
    factory->remove_problem_instance(this);
}

bool ProblemInstanceImpl::has_instance(const std::string& name) const {
  return instances_.count(name) != 0;
}

bool ProblemInstanceImpl::has_label(const std::string& name) const {
  return labels_.count(name) != 0;
}

bool ProblemInstanceImpl::has_name(const std::string& name) const {
  // Objects and labels share one namespace with the names of TypeScope, so add_instance and
  // add_label both reject a name already taken by another kind.
  return TypeScope::has_name(name) || has_label(name) || has_instance(name);
}

void ProblemInstanceImpl::add_instance(std::shared_ptr<InstanceImpl> i) {
  const std::string name = i->name();
  if (has_name(name)) {
    RedefinitionError err;
    err << "Instance '" << name << "' already defined";
    throw err;
  }
  instances_.emplace(name, std::move(i));
}

void ProblemInstanceImpl::add_label(const std::string& name, Node* e) {
  if (has_name(name)) {
    RedefinitionError err;
    err << "Label '" << name << "' already defined";
    throw err;
  }
  labels_.emplace(name, e);
}

void ProblemInstanceImpl::add_labels_ordering(Node* first, Node* second) {
  labels_orderings_.emplace(first, second);
}

void ProblemInstanceImpl::add_metric(std::shared_ptr<PlanQualityMetric> m) {
  metrics_.push_back(std::move(m));
}

void ProblemInstanceImpl::add_action_cost(std::shared_ptr<ActionImpl> action,
                                          Node* cost) {
  for (const auto& m : metrics_) {
    if (m->kind == MINIMIZE_ACTION_COST) {
      // The cast relies on the kind naming the class. `action` can be moved inside the loop
      // because the function returns straight after.
      static_cast<MinimizeActionCost&>(*m).add_cost(std::move(action), cost);
      return;
    }
  }
  auto m = std::make_shared<MinimizeActionCost>();
  m->add_cost(std::move(action), cost);
  metrics_.push_back(std::move(m));
}

const ProblemInstanceImpl::InstanceTable& ProblemInstanceImpl::instances(
    const std::shared_ptr<TypeBase>& type) const {
  // Types are keyed by pointer, so two equal but distinct type objects get separate entries. An
  // entry is filled once and kept, even when empty, so objects have to be added before the first
  // request for a type.
  auto found = instances_by_type_.find(type);
  if (found != instances_by_type_.end()) return found->second;
  InstanceTable& entry = instances_by_type_[type];
  for (const auto& [name, i] : instances_)
    if (is_instance_of(*i, type)) entry.emplace(name, i);
  return entry;
}

std::unordered_set<Node*> ProblemInstanceImpl::all_ground_fluents(
    bool only_boolean) {
  // Only the problem's own fluents are enumerated below, so a type that declares fluents, actions
  // or types of its own is refused rather than partly covered.
  for (const auto& [name, t] : user_types()) {
    if (!t->actions().empty() || !t->user_types().empty() ||
        !t->fluents().empty())
      throw InvalidParameterError("The problem instance is not flat!");
  }
  // The instances are read through an owning pointer to the problem.
  std::shared_ptr<ProblemInstanceImpl> self = shared_from_this();
  const InstanceTable& objects = self->instances_;
  ExpressionFactory& ef = env().expression_factory();
  std::unordered_set<Node*> result;
  for (const auto& [name, f] : fluents()) {
    if (only_boolean && f->type()->kind() != TypeBase::BOOLEAN) continue;
    // Same result as the general path, where an empty product of sizes is 1 and yields one
    // reference without arguments.
    if (!f->has_parameters()) {
      result.insert(ef.make_fluent_reference(f, {}));
      continue;
    }
    std::vector<std::shared_ptr<TypeBase>> types;
    std::vector<std::uint64_t> sizes;
    std::uint64_t combinations = 1;
    for (const auto& p : f->parameters()) {
      auto t = p->type();
      // Must precede domain_size, which reads both bounds of an integer type to count its values.
      if (!t->is_finite_domain()) {
        throw InvalidParameterError(
            "The problem instance contains a non-groundable fluent.");
      }
      // The check that follows divides instead of multiplying. Sizes 2^32 and 2^32 are refused,
      // because 2^32 exceeds (2^64 - 1) / 2^32 = 2^32 - 1. A size of 0 is let through, which
      // avoids dividing by zero and makes the product 0.
      std::uint64_t size = domain_size(t, objects);
      // A product past 64 bits would wrap and silently drop references.
      if (size != 0 &&
          combinations > std::numeric_limits<std::uint64_t>::max() / size) {
        InvalidParameterError err;
        err << "The fluent '" << f->name()
            << "' has too many ground instances to enumerate";
        throw err;
      }
      combinations *= size;
      types.push_back(std::move(t));
      sizes.push_back(size);
    }
    // Some parameter has no values, so no reference exists. Leaving here also avoids collecting
    // the values of the other parameters, which may be many.
    if (combinations == 0) continue;
    // Each parameter's values are collected once: looking a user-type
    // value up by index walks the instance table, which made the whole
    // enumeration quadratic in the number of objects. Every size is at most
    // `combinations` here, so this costs no more than the enumeration.
    std::vector<std::vector<Node*>> values(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
      values[i] = domain_items(env(), objects, types[i], sizes[i]);
    std::vector<Node*> args(sizes.size());
    for (std::uint64_t k = 0; k < combinations; ++k) {
      // Reads `k` as a mixed-radix number whose lowest digit is the first parameter. With sizes 2
      // and 3, k = 5 gives 5 % 2 = 1, then r = 2 and 2 % 3 = 2, so the arguments are values[0][1]
      // and values[1][2].
      std::uint64_t r = k;
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        args[i] = values[i][r % sizes[i]];
        r /= sizes[i];
      }
      result.insert(ef.make_fluent_reference(f, args));
    }
  }
  return result;
}

bool ProblemInstanceImpl::has_contains() const {
  CheckContainsWalker walker(env(), kContains);
  for (Node* e : expressions())
    if (walker(e)) return true;
  return false;
}

bool ProblemInstanceImpl::has_forall() const {
  CheckContainsWalker walker(env(), kForall);
  for (Node* e : expressions())
    if (walker(e)) return true;
  // One walker for every action: ground actions share most of their
  // sub-expressions.
  for (const auto& [name, a] : actions())
    for (Node* e : a->expressions())
      if (walker(e)) return true;
  for (const auto& [name, t] : user_types())
    if (t->has_forall()) return true;
  return false;
}

bool ProblemInstanceImpl::has_continuous_change() const {
  // A time anchor anywhere in an expression is what counts as continuous change.
  CheckContainsWalker walker(env(), kTimeAnchor);
  for (Node* e : expressions())
    if (walker(e)) return true;
  // One walker for every action: ground actions share most of their
  // sub-expressions.
  for (const auto& [name, a] : actions())
    for (Node* e : a->expressions())
      if (walker(e)) return true;
  for (const auto& [name, t] : user_types())
    if (t->has_continuous_change()) return true;
  return false;
}

bool is_instance_of(const InstanceImpl& instance,
                    const std::shared_ptr<TypeBase>& type) {
  // domain_size, domain_items, domain_item and instances(type) all decide membership here, which
  // keeps their counts and orders in step.
  auto t = instance.type();
  return t->is_equal(type) || t->is_derived_from(type, true);
}

Node* domain_item(Environment& env,
                  const ProblemInstanceImpl::InstanceTable& instances,
                  const std::shared_ptr<TypeBase>& type, std::uint64_t index) {
  // Callers must keep `index` below domain_size: only the user-type case notices one that is too
  // large. A boolean would come out false and an integer would pass the upper bound.
  ExpressionFactory& ef = env.expression_factory();
  switch (type->kind()) {
    case TypeBase::BOOLEAN:
      return ef.make_boolean_constant(index == 0);
    case TypeBase::INTEGER: {
      const auto& t = static_cast<const IntegerTypeBase&>(*type);
      return ef.make_integer_constant(
          t.lower_bound() + integer(static_cast<unsigned long>(index)));
    }
    case TypeBase::RATIONAL:
      return ef.make_rational_constant(
          static_cast<const RationalTypeBase&>(*type).lower_bound());
    case TypeBase::USER_DEFINED: {
      // Counts matching objects in name order. If a and c match but b does not, index 1 passes a,
      // skips b and returns c.
      std::uint64_t seen = 0;
      for (const auto& [name, i] : instances) {
        if (!is_instance_of(*i, type)) continue;
        if (seen == index) return ef.make_instance_reference(i);
        ++seen;
      }
      throw InternalError("Required element is out-of-bounds!");
    }
    default:
      throw InternalError("Found an undefined finite-domain type");
  }
}

Node* domain_item(Environment& env,
                  const ProblemInstanceImpl::InstanceTable& instances,
                  const std::shared_ptr<ParameterImpl>& param,
                  std::uint64_t index) {
  return domain_item(env, instances, param->type(), index);
}

std::size_t ProblemInstanceHash::operator()(
    const ProblemInstanceImpl* p) const {
  std::hash<std::string> string_hash;
  // Hashes names where ProblemInstanceEquality compares pointers too; equal problems have equal
  // names, so they still hash alike. The tables are chained without a separator, so a name moved
  // to the next table can collide, which equality then settles.
  std::uint64_t h = 0;
  for (const auto& [name, i] : p->instances())
    h = hash_combine(h, string_hash(name));
  for (const auto& [name, t] : p->user_types())
    h = hash_combine(h, string_hash(name));
  for (const auto& [name, f] : p->fluents())
    h = hash_combine(h, string_hash(name));
  for (const auto& [name, c] : p->constants())
    h = hash_combine(h, string_hash(name));
  for (const auto& [name, a] : p->actions())
    h = hash_combine(h, string_hash(name));
  for (Node* e : p->expressions()) h = hash_combine(h, node_id(e));
  // Orderings and metrics take part too, so that problems differing there
  // are not merged. The ordering set is unordered: sum its pair hashes.
  std::uint64_t orderings = 0;
  NodePairHash pair_hash;
  for (const auto& o : p->labels_orderings()) orderings += pair_hash(o);
  h = hash_combine(h, orderings);
  for (const auto& m : p->metrics())
    h = hash_combine(h, m == nullptr ? 0 : metric_hash(*m));
  return hash_combine(h, p->no_moving_targets() ? 1 : 0);
}

bool ProblemInstanceEquality::operator()(const ProblemInstanceImpl* a,
                                         const ProblemInstanceImpl* b) const {
  // Whatever the hash mixes in must be compared here, or equal problems could hash differently.
  // Tables match only when both the names and the pointers are the same.
  if (!same_table(a->instances(), b->instances()) ||
      !same_table(a->fluents(), b->fluents()) ||
      !same_table(a->user_types(), b->user_types()) ||
      !same_table(a->constants(), b->constants()) ||
      !same_table(a->actions(), b->actions()))
    return false;
  const auto& ea = a->expressions();
  const auto& eb = b->expressions();
  // std::equal is given no end for the second range, so the sizes have to agree first.
  if (ea.size() != eb.size() || !std::equal(ea.begin(), ea.end(), eb.begin()))
    return false;
  // Set comparison ignores insertion order, as the summed pair hashes do.
  if (a->labels_orderings() != b->labels_orderings()) return false;
  if (a->no_moving_targets() != b->no_moving_targets()) return false;
  const auto& ma = a->metrics();
  const auto& mb = b->metrics();
  if (ma.size() != mb.size()) return false;
  // Metrics are matched by position, so the same metrics in another order make a different
  // problem.
  for (std::size_t i = 0; i < ma.size(); ++i)
    if (!same_metric(ma[i].get(), mb[i].get())) return false;
  return true;
}

}  // namespace vesko::model
