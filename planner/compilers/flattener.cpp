// Flattening runs in three passes over the input problem: the flat types
// (depth-first, pre-order), the problem's own instances, fluents and
// constants re-made over them, then the members of every user type. All
// member fluents and constants are made before any action is rewritten,
// so that an action may reach a member of any type through a scoping
// expression. Expressions are rewritten by an InstantiateWalker (member
// references and scoping) followed by a substituter that puts the re-made
// instances, parameters and symbols in place of the input's.

#include "planner/compilers/flattener.h"

#include <utility>

#include "planner/compilers/finite_domain.h"
#include "planner/compilers/plan_mapping.h"
#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/log.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {
namespace {

template <class... Parts>
void debug(const Parts&... parts) {
  if (Log::reporting_level_ < DEBUG || Log::stream_ == nullptr) return;
  Log line(DEBUG);
  ((*Log::stream_ << parts), ...);
}

// The scope lists the enclosing type names from the outside in: {Robot, Arm} with grip gives
// _Robot_Arm_grip, and an empty scope with Robot gives _Robot.
std::string flat_name(const std::vector<std::string>& scope,
                      const std::string& name) {
  std::string out = "_";
  for (const auto& s : scope) out += s + "_";
  return out + name;
}

[[noreturn]] void missing_cost(const ActionImpl& action) {
  InternalError err("The following action does not have a cost: ");
  err << action.name();
  throw err;
}

// The pointer does not own the metric. Null stands for a problem without action costs, and the
// callers then skip the cost work.
const MinimizeActionCost* cost_metric(const ProblemInstanceImpl& p) {
  return split_metrics(p, nullptr).get();
}

// There is no implicit cost of zero: once a cost metric exists, an action without an entry ends
// the flattening with an error.
Node* cost_of(const MinimizeActionCost& metric,
              const std::shared_ptr<ActionImpl>& action) {
  auto found = metric.costs.find(action);
  if (found == metric.costs.end()) missing_cost(*action);
  return found->second;
}

}  // namespace

// A null `object_reference` serves expressions outside the user types. Bare member references then
// stay as they are, and only scoping expressions lead to the flat members.
InstantiateWalker::InstantiateWalker(Environment& env,
                                     const FluentMap& fluent_map,
                                     const ConstantMap& constant_map,
                                     Node* object_reference,
                                     TypeFlattener flat_type)
    : ExpressionIdentity(env),
      fluent_map_(fluent_map),
      constant_map_(constant_map),
      object_reference_(object_reference),
      flat_type_(std::move(flat_type)) {}

// Inside a member action the object becomes the first argument: battery(x) of type Robot turns
// into _Robot_battery(object, x). A fluent of the problem itself is not in the map and keeps its
// symbol here; the substituter run afterwards exchanges it for the re-made one.
Node* InstantiateWalker::walk_fluent_reference(Node* e) const {
  ExpressionFactory& ef = factory();
  auto fluent = ef.get_fluent_from_reference(e);
  std::vector<Node*> args = child_values(e);
  if (object_reference_ != nullptr) {
    auto flat = fluent_map_.find(fluent);
    if (flat != fluent_map_.end()) {
      args.insert(args.begin(), object_reference_);
      return ef.make_fluent_reference(flat->second, args);
    }
  }
  return ef.make_fluent_reference(fluent, args);
}

// Works as for fluents; the object comes first because the flat constant's table is keyed by
// object and then arguments.
Node* InstantiateWalker::walk_constant_reference(Node* e) const {
  ExpressionFactory& ef = factory();
  auto constant = ef.get_constant_from_reference(e);
  std::vector<Node*> args = child_values(e);
  if (object_reference_ != nullptr) {
    auto flat = constant_map_.find(constant);
    if (flat != constant_map_.end()) {
      args.insert(args.begin(), object_reference_);
      return ef.make_constant_reference(flat->second, args);
    }
  }
  return ef.make_constant_reference(constant, args);
}

