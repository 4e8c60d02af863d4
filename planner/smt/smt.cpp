// The SMT-based planner: construction, the encoding variables, the horizon
// loop, plan extraction and the optimisation objectives. The formulas of one
// horizon are built in smt_encoding.cpp, the translation of expressions in
// smt_walker.cpp.

#include "planner/smt/smt.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "planner/compilers/flattener.h"
#include "planner/compilers/forall_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/grounding_helpers.h"
#include "planner/compilers/set_compiler.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/model/action.h"
#include "planner/model/anml_printer.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_combine.h"
#include "planner/model/instance.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/smt/formula.h"
#include "planner/smt/smt_walker.h"
#include "planner/smt/solver.h"

namespace vesko {

namespace {

// A part of a variable name: "_" and "$" escaped by "$", so that parts
// joined by "_" can be told apart again.
std::string escaped(const std::string& part) {
  // Distinct parts must give distinct names, because make_variable hands back the existing
  // variable when a name of the same type is known. The parts "a_b" and "c" join to "a$_b_c",
  // while "a" and "b_c" join to "a_b$_c"; unescaped, both would be "a_b_c".
  std::string out;
  out.reserve(part.size());
  for (char c : part) {
    if (c == '_' || c == '$') out += '$';
    out += c;
  }
  return out;
}

// Escaped after printing, since the text of a value can contain an underscore of its own, as in an
// instance name.
std::string printed(Node* value) {
  std::ostringstream out;
  out << print_expression(value);
  return escaped(out.str());
}

std::size_t hash_nodes(std::uint64_t seed, const std::vector<Node*>& nodes) {
  std::uint64_t h = 0;
  for (Node* n : nodes) h = hash_combine(h, n->id());
  return hash_combine(seed, h);
}

}  // namespace

// All six fields take part, because a walker is constructed from all of them. The action may be
// null, for expressions that belong to no action.
std::size_t SmtPlanner::WalkerKeyHash::operator()(const WalkerKey& k) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.action);
  h = hash_combine(h, k.step);
  h = hash_combine(h, k.start_step);
  h = hash_combine(h, k.arg_step);
  h = hash_combine(h, k.horizon);
  return hash_combine(h, k.abstract);
}

std::size_t SmtPlanner::ObjectStepHash::operator()(const ObjectStep& k) const {
  return hash_combine(reinterpret_cast<std::uintptr_t>(k.first), k.second);
}

std::size_t SmtPlanner::GroundKeyHash::operator()(const GroundKey& k) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(std::get<0>(k));
  return hash_combine(hash_nodes(h, std::get<1>(k)), std::get<2>(k));
}

std::size_t SmtPlanner::ParameterKeyHash::operator()(
    const ParameterKey& k) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(std::get<0>(k));
  h = hash_combine(h, reinterpret_cast<std::uintptr_t>(std::get<1>(k)));
  return hash_combine(h, std::get<2>(k));
}

// ---- Construction ----

SmtPlanner::SmtPlanner(Environment& env,
                       std::shared_ptr<model::ProblemInstanceImpl> problem)
    : Planner(env, std::move(problem)), factory_(env) {
  // Read before apply_compilers, which replaces problem_ by the compiled problem; the flag
  // describes the problem as it was given.
  separate_interference_ = problem_->no_moving_targets();
  apply_compilers();
  // Effects, reads and instance numbers are taken from the compiled problem, so these steps have
  // to follow apply_compilers.
  collect_effects();
  if (separate_interference_) collect_reads();
  // Instances are numbered 0, 1, 2 and so on across all types together, so no two share a number.
  // A user-defined value is a real variable equal to one of these constants, and build_plan goes
  // back from the constant to the instance.
  rational n(0);
  for (const auto& [name, i] : problem_->instances()) {
    instance_constants_.emplace(i, factory_.make_rational_constant(n));
    instances_by_value_.push_back(i);
    n += rational(1);
  }
}

SmtPlanner::~SmtPlanner() = default;

std::string SmtPlanner::name() const { return "SMT Planner"; }

// Every stage asks its question of the current problem_, which is the output of the stage before
// it, so what an earlier compiler adds or removes is taken into account. The order in compilers_
// matters later: solve() maps the plan back through them from last to first.
void SmtPlanner::apply_compilers() {
  auto apply = [this](std::shared_ptr<model::BasicTransformer> c) {
    // The output is fetched first because the next line moves c away.
    problem_ = c->output_problem();
    compilers_.push_back(std::move(c));
  };
  if (!model::is_flat(*problem_))
    apply(std::make_shared<model::Flattener>(problem_));
  if (problem_->has_forall())
    apply(std::make_shared<model::ForallCompiler>(problem_));
  if (problem_->has_temporal_uncertainty())
    apply(std::make_shared<model::TemporalUncertaintyCompiler>(problem_));
  // The set compiler is given a ground problem: the grounder runs before it unless the problem is
  // ground already.
  if (problem_->has_sets()) {
    if (!problem_->is_ground(true))
      apply(std::make_shared<model::Grounder>(problem_, false, true));
    apply(std::make_shared<model::SetCompiler>(problem_));
  }
  // Checked after the compilers, on the problem that will be encoded. The throw leaves the
  // constructor, so no planner exists for such a problem.
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");
}

// Files each effect under its fluent. Effects stated by the problem itself are passed with a null
// action, which is how unset_tuples later tells initial values from what actions do. Statements
// for which get_effect returns null are passed over.
void SmtPlanner::collect_effects() {
  model::ExpressionSimplifier simplify(env_);
  model::ExpressionFactory& ef = env_.expression_factory();
  auto collect = [&](Node* statement, const ActionPtr& a) {
    auto effect = get_effect(ef, simplify(statement), a);
    if (effect != nullptr)
      fluent_effects_[effect->fluent.get()].push_back(effect);
  };
  for (Node* s : problem_->expressions()) collect(s, nullptr);
  for (const auto& [name, a] : problem_->actions())
    for (Node* s : a->expressions()) collect(s, a);
}

