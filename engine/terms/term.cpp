/*
 * Renders terms as prefix text, recursively or one level deep.
 */
#include "engine/terms/term.h"

#include <string>

namespace drvk {

std::string Term_::to_str() const {
  if (get_arity() == 0) return symbol_->get_name();
  std::string s = "(";
  s += symbol_->get_name();
  for (const Term_* c : *this) {
    s += ' ';
    // The recursion goes as deep as the term nests.
    s += c->to_str();
  }
  s += ')';
  return s;
}

std::string Term_::to_shallow_str() const {
  if (get_arity() == 0) return symbol_->get_name();
  std::string s = "(";
  s += symbol_->get_name();
  // Only the arity is used here; no child is read.
  for (std::size_t i = 0; i < get_arity(); ++i) s += " _";
  s += ')';
  return s;
}

}  // namespace drvk