// Turns r.battery(x) into _Robot_battery(r, x). The member's own rewritten value is not used,
// because inside a member action it would already carry that action's object as first argument
// instead of r; only its arguments are taken from the memo.
Node* InstantiateWalker::walk_dot(Node* e) const {
  ExpressionFactory& ef = factory();
  Node* member = e->child(1);
  std::vector<Node*> args{child_value(e, 0)};
  for (Node* a : *member) args.push_back(memoized_value(a));
  if (ef.is_fluent_reference(member)) {
    auto flat = fluent_map_.find(ef.get_fluent_from_reference(member));
    if (flat != fluent_map_.end())
      return ef.make_fluent_reference(flat->second, args);
  } else if (ef.is_constant_reference(member)) {
    auto flat = constant_map_.find(ef.get_constant_from_reference(member));
    if (flat != constant_map_.end())
      return ef.make_constant_reference(flat->second, args);
  }
  InternalError err("Invalid right-hand side in scoping: ");
  err << print_expression(e);
  throw err;
}

// Quantified parameters are typed too, so those over a flattened type are made again. The walked
// body still names the old parameters, hence the renaming before the new quantifier is built; with
// no type changed the original parameters are kept.
Node* InstantiateWalker::walk_forall(Node* e) const {
  ExpressionFactory& ef = factory();
  const auto& params = ef.get_parameters_from_forall(e);
  std::vector<Node*> body = child_values(e);
  std::vector<std::shared_ptr<ParameterImpl>> flat_params;
  std::unordered_map<Node*, Node*> renamed;
  for (const auto& p : params) {
    auto type = p->type();
    auto flat = flat_type_(type);
    if (flat == type) {
      flat_params.push_back(p);
      continue;
    }
    flat_params.push_back(std::make_shared<ParameterImpl>(p->name(), flat));
    renamed.emplace(ef.make_parameter_reference(p),
                    ef.make_parameter_reference(flat_params.back()));
  }
  if (renamed.empty()) return ef.make_forall(params, body);
  ExpressionSubstituter rename(env(), renamed, {}, false);
  for (Node*& b : body) b = rename(b);
  return ef.make_forall(flat_params, body);
}