// What each action reads at its start and at its end: the fluents of its
// conditions there (points, and intervals closed on the left at the start)
// and of its effects' values and target arguments there.
void SmtPlanner::collect_reads() {
  model::ExpressionSimplifier simplify(env_);
  model::ExpressionFactory& ef = env_.expression_factory();
  model::ExpressionFreeVars fluents(env_);
  for (const auto& [name, a] : problem_->actions()) {
    for (Node* statement : a->expressions()) {
      Node* s = simplify(statement);
      // A temporal statement has its interval as child 0 and its body as child 1; other statements
      // have no time at which they read.
      if (!ef.is_temporal_expression(s)) continue;
      Node* interval = s->child(0);
      if (ef.is_contains(interval)) continue;
      Node* at = nullptr;
      // Both branches take the lower bound. An interval open on the left leaves `at` null and is
      // skipped, and so is one whose bound is not a bare start or end anchor.
      if (ef.is_point_interval(interval))
        at = interval->child(0);
      else if (ef.is_closed_interval(interval) ||
               ef.is_right_open_interval(interval))
        at = interval->child(0);
      if (at == nullptr || !(ef.is_start_anchor(at) || ef.is_end_anchor(at)))
        continue;
      bool at_end = ef.is_end_anchor(at);
      std::vector<Node*> read;
      Node* e = s->child(1);
      // The target of an assignment is written, not read, so only its arguments and the assigned
      // value count. For f(g) := h + 1 with fluents f, g and h, the reads are h and g but not f.
      // Assignments to the duration are left out.
      if (Node* assignment = first_assignment(ef, e)) {
        if (ef.is_duration_anchor(assignment->child(0))) continue;
        read.push_back(assignment->child(1));
        for (Node* arg : *assignment->child(0)) read.push_back(arg);
      } else {
        read.push_back(e);
      }
      for (Node* r : read)
        for (Node* ref : fluents(r))
          if (ef.is_fluent_reference(ref)) reads_.push_back({a, at_end, ref});
    }
  }
}

// ---- Encoding variables ----

smt::SmtType* SmtPlanner::smt_type(const TypePtr& type) {
  // The sort chosen here has to agree with the constants a variable is compared with, which is why
  // user-defined types become reals: their instances are rational constants.
  switch (type->kind()) {
    case model::TypeBase::BOOLEAN:
      return factory_.boolean_type();
    case model::TypeBase::INTEGER:
      return factory_.integer_type();
    case model::TypeBase::RATIONAL:
    case model::TypeBase::USER_DEFINED:
      return factory_.real_type();
    default: {
      InternalError err("Unsupported Type: ");
      err << type->reference_name();
      throw err;
    }
  }
}

// Gives the domain of a variable as a formula, or null when there is nothing to restrict, so
// callers must test the result. An integer type from 0 to 5 gives v >= 0 & v <= 5, one with only
// the lower bound gives v >= 0, and a Boolean gives null.
Node* SmtPlanner::smt_type_constraints(Node* variable, const TypePtr& type) {
  auto bounds = [&](bool has_lower, const rational& lower, bool has_upper,
                    const rational& upper) -> Node* {
    Node* lo = has_lower ? factory_.make_ge(
                               variable, factory_.make_rational_constant(lower))
                         : nullptr;
    Node* hi = has_upper ? factory_.make_le(
                               variable, factory_.make_rational_constant(upper))
                         : nullptr;
    if (lo != nullptr && hi != nullptr) return factory_.make_and(lo, hi);
    return lo != nullptr ? lo : hi;
  };
  switch (type->kind()) {
    case model::TypeBase::BOOLEAN:
      return nullptr;
    case model::TypeBase::INTEGER: {
      auto& t = static_cast<const model::IntegerTypeBase&>(*type);
      // The 0 only fills the argument when a bound is absent; the lambda does not look at it
      // unless the flag beside it is set.
      rational lower = t.has_lower_bound() ? rational(t.lower_bound()) : 0;
      rational upper = t.has_upper_bound() ? rational(t.upper_bound()) : 0;
      return bounds(t.has_lower_bound(), lower, t.has_upper_bound(), upper);
    }
    case model::TypeBase::RATIONAL: {
      auto& t = static_cast<const model::RationalTypeBase&>(*type);
      rational lower = t.has_lower_bound() ? t.lower_bound() : rational(0);
      rational upper = t.has_upper_bound() ? t.upper_bound() : rational(0);
      return bounds(t.has_lower_bound(), lower, t.has_upper_bound(), upper);
    }
    case model::TypeBase::USER_DEFINED: {
      // A real variable could take values between the instance numbers, so each instance of the
      // type is listed. A type whose instances are numbered 2 and 3 gives v == 2 | v == 3, and a
      // type without instances gives an OR without children, which is false.
      std::vector<Node*> options;
      for (const auto& [name, i] : problem_->instances(type))
        options.push_back(factory_.make_equals(variable, instance(i)));
      return factory_.make_or(options);
    }
    default: {
      InternalError err("Unsupported Type: ");
      err << type->reference_name();
      throw err;
    }
  }
}

// An instance unknown to the constructor is refused rather than numbered here, because build_plan
// could not find its way back from a number outside instances_by_value_.
Node* SmtPlanner::instance(const std::shared_ptr<model::InstanceImpl>& i) {
  auto it = instance_constants_.find(i);
  if (it == instance_constants_.end()) {
    InternalError err("Found an instance '");
    err << i->name() << "' that has not been translated";
    throw err;
  }
  return it->second;
}

// Adds the domain constraint without a guard, so it holds whatever actions occur. Callers look in
// their own cache first; a variable found there does not add its constraint again.
Node* SmtPlanner::typed_variable(const std::string& name, const TypePtr& type) {
  Node* v = factory_.make_variable(name, smt_type(type));
  Node* c = smt_type_constraints(v, type);
  if (c != nullptr) type_constraints_.push_back(c);
  return v;
}

// Step 0 is the constant 0, which pins the start of the plan without a constraint. Later steps are
// real variables such as "t_3".
Node* SmtPlanner::t(unsigned long step) {
  auto it = t_vars_.find(step);
  if (it != t_vars_.end()) return it->second;
  Node* v = step == 0 ? factory_.make_rational_constant(rational(0))
                      : factory_.make_variable("t_" + std::to_string(step),
                                               factory_.real_type());
  t_vars_.emplace(step, v);
  return v;
}

Node* SmtPlanner::action(const ActionPtr& a, unsigned long step) {
  ObjectStep key{a.get(), step};
  auto it = action_vars_.find(key);
  if (it != action_vars_.end()) return it->second;
  Node* v = factory_.make_variable(
      "action_" + escaped(a->name()) + "_" + std::to_string(step),
      factory_.boolean_type());
  action_vars_.emplace(key, v);
  return v;
}

