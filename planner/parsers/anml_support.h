#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesko {
class Environment;
class Node;
namespace model {
class ActionImpl;
class ConstantImpl;
class FluentImpl;
class UserTypeImpl;
}  // namespace model

// One declaration of an ANML class body; exactly one field is set.
struct VeskoStatementSupport {
  std::shared_ptr<model::ActionImpl> action_;
  std::shared_ptr<model::UserTypeImpl> type_;
  std::shared_ptr<model::FluentImpl> fluent_;
  std::shared_ptr<model::ConstantImpl> constant_;
};

// One item of an ANML annotation list: a string literal (without its
// quotes) or an expression.
struct ExprOrString {
  bool is_string = false;
  Node* expr = nullptr;
  std::string str;
};

// Makes the user type `name` whose scope holds the declarations of `body`
// and whose base types are the placeholders `parents`. Both lists hold
// their elements last written first, as the grammar builds them; the body
// is added in written order.
std::shared_ptr<model::UserTypeImpl> vesko_anml_parser_user_type(
    Environment& env, const std::string& name,
    const std::vector<std::shared_ptr<model::UserTypeImpl>>& parents,
    const std::vector<VeskoStatementSupport>& body);

}  // namespace vesko
