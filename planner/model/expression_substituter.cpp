#include "planner/model/expression_substituter.h"

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_payload.h"

namespace vesko::model {

ExpressionSubstituter::ExpressionSubstituter(
    Environment& env, const NodeMap& substitutions,
    const NodeMap& symbol_substitutions, bool match_original)
    : ExpressionIdentity(env),
      substitutions_(substitutions),
      own_symbols_(symbol_substitutions),
      symbol_substitutions_(&own_symbols_),
      match_original_(match_original) {
  for (const auto& [key, value] : substitutions_)
    if (key != nullptr) key_kinds_ |= std::uint64_t{1} << node_kind(key);
  // Without symbol images, only a key, or a sum or product that the
  // identity walk regroups, changes a node; the operands of a symbol or
  // an action status are hidden from the kind bits.
  if (own_symbols_.empty())
    changing_kinds_ = key_kinds_ | kind_bit(kPlus) | kind_bit(kTimes) |
                      kind_bit(kUnresolvedSymbol) | kind_bit(kActionStatusIs);
}

ExpressionSubstituter::ExpressionSubstituter(
    Environment& env, const NodeMap* symbol_substitutions)
    : ExpressionIdentity(env),
      symbol_substitutions_(symbol_substitutions),
      match_original_(false) {}

Node* ExpressionSubstituter::apply_symbol(Node* head,
                                          const std::vector<Node*>& args,
                                          bool allow_leaves) const {
  auto it = symbol_substitutions_->find(head);
  if (it == symbol_substitutions_->end()) return nullptr;
  ExpressionFactory& f = factory();
  Node* h = it->second;
  // A reference is rebuilt from the payload of `h`; the accessor only
  // checks that the referenced object still exists.
  if (f.is_unresolved_symbol(h)) return f.make_with_children(h, args);
  if (f.is_fluent_reference(h)) {
    f.get_fluent_from_reference(h);
    return f.make_with_children(h, args);
  }
  if (f.is_constant_reference(h)) {
    f.get_constant_from_reference(h);
    return f.make_with_children(h, args);
  }
  if (allow_leaves && f.is_instance_reference(h)) {
    f.get_instance_from_reference(h);
    return f.make_with_children(h, {});
  }
  if (allow_leaves && f.is_parameter_reference(h)) {
    f.get_parameter_from_reference(h);
    return f.make_with_children(h, {});
  }
  throw InternalError("");
}

// The symbol's payload carries its name, so the head and the rebuilt
// symbol are made from it rather than by looking the name up again.
Node* ExpressionSubstituter::walk_unresolved_symbol(Node* e) const {
  ExpressionFactory& f = factory();
  const std::vector<Node*> args = child_values(e);
  Node* head = f.make_with_children(e, {});
  if (Node* r = apply_symbol(head, args, true)) return r;
  return f.make_with_children(e, args);
}

Node* ExpressionSubstituter::walk_fluent_reference(Node* e) const {
  ExpressionFactory& f = factory();
  f.get_fluent_from_reference(e);
  const std::vector<Node*> args = child_values(e);
  if (!symbol_substitutions_->empty())
    if (Node* r = apply_symbol(f.make_with_children(e, {}), args, false))
      return r;
  return f.make_with_children(e, args);
}

Node* ExpressionSubstituter::walk_constant_reference(Node* e) const {
  ExpressionFactory& f = factory();
  f.get_constant_from_reference(e);
  const std::vector<Node*> args = child_values(e);
  if (!symbol_substitutions_->empty())
    if (Node* r = apply_symbol(f.make_with_children(e, {}), args, false))
      return r;
  return f.make_with_children(e, args);
}

void ExpressionSubstituter::do_memoize_value(Node* n, Node* v) const {
  Node* key = match_original_ ? n : v;
  if (key != nullptr && ((key_kinds_ >> node_kind(key)) & 1) == 0) {
    memo_.emplace(n, v);
    return;
  }
  auto it = substitutions_.find(key);
  memo_.emplace(n, it == substitutions_.end() ? v : it->second);
}

}  // namespace vesko::model
