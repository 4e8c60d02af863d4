#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "planner/model/expression_substituter.h"

namespace vesko {
namespace model {
class TypeBase;
}

// The name resolver's walker: substitutes bare symbols by the references of
// `subs`, looks the member of a scoping a.b up in the user type of a, and
// binds the variables of a quantifier whose type is written by name.
class NameResolverExpressionSubstituter : public model::ExpressionSubstituter {
 public:
  using TypeTable =
      std::unordered_map<std::string, std::shared_ptr<model::TypeBase>>;

  // Keeps references to `subs` and `types`, which must outlive the
  // substituter; after a change of `subs`, clear_memoization() before the
  // next walk.
  NameResolverExpressionSubstituter(
      Environment& env, const std::unordered_map<Node*, Node*>& subs,
      const TypeTable& types);
  ~NameResolverExpressionSubstituter() override;

  Node* walk_dot(Node* e) const override;
  Node* walk_forall(Node* e) const override;

 private:
  const TypeTable& types;
};

}  // namespace vesko