// Uses a constant when the action fixes its duration to a number, which spares the solver a
// variable. A duration of 5 gives the rational constant 5 at every step; otherwise each step gets
// a real variable of its own.
Node* SmtPlanner::dur(const ActionPtr& a, unsigned long step) {
  ObjectStep key{a.get(), step};
  auto it = dur_vars_.find(key);
  if (it != dur_vars_.end()) return it->second;
  model::ExpressionSimplifier simplify(env_);
  model::ExpressionFactory& ef = env_.expression_factory();
  Node* v = nullptr;
  for (Node* e : a->expressions()) {
    if (!(ef.is_assign(e) || ef.is_equals(e)) ||
        !ef.is_duration_anchor(e->child(0)))
      continue;
    // Simplified first, so that a computed duration such as 2 + 3 can still be recognised as a
    // constant. Integer results are turned into rationals to match the real sort of the duration
    // variables.
    Node* value = simplify(e->child(1));
    if (ef.is_rational_constant(value))
      v = factory_.make_rational_constant(ef.get_rational_constant(value));
    else if (ef.is_integer_constant(value))
      v = factory_.make_rational_constant(
          rational(ef.get_integer_constant(value)));
    // The first statement that equates the duration decides. If its value is not a constant, v is
    // still null and the variable below is made.
    break;
  }
  if (v == nullptr)
    v = factory_.make_variable(
        "dur_" + escaped(a->name()) + "_" + std::to_string(step),
        factory_.real_type());
  dur_vars_.emplace(key, v);
  return v;
}

Node* SmtPlanner::fluent(const FluentPtr& f, unsigned long step) {
  ObjectStep key{f.get(), step};
  auto it = fluent_vars_.find(key);
  if (it != fluent_vars_.end()) return it->second;
  Node* v = typed_variable(
      "fluent_" + escaped(f->name()) + "_" + std::to_string(step), f->type());
  fluent_vars_.emplace(key, v);
  return v;
}

// `args` is a ground tuple of planner values, not of formula nodes. Each value becomes one escaped
// part of the name: for a fluent "at", values that print as r1 and l_2, and step 3, the name is
// "fluent_at_r1_l$_2_3".
Node* SmtPlanner::fluent_function(const FluentPtr& f,
                                  const std::vector<Node*>& args,
                                  unsigned long step) {
  GroundKey key{f.get(), args, step};
  auto it = fluent_function_vars_.find(key);
  if (it != fluent_function_vars_.end()) return it->second;
  std::string name = "fluent_" + escaped(f->name());
  for (Node* a : args) name += "_" + printed(a);
  name += "_" + std::to_string(step);
  if (Log::reporting_level_ > INFO) {
    Log line(DEBUG);
    *Log::stream_ << "Created: " << name;
  }
  Node* v = typed_variable(name, f->type());
  fluent_function_vars_.emplace(std::move(key), v);
  return v;
}

// The name and the cache key have no step, so one Boolean per fluent serves all steps.
Node* SmtPlanner::mod_fluent(const FluentPtr& f) {
  auto it = mod_fluent_vars_.find(f.get());
  if (it != mod_fluent_vars_.end()) return it->second;
  std::string name = "mod_fluent_" + escaped(f->name());
  if (Log::reporting_level_ > INFO) {
    Log line(DEBUG);
    *Log::stream_ << "Created: " << name;
  }
  Node* v = factory_.make_variable(name, factory_.boolean_type());
  mod_fluent_vars_.emplace(f.get(), v);
  return v;
}

Node* SmtPlanner::mod_fluent_function(const FluentPtr& f,
                                      const std::vector<Node*>& args) {
  // The step in the key is a fixed 0, as these variables belong to no step; they have a map of
  // their own, so they cannot be confused with values at step 0.
  GroundKey key{f.get(), args, 0};
  auto it = mod_fluent_function_vars_.find(key);
  if (it != mod_fluent_function_vars_.end()) return it->second;
  std::string name = "mod_fluent_" + escaped(f->name());
  for (Node* a : args) name += "_" + printed(a);
  if (Log::reporting_level_ > INFO) {
    Log line(DEBUG);
    *Log::stream_ << "Created: " << name;
  }
  Node* v = factory_.make_variable(name, factory_.boolean_type());
  mod_fluent_function_vars_.emplace(std::move(key), v);
  return v;
}

Node* SmtPlanner::parameter(const ActionPtr& a, const ParameterPtr& p,
                            unsigned long step) {
  ParameterKey key{a.get(), p.get(), step};
  auto it = parameter_vars_.find(key);
  if (it != parameter_vars_.end()) return it->second;
  std::string name = "param_" + escaped(a->name()) + "_" + escaped(p->name()) +
                     "_" + std::to_string(step);
  // Made directly rather than through typed_variable, which would add the domain constraint
  // without a guard.
  Node* v = factory_.make_variable(name, smt_type(p->type()));
  // Guarded by the occurrence: a parameter whose domain is empty only
  // rules out its action, not every horizon.
  Node* c = smt_type_constraints(v, p->type());
  if (c != nullptr)
    type_constraints_.push_back(factory_.make_imply(action(a, step), c));
  parameter_vars_.emplace(key, v);
  return v;
}

// ---- Walkers and fluent values ----

ToSmtWalker* SmtPlanner::to_smt_walker(const ActionPtr& a, unsigned long step,
                                       unsigned long start_step,
                                       unsigned long arg_step,
                                       unsigned long horizon, bool abstract) {
  // The key holds every argument that shapes a translation. Requests that agree in all of them
  // share a walker, which the cache owns; the caller only borrows the pointer.
  WalkerKey key{a.get(), step, start_step, arg_step, horizon, abstract};
  auto it = walker_cache_.find(key);
  if (it != walker_cache_.end()) return it->second.get();
  auto walker = std::make_unique<ToSmtWalker>(
      env_, *this, factory_, a, step, start_step, arg_step, horizon, abstract);
  ToSmtWalker* w = walker.get();
  walker_cache_.emplace(key, std::move(walker));
  return w;
}

Node* SmtPlanner::to_smt(const ActionPtr& a, Node* expression,
                         unsigned long step, unsigned long start_step,
                         unsigned long arg_step, unsigned long horizon,
                         bool abstract) {
  return (*to_smt_walker(a, step, start_step, arg_step, horizon, abstract))(
      expression);
}