Flattener::Flattener(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

Flattener::~Flattener() = default;

// Returns the very pointer it was given when there is nothing to flatten, and callers compare
// pointers to learn whether a parameter must be re-made. Sets are handled by recursion: a set of
// Robot becomes a set of _Robot, while a set of integers comes back as it is. It reads type_map,
// so build_types must have run.
std::shared_ptr<TypeBase> Flattener::flat_type(
    const std::shared_ptr<TypeBase>& t) const {
  if (t->is_user_defined()) {
    auto found = type_map.find(std::static_pointer_cast<UserTypeImpl>(t));
    return found == type_map.end() ? t : found->second;
  }
  if (t->is_set()) {
    auto element = std::static_pointer_cast<SetTypeBase>(t)->type();
    auto flat = flat_type(element);
    if (flat != element) {
      // Types are held weakly by their users: keep the set type alive until
      // the output problem registers it.
      set_types_.push_back(
          input_problem_->env().model_factory()->make_set_type(flat));
      return set_types_.back();
    }
  }
  return t;
}

// The closure holds `this`, so a walker built with it must not be used after the flattener is
// gone.
InstantiateWalker::TypeFlattener Flattener::type_flattener() const {
  return [this](const std::shared_ptr<TypeBase>& t) { return flat_type(t); };
}

// A type is entered before its nested types, so Robot containing Arm yields _Robot and then
// _Robot_Arm. The name is pushed only for the descent and popped after it, which leaves the scope
// as the caller passed it.
void Flattener::build_types(
    std::vector<std::string>& scope_names,
    std::vector<std::shared_ptr<UserTypeImpl>>& flat_types,
    const TypeScope& scope) {
  ModelFactory& mf = *input_problem_->env().model_factory();
  for (const auto& [name, t] : scope.user_types()) {
    auto flat = mf.make_user_type(flat_name(scope_names, name));
    flat_types.push_back(flat);
    type_map[t] = flat;
    scope_names.push_back(name);
    build_types(scope_names, flat_types, *t);
    scope_names.pop_back();
  }
}

// On entry `scope_names` must already end with the name of `type`, since the flat names are built
// from it. Only declarations and constant values are treated here; actions wait for
// rewrite_actions.
void Flattener::rewrite_members(
    std::vector<std::string>& scope_names,
    std::vector<std::shared_ptr<FluentImpl>>& fluents,
    std::vector<std::shared_ptr<ConstantImpl>>& constants,
    const std::shared_ptr<UserTypeImpl>& type,
    const NodeMap& instance_references, const NodeMap& symbol_references) {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  auto flat = type_map.at(type);
  // The added object parameter comes first, which is the position the walkers fill and back_step
  // and back_post_condition read.
  auto member_parameters =
      [&](const std::vector<std::shared_ptr<ParameterImpl>>& params) {
        std::vector<std::shared_ptr<ParameterImpl>> out{
            std::make_shared<ParameterImpl>("object", flat)};
        for (const auto& p : params)
          out.push_back(
              std::make_shared<ParameterImpl>(p->name(), flat_type(p->type())));
        return out;
      };
  for (const auto& [name, f] : type->fluents()) {
    auto made =
        mf.make_fluent(flat_name(scope_names, name), flat_type(f->type()), {},
                       member_parameters(f->parameters()));
    fluents.push_back(made);
    fluent_map[f] = made;
    reverse_fluent_map[made] = f;
  }
  for (const auto& [name, c] : type->constants()) {
    ExpressionSubstituter s(env, instance_references, symbol_references, false);
    auto value = std::make_shared<FunctionValueImpl>();
    // Explicit values of each instance first, then the defaults: an
    // instance's own default, then the one of the type (context "").
    std::vector<std::pair<std::shared_ptr<InstanceImpl>, Node*>> defaults;
    // The type's table is only remembered during the loop, because the values given for single
    // instances must be entered before it is applied.
    std::shared_ptr<FunctionValueImpl> type_default;
    for (const auto& [context, table] : c->all_values()) {
      if (context.empty()) {
        type_default = table;
        continue;
      }
      auto instance = input_problem_->instances().find(context);
      if (instance == input_problem_->instances().end()) {
        InternalError err("Found a value of constant ");
        err << name << " for the unknown instance " << context;
        throw err;
      }
      Node* object = s(ef.make_instance_reference(instance->second));
      for (const auto& [args, v] : table->assignments()) {
        // For a constant with parameters an empty argument list marks a default, which is set
        // aside. Without parameters it is the plain value and gets the key {object}.
        if (args.empty() && c->has_parameters()) {
          defaults.emplace_back(instance->second, s(v));
          continue;
        }
        std::vector<Node*> key{object};
        for (Node* a : args) key.push_back(s(a));
        value->add_assignment(key, s(v));
      }
    }
    if (type_default != nullptr) {
      // The type's table is copied out to each of its instances, as the flat constant has one
      // table with the object in the key. With 7 for the type and 9 for r1, r1 keeps 9 and r2
      // receives 7.
      for (const auto& [n, i] : input_problem_->instances(type)) {
        Node* object = s(ef.make_instance_reference(i));
        for (const auto& [args, v] : type_default->assignments()) {
          if (args.empty() && c->has_parameters()) {
            defaults.emplace_back(i, s(v));
            continue;
          }
          std::vector<Node*> key{object};
          for (Node* a : args) key.push_back(s(a));
          if (!value->has_assignments(key)) value->add_assignment(key, s(v));
        }
      }
    }
    // Expanded last, so a default fills only keys that no explicit value took, whether given for
    // the instance or for the type.
    if (!defaults.empty()) {
      // A default stands for every combination of the parameters' values.
      std::vector<std::vector<Node*>> domains;
      for (const auto& p : c->parameters()) {
        if (!p->type()->is_finite_domain()) {
          InternalError err("Cannot carry the default value of constant ");
          err << name << " over its parameter " << p->name()
              << ", which has no finite domain";
          throw err;
        }
        // These are still values of the input problem; the substituter maps them to re-made
        // instances when a key is built.
        domains.push_back(domain_values(env, *input_problem_, p->type()));
      }
      // An empty domain makes the product zero, so the loop over k does not run and the modulo
      // never divides by zero.
      std::size_t total = 1;
      for (const auto& d : domains) total *= d.size();
      // Instance defaults were queued before type defaults, and a filled key is skipped, so the
      // instance's own default wins.
      for (const auto& [instance, v] : defaults) {
        std::vector<Node*> key(domains.size() + 1);
        key[0] = s(ef.make_instance_reference(instance));
        for (std::size_t k = 0; k < total; ++k) {
          // k is read as a mixed-radix number whose first digit moves fastest. With domains of 2
          // and 3 values there are 6 keys, and k = 3 picks index 3 % 2 = 1, then 1 % 3 = 1.
          std::size_t r = k;
          for (std::size_t i = 0; i < domains.size(); ++i) {
            key[i + 1] = s(domains[i][r % domains[i].size()]);
            r /= domains[i].size();
          }
          if (!value->has_assignments(key)) value->add_assignment(key, v);
        }
      }
    }
    // The sole context is the empty one, since the instance now stands in each key instead.
    auto made =
        mf.make_constant(flat_name(scope_names, name), flat_type(c->type()), {},
                         member_parameters(c->parameters()), {{"", value}});
    constants.push_back(made);
    constant_map[c] = made;
  }
  for (const auto& [name, nested] : type->user_types()) {
    scope_names.push_back(name);
    rewrite_members(scope_names, fluents, constants, nested,
                    instance_references, symbol_references);
    scope_names.pop_back();
  }
}

// The counterpart of rewrite_members for actions, valid only once fluent_map and constant_map
// cover all types. `instance_references` belongs to the caller and gains the parameters of each
// action; the entries stay there after the return, keyed by the input's parameter references.
void Flattener::rewrite_actions(
    std::vector<std::string>& scope_names,
    std::vector<std::shared_ptr<ActionImpl>>& actions,
    const std::shared_ptr<UserTypeImpl>& type, NodeMap& instance_references,
    const NodeMap& symbol_references, const MinimizeActionCost* metric,
    Costs& costs) {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  auto flat = type_map.at(type);
  for (const auto& [name, a] : type->actions()) {
    // Without this test the effects would vanish, as the flat action is made with none.
    if (!a->simulated_effects().empty())
      throw InternalError(
          "Flattening cannot be applied to problem with simulated effects");
    std::vector<std::shared_ptr<ParameterImpl>> params{
        std::make_shared<ParameterImpl>("object", flat)};
    for (const auto& p : a->parameters()) {
      params.push_back(
          std::make_shared<ParameterImpl>(p->name(), flat_type(p->type())));
      instance_references[ef.make_parameter_reference(p)] =
          ef.make_parameter_reference(params.back());
    }
    ExpressionSubstituter s(env, instance_references, symbol_references, false);
    InstantiateWalker w(env, fluent_map, constant_map,
                        ef.make_parameter_reference(params[0]),
                        type_flattener());
    std::vector<Node*> body;
    // The walker must run before the substituter: its maps are keyed by the input's symbols, and
    // it brings in the object and the flat members, while the substituter then exchanges
    // instances, parameters and the remaining symbols.
    for (Node* e : a->expressions()) body.push_back(s(w(e)));
    auto made = mf.make_action(flat_name(scope_names, name), {},
                               a->is_process(), params, body, {});
    actions.push_back(made);
    action_map[a] = made;
    reverse_action_map[made] = a;
    // A cost may read parameters and members as the body does, so it goes through the same
    // rewriting.
    if (metric != nullptr) costs[made] = s(w(cost_of(*metric, a)));
  }
  for (const auto& [name, nested] : type->user_types()) {
    scope_names.push_back(name);
    rewrite_actions(scope_names, actions, nested, instance_references,
                    symbol_references, metric, costs);
    scope_names.pop_back();
  }
}

void Flattener::do_computation() {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  debug("Flattener started!");
  debug("--> Re-introduce the user-types as a non-structured enumerations");
  std::vector<std::string> scope_names;
  std::vector<std::shared_ptr<UserTypeImpl>> new_user_types;
  build_types(scope_names, new_user_types, *input_problem_);
  // A base type that is not the very object of the problem's table (the
  // front ends make one per declaration) is matched by name at top level.
  for (const auto& [type, flat] : type_map)
    for (const auto& base : type->base_types()) {
      auto flat_base = flat_type(base);
      // An unchanged pointer means that type_map does not know this object. A base that is found
      // neither by pointer nor by name is added as it stands.
      if (flat_base == base && base->is_user_defined()) {
        auto named = input_problem_->user_types().find(
            std::static_pointer_cast<UserTypeImpl>(base)->name());
        if (named != input_problem_->user_types().end())
          flat_base = type_map.at(named->second);
      }
      flat->add_base_type(flat_base);
    }

  debug("--> Re-introduce the top-level instances, fluents and constants");
  NodeMap instance_references, symbol_references;
  std::vector<std::shared_ptr<InstanceImpl>> new_instances;
  // Instances keep their names, and this is what to_input and to_output rely on to switch between
  // the two problems. One whose type is not in type_map is shared by both.
  for (const auto& [name, i] : input_problem_->instances()) {
    auto flat = type_map.find(i->type());
    if (flat == type_map.end()) {
      new_instances.push_back(i);
    } else {
      auto made = mf.make_instance(name, flat->second);
      instance_references[ef.make_instance_reference(i)] =
          ef.make_instance_reference(made);
      new_instances.push_back(made);
    }
    instance_map[name] = new_instances.back();
  }
  // `renamed` collects old and new parameter references for a body that must follow the change;
  // fluents and constants have none and pass null. Parameters whose type stays the same are shared
  // with the input.
  auto flat_parameters =
      [&](const std::vector<std::shared_ptr<ParameterImpl>>& params,
          NodeMap* renamed) {
        std::vector<std::shared_ptr<ParameterImpl>> out;
        for (const auto& p : params) {
          auto type = p->type();
          auto flat = flat_type(type);
          if (flat == type) {
            out.push_back(p);
            continue;
          }
          out.push_back(std::make_shared<ParameterImpl>(p->name(), flat));
          if (renamed != nullptr)
            (*renamed)[ef.make_parameter_reference(p)] =
                ef.make_parameter_reference(out.back());
        }
        return out;
      };
  std::vector<std::shared_ptr<FluentImpl>> new_fluents;
  for (const auto& [name, f] : input_problem_->fluents()) {
    auto made = mf.make_fluent(name, flat_type(f->type()), f->path(),
                               flat_parameters(f->parameters(), nullptr));
    // A reference without arguments stands for the symbol itself in this map, whatever the
    // fluent's number of parameters.
    symbol_references[ef.make_fluent_reference(f, {})] =
        ef.make_fluent_reference(made, {});
    new_fluents.push_back(made);
  }
  std::vector<std::shared_ptr<ConstantImpl>> new_constants;
  for (const auto& [name, c] : input_problem_->constants()) {
    auto params = flat_parameters(c->parameters(), nullptr);
    ExpressionSubstituter s(env, instance_references, symbol_references, false);
    auto value = std::make_shared<FunctionValueImpl>();
    // Every entry, the default (the empty argument list) included.
    if (auto table = c->value())
      for (const auto& [args, v] : table->assignments()) {
        std::vector<Node*> key;
        for (Node* a : args) key.push_back(s(a));
        value->add_assignment(key, s(v));
      }
    auto made = mf.make_constant(name, flat_type(c->type()), c->path(), params,
                                 {{"", value}});
    symbol_references[ef.make_constant_reference(c, {})] =
        ef.make_constant_reference(made, {});
    new_constants.push_back(made);
  }

  const MinimizeActionCost* metric = cost_metric(*input_problem_);
  Costs costs;
  std::vector<std::shared_ptr<ActionImpl>> new_actions;
  for (const auto& [name, t] : input_problem_->user_types()) {
    // Restarts the path at this top-level type, as both rewriting passes expect the type's own
    // name in the scope.
    scope_names.assign({name});
    rewrite_members(scope_names, new_fluents, new_constants, t,
                    instance_references, symbol_references);
  }
  for (const auto& [name, t] : input_problem_->user_types()) {
    scope_names.assign({name});
    rewrite_actions(scope_names, new_actions, t, instance_references,
                    symbol_references, metric, costs);
  }
  scope_names.clear();

  InstantiateWalker walker(env, fluent_map, constant_map, nullptr,
                           type_flattener());
  ExpressionSubstituter global(env, instance_references, symbol_references,
                               false);
  auto rewrite = [&](Node* e) { return global(walker(e)); };
  for (const auto& [name, a] : input_problem_->actions()) {
    if (!a->simulated_effects().empty())
      throw InternalError(
          "Flattening cannot be applied to problem with simulated effects");
    NodeMap renamed;
    auto params = flat_parameters(a->parameters(), &renamed);
    // Renaming is kept apart from the shared substituter because the map holds for this action's
    // parameters only. With no parameter re-made it is empty and the body passes as rewritten.
    ExpressionSubstituter rename(env, renamed, {}, false);
    std::vector<Node*> body;
    for (Node* e : a->expressions()) body.push_back(rename(rewrite(e)));
    auto made =
        mf.make_action(name, a->path(), a->is_process(), params, body, {});
    // Own actions are entered in neither action map: they keep their names, and the mappings find
    // them by name instead.
    new_actions.push_back(made);
    if (metric != nullptr) costs[made] = rename(rewrite(cost_of(*metric, a)));
  }

  debug("--> Rewrite the expressions to get rid of scoping");
  std::vector<Node*> expressions;
  for (Node* e : input_problem_->expressions())
    expressions.push_back(rewrite(e));
  std::vector<std::pair<Node*, Node*>> orderings;
  for (const auto& [a, b] : input_problem_->labels_orderings())
    orderings.emplace_back(rewrite(a), rewrite(b));
  std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
  for (const auto& m : input_problem_->metrics()) {
    switch (m->kind) {
      case MINIMIZE_ACTION_COST: {
        auto made = std::make_shared<MinimizeActionCost>();
        made->costs = costs;
        metrics.push_back(made);
        break;
      }
      case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(std::make_shared<MinimizeExpressionOnFinalValue>(
            rewrite(static_cast<const MinimizeExpressionOnFinalValue&>(*m)
                        .expression)));
        break;
      case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(std::make_shared<MaximizeExpressionOnFinalValue>(
            rewrite(static_cast<const MaximizeExpressionOnFinalValue&>(*m)
                        .expression)));
        break;
      default:
        metrics.push_back(m);
    }
  }
  // forward_action looks up the problem's own actions in this output, so steps using them map
  // forward only after this assignment.
  output_problem_ = mf.make_problem_instance(
      new_actions, new_fluents, new_constants, new_instances, new_user_types,
      expressions, orderings, metrics, input_problem_->no_moving_targets());
  debug("Flattening completed!");
}

// Matches by name, and only when the node is itself an instance reference; numbers, booleans and
// unknown instances come back unchanged.
Node* Flattener::to_input(Node* e) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  if (ef.is_instance_reference(e)) {
    auto found = input_problem_->instances().find(
        ef.get_instance_from_reference(e)->name());
    if (found != input_problem_->instances().end())
      return ef.make_instance_reference(found->second);
  }
  return e;
}

