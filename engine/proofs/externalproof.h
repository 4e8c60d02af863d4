#pragma once

#include <string>
#include <vector>

namespace drvk {

class Term_;

// A printable proof node: a rule name with its children in order, or a leaf
// that names a term (rule empty, no children). The proof manager owns them.
class ExternalProof {
 public:
  ExternalProof(std::string rule, std::vector<ExternalProof*> children)
      : rule_(std::move(rule)), children_(std::move(children)) {}
  explicit ExternalProof(const Term_* term) : term_(term) {}

  bool is_term() const { return term_ != nullptr; }
  const Term_* get_term() const { return term_; }
  const std::string& get_rule() const { return rule_; }
  const std::vector<ExternalProof*>& get_children() const { return children_; }

 private:
  std::string rule_;
  std::vector<ExternalProof*> children_;
  const Term_* term_ = nullptr;
};

}  // namespace drvk