const std::vector<std::vector<Node*>>& SmtPlanner::ground_tuples(
    const FluentPtr& f) {
  // Lists all combinations of parameter values, with the first parameter changing fastest. A
  // parameter without values makes the list empty, while a fluent without parameters would have
  // exactly one tuple, the empty one.
  auto it = ground_tuples_.find(f.get());
  if (it != ground_tuples_.end()) return it->second.tuples;
  GroundTuples table;
  std::vector<std::vector<Node*>> items;
  for (const auto& p : f->parameters()) {
    TypePtr type = p->type();
    // The tuples are written out one by one, so an infinite domain cannot be handled and is
    // refused.
    if (!type->is_finite_domain()) {
      InternalError err("Unsupported infinite-domain parameter: ");
      err << p->name();
      throw err;
    }
    unsigned long size = model::domain_size(problem_->instances(), p);
    std::vector<Node*> values;
    if (type->is_user_defined()) {
      for (const auto& [name, i] : problem_->instances(type))
        values.push_back(env_.expression_factory().make_instance_reference(i));
    } else {
      for (unsigned long d = 0; d < size; ++d)
        values.push_back(
            model::domain_item(env_, problem_->instances(), type, d));
    }
    items.push_back(std::move(values));
  }
  // The stride of a parameter is the product of the sizes before it. Sizes 2 and 3 give strides 1
  // and 2 and a count of 6. Tuple 5 then takes value 5 % 2 = 1 of the first parameter and value 5
  // / 2 % 3 = 2 of the second, and 1 * 1 + 2 * 2 leads back to 5.
  std::uint64_t count = 1;
  for (const auto& v : items) {
    table.strides.push_back(count);
    table.sizes.push_back(v.size());
    count *= v.size();
  }
  table.tuples.reserve(count);
  for (std::uint64_t m = 0; m < count; ++m) {
    std::vector<Node*> tuple;
    std::uint64_t r = m;
    for (const auto& v : items) {
      tuple.push_back(v[r % v.size()]);
      r /= v.size();
    }
    table.tuples.push_back(std::move(tuple));
  }
  return ground_tuples_.emplace(f.get(), std::move(table)).first->second.tuples;
}

// Adds to the ground tuples their translation into formula constants, once per fluent. `values`
// runs parallel to `tuples`, and `digits` maps a translated value of parameter i back to its
// position, which lets tuple_chain compute a tuple's number instead of searching for it.
SmtPlanner::GroundTuples& SmtPlanner::ground_tuple_table(const FluentPtr& f,
                                                         bool abstract) {
  ground_tuples(f);
  GroundTuples& table = ground_tuples_.at(f.get());
  if (table.translated) return table;
  // Ground values translate to constants, whatever the walker's tuple.
  std::size_t arity = f->parameters().size();
  table.digits.resize(arity);
  for (std::size_t m = 0; m < table.tuples.size(); ++m) {
    std::vector<Node*> values;
    for (std::size_t i = 0; i < arity; ++i) {
      values.push_back(
          to_smt(nullptr, table.tuples[m][i], 0, 0, 0, 0, abstract));
      table.digits[i].emplace(values.back(),
                              m / table.strides[i] % table.sizes[i]);
    }
    table.values.push_back(std::move(values));
  }
  table.translated = true;
  return table;
}

// Rows are kept per fluent and step and indexed by tuple number, so a repeated access need not
// build and hash the whole argument tuple. g must be below the number of ground tuples.
Node* SmtPlanner::tuple_variable(const FluentPtr& f, std::size_t g,
                                 unsigned long step) {
  TupleRow& row = tuple_rows_[{f.get(), step}];
  if (row.variables.size() <= g) row.variables.resize(ground_tuples(f).size());
  if (row.variables[g] == nullptr)
    row.variables[g] = fluent_function(f, ground_tuples(f)[g], step);
  return row.variables[g];
}

// `requested` only moves forward, so variables are created in tuple order and a tuple already
// passed is not visited again. After a request up to 3, one up to 5 touches 4 and 5, and one up to
// 2 does nothing.
void SmtPlanner::request_tuples(const FluentPtr& f, std::size_t last,
                                unsigned long step) {
  TupleRow& row = tuple_rows_[{f.get(), step}];
  while (row.requested <= last) tuple_variable(f, row.requested++, step);
}

std::size_t SmtPlanner::EncodingKeyHash::operator()(
    const EncodingKey& k) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.fluent);
  return hash_combine(hash_combine(hash_nodes(h, k.args), k.step), k.abstract);
}

// Gives the value of a fluent for translated arguments, which may contain variables. The value is
// an if-then-else chain over the ground tuples; where some tuples have no initial value, the
// condition under which this read has a value is recorded beside it, and defined() collects it
// later.
Node* SmtPlanner::fluent_encoding(const FluentPtr& f, std::vector<Node*>& args,
                                  unsigned long step, bool abstract) {
  if (!f->has_parameters()) return fluent(f, step);
  const auto& tuples = ground_tuples(f);
  if (tuples.empty()) {
    // A parameter without values: the arguments come from an occurrence
    // that can never happen (its domain constraint is false), so any value
    // serves; refusing would make the whole problem unsolvable.
    for (const auto& p : f->parameters())
      if (model::domain_size(problem_->instances(), p) == 0)
        return fluent_function(f, {}, step);
    InternalError err(
        "Found a fluent function applied to parameters that do not match its "
        "declaration: ");
    err << f->name();
    throw err;
  }
  // The key is made of formula nodes. A hit returns at once, since the condition of this read was
  // dealt with when the entry was made.
  EncodingKey key{f.get(), args, step, abstract};
  auto it = encodings_.find(key);
  if (it != encodings_.end()) return it->second;
  Node* result = tuple_chain(f, args, step, abstract);
  const UnsetTuples& unset = unset_tuples(f, abstract);
  const GroundTuples& table = ground_tuple_table(f, abstract);
  bool constant = std::all_of(args.begin(), args.end(),
                              [&](Node* a) { return factory_.is_constant(a); });
  // A chain without a test is the first tuple's variable, which other
  // arguments read too: where the arguments or the tuples may lack a value,
  // the tests of the first tuple keep this read apart.
  if (!constant && factory_.is_variable(result) &&
      (!unset.empty() || std::any_of(args.begin(), args.end(), [&](Node* a) {
        return defined(a) != nullptr;
      }))) {
    // Both branches are the same, so the value does not change, and the answer of may_match does
    // not matter either. The purpose is a node distinct from the bare variable, so that a record
    // made for this read does not spread to others. This relies on the factory not simplifying.
    std::vector<Node*> tests;
    may_match(args, table.values[0], tests);
    result = factory_.make_ite(factory_.make_and(tests), result, result);
  }
  encodings_.emplace(std::move(key), result);
  // With every tuple given initially there is no condition to record for this fluent.
  if (unset.empty()) return result;
  // Defined when the arguments name none of the tuples that are never set,
  // and a tuple that is set later only once it is.
  std::vector<Node*> outside;
  bool missing = false;
  // A tuple that is never set must not be the one the arguments name. If such a tuple has the
  // value 2 and the argument is x, the condition gains !(x == 2). An empty match means the
  // arguments name that tuple for certain, so the read has no value at all.
  for (std::size_t g : unset.never) {
    std::vector<Node*> match;
    if (!may_match(args, table.values[g], match)) continue;
    if (match.empty()) {
      missing = true;
      break;
    }
    outside.push_back(factory_.make_not(factory_.make_and(match)));
  }
  for (std::size_t g = 0; g < unset.later.size() && !missing; ++g) {
    std::vector<Node*> match;
    if (!may_match(args, table.values[unset.later[g]], match)) continue;
    // A tuple set later counts from the moment its set variable is true: the condition is x == 3
    // -> set, or just the set variable when the match is certain.
    Node* set = set_by(f, unset.later[g], step);
    outside.push_back(match.empty()
                          ? set
                          : factory_.make_imply(factory_.make_and(match), set));
  }
  // There are three outcomes: false when the read can have no value, null when nothing is
  // required, and otherwise the conjunction of the requirements.
  Node* condition = missing ? factory_.make_boolean_constant(false)
                    : outside.empty() ? nullptr
                                      : factory_.make_and(outside);
  // A chain is recorded even when it needs nothing, so that the unset
  // tuples' variables inside it are not taken for reads.
  if (condition != nullptr || !constant) record_read(result, condition, args);
  return result;
}

