#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "planner/model/env_object.h"

namespace vesko {

class Node;
class NameResolverExpressionSubstituter;
namespace model {
class ActionImpl;
class ConstantImpl;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class ProblemInstanceImpl;
class TypeBase;
class UserTypeImpl;
struct MinimizeActionCost;
}  // namespace model

// Binds the names of a parsed problem. The grammars leave placeholder types
// for type names and unresolved symbols for names in expressions; the
// resolver replaces both in two passes (types, then expressions) and
// returns a new problem. It keeps nothing between calls.
class NameResolver : private EnvObject {
 public:
  using TypeTable =
      std::unordered_map<std::string, std::shared_ptr<model::TypeBase>>;
  using NodeMap = std::unordered_map<Node*, Node*>;
  using ConstantMap = std::unordered_map<std::shared_ptr<model::ConstantImpl>,
                                         std::shared_ptr<model::ConstantImpl>>;
  using CostTable =
      std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*>;
  // The line of each user type's declaration, as the reader saw it.
  using DeclarationLines = std::unordered_map<const model::TypeBase*, int>;

  explicit NameResolver(Environment& env);
  ~NameResolver() override;

  // The resolved problem (another object). Names or types that no
  // declaration binds raise UnresolvedSymbolError; ill-typed statements
  // TypeCheckingError.
  std::shared_ptr<model::ProblemInstanceImpl> operator()(
      std::shared_ptr<model::ProblemInstanceImpl> problem) const;

  // Lines named by the error for a cyclic type hierarchy (optional; the
  // table must outlive the calls).
  void set_declaration_lines(const DeclarationLines* lines) { lines_ = lines; }

 private:
  // The problem between the passes: its lists in the problem's orders, the
  // top-level actions with their resolved parameters.
  struct TypedProblem;

  // The type pass.
  TypedProblem resolve_types(
      std::shared_ptr<model::ProblemInstanceImpl> problem) const;
  // Resolves the members of `type` in place; `cost` and `new_cost` (both may
  // be null) re-key the costs of the type's actions.
  void resolve_types(std::shared_ptr<model::UserTypeImpl> type,
                     TypeTable& types, std::vector<std::string>& path,
                     const model::MinimizeActionCost* cost,
                     model::MinimizeActionCost* new_cost) const;
  std::shared_ptr<model::FluentImpl> resolve_fluent(
      std::shared_ptr<model::FluentImpl> fluent, const TypeTable& types,
      const std::vector<std::string>& path) const;
  std::shared_ptr<model::ConstantImpl> resolve_constant(
      std::shared_ptr<model::ConstantImpl> constant, const TypeTable& types,
      const std::vector<std::string>& path) const;
  std::shared_ptr<model::ActionImpl> resolve_action(
      std::shared_ptr<model::ActionImpl> action, const TypeTable& types,
      const std::vector<std::string>& path) const;
  // Throws RedefinitionError for a label that `problem` names already or
  // that two statements give, as the problem's label table does.
  void check_labels(const model::ProblemInstanceImpl& problem,
                    const std::vector<Node*>& expressions) const;
  std::shared_ptr<model::InstanceImpl> resolve_instance(
      std::shared_ptr<model::InstanceImpl> instance,
      const TypeTable& types) const;
  std::vector<std::shared_ptr<model::ParameterImpl>> resolve_parameters(
      const std::vector<std::shared_ptr<model::ParameterImpl>>& params,
      const TypeTable& types) const;

  // The expression pass.
  std::shared_ptr<model::ProblemInstanceImpl> resolve_expressions(
      const TypedProblem& problem) const;
  // The action made of `action`'s statements over `params` at `path`; its
  // cost is the one `cost` gives `key`. `substituter` reads `subs`.
  std::shared_ptr<model::ActionImpl> resolve_expressions(
      const model::ActionImpl& action,
      const std::vector<std::shared_ptr<model::ParameterImpl>>& params,
      const std::vector<std::string>& path,
      const std::shared_ptr<model::ActionImpl>& key, NodeMap& subs,
      NameResolverExpressionSubstituter& substituter,
      const model::MinimizeActionCost* cost, CostTable& new_costs) const;
  void resolve_expressions(std::shared_ptr<model::UserTypeImpl> type,
                           NodeMap& subs, TypeTable& types,
                           NameResolverExpressionSubstituter& substituter,
                           const model::MinimizeActionCost* cost,
                           CostTable& new_costs) const;
  void add_constant_subs(const std::shared_ptr<model::UserTypeImpl>& type,
                         NodeMap& subs) const;
  void resolve_constants(const std::shared_ptr<model::UserTypeImpl>& type,
                         const ConstantMap& constant_map) const;
  // Throws TypeCheckingError unless `e` is boolean or void.
  void check_statement(Node* e) const;

  // Throws InvalidParameterError when the base types of `scope`, as
  // `types` binds their names, form a cycle. Checked before the bases are
  // linked, so a cyclic declaration never becomes a cycle of owners.
  void check_inheritance(
      const std::vector<std::shared_ptr<model::UserTypeImpl>>& scope,
      const TypeTable& types) const;

  std::shared_ptr<model::TypeBase> boolean_type;
  const DeclarationLines* lines_ = nullptr;
};

}  // namespace vesko
