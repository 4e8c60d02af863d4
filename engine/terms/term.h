#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/terms/signature.h"

namespace drvk {

class TermBank;

// A node of the term graph: an identifier, a head symbol and one child per
// argument of the symbol, stored inline after the two fields. Terms are
// hash-consed by the term bank, so equal terms are one node and are compared
// by pointer; identifiers grow in creation order, so a child always has a
// smaller identifier than its parents.
class Term_ {
 public:
  Term_(std::uint64_t id, const Symbol* symbol) : id_(id), symbol_(symbol) {}

  std::uint64_t get_id() const { return id_; }
  const Symbol* get_symbol() const { return symbol_; }
  std::size_t get_arity() const { return symbol_->get_arity(); }
  const Term_* get_child(std::size_t i) const { return children()[i]; }
  const Term_* const* begin() const { return children(); }
  const Term_* const* end() const { return children() + get_arity(); }

  // The output type of the head symbol.
  const Type* get_type() const { return symbol_->get_output_type(); }

  void set_child(std::size_t i, const Term_* child) { children()[i] = child; }

  // Prefix text: the name for a constant, "(name c1 c2 ...)" otherwise.
  // Follows the tree, so shared subterms print at every occurrence.
  std::string to_str() const;
  // One level: "(name _ _)" for a two-argument term.
  std::string to_shallow_str() const;

 private:
  friend class TermBank;

  const Term_* const* children() const {
    return reinterpret_cast<const Term_* const*>(this + 1);
  }
  const Term_** children() { return reinterpret_cast<const Term_**>(this + 1); }

  std::uint64_t id_;
  const Symbol* symbol_;
};

static_assert(sizeof(Term_) == 2 * sizeof(void*));

}  // namespace drvk