// Compares arguments with one tuple and collects what remains to be tested. Arguments (2, x)
// against (2, 5) leave x == 5; against (3, 5) the answer is false. True with no conditions added
// means a certain match. After false, `conditions` can hold tests from earlier positions and has
// to be thrown away.
bool SmtPlanner::may_match(const std::vector<Node*>& args,
                           const std::vector<Node*>& values,
                           std::vector<Node*>& conditions) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (factory_.is_constant(args[i]) && factory_.is_constant(values[i])) {
      // A pointer comparison is enough, as the factory keeps one node per constant value.
      if (args[i] != values[i]) return false;
    } else {
      conditions.push_back(factory_.make_equals(args[i], values[i]));
    }
  }
  return true;
}

// The chain runs over the tuples in order, the first one its final else
// branch: tuples that a constant argument rules out are skipped, and one
// that every argument names is the result at once. Every tuple passed on
// the way has its variable requested.
Node* SmtPlanner::tuple_chain(const FluentPtr& f,
                              const std::vector<Node*>& args,
                              unsigned long step, bool abstract) {
  const GroundTuples& table = ground_tuple_table(f, abstract);
  // Needs at least one tuple, since 0 - 1 would wrap around. fluent_encoding returns or throws on
  // an empty table before it gets here.
  std::size_t last = table.tuples.size() - 1;
  bool constant = std::all_of(args.begin(), args.end(),
                              [&](Node* a) { return factory_.is_constant(a); });
  if (constant) {
    // Found at once unless it is the first tuple, or none, which leave the
    // first tuple's variable after the whole chain.
    std::size_t m = 0;
    // Adds up position times stride, the reverse of the split in ground_tuples: positions 1 and 2
    // with strides 1 and 2 give tuple 5. SIZE_MAX stands for a constant outside the domain and
    // ends the loop.
    for (std::size_t i = 0; i < args.size() && m != SIZE_MAX; ++i) {
      auto d = table.digits[i].find(args[i]);
      m = d == table.digits[i].end() ? SIZE_MAX
                                     : m + d->second * table.strides[i];
    }
    // Only tuples up to m are requested here, where the two remaining cases request the whole row.
    // Requests create variables and their domain constraints, so the range asked for shows up in
    // the encoding.
    if (m != SIZE_MAX && m != 0) {
      request_tuples(f, m, step);
      return tuple_variable(f, m, step);
    }
    request_tuples(f, last, step);
    return tuple_variable(f, 0, step);
  }
  request_tuples(f, last, step);
  Node* result = tuple_variable(f, 0, step);
  // Each round wraps the chain built so far, which puts the last tuple's test outermost. Three
  // tuples with values v0, v1 and v2 and an argument x give x == v2 ? f2 : (x == v1 ? f1 : f0).
  // The first tuple has no test of its own.
  for (std::size_t g = 1; g <= last; ++g) {
    std::vector<Node*> conditions;
    if (!may_match(args, table.values[g], conditions)) continue;
    result = factory_.make_ite(factory_.make_and(conditions),
                               tuple_variable(f, g, step), result);
  }
  return result;
}

// ---- Values the problem never gives ----

void SmtPlanner::record_read(Node* read, Node* condition,
                             std::vector<Node*> arguments) {
  // The first record of a node stays, because emplace does not overwrite. `arguments` replaces the
  // children of the node when defined() descends, so the variables inside a chain are not examined
  // one by one.
  partial_reads_.emplace(read, PartialRead{condition, std::move(arguments)});
}

// Marks a formula as needing nothing: with a null condition and no arguments, defined() finds
// nothing below it. While no read is recorded defined() answers null anyway, so no entry is made.
void SmtPlanner::record_guarded(Node* formula) {
  if (!partial_reads_.empty()) record_read(formula, nullptr, {});
}

