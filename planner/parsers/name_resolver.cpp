// The name resolver binds the names of a parsed problem in two passes.
//
// The type pass replaces every placeholder type in a declaration or an
// inheritance statement by the declared type: problem-level declarations
// are rebuilt through the model factory, the members of user types are
// replaced in place. Type names are bound in one table with scoped
// rebinding: entering a user type binds its nested types (and the set
// types over them), leaving it restores what they hid.
//
// The expression pass first gathers the values of constants from their
// initialisations (c := v, [start] c := v, [0] c := v, o.c := v), then
// substitutes the unresolved symbols of every statement, action and user
// type, innermost scope first: action parameters, the members of the
// enclosing user types, then the problem's fluents, constants and
// instances. Label orderings and metrics are rebuilt over the results.

#include "planner/parsers/name_resolver.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/type_checker.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/parsers/resolver_substituter.h"

namespace vesko {

namespace {

using model::ActionImpl;
using model::ConstantImpl;
using model::FluentImpl;
using model::InstanceImpl;
using model::ParameterImpl;
using model::ProblemInstanceImpl;
using model::TypeBase;
using model::UserTypeImpl;
using TypeTable = NameResolver::TypeTable;
using NodeMap = NameResolver::NodeMap;

constexpr int kForallKind = 44;

// Set types share the table with plain names, so "Robot" is looked up as such and its set type as
// "set(Robot)". Binding and lookup both have to build the key here.
std::string set_key(const std::string& name) { return "set(" + name + ")"; }

const std::string& placeholder_name(const std::shared_ptr<TypeBase>& t) {
  // The cast is not checked, so `t` must be a placeholder; callers test `is_unresolved` first.
  // This is the bare name as written, not the "unresolved<...>" text of `reference_name`. The
  // reference is valid only while the type lives.
  return std::dynamic_pointer_cast<UserTypeImpl>(t)->name();
}

// Binds `name` for the current scope, recording the binding it hides (the
// first one, should the scope bind the name twice) or that it is new.
template <class Map, class Key, class Value>
void scoped_bind(Map& table, Map& shadowed, std::vector<Key>& added,
                 const Key& key, Value value) {
  auto it = table.find(key);
  if (it != table.end()) {
    // `emplace` leaves an earlier record alone, so the binding from outside the scope survives a
    // second bind. With Robot bound to X outside, binding it to Y and then to Z records X only.
    shadowed.emplace(key, it->second);
    it->second = std::move(value);
  } else {
    added.push_back(key);
    table.emplace(key, std::move(value));
  }
}

template <class Map, class Key>
void leave_scope(Map& table, const Map& shadowed,
                 const std::vector<Key>& added) {
  // Restoring has to come before erasing. A name that is new in the scope and bound twice is in
  // both lists, with its first inner value in `shadowed`; the erasure then removes what the
  // restoring loop has just put back.
  for (const auto& [key, value] : shadowed) table[key] = value;
  for (const auto& key : added) table.erase(key);
}

void add_type(TypeTable& types, TypeTable& shadowed_types,
              std::vector<std::string>& added_type_names,
              const std::string& name, std::shared_ptr<TypeBase> type) {
  scoped_bind(types, shadowed_types, added_type_names, name, std::move(type));
}

void add_subs(NodeMap& subs, NodeMap& saved_subs, std::vector<Node*>& added,
              Node* key, Node* value) {
  scoped_bind(subs, saved_subs, added, key, value);
}

template <class T>
std::shared_ptr<TypeBase> resolve_type(const T& object,
                                       const TypeTable& types) {
  // Three cases: a placeholder is looked up by its name, a set over a placeholder by its set key,
  // and the rest is returned unchanged. The result depends on the scopes bound in `types` at the
  // time of the call.
  std::shared_ptr<TypeBase> type = object->type();
  if (type->is_unresolved()) {
    const std::string& name = placeholder_name(type);
    auto it = types.find(name);
    if (it == types.end()) {
      UnresolvedSymbolError err(name);
      err << ": type unknown";
      throw err;
    }
    return it->second;
  }
  if (type->is_set()) {
    auto set = std::dynamic_pointer_cast<model::SetTypeBase>(type);
    if (!set) throw InternalError("");
    auto element = set->type();
    // A set over a type that is already bound needs no lookup.
    if (!element->is_unresolved()) return type;
    const std::string& name = placeholder_name(element);
    auto it = types.find(set_key(name));
    // The table holds ready-made set types, so the set over a nested type is found under the same
    // scoping rules as the type itself.
    if (it == types.end()) {
      UnresolvedSymbolError err(name);
      err << ": type unknown";
      throw err;
    }
    return it->second;
  }
  return type;
}

// Replaces the placeholder base types of `type` by the types they name.
void resolve_inheritance(const std::shared_ptr<UserTypeImpl>& type,
                         const TypeTable& types) {
  // A copy, because `resolve_base_type` erases from and inserts into the set that would otherwise
  // be walked.
  const auto bases = type->base_types();
  for (const auto& base : bases) {
    if (!base->is_unresolved()) continue;
    const std::string& name = placeholder_name(base);
    auto it = types.find(name);
    if (it == types.end()) {
      UnresolvedSymbolError err(name);
      err << ": unknown type used in inheritance statement";
      throw err;
    }
    type->resolve_base_type(base, it->second);
  }
}

// A constant initialisation: the constant, the argument tuple, the value
// and the instance of a scoped o.c := v.
struct ConstantAssign {
  // Null when the expression is no initialisation; callers test this field before they use the
  // others.
  std::shared_ptr<ConstantImpl> constant;
  std::vector<Node*> arguments;
  Node* value = nullptr;
  // Null for a plain c := v.
  std::shared_ptr<InstanceImpl> instance;
};

[[noreturn]] void invalid_initialization(Node* printed) {
  InvalidParameterError err("Found an invalid initialization");
  err << "of constant: " << print_expression(printed);
  throw err;
}

// The arguments of the constant reference `ref`; "*" is allowed as the last
// one and stands for no argument.
std::vector<Node*> initialised_arguments(model::ExpressionFactory& f, Node* ref,
                                         Node* printed) {
  // For c(r1, *) the result is {r1}: the star is unresolved but stands last. In c(*, r1) the star
  // is not last and the initialisation is rejected, as is one with a name still unresolved. The
  // arguments must therefore have gone through a substituter before.
  std::vector<Node*> args;
  for (std::size_t i = 0; i < ref->arity(); ++i) {
    Node* a = ref->child(i);
    if (f.is_unresolved_symbol(a)) {
      if (f.get_name_from_unresolved_symbol(a) == "*" && i + 1 == ref->arity())
        continue;
      invalid_initialization(printed);
    }
    args.push_back(a);
  }
  return args;
}

// The assignment of c := v, [start] c := v or [0] c := v; null for any
// other expression.
Node* initialisation_assign(model::ExpressionFactory& f, Node* e) {
  Node* assign = nullptr;
  if (f.is_assign(e)) {
    assign = e;
  } else if (f.is_temporal_expression(e) && f.is_point_interval(e->child(0)) &&
             f.is_assign(e->child(1))) {
    // The interval is a single point, whose only interesting child is the time itself. [start] and
    // [0] pass, while [5] c := v leaves `assign` null and stays an ordinary statement.
    Node* point = e->child(0)->child(0);
    if (f.is_start_anchor(point) ||
        (f.is_integer_constant(point) &&
         f.get_integer_constant(point) == integer(0)))
      assign = e->child(1);
  }
  // The arity test lets callers read children 0 and 1 without checking again.
  return assign != nullptr && assign->arity() >= 2 ? assign : nullptr;
}

Node* initialisation_target(model::ExpressionFactory& f, Node* e) {
  // Looks at the shape only, so it also works on expressions whose names are not resolved yet.
  Node* assign = initialisation_assign(f, e);
  return assign != nullptr ? assign->child(0) : nullptr;
}

// A resolved target that names a constant: c(...) or o.c(...).
bool is_constant_target(model::ExpressionFactory& f, Node* t) {
  // Child 1 of a scoping is the member, child 0 the object it belongs to.
  return f.is_constant_reference(t) ||
         (f.is_scoping(t) && f.is_constant_reference(t->child(1)));
}

// Expects a resolved expression. An assignment whose left side is still an unresolved symbol, or
// is a fluent, gives the empty result and is not treated as an error.
ConstantAssign get_constant_assign(model::ExpressionFactory& f, Node* e) {
  Node* assign = initialisation_assign(f, e);
  if (assign == nullptr) return {};
  Node* left = assign->child(0);
  Node* right = assign->child(1);
  if (f.is_constant_reference(left))
    return {f.get_constant_from_reference(left),
            initialised_arguments(f, left, left), right, nullptr};
  if (f.is_scoping(left) && f.is_constant_reference(left->child(1))) {
    // A scoped initialisation needs a definite instance, because its name later selects the table
    // that the value is stored in.
    if (!f.is_instance_reference(left->child(0))) invalid_initialization(e);
    Node* ref = left->child(1);
    return {f.get_constant_from_reference(ref),
            initialised_arguments(f, ref, ref), right,
            f.get_instance_from_reference(left->child(0))};
  }
  return {};
}

// Whether a value of type `given` may be stored where `declared` is
// expected: the same type, two integer or two rational types, an integer
// for a rational, or an object of a subtype for its supertype.
bool is_assignable(const std::shared_ptr<TypeBase>& declared,
                   const std::shared_ptr<TypeBase>& given) {
  // The relation has a direction: an integer may be given for a rational, but a rational for a
  // declared integer falls through to false.
  if (declared->is_equal(given)) return true;
  if (declared->is_integer() && given->is_integer()) return true;
  if (declared->is_rational() && (given->is_rational() || given->is_integer()))
    return true;
  // The search is transitive: with C < B < A, a C is accepted where an A is declared, and an A
  // where a C is declared is not.
  if (declared->is_user_defined() && given->is_user_defined())
    return std::dynamic_pointer_cast<UserTypeImpl>(given)->is_derived_from(
        declared, true);
  return false;
}

}  // namespace

// What the type pass hands to the expression pass: declarations with their types bound, next to
// statements and metric expressions whose names are still unresolved.
struct NameResolver::TypedProblem {
  struct Action {
    // The action as parsed. It supplies the statements and is the key of its cost, while
    // `parameters` holds the rebuilt parameters that replace its own.
    std::shared_ptr<ActionImpl> source;
    std::vector<std::shared_ptr<ParameterImpl>> parameters;
  };
  std::vector<Action> actions;
  std::vector<std::shared_ptr<FluentImpl>> fluents;
  std::vector<std::shared_ptr<ConstantImpl>> constants;
  std::vector<std::shared_ptr<InstanceImpl>> instances;
  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  // The set types over the user types, which a problem would hold.
  std::vector<std::shared_ptr<model::SetTypeBase>> set_types;
  std::vector<Node*> expressions;
  std::vector<std::shared_ptr<model::PlanQualityMetric>> metrics;
};

NameResolver::NameResolver(Environment& env)
    : EnvObject(env), boolean_type(env.model_factory()->make_boolean_type()) {}

NameResolver::~NameResolver() = default;

std::shared_ptr<ProblemInstanceImpl> NameResolver::operator()(
    std::shared_ptr<ProblemInstanceImpl> problem) const {
  // The types have to be bound first, since the references made in the expression pass point to
  // the rebuilt fluents, constants and parameters. User types are changed in place, so the problem
  // passed in does not keep its raw form.
  return resolve_expressions(resolve_types(std::move(problem)));
}

// ---------------------------------------------------------------------------
// The type pass.

// The top-level actions keep their statements for the expression pass,
// which makes each once; their costs stay keyed by them.
NameResolver::TypedProblem NameResolver::resolve_types(
    std::shared_ptr<ProblemInstanceImpl> problem) const {
  auto& mf = *env().model_factory();
  TypedProblem typed;
  typed.expressions.assign(problem->expressions().begin(),
                           problem->expressions().end());
  TypeTable types;
  // All top-level types are bound before a base or member is looked at, so a declaration may use a
  // type that is written further down.
  for (const auto& [name, type] : problem->user_types()) {
    types[name] = type;
    types[set_key(name)] = mf.make_set_type(type);
  }
  // Bound after the loop, so "object" means the built-in type here even if a user type has that
  // name.
  types["object"] = mf.make_object_type();
  {
    std::vector<std::shared_ptr<UserTypeImpl>> scope;
    for (const auto& [name, type] : problem->user_types())
      scope.push_back(type);
    // Has to run before the bases are linked. Types own their bases through shared pointers, so a
    // linked cycle would keep its types alive for good.
    check_inheritance(scope, types);
  }
  for (const auto& [name, type] : problem->user_types())
    resolve_inheritance(type, types);

  const std::vector<std::string> top_path;
  // An empty path marks a declaration of the problem itself; members of user types get the names
  // of the enclosing types instead.
  for (const auto& [name, c] : problem->constants())
    typed.constants.push_back(resolve_constant(c, types, top_path));
  for (const auto& [name, f] : problem->fluents())
    typed.fluents.push_back(resolve_fluent(f, types, top_path));

  // Points into the problem's own metric, which `problem` keeps alive during this pass.
  const model::MinimizeActionCost* cost = nullptr;
  for (const auto& m : problem->metrics()) {
    if (m->kind != model::MINIMIZE_ACTION_COST) {
      typed.metrics.push_back(m);
    } else if (cost != nullptr) {
      throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
    } else {
      cost = static_cast<const model::MinimizeActionCost*>(m.get());
    }
  }
  std::shared_ptr<model::MinimizeActionCost> new_cost;
  if (cost != nullptr) new_cost = std::make_shared<model::MinimizeActionCost>();

  for (const auto& [name, a] : problem->actions()) {
    // Only the parameters are rebuilt here. The new action is made in the expression pass, once
    // its statements are resolved.
    typed.actions.push_back({a, resolve_parameters(a->parameters(), types)});
    if (cost != nullptr) {
      // Once there is a cost metric, each top-level action needs an entry in it; a missing one is
      // an error and does not count as zero.
      auto it = cost->costs.find(a);
      if (it == cost->costs.end()) {
        InternalError err("The following action does not have a cost: ");
        err << a->name();
        throw err;
      }
      new_cost->costs.emplace(a, it->second);
    }
  }
  // Added while still incomplete: the loop over the user types below fills the same object through
  // the raw pointer.
  if (new_cost) typed.metrics.push_back(new_cost);

  for (const auto& [name, i] : problem->instances())
    typed.instances.push_back(resolve_instance(i, types));

  std::vector<std::string> path;
  for (const auto& [name, type] : problem->user_types()) {
    // The path names the types around a member: for a type B nested in A, the members of B are
    // made with the path A, B. Each push is undone right after the type is done, so siblings do
    // not see each other's names.
    path.push_back(name);
    resolve_types(type, types, path, cost, new_cost.get());
    path.pop_back();
    typed.user_types.push_back(type);
    typed.set_types.push_back(mf.make_set_type(type));
  }
  // Runs on the statements as parsed, as labels do not depend on types or on other names.
  check_labels(*problem, typed.expressions);
  return typed;
}

void NameResolver::check_labels(const ProblemInstanceImpl& problem,
                                const std::vector<Node*>& expressions) const {
  auto& f = env().expression_factory();
  std::set<std::string> seen;
  for (Node* e : expressions) {
    // Labels are read from temporal expressions over a `contains` interval only; an empty label
    // means that the statement has none.
    if (!f.is_temporal_expression(e) || !f.is_contains(e->child(0))) continue;
    const std::string& label = f.get_label_from_contains(e->child(0));
    if (label.empty()) continue;
    // A label shares the namespace of the problem's declarations. The first use of a label enters
    // `seen`, so a second statement with the same label fails the insertion and is reported.
    if (problem.has_name(label) || !seen.insert(label).second) {
      RedefinitionError err;
      err << "Label '" << label << "' already defined";
      throw err;
    }
  }
}

void NameResolver::check_inheritance(
    const std::vector<std::shared_ptr<UserTypeImpl>>& scope,
    const TypeTable& types) const {
  std::vector<const TypeBase*> roots;
  for (const auto& t : scope) roots.push_back(t.get());
  auto cycle = model::find_type_cycle(
      roots, [&](const TypeBase* t, std::vector<const TypeBase*>& out) {
        auto user = dynamic_cast<const UserTypeImpl*>(t);
        if (user == nullptr) return;
        for (const auto& base : user->base_types()) {
          // The types of the checked scope still have placeholder bases, while those of an
          // enclosing scope are already linked. The walk can cross from one to the other, so it
          // follows both kinds.
          if (!base->is_unresolved()) {
            out.push_back(base.get());
            continue;
          }
          // Unknown names are reported when the bases are linked.
          auto it = types.find(placeholder_name(base));
          // An unknown name adds no edge here, so the search goes on and `resolve_inheritance`
          // reports it afterwards.
          if (it != types.end()) out.push_back(it->second.get());
        }
      });
  if (cycle.empty()) return;
  InvalidParameterError err("Found a cycle in the type hierarchy: ");
  err << model::describe_type_cycle(cycle);
  // The declaration read last closes the cycle.
  int line = -1;
  if (lines_ != nullptr) {
    for (const TypeBase* t : cycle) {
      auto it = lines_->find(t);
      if (it != lines_->end()) line = std::max(line, it->second);
    }
  }
  if (line >= 0) err << " at line " << line;
  throw err;
}

void NameResolver::resolve_types(std::shared_ptr<UserTypeImpl> type,
                                 TypeTable& types,
                                 std::vector<std::string>& path,
                                 const model::MinimizeActionCost* cost,
                                 model::MinimizeActionCost* new_cost) const {
  auto& mf = *env().model_factory();
  TypeTable shadowed_types;
  std::vector<std::string> added_type_names;
  // Binds all nested types before bases and members are resolved, as on the top level, so their
  // order of declaration does not matter. A nested type hides an outer one of its name until
  // `leave_scope`.
  for (const auto& [name, nested] : type->user_types()) {
    add_type(types, shadowed_types, added_type_names, name, nested);
    auto set = mf.make_set_type(nested);
    add_type(types, shadowed_types, added_type_names, set_key(name), set);
    type->add_set_type(set);
  }
  // Bound again after the nested types, so that one of them named "object" does not hide the
  // built-in type.
  add_type(types, shadowed_types, added_type_names, "object",
           mf.make_object_type());
  {
    std::vector<std::shared_ptr<UserTypeImpl>> scope;
    for (const auto& [name, nested] : type->user_types())
      scope.push_back(nested);
    check_inheritance(scope, types);
  }
  for (const auto& [name, nested] : type->user_types())
    resolve_inheritance(nested, types);

  // This copy and those of fluents and actions below keep the loops valid, as each step replaces
  // an entry in the type's own scope. They also keep the old objects alive while the new ones are
  // built from them.
  const auto constants = type->constants();
  for (const auto& [name, c] : constants)
    type->resolve_constant(resolve_constant(c, types, path));
  const auto fluents = type->fluents();
  for (const auto& [name, f] : fluents)
    type->resolve_fluent(resolve_fluent(f, types, path));
  const auto actions = type->actions();
  for (const auto& [name, a] : actions) {
    // Binds only the parameter types; the statements are carried over unresolved, and the
    // expression pass replaces the action once more.
    auto rebuilt = resolve_action(a, types, path);
    type->resolve_action(rebuilt);
    // The costs of the type's actions follow them to the rebuilt objects;
    // a missing cost is reported by the expression pass.
    if (cost != nullptr) {
      auto it = cost->costs.find(a);
      // `new_cost` is not null whenever `cost` is set, since the caller creates both under the
      // same condition. The cost expression itself is still unresolved.
      if (it != cost->costs.end()) new_cost->costs.emplace(rebuilt, it->second);
    }
  }
  const auto nested_types = type->user_types();
  for (const auto& [name, nested] : nested_types) {
    path.push_back(name);
    // The bindings of this type are still in place, so nested types can use its types by name.
    resolve_types(nested, types, path, cost, new_cost);
    path.pop_back();
  }
  // Gives the caller back the table as it was, so that the next sibling does not see these nested
  // types.
  leave_scope(types, shadowed_types, added_type_names);
}

std::vector<std::shared_ptr<ParameterImpl>> NameResolver::resolve_parameters(
    const std::vector<std::shared_ptr<ParameterImpl>>& params,
    const TypeTable& types) const {
  std::vector<std::shared_ptr<ParameterImpl>> result;
  result.reserve(params.size());
  // Makes new parameters even where the type was already bound, so the old and new declarations
  // share no parameter objects.
  for (const auto& p : params)
    result.push_back(
        std::make_shared<ParameterImpl>(p->name(), resolve_type(p, types)));
  return result;
}

std::shared_ptr<FluentImpl> NameResolver::resolve_fluent(
    std::shared_ptr<FluentImpl> fluent, const TypeTable& types,
    const std::vector<std::string>& path) const {
  auto type = resolve_type(fluent, types);
  auto params = resolve_parameters(fluent->parameters(), types);
  return env().model_factory()->make_fluent(fluent->name(), type, path, params);
}

std::shared_ptr<ConstantImpl> NameResolver::resolve_constant(
    std::shared_ptr<ConstantImpl> constant, const TypeTable& types,
    const std::vector<std::string>& path) const {
  auto type = resolve_type(constant, types);
  auto params = resolve_parameters(constant->parameters(), types);
  // Keeps the values the constant already has. Those from initialisations are added by a further
  // rebuild in the expression pass.
  return env().model_factory()->make_constant(constant->name(), type, path,
                                              params, constant->all_values());
}

std::shared_ptr<ActionImpl> NameResolver::resolve_action(
    std::shared_ptr<ActionImpl> action, const TypeTable& types,
    const std::vector<std::string>& path) const {
  auto params = resolve_parameters(action->parameters(), types);
  std::vector<Node*> expressions(action->expressions().begin(),
                                 action->expressions().end());
  // `path` replaces the path of the parsed action. The expression pass reads it back from the
  // rebuilt action when it makes the final one.
  return env().model_factory()->make_action(
      action->name(), path, action->is_process(), params, expressions, {});
}

std::shared_ptr<InstanceImpl> NameResolver::resolve_instance(
    std::shared_ptr<InstanceImpl> instance, const TypeTable& types) const {
  auto type =
      std::dynamic_pointer_cast<UserTypeImpl>(resolve_type(instance, types));
  // An instance needs a user type. If the name resolves to a type of another kind, the cast gives
  // null and the error names the type as unknown.
  if (!type) {
    UnresolvedSymbolError err(instance->type()->name());
    err << ": type unknown";
    throw err;
  }
  return env().model_factory()->make_instance(instance->name(), type);
}

// ---------------------------------------------------------------------------
// The expression pass.

void NameResolver::check_statement(Node* e) const {
  auto type = env().type_checker()(e);
  // Compares addresses with the boolean type fetched in the constructor, so it relies on the
  // factory handing out one shared boolean type.
  if (type.get() != boolean_type.get() && !type->is_void()) {
    TypeCheckingError err("The expression '");
    err << print_expression(e) << "' should be boolean or void, but it is "
        << type->reference_name();
    throw err;
  }
}

void NameResolver::add_constant_subs(const std::shared_ptr<UserTypeImpl>& type,
                                     NodeMap& subs) const {
  auto& f = env().expression_factory();
  for (const auto& [name, c] : type->constants())
    subs[f.make_unresolved_symbol(name, {})] = f.make_constant_reference(c, {});
  // Reaches the constants of nested types at any depth, because a top-level initialisation such as
  // o.c := v can name a member of a nested type.
  for (const auto& [name, nested] : type->user_types())
    add_constant_subs(nested, subs);
}

void NameResolver::resolve_constants(const std::shared_ptr<UserTypeImpl>& type,
                                     const ConstantMap& constant_map) const {
  const auto constants = type->constants();
  for (const auto& [name, c] : constants) {
    // Looks the constant up by object, so `type` must still hold the constants that the type pass
    // made and that the initialisations were gathered under. A constant without a value is an
    // error even if nothing uses it.
    auto it = constant_map.find(c);
    if (it == constant_map.end()) {
      InternalError err("Found an uninitialized constant: ");
      err << name;
      throw err;
    }
    type->resolve_constant(it->second);
  }
  for (const auto& [name, nested] : type->user_types())
    resolve_constants(nested, constant_map);
}

// The substituter's memo holds the action's names only while they are
// bound: it is cleared when they are bound and when they are gone.
std::shared_ptr<ActionImpl> NameResolver::resolve_expressions(
    const ActionImpl& action,
    const std::vector<std::shared_ptr<ParameterImpl>>& params,
    const std::vector<std::string>& path,
    const std::shared_ptr<ActionImpl>& key, NodeMap& subs,
    NameResolverExpressionSubstituter& substituter,
    const model::MinimizeActionCost* cost, CostTable& new_costs) const {
  auto& f = env().expression_factory();
  NodeMap saved_subs;
  std::vector<Node*> added_keys;
  // Parameters are bound last and so hide members and problem names: with a fluent x and a
  // parameter x, x means the parameter until the action is done.
  for (const auto& p : params)
    add_subs(subs, saved_subs, added_keys,
             f.make_unresolved_symbol(p->name(), {}),
             f.make_parameter_reference(p));
  substituter.clear_memoization();
  // Undoes the bindings on exceptions too, so a statement that fails to resolve does not leave
  // parameter names behind in the shared map.
  struct Unbind {
    NodeMap& subs;
    const NodeMap& saved;
    const std::vector<Node*>& added;
    NameResolverExpressionSubstituter& substituter;
    ~Unbind() {
      leave_scope(subs, saved, added);
      substituter.clear_memoization();
    }
  } unbind{subs, saved_subs, added_keys, substituter};

  std::vector<Node*> expressions;
  for (Node* e : action.expressions()) {
    Node* resolved = substituter(e);
    // Tested on the resolved node, as the target is a constant reference only after substitution.
    // An action can therefore use constants but not initialise them.
    if (get_constant_assign(f, resolved).constant) {
      InternalError err("It is allowed to assign a value to a ");
      err << "constant only in the top level scope";
      throw err;
    }
    check_statement(resolved);
    expressions.push_back(resolved);
  }
  auto resolved = env().model_factory()->make_action(
      action.name(), path, action.is_process(), params, expressions, {});
  if (cost != nullptr) {
    // The lookup uses the action from the type pass, the new entry the final action. The cost is
    // resolved here, while the parameters are still bound, so a cost may depend on them.
    auto it = cost->costs.find(key);
    if (it == cost->costs.end()) {
      InternalError err("The following action does not have a cost: ");
      err << action.name();
      throw err;
    }
    new_costs.emplace(resolved, substituter(it->second));
  }
  return resolved;
}

void NameResolver::resolve_expressions(
    std::shared_ptr<UserTypeImpl> type, NodeMap& subs, TypeTable& types,
    NameResolverExpressionSubstituter& substituter,
    const model::MinimizeActionCost* cost, CostTable& new_costs) const {
  auto& f = env().expression_factory();
  NodeMap saved_subs;
  std::vector<Node*> added_keys;
  // Binding the members calls for no memo clearing here: in this method the substituter runs only
  // through the action overload, which clears the memo before its first use.
  for (const auto& [name, fl] : type->fluents())
    add_subs(subs, saved_subs, added_keys, f.make_unresolved_symbol(name, {}),
             f.make_fluent_reference(fl, {}));
  for (const auto& [name, c] : type->constants())
    add_subs(subs, saved_subs, added_keys, f.make_unresolved_symbol(name, {}),
             f.make_constant_reference(c, {}));
  for (const auto& [name, nested] : type->user_types()) {
    types[name] = nested;
    // Nested types are done while this type's members are bound, so their actions can use them.
    // Each nested call removes its own bindings before it returns, and the actions below see this
    // type's names again.
    resolve_expressions(nested, subs, types, substituter, cost, new_costs);
  }
  // A copy, as each resolved action replaces its entry in the scope. The parameters passed below
  // are the action's own, because the type pass has already rebuilt actions of user types.
  const auto actions = type->actions();
  for (const auto& [name, a] : actions)
    type->resolve_action(resolve_expressions(
        *a, a->parameters(), a->path(), a, subs, substituter, cost, new_costs));
  leave_scope(subs, saved_subs, added_keys);
}

std::shared_ptr<ProblemInstanceImpl> NameResolver::resolve_expressions(
    const TypedProblem& problem) const {
  auto& f = env().expression_factory();
  auto& mf = *env().model_factory();
  auto& checker = env().type_checker();

  // Stages 1 and 2 run in their own block, so that the memo tables of
  // their walkers are gone before the main pass.
  TypeTable types;
  // One entry per initialised constant, then one value table per instance name, so that o1.c := 1
  // and o2.c := 2 do not collide.
  std::map<std::shared_ptr<ConstantImpl>,
           std::map<std::string, std::shared_ptr<model::FunctionValueImpl>>>
      constant_values;
  std::vector<Node*> statements;
  std::vector<Node*> ordering_statements;
  {
    // Stage 1: the names an initialisation may use.
    NodeMap init_subs;
    // Holds constants and instances but no fluents, as an initialisation can be built from these
    // alone.
    for (const auto& c : problem.constants)
      init_subs[f.make_unresolved_symbol(c->name(), {})] =
          f.make_constant_reference(c, {});
    for (const auto& type : problem.user_types) {
      add_constant_subs(type, init_subs);
      types[type->name()] = type;
    }
    for (const auto& i : problem.instances)
      init_subs[f.make_unresolved_symbol(i->name(), {})] =
          f.make_instance_reference(i);
    const TypeTable no_types;
    NameResolverExpressionSubstituter init_substituter(env(), init_subs,
                                                       no_types);

    // Stage 2: the initialisations, gathered into one value table per
    // constant and instance name.
    model::CheckContainsWalker has_forall(env(), kForallKind);
    for (Node* e : problem.expressions) {
      // Only an assignment whose target resolves to a constant can be an
      // initialisation, so the rest of a statement is resolved only then.
      // A statement whose names this stage cannot resolve (a scoping over a
      // fluent, which is not bound here) is no initialisation; the main
      // substituter resolves or rejects it with the other statements.
      Node* r = e;
      Node* target = initialisation_target(f, e);
      if (target != nullptr && !has_forall(e)) {
        try {
          // Resolves the target alone first and the whole statement only if it names a constant.
          // An ordinary fluent assignment thus costs little here and is left to the main pass.
          if (is_constant_target(f, init_substituter(target)))
            r = init_substituter(e);
        } catch (const VeskoError&) {
          r = e;
        }
      }
      ConstantAssign init = get_constant_assign(f, r);
      if (!init.constant) {
        // An ordering such as l1 < l2 is set aside, as the statements that it refers to have not
        // been resolved yet and may come later in the text.
        if (f.is_lt(e) && f.is_label_reference(e->child(0)) &&
            f.is_label_reference(e->child(1)))
          ordering_statements.push_back(e);
        else
          statements.push_back(e);
        continue;
      }
      const auto& c = init.constant;
      model::ExpressionSimplifier simplifier(env());
      // The simplified value is what gets type-checked and stored.
      Node* value = simplifier(init.value);
      const std::string key = init.instance ? init.instance->name() : "";
      const auto& params = c->parameters();
      for (std::size_t i = 0; i < init.arguments.size(); ++i) {
        // More arguments than parameters is an error. Fewer pass this loop: c(r1, *) arrives with
        // one argument for two parameters, and only r1 is checked.
        if (i >= params.size() ||
            !is_assignable(params[i]->type(), checker(init.arguments[i]))) {
          TypeCheckingError err("Found constant assignment having ");
          err << "non-compatible parameters: " << print_expression(r);
          throw err;
        }
      }
      if (!is_assignable(c->type(), checker(value))) {
        TypeCheckingError err("Found an constant assign having ");
        err << "non-compatible operands: " << print_expression(r);
        throw err;
      }
      auto& tables = constant_values[c];
      auto it = tables.find(key);
      if (it == tables.end()) {
        auto table = std::make_shared<model::FunctionValueImpl>();
        table->add_assignment(init.arguments, value);
        tables.emplace(key, table);
      } else if (!c->has_parameters() ||
                 it->second->has_assignments(init.arguments)) {
        // Reached by a second value for a constant without parameters, or for the same arguments
        // and instance: c(r1) := 1 followed by c(r1) := 2 fails.
        InternalError err("It is forbidden to assign a value");
        err << " to a constant more than one time";
        throw err;
      } else {
        // A new argument tuple joins the existing table, so c(r1) := 1 and c(r2) := 2 end up in
        // one table.
        it->second->add_assignment(init.arguments, value);
      }
    }
  }

  // Stage 3: the constants, rebuilt with their values.
  ConstantMap constant_map;
  // Maps each constant of the type pass to a copy that carries its values. Constants that were
  // never initialised get no entry, which is how they are found out later.
  for (const auto& [c, values] : constant_values)
    constant_map[c] = mf.make_constant(c->name(), c->type(), c->path(),
                                       c->parameters(), values);
  // Must come before the members are bound in stage 4; otherwise the references would point to the
  // constants without values.
  for (const auto& type : problem.user_types)
    resolve_constants(type, constant_map);

  // Stage 4: the problem's names, its user types and its actions.
  NodeMap subs;
  NodeMap saved_subs;
  std::vector<Node*> added_keys;
  std::vector<std::shared_ptr<FluentImpl>> new_fluents;
  for (const auto& fl : problem.fluents) {
    new_fluents.push_back(fl);
    add_subs(subs, saved_subs, added_keys,
             f.make_unresolved_symbol(fl->name(), {}),
             f.make_fluent_reference(fl, {}));
  }
  std::vector<std::shared_ptr<ConstantImpl>> new_constants;
  for (const auto& c : problem.constants) {
    auto it = constant_map.find(c);
    if (it == constant_map.end()) {
      InternalError err("Found an uninitialized constant: ");
      err << c->name();
      throw err;
    }
    new_constants.push_back(it->second);
    // The reference is made to the rebuilt constant, while the lookup above goes by the old one.
    add_subs(subs, saved_subs, added_keys,
             f.make_unresolved_symbol(c->name(), {}),
             f.make_constant_reference(it->second, {}));
  }
  std::vector<std::shared_ptr<InstanceImpl>> new_instances;
  for (const auto& i : problem.instances) {
    new_instances.push_back(i);
    add_subs(subs, saved_subs, added_keys,
             f.make_unresolved_symbol(i->name(), {}),
             f.make_instance_reference(i));
  }
  const model::MinimizeActionCost* cost = nullptr;
  for (const auto& m : problem.metrics) {
    // The other metrics are dealt with in stage 6. This one is needed now, because costs are
    // resolved together with their actions.
    if (m->kind != model::MINIMIZE_ACTION_COST) continue;
    if (cost != nullptr)
      throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
    cost = static_cast<const model::MinimizeActionCost*>(m.get());
  }
  CostTable new_costs;
  // One substituter over `subs` for the whole pass.
  NameResolverExpressionSubstituter substituter(env(), subs, types);
  std::vector<std::shared_ptr<UserTypeImpl>> new_user_types;
  for (const auto& type : problem.user_types) {
    new_user_types.push_back(type);
    // Changes the type in place, so the pointer stored just before stays right, and adds the costs
    // of its actions to `new_costs`.
    resolve_expressions(type, subs, types, substituter, cost, new_costs);
  }
  std::vector<std::shared_ptr<ActionImpl>> new_actions;
  const std::vector<std::string> top_path;
  for (const auto& a : problem.actions)
    new_actions.push_back(resolve_expressions(*a.source, a.parameters, top_path,
                                              a.source, subs, substituter, cost,
                                              new_costs));
  // From here on only the problem's own names are bound, so the statements and the metrics can
  // share one memo.
  substituter.clear_memoization();

  // Stage 5: the statements and the label orderings.
  std::vector<Node*> new_expressions;
  std::map<std::string, Node*> label_table;
  for (Node* e : statements) {
    Node* r = substituter(e);
    check_statement(r);
    new_expressions.push_back(r);
    if (f.is_temporal_expression(r) && f.is_contains(r->child(0))) {
      const std::string& label = f.get_label_from_contains(r->child(0));
      // Maps a label to its resolved statement, the node that also goes into the new problem, so
      // orderings refer to the same nodes.
      if (!label.empty()) label_table[label] = r;
    }
  }
  // An undefined label raises the map's std::out_of_range ("map::at").
  auto labelled = [&](Node* ref) {
    return label_table.at(f.get_name_from_label_reference(ref));
  };
  // Safe to build only after the loop above has filled the table: l1 < l2 becomes the pair of the
  // statements labelled l1 and l2, in that order.
  std::vector<std::pair<Node*, Node*>> orderings;
  for (Node* e : ordering_statements)
    orderings.emplace_back(labelled(e->child(0)), labelled(e->child(1)));

  // Stage 6: the metrics.
  std::vector<std::shared_ptr<model::PlanQualityMetric>> new_metrics;
  for (const auto& m : problem.metrics) {
    switch (m->kind) {
      case model::MINIMIZE_MAKESPAN:
        // Carries no expression to resolve, so the metric object is shared with the input.
        new_metrics.push_back(m);
        break;
      case model::MINIMIZE_ACTION_COST: {
        auto metric = std::make_shared<model::MinimizeActionCost>();
        // Complete at this point, as the actions of the user types and of the problem have all
        // been resolved in stage 4.
        metric->costs = new_costs;
        new_metrics.push_back(metric);
        break;
      }
      case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE: {
        auto* old =
            static_cast<model::MinimizeExpressionOnFinalValue*>(m.get());
        Node* r = substituter(old->expression);
        // The resulting type is not used; the call only lets the type checker reject an ill-typed
        // objective.
        checker(r);
        new_metrics.push_back(
            std::make_shared<model::MinimizeExpressionOnFinalValue>(r));
        break;
      }
      case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE: {
        auto* old =
            static_cast<model::MaximizeExpressionOnFinalValue*>(m.get());
        Node* r = substituter(old->expression);
        checker(r);
        new_metrics.push_back(
            std::make_shared<model::MaximizeExpressionOnFinalValue>(r));
        break;
      }
    }
  }

  // The new problem receives the user types changed in place and otherwise the lists gathered
  // above; the orderings travel separately from the statements.
  return mf.make_problem_instance(new_actions, new_fluents, new_constants,
                                  new_instances, new_user_types,
                                  new_expressions, orderings, new_metrics);
}

}  // namespace vesko
