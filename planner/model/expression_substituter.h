#pragma once

#include <cstdint>
#include <unordered_map>

#include "planner/model/expression_identity.h"

namespace vesko::model {

// The identity walk that replaces parts of an expression. The node map
// replaces whole nodes: a node whose (substituted, or with `match_original`
// the original) form is a key becomes the key's image. The symbol map
// replaces the heads of applications: its keys are argument-less fluent or
// constant references or unresolved symbols, and an application of a key
// head becomes an application of the image's head over the substituted
// arguments. Images are used as they are, never walked or looked up again.
class ExpressionSubstituter : public ExpressionIdentity {
 public:
  using NodeMap = std::unordered_map<Node*, Node*>;

  ExpressionSubstituter(Environment& env, const NodeMap& substitutions,
                        const NodeMap& symbol_substitutions,
                        bool match_original);
  ExpressionSubstituter(const ExpressionSubstituter&) = delete;
  ExpressionSubstituter& operator=(const ExpressionSubstituter&) = delete;

  // An image of an unresolved symbol may also be an instance or parameter
  // reference, which drops the arguments. Any other image kind raises
  // InternalError.
  Node* walk_unresolved_symbol(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  void do_memoize_value(Node* n, Node* v) const override;

 protected:
  // Reads its symbol images from `*symbol_substitutions`, which the caller
  // owns and may change between walks (clearing the memo when it does); it
  // must outlive the substituter. No node map.
  ExpressionSubstituter(Environment& env, const NodeMap* symbol_substitutions);

 private:
  // The application of `head`'s image over `args`, or null when `head` is
  // not a key of the symbol map.
  Node* apply_symbol(Node* head, const std::vector<Node*>& args,
                     bool allow_leaves) const;

  NodeMap substitutions_;
  NodeMap own_symbols_;
  const NodeMap* symbol_substitutions_;
  bool match_original_;
  // Bit k set when a key of `substitutions_` is of node kind k: a node of
  // another kind needs no look-up.
  std::uint64_t key_kinds_ = 0;
};

}  // namespace vesko::model