// Returns the condition under which a formula has a value, or null when it has one in any case.
// Answers are stored per node and not computed again, so a read recorded after its node was
// visited does not change the answer.
Node* SmtPlanner::defined(Node* formula) {
  if (partial_reads_.empty()) return nullptr;
  // Post-order over the formula, below a recorded read only into its
  // arguments.
  auto below = [&](Node* n) -> std::vector<Node*> {
    auto read = partial_reads_.find(n);
    if (read != partial_reads_.end()) return read->second.arguments;
    return std::vector<Node*>(n->begin(), n->end());
  };
  // An explicit stack replaces recursion because tuple chains nest as deep as a fluent has tuples.
  // The flag tells whether the children of a node have been pushed already.
  std::vector<std::pair<Node*, bool>> stack{{formula, false}};
  while (!stack.empty()) {
    auto [n, expanded] = stack.back();
    // A shared node can be pushed by several parents before it is answered. The test is on
    // presence, as null is a valid stored answer.
    if (definedness_.count(n) != 0) {
      stack.pop_back();
      continue;
    }
    std::vector<Node*> children = below(n);
    // On the first visit the node stays on the stack below its children, so their answers are
    // ready when it comes up again.
    if (!expanded) {
      stack.back().second = true;
      for (Node* c : children)
        if (definedness_.count(c) == 0) stack.push_back({c, false});
      continue;
    }
    stack.pop_back();
    std::vector<Node*> parts;
    // Skips null, which asks for nothing, and conditions already listed, since operands often
    // share the same reads.
    auto add = [&](Node* c) {
      if (c != nullptr && std::find(parts.begin(), parts.end(), c) == parts.end())
        parts.push_back(c);
    };
    auto read = partial_reads_.find(n);
    if (read != partial_reads_.end()) add(read->second.condition);
    for (std::size_t i = 0; i < children.size(); ++i) {
      Node* c = children[i];
      // The tests of an if-then-else need every argument, as the
      // validator grounds a reference before it reads it.
      if (i == 0 && read == partial_reads_.end() && factory_.is_ite(n) &&
          factory_.is_and(c) && partial_reads_.count(c) == 0)
        for (Node* test : *c) add(definedness_.at(test));
      else
        add(definedness_.at(c));
    }
    auto conjunction = [&](const std::vector<Node*>& v) {
      return v.size() == 1 ? v[0] : factory_.make_and(v);
    };
    // A single condition is returned as it is, to avoid an AND with one child. A recorded read
    // does not go through decided(), because there the children are arguments and not operands of
    // a connective.
    Node* result = parts.empty() ? nullptr : conjunction(parts);
    if (result != nullptr && read == partial_reads_.end())
      result = decided(n, result);
    definedness_.emplace(n, result);
  }
  return definedness_.at(formula);
}

// A connective has a value also when the operands that have one decide it:
// a false conjunct, a true disjunct, a false premise or a true conclusion.
Node* SmtPlanner::decided(Node* n, Node* all) {
  // For a & b where only b has a condition d, `all` is d and the result is d | !a | (d & !b): a
  // false a settles the conjunction even when b has no value.
  bool conjunction = factory_.is_and(n);
  // A conjunction is decided by false, a disjunction by true. An implication is decided by a false
  // premise or a true conclusion, hence the pair. Other operators need all their operands and keep
  // `all`.
  std::vector<bool> deciding;  // the value that decides, per operand
  if (conjunction || factory_.is_or(n))
    deciding.assign(n->arity(), !conjunction);
  else if (factory_.is_imply(n))
    deciding = {false, true};
  else
    return all;
  std::vector<Node*> cases{all};
  for (std::size_t i = 0; i < n->arity(); ++i) {
    Node* c = n->child(i);
    Node* value = deciding[i] ? c : factory_.make_not(c);
    // Present for every child, because defined() answers the children before their parent.
    Node* d = definedness_.at(c);
    cases.push_back(d == nullptr ? value : factory_.make_and(d, value));
  }
  return factory_.make_or(cases);
}

const SmtPlanner::UnsetTuples& SmtPlanner::unset_tuples(const FluentPtr& f,
                                                        bool abstract) {
  // Sorts the ground tuples of a fluent by how they can get a value. `never` holds those that no
  // effect can reach, `later` those that only effects other than initial values can reach; a tuple
  // with an initial value is in neither. The result is kept per fluent, whatever `abstract` was on
  // the first call.
  auto it = unset_tuples_.find(f.get());
  if (it != unset_tuples_.end()) return it->second;
  model::ExpressionFactory& ef = env_.expression_factory();
  UnsetTuples unset;
  auto found = fluent_effects_.find(f.get());
  static const std::vector<std::shared_ptr<Effect>> kNoEffects;
  const auto& effects =
      found == fluent_effects_.end() ? kNoEffects : found->second;
  // An initial value: an effect of the problem at time 0.
  auto initial = [&](const Effect& e) {
    return e.action == nullptr &&
           (ef.is_start_anchor(e.time) || ef.is_zero(e.time));
  };
  // Without parameters there is one value, listed as tuple 0: never set when there are no effects,
  // set later when none of the effects is an initial value.
  if (!f->has_parameters()) {
    bool given = std::any_of(effects.begin(), effects.end(),
                             [&](const auto& e) { return initial(*e); });
    if (effects.empty())
      unset.never.push_back(0);
    else if (!given)
      unset.later.push_back(0);
    return unset_tuples_.emplace(f.get(), std::move(unset)).first->second;
  }
  const GroundTuples& table = ground_tuple_table(f, abstract);
  // The tuples that initial values name; an initial value whose arguments
  // are not all values names none. Per other effect the values its
  // arguments name, null where an argument may take any value.
  std::vector<bool> given(table.tuples.size(), false);
  std::vector<std::vector<Node*>> named;
  bool any = false;
  for (const auto& e : effects) {
    // One entry per argument: the translated constant when the argument is a value, or null when
    // it depends on a parameter or another fluent.
    std::vector<Node*> values;
    for (Node* a : e->arguments)
      values.push_back(ef.is_value(a) ? to_smt(nullptr, a, 0, 0, 0, 0, abstract)
                                      : nullptr);
    if (initial(*e)) {
      // The range check drops the result when the arguments name no tuple of the table.
      std::size_t m = named_tuple(table, values);
      if (m < given.size()) given[m] = true;
      continue;
    }
    // An effect whose arguments are all open can reach every tuple, so the comparison with single
    // tuples below is skipped.
    any = any || std::all_of(values.begin(), values.end(),
                             [](Node* v) { return v == nullptr; });
    named.push_back(std::move(values));
  }
  for (std::size_t g = 0; g < table.values.size(); ++g) {
    if (given[g]) continue;
    // A null position matches anything: an effect naming (2, null) can set (2, 7) but not (3, 7).
    bool set = any || std::any_of(named.begin(), named.end(), [&](const auto& v) {
      for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != nullptr && v[i] != table.values[g][i]) return false;
      return true;
    });
    (set ? unset.later : unset.never).push_back(g);
  }
  return unset_tuples_.emplace(f.get(), std::move(unset)).first->second;
}

// Gives the Boolean that says whether the value has been set by this step. It is named after the
// value's variable, for example "set_fluent_f_2", so there is one per fluent, tuple and step. At
// step 0 no later effect has taken place, so the answer is the constant false. For a fluent
// without parameters g is not used.
Node* SmtPlanner::set_by(const FluentPtr& f, std::size_t g,
                         unsigned long step) {
  if (step == 0) return factory_.make_boolean_constant(false);
  Node* value =
      f->has_parameters() ? tuple_variable(f, g, step) : fluent(f, step);
  auto it = set_vars_.find(value);
  if (it != set_vars_.end()) return it->second;
  Node* v = factory_.make_variable("set_" + factory_.get_variable_name(value),
                                   factory_.boolean_type());
  set_vars_.emplace(value, v);
  return v;
}

