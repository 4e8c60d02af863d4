// The PDDL front end runs in four stages: the scanner and the grammar build
// a raw problem whose names are placeholders, the name resolver returns a
// problem with every name bound, and a closed-world pass rebuilds that
// problem with an assignment of false at the start for every ground
// predicate that the initial state leaves unset.
//
// Either types: one user type is made per set of member names, and each
// declared member type gets it as a base type, so an object of a member
// type is an object of the either type.

#include "planner/parsers/pddlparser.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/parsers/declared_type.h"
#include "planner/parsers/name_resolver.h"
#include "planner/parsers/pddl_grammar.hpp"

int vesko_pddl_parser_lex_init(void** scanner);
int vesko_pddl_parser_lex_destroy(void* scanner);
void vesko_pddl_parser_set_extra(std::istream* in, void* scanner);
int vesko_pddl_parser_get_lineno(void* scanner);

namespace vesko {

PddlParser::PddlParser(Environment& env) : EnvObject(env) { reset(); }

PddlParser::~PddlParser() = default;

void PddlParser::reset() {
  problem.reset();
  either_types_.clear();
  type_lines_.clear();
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::parse(
    std::istream& in) {
  reset();
  problem = std::make_shared<model::ProblemInstanceImpl>(env());

  void* handle = nullptr;
  if (vesko_pddl_parser_lex_init(&handle) != 0) throw std::bad_alloc();
  struct ScannerGuard {
    void*& field;
    void* handle;
    ~ScannerGuard() {
      field = nullptr;
      vesko_pddl_parser_lex_destroy(handle);
    }
  } guard{scanner, handle};
  vesko_pddl_parser_set_extra(&in, handle);
  scanner = handle;

  try {
    vesko_pddl_parser_parse(handle, *this);
  } catch (const std::bad_alloc&) {
    handle_error("memory exhausted");
  }
  link_either_types();

  NameResolver resolver(env());
  resolver.set_declaration_lines(&type_lines_);
  auto resolved = resolver(result());
  reset();

  auto& ef = env().expression_factory();
  std::vector<std::shared_ptr<model::ActionImpl>> actions;
  std::vector<std::shared_ptr<model::FluentImpl>> fluents;
  std::vector<std::shared_ptr<model::ConstantImpl>> constants;
  std::vector<std::shared_ptr<model::InstanceImpl>> instances;
  std::vector<std::shared_ptr<model::UserTypeImpl>> user_types;
  for (const auto& [name, a] : resolved->actions()) actions.push_back(a);
  for (const auto& [name, f] : resolved->fluents()) fluents.push_back(f);
  for (const auto& [name, c] : resolved->constants()) constants.push_back(c);
  for (const auto& [name, i] : resolved->instances()) instances.push_back(i);
  for (const auto& [name, t] : resolved->user_types()) user_types.push_back(t);

  Node* start = ef.make_point_interval(ef.make_start_anchor());
  std::vector<Node*> expressions;
  std::unordered_set<Node*> set_at_start;
  for (Node* e : resolved->expressions()) {
    expressions.push_back(e);
    if (ef.is_temporal_expression(e) && e->child(0) == start &&
        ef.is_assign(e->child(1)))
      set_at_start.insert(e->child(1)->child(0));
  }
  Node* no = ef.make_boolean_constant(false);
  for (Node* g : ground_predicates(*resolved)) {
    if (!set_at_start.count(g))
      expressions.push_back(
          ef.make_temporal_expression(start, ef.make_assign(g, no)));
  }
  return env().model_factory()->make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions, {}, {},
      true);
}

// Every ground form of every predicate, in name order and then in the
// order of the argument tuples. A parameter of type t takes the objects of t
// and of its subtypes, as the type checker accepts them for t; the root
// type takes every object.
std::vector<Node*> PddlParser::ground_predicates(
    const model::ProblemInstanceImpl& problem) const {
  auto& ef = env().expression_factory();
  auto root = env().model_factory()->make_object_type();
  // The references of the objects of each parameter type, made at the
  // type's first use.
  std::unordered_map<const model::TypeBase*, std::vector<Node*>> by_type;
  auto values_of = [&](const std::shared_ptr<model::TypeBase>& type)
      -> const std::vector<Node*>& {
    auto [it, fresh] = by_type.try_emplace(type.get());
    if (fresh) {
      const auto& objects =
          type == root ? problem.instances() : problem.instances(type);
      it->second.reserve(objects.size());
      for (const auto& [object_name, object] : objects)
        it->second.push_back(ef.make_instance_reference(object));
    }
    return it->second;
  };
  std::vector<Node*> out;
  std::vector<const std::vector<Node*>*> domains;
  std::vector<std::size_t> index;
  std::vector<Node*> args;
  for (const auto& [name, fluent] : problem.fluents()) {
    if (!fluent->type()->is_boolean()) continue;
    domains.clear();
    std::uint64_t count = 1;
    for (const auto& p : fluent->parameters()) {
      const std::vector<Node*>& values = values_of(p->type());
      if (!values.empty() &&
          count > std::numeric_limits<std::uint64_t>::max() / values.size()) {
        InvalidParameterError err("Predicate '");
        err << name << "' has too many ground instances to enumerate";
        throw err;
      }
      count *= values.size();
      domains.push_back(&values);
    }
    if (count == 0) continue;
    // Odometer over the argument tuples, the last argument fastest. The
    // first reference gives the fluent's payload to the others, whose
    // argument lists differ from its own.
    index.assign(domains.size(), 0);
    args.resize(domains.size());
    Node* first = nullptr;
    for (;;) {
      for (std::size_t i = 0; i < domains.size(); ++i)
        args[i] = (*domains[i])[index[i]];
      if (first == nullptr)
        out.push_back(first = ef.make_fluent_reference(fluent, args));
      else
        out.push_back(ef.make_with_other_children(first, args));
      std::size_t i = domains.size();
      while (i > 0 && ++index[i - 1] == domains[i - 1]->size()) index[--i] = 0;
      if (i == 0) break;
    }
  }
  return out;
}

void PddlParser::raise_error(const std::string& message) const {
  ParserError err(message);
  if (scanner != nullptr)
    err << " at line " << vesko_pddl_parser_get_lineno(scanner);
  throw err;
}

void PddlParser::handle_error(const std::string& message) const {
  raise_error(message);
}

// Walks the formula with an explicit stack. A temporal qualifier wraps the
// assignments of its body; `wrap` chains the intervals of the qualifiers
// around a node, innermost first, so nesting costs no native stack.
std::vector<Node*> PddlParser::condition_to_effect(Node* formula) const {
  auto& ef = env().expression_factory();
  struct Wrap {
    Node* interval;
    int outer;  // index of the enclosing qualifier, -1 for none
  };
  std::vector<Wrap> wraps;
  std::vector<std::pair<Node*, int>> stack{{formula, -1}};
  std::vector<Node*> out;
  auto check = [&](Node* x) {
    if (!ef.is_fluent_reference(x) && !ef.is_unresolved_symbol(x))
      raise_error("Found a malformed effect");
  };
  auto emit = [&](Node* x, int wrap) {
    for (; wrap >= 0; wrap = wraps[wrap].outer)
      x = ef.make_temporal_expression(wraps[wrap].interval, x);
    out.push_back(x);
  };
  while (!stack.empty()) {
    auto [e, wrap] = stack.back();
    stack.pop_back();
    if (ef.is_and(e)) {
      for (std::size_t i = 0; i < e->arity(); ++i)
        stack.emplace_back(e->child(i), wrap);
    } else if (ef.is_temporal_expression(e)) {
      wraps.push_back(Wrap{e->child(0), wrap});
      stack.emplace_back(e->child(1), static_cast<int>(wraps.size()) - 1);
    } else if (ef.is_not(e)) {
      check(e->child(0));
      emit(ef.make_assign(e->child(0), ef.make_boolean_constant(false)), wrap);
    } else if (ef.is_equals(e)) {
      check(e->child(0));
      emit(ef.make_assign(e->child(0), e->child(1)), wrap);
    } else {
      check(e);
      emit(ef.make_assign(e, ef.make_boolean_constant(true)), wrap);
    }
  }
  return out;
}

std::shared_ptr<model::UserTypeImpl> PddlParser::either_type(
    const std::vector<std::string>& members) {
  std::vector<std::string> key = members;
  std::sort(key.begin(), key.end());
  key.erase(std::unique(key.begin(), key.end()), key.end());
  auto& type = either_types_[key];
  if (!type) {
    std::string name = "either";
    for (const auto& m : members) name += "_" + m;
    type = make_declared_type(env(), name);
    problem->add_user_type(type);
  }
  return type;
}

void PddlParser::note_declaration(const model::TypeBase* type) {
  if (scanner != nullptr)
    type_lines_[type] = vesko_pddl_parser_get_lineno(scanner);
}

void PddlParser::link_either_types() {
  for (const auto& [members, either] : either_types_) {
    for (const auto& member : members) {
      if (problem->has_user_type(member)) {
        problem->user_types().at(member)->add_base_type(either);
      } else if (member != "object") {
        UnresolvedSymbolError err(member);
        err << ": type unknown";
        throw err;
      }
    }
  }
}

}  // namespace vesko