Node* Flattener::to_output(Node* e) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  if (ef.is_instance_reference(e)) {
    auto found = instance_map.find(ef.get_instance_from_reference(e)->name());
    if (found != instance_map.end())
      return ef.make_instance_reference(found->second);
  }
  return e;
}

// All three arguments are rewritten in place. A step _Robot_move(r1, l2) becomes the action move
// on instance r1 with the parameters (l2); an action of the problem itself gets a null instance
// and keeps all its parameters.
void Flattener::back_step(std::shared_ptr<ActionImpl>& action,
                          std::vector<Node*>& parameters,
                          std::shared_ptr<InstanceImpl>& instance) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  instance = nullptr;
  auto member = reverse_action_map.find(action);
  std::vector<Node*> params;
  if (member != reverse_action_map.end()) {
    // A member step may come without parameters; its action is still mapped and the instance stays
    // null.
    if (!parameters.empty()) {
      Node* object = to_input(parameters[0]);
      // to_input returns a node it does not know unchanged, so the object is tested here before it
      // is used as an instance.
      if (!ef.is_instance_reference(object) ||
          !input_problem_->has_instance(
              ef.get_instance_from_reference(object)->name())) {
        InternalError err("Invalid object parameter for action ");
        err << action->name();
        throw err;
      }
      instance = ef.get_instance_from_reference(object);
      for (std::size_t i = 1; i < parameters.size(); ++i)
        params.push_back(to_input(parameters[i]));
    }
    // Replaced only now, because the error above names the flat action.
    action = member->second;
  } else {
    auto own = input_problem_->actions().find(action->name());
    if (own == input_problem_->actions().end())
      throw InternalError("Found an action that is unknown to the flattener!");
    action = own->second;
    for (Node* p : parameters) params.push_back(to_input(p));
  }
  parameters = std::move(params);
}