// Conjoins the condition only where there is one, so a formula without partial reads comes back as
// the same node.
Node* SmtPlanner::with_defined(Node* formula) {
  Node* condition = defined(formula);
  return condition == nullptr ? formula : factory_.make_and(formula, condition);
}

bool SmtPlanner::has_unset_tuples(
    const std::shared_ptr<model::ConstantImpl>& c) {
  auto it = partial_constants_.find(c.get());
  if (it != partial_constants_.end()) return it->second;
  std::shared_ptr<model::FunctionValueImpl> table = c->value();
  // A default value covers every tuple, so only tables without one are counted. Parameters with 2
  // and 3 values make 6 tuples; 5 entries then leave a gap. Having no table at all counts as 0
  // entries.
  bool partial = false;
  if (table == nullptr || table->default_value() == nullptr) {
    // Without a default the full entries must cover every tuple; a shorter
    // entry makes the count unsure, and counts as a gap.
    std::uint64_t tuples = 1, entries = 0;
    for (const auto& p : c->parameters()) {
      // An infinite domain cannot be covered by a list of entries, so this settles the answer
      // without counting.
      if (!p->type()->is_finite_domain()) {
        partial = true;
        break;
      }
      tuples *= model::domain_size(problem_->instances(), p);
    }
    if (table != nullptr)
      for (const auto& [tuple, value] : table->assignments()) {
        if (tuple.size() != c->arity()) partial = true;
        ++entries;
      }
    partial = partial || entries < tuples;
  }
  partial_constants_.emplace(c.get(), partial);
  return partial;
}

// ---- Horizon loop ----

std::shared_ptr<Plan> SmtPlanner::solve() {
  // Tries growing horizons until one yields a plan. A null result has several causes: a limit that
  // allows no horizon, a proof that no plan exists, or a search that used up its horizons.
  model::ExpressionSimplifier simplifier(env_);
  Configuration& config = env_.configuration();
  std::int64_t max_horizon = config.get_integer_value("smt-max-horizon");
  // The limit itself is not tried: 5 gives the horizons 2, 3 and 4. The test is made on the signed
  // value, since a negative limit would become huge in the cast below.
  if (max_horizon <= 2) return nullptr;
  for (unsigned long h = 2; h < static_cast<unsigned long>(max_horizon); ++h) {
    bool optimal = config.get_boolean_value("smt-optimal");
    // Each horizon starts with a new solver, so assertions and objectives of a shorter horizon do
    // not carry over.
    SolverPtr solver = factory_.make_smt_solver(optimal);
    if (Log::reporting_level_ >= INFO) {
      Log line(INFO);
      *Log::stream_ << "[SMTPlanner] h: " << h;
    }
    bool abstract = false;
    // Comes before encode(), because the metrics determine whether the abstract step is part of
    // the encoding.
    if (optimal) {
      auto optimizer = std::dynamic_pointer_cast<smt::SmtOptimizer>(solver);
      abstract = encode_optimization_objectives(h, optimizer, simplifier);
    }
    encode(h, solver, simplifier, abstract);
    smt::SmtResult result = solver->solve();
    // With the abstract step the answers mean more. Unsatisfiable rules out every longer horizon
    // too and ends the search, so an unknown answer must not be taken for it and throws. Without
    // the abstract step, both answers just lead to the next horizon.
    if (abstract) {
      if (result == smt::UNKNOWN) throw SmtSolverError("unknown answer");
      if (result == smt::UNSAT) {
        if (Log::reporting_level_ >= INFO) {
          Log line(INFO);
          *Log::stream_ << "[SMTPlanner] The formula with the abstract step is "
                           "unsatisfiable: problem unsolvable.";
        }
        return nullptr;
      }
      // The formula can also be satisfied with the help of the abstract step. Only a model in
      // which the concrete goal is true can be read as a plan; otherwise a longer horizon is
      // tried.
      if (!factory_.is_true(solver->get_value(concrete_goal_))) continue;
    } else if (result != smt::SAT) {
      continue;
    }
    std::shared_ptr<Plan> plan = build_plan(h, solver);
    // The plan belongs to the output of the last compiler, so that one maps it back first, and
    // each result is a plan for the problem one stage earlier.
    for (auto it = compilers_.rbegin(); it != compilers_.rend(); ++it)
      plan = (*it)->map_back(plan);
    return plan;
  }
  return nullptr;
}

// ---- Plans ----

std::shared_ptr<TimeTriggeredPlan> SmtPlanner::build_plan(unsigned long h,
                                                          SolverPtr& solver) {
  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  model::ExpressionFactory& ef = env_.expression_factory();
  // Reads steps 0 to h - 1. The objectives also speak of actions at step h, but those do not enter
  // the plan.
  for (unsigned long i = 0; i < h; ++i) {
    rational start = factory_.get_rational_constant(solver->get_value(t(i)));
    for (const auto& [name, a] : problem_->actions()) {
      // Variables of an action are asked for only when it occurs at this step; for the others the
      // model's values have no meaning in the plan.
      if (!factory_.is_true(solver->get_value(action(a, i)))) continue;
      rational duration =
          factory_.get_rational_constant(solver->get_value(dur(a, i)));
      std::vector<Node*> values;
      for (const auto& p : a->parameters()) {
        Node* v = solver->get_value(parameter(a, p, i));
        TypePtr type = p->type();
        if (type->is_boolean()) {
          values.push_back(ef.make_boolean_constant(factory_.is_true(v)));
        } else if (type->is_integer() || type->is_rational()) {
          // A number can come back as an integer or a rational constant, so both are brought to a
          // rational before the planner value is made.
          rational r = factory_.is_integer_constant(v)
                           ? rational(factory_.get_integer_constant(v))
                           : factory_.get_rational_constant(v);
          // Integer parameters keep their type, whatever form the value has.
          values.push_back(type->is_integer() && r.is_integer()
                               ? ef.make_integer_constant(r.numerator())
                               : ef.make_rational_constant(r));
        } else if (type->is_user_defined()) {
          std::shared_ptr<model::InstanceImpl> found;
          // Compares nodes, not numbers. This works because the instance constants are the
          // factory's single rational nodes; an integer constant of the same value would be
          // another node and not match.
          for (const auto& inst : instances_by_value_)
            if (instance_constants_.at(inst) == v) found = inst;
          if (found == nullptr) {
            InvalidParameterError err("Found an unknown instance ");
            err << "in the SMT model: " << p->name();
            throw err;
          }
          values.push_back(ef.make_instance_reference(found));
        } else {
          InvalidParameterError err("Unknown parameter type: ");
          err << p->name();
          throw err;
        }
      }
      auto step = std::make_shared<TimeTriggeredStep>(
          start, a, values, duration, nullptr, nullptr);
      // Steps are grouped by start time, so actions that start together are collected under one
      // key.
      plan->steps[start].push_back(step);
    }
  }
  return plan;
}

