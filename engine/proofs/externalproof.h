#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drvk {

class Term_;

// A printable proof node: a rule name with its children in order, or a leaf
// that names a term (no name, no children). Ids run from 1 in creation order
// within one proof manager, which owns every node.
class ExternalProof {
 public:
  ExternalProof(std::size_t id, const char* name,
                std::vector<ExternalProof*> children)
      : id_(id), name_(name), children_(std::move(children)) {}
  ExternalProof(std::size_t id, const Term_* term) : id_(id), term_(term) {}

  std::size_t get_id() const { return id_; }
  bool is_term() const { return term_ != nullptr; }
  const Term_* get_term() const { return term_; }
  // Null for a leaf.
  const char* get_name() const { return name_; }
  std::size_t get_arity() const { return children_.size(); }
  // Null past the last child.
  ExternalProof* get_child(std::size_t i) const {
    return i < children_.size() ? children_[i] : nullptr;
  }
  std::string get_rule() const { return name_ != nullptr ? name_ : ""; }
  const std::vector<ExternalProof*>& get_children() const { return children_; }

 private:
  std::size_t id_;
  const char* name_ = nullptr;
  std::vector<ExternalProof*> children_;
  const Term_* term_ = nullptr;
};

}  // namespace drvk