Node* Flattener::back_post_condition(Node* post) const {
  if (post == nullptr) return nullptr;
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  std::vector<Node*> conjuncts;
  if (ef.is_and(post))
    conjuncts.assign(post->begin(), post->end());
  else
    conjuncts.push_back(post);
  for (Node*& c : conjuncts) {
    if (c->arity() < 2) continue;
    // A first operand with arguments names a fluent (one that does not
    // raises the factory's error).
    Node* lhs = c->child(0);
    // A flat member takes at least its object, so an operand without arguments cannot be one.
    if (lhs->arity() == 0) continue;
    auto member = reverse_fluent_map.find(ef.get_fluent_from_reference(lhs));
    if (member == reverse_fluent_map.end()) continue;
    std::vector<Node*> args;
    for (std::size_t i = 1; i < lhs->arity(); ++i)
      args.push_back(to_input(lhs->child(i)));
    // _Robot_battery(r1) = 5 becomes r1.battery = 5: the first argument moves in front of the dot
    // and the rest stay as arguments.
    c = ef.make_equals(
        ef.make_scoping(to_input(lhs->child(0)),
                        ef.make_fluent_reference(member->second, args)),
        to_input(c->child(1)));
  }
  return ef.make_and(conjuncts);
}

std::shared_ptr<Plan> Flattener::map_back(std::shared_ptr<Plan> plan) const {
  return map_plan(
      plan,
      [&](StepFields& s) {
        back_step(s.action, s.parameters, s.instance);
        s.post_condition = back_post_condition(s.post_condition);
      },
      "Unknown plan kind to be converted by flattener");
}

