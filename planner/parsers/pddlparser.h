#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/parsers/name_resolver.h"

namespace vesko {

class Node;
namespace model {
class ProblemInstanceImpl;
class UserTypeImpl;
}  // namespace model

// The PDDL front end: reads a domain followed by a problem from one stream
// and returns one resolved problem whose initial state is closed-world:
// every ground predicate that the initial state leaves unset is false at
// the start.
class PddlParser : public EnvObject {
 public:
  explicit PddlParser(Environment& env);
  ~PddlParser() override;

  // Scans, parses, resolves and completes the whole stream. Syntax errors
  // are ParserErrors with the line; errors of the model and of the name
  // resolver pass through unchanged.
  std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in);

  // Drops the problem under construction.
  void reset();

  // Services of the grammar.
  std::shared_ptr<model::ProblemInstanceImpl> result() const { return problem; }
  [[noreturn]] void raise_error(const std::string& message) const;
  [[noreturn]] void handle_error(const std::string& message) const;
  // The assignments that a PDDL effect or initial-state fact stands for:
  // p gives p := true, (not p) gives p := false, (= f v) gives f := v,
  // through conjunctions and temporal qualifiers. Any other atom raises
  // "Found a malformed effect".
  std::vector<Node*> condition_to_effect(Node* formula) const;
  // The user type of an either over `members` (written order): one type per
  // set of member names in a parse, named after its first use.
  std::shared_ptr<model::UserTypeImpl> either_type(
      const std::vector<std::string>& members);
  // Records the scanner's line as the line of a type's declaration.
  void note_declaration(const model::TypeBase* type);

 private:
  // Makes every member of each either type a subtype of it.
  void link_either_types();
  // The ground forms of the problem's predicates.
  std::vector<Node*> ground_predicates(
      const model::ProblemInstanceImpl& problem) const;

  void* scanner = nullptr;
  std::shared_ptr<model::ProblemInstanceImpl> problem;
  // Sorted member names to the either type and its members.
  std::map<std::vector<std::string>, std::shared_ptr<model::UserTypeImpl>>
      either_types_;
  NameResolver::DeclarationLines type_lines_;
};

}  // namespace vesko