void SmtPlanner::print_debug_information(SolverPtr& solver) {
  std::ostream& out = std::cout;
  auto line = [&](const auto& text) { out << text << std::endl; };
  auto entry = [&](Node* v) {
    out << smt::print_formula(v) << " = "
        << smt::print_formula(solver->get_value(v)) << std::endl;
  };
  // Works on any cache that maps a key to a formula node; the order of the entries is that of the
  // container.
  auto section = [&](const char* title, const auto& cache) {
    line(title);
    for (const auto& kv : cache) entry(kv.second);
    line("");
  };
  const std::string slashes(40, '/');
  line("");
  line(slashes);
  section("T FORMULAE:", t_vars_);
  section("DUR FORMULAE:", dur_vars_);
  section("FLUENT FORMULAE:", fluent_vars_);
  section("FLUENT FUNCTION FORMULAE:", fluent_function_vars_);
  section("PARAM FORMULAE:", parameter_vars_);
  section("ACTION FORMULAE:", action_vars_);
  line("INSTANCES:");
  for (const auto& [inst, value] : instance_constants_)
    out << inst->name() << " = " << smt::print_formula(solver->get_value(value))
        << std::endl;
  line("");
  line("CONCRETE GOAL:");
  // The goal is null until it has been set, hence the test before printing.
  if (concrete_goal_ != nullptr) line(smt::print_formula(concrete_goal_));
  line("");
  section("MOD FLUENTS:", mod_fluent_vars_);
  line("MOD FLUENT FUNCTIONS:");
  for (const auto& kv : mod_fluent_function_vars_) entry(kv.second);
  line(slashes);
  line("");
}

// ---- Objectives ----

bool SmtPlanner::encode_optimization_objectives(
    unsigned long h, std::shared_ptr<smt::SmtOptimizer>& optimizer,
    model::ExpressionSimplifier& simplifier) {
  // Adds the metrics of the problem to the optimizer and returns whether the abstract step is
  // needed. Makespan and action cost return true at once, so metrics after them are not read; the
  // final-value metrics let the loop go on and lead to false.
  model::ExpressionFactory& ef = env_.expression_factory();
  // Refuses an expression that is neither integer nor rational; `what` opens the message, which
  // then gives the type and the expression.
  auto numeric = [&](Node* e, const char* what) {
    TypePtr type = env_.type_checker()(e);
    if (type->is_integer() || type->is_rational()) return;
    InternalError err(what);
    err << type << ": " << print_expression(e);
    throw err;
  };
  for (const auto& metric : problem_->metrics()) {
    switch (metric->kind) {
      case model::MINIMIZE_MAKESPAN: {
        // The time of the last concrete step is the first objective. The second one counts actions
        // at step h: each is softly forbidden with weight 1 under the name of v, which is then
        // minimised, so among equal makespans a model with fewer actions there is preferred.
        optimizer->add_minimization_objective(t(h - 1));
        Node* v = factory_.make_fresh_variable(factory_.real_type());
        const std::string& id = factory_.get_variable_name(v);
        for (const auto& [name, a] : problem_->actions())
          optimizer->assert_soft(factory_.make_not(action(a, h)),
                                 factory_.make_integer_constant(integer(1)),
                                 id);
        optimizer->add_minimization_objective(v);
        return true;
      }
      case model::MINIMIZE_ACTION_COST: {
        auto& m = static_cast<const model::MinimizeActionCost&>(*metric);
        // Two forms are built side by side, because only after the last cost is it known whether
        // all are literals. An action of cost 3 that occurs at steps 1 and 4 adds 6 in either
        // form.
        bool constant = true;
        std::vector<Node*> costs;
        std::vector<std::pair<Node*, Node*>> soft;
        for (const auto& [a, c] : m.costs) {
          numeric(c, "Impossible to minimize cost of type ");
          constant = constant &&
                     (ef.is_rational_constant(c) || ef.is_integer_constant(c));
          // Runs up to and including h, so that actions in the abstract step are paid for as well.
          for (unsigned long i = 1; i <= h; ++i) {
            Node* ci = to_smt(a, c, i, i, i, h, true);
            costs.push_back(factory_.make_ite(
                action(a, i), ci, factory_.make_integer_constant(integer(0))));
            soft.emplace_back(factory_.make_not(action(a, i)), ci);
          }
        }
        // Literal costs can serve as weights of soft constraints, grouped under the name of v. One
        // cost that is an expression switches the whole metric to the explicit sum, where an
        // action that does not occur contributes 0.
        if (constant) {
          Node* v = factory_.make_fresh_variable(factory_.real_type());
          const std::string& id = factory_.get_variable_name(v);
          for (const auto& [formula, weight] : soft)
            optimizer->assert_soft(formula, weight, id);
          optimizer->add_minimization_objective(v);
        } else {
          optimizer->add_minimization_objective(factory_.make_plus(costs));
        }
        return true;
      }
      case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE: {
        Node* e =
            static_cast<const model::MinimizeExpressionOnFinalValue&>(*metric)
                .expression;
        numeric(e, "Impossible to minimize objective of type ");
        // Evaluated at step h - 1, the last step that build_plan reads, and without the abstract
        // step.
        optimizer->add_minimization_objective(
            to_smt(nullptr, simplifier(e), h - 1, h - 1, h - 1, h, false));
        break;
      }
      case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE: {
        Node* e =
            static_cast<const model::MaximizeExpressionOnFinalValue&>(*metric)
                .expression;
        numeric(e, "Impossible to maximize objective of type ");
        optimizer->add_maximization_objective(
            to_smt(nullptr, simplifier(e), h - 1, h - 1, h - 1, h, false));
        break;
      }
    }
  }
  return false;
}

}  // namespace vesko