// The given instance is ignored, since a flat step carries its object as first parameter;
// back_step works on the local copies.
BasicTransformer::Step Flattener::map_back(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  std::shared_ptr<InstanceImpl> instance;
  back_step(action, parameters, instance);
  return {instance, action, parameters};
}

std::shared_ptr<ActionImpl> Flattener::forward_action(
    const std::shared_ptr<ActionImpl>& action) const {
  auto member = action_map.find(action);
  if (member != action_map.end()) return member->second;
  auto own = input_problem_->actions().find(action->name());
  // The pointer comparison rejects a foreign action that merely shares a name. Then the name leads
  // to the flat action, as own actions keep theirs.
  if (output_problem_ != nullptr && own != input_problem_->actions().end() &&
      own->second == action) {
    auto flat = output_problem_->actions().find(action->name());
    if (flat != output_problem_->actions().end()) return flat->second;
  }
  throw InternalError("Found an action that is unknown to the flattener!");
}

// Flattening is one to one, so there is a single step without a condition. The instance moves into
// the first parameter, which back_step undoes: move on r1 with (l2) gives _Robot_move(r1, l2).
std::vector<BasicTransformer::ForwardStep> Flattener::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  auto flat = forward_action(action);
  std::vector<Node*> params;
  if (instance != nullptr)
    params.push_back(to_output(ef.make_instance_reference(instance)));
  for (Node* p : parameters) params.push_back(to_output(p));
  return {ForwardStep{nullptr, flat, params, nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> Flattener::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
  return map_time_triggered_plan(*plan, [&](StepFields& s) {
    // The vector is a temporary, and `auto` without a reference copies its one element before it
    // goes away. The fields of `s` are read here before the lines below overwrite them.
    auto [i, action, params, node] =
        map_forward(s.instance, s.action, s.parameters)[0];
    s.action = action;
    s.parameters = params;
    s.post_condition = nullptr;
    s.instance = nullptr;
  });
}

}  // namespace vesko::model
