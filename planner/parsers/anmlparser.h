#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/parsers/name_resolver.h"

namespace vesko {

class Node;
struct ExprOrString;
namespace model {
class ActionImpl;
class ProblemInstanceImpl;
}  // namespace model

// The ANML front end: reads ANML problem text from a stream and returns one
// resolved problem. A front end may parse any number of streams, one after
// the other; every problem it returns is independent of it.
class AnmlParser : public EnvObject {
 public:
  using CostTable =
      std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*>;

  explicit AnmlParser(Environment& env);
  ~AnmlParser() override;

  // Scans, parses and resolves the whole stream. Syntax errors are
  // ParserErrors with the line; errors of the model and of the name
  // resolver pass through unchanged.
  std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in);

  // Drops the problem under construction and the cost state.
  void reset();

  // Services of the grammar.
  std::shared_ptr<model::ProblemInstanceImpl> result() const {
    return problem_;
  }
  CostTable& costs() { return costs_; }
  void set_default_cost(Node* cost) { default_cost_ = cost; }
  void do_minimize_cost() { minimize_cost_ = true; }
  // Throw a ParserError with the message and, while a scan runs, " at line "
  // and the scanner's line.
  [[noreturn]] void raise_error(const std::string& message) const;
  [[noreturn]] void handle_error(const std::string& message) const;

  // The grammar's handling of an action's annotation list (a cost) and of
  // a top-level annotation list (a metric).
  void annotate_action(const std::shared_ptr<model::ActionImpl>& action,
                       const std::vector<ExprOrString>& items);
  void annotate_problem(const std::vector<ExprOrString>& items);
  // Records the scanner's line as the line of a type's declaration.
  void note_declaration(const model::TypeBase* type);

 private:
  void* scanner_ = nullptr;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  bool minimize_cost_ = false;
  CostTable costs_;
  Node* default_cost_ = nullptr;
  NameResolver::DeclarationLines type_lines_;
};

}  // namespace vesko
