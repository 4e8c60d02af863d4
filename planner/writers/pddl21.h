#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "planner/model/expression_free_vars.h"

namespace vesko {

class Environment;
class Node;

namespace model {
class ActionImpl;
class ProblemInstanceImpl;
}  // namespace model

// Streams one expression as PDDL 2.1 text. Throws InternalError for a node
// kind that PDDL 2.1 cannot carry.
struct print_pddl_expression {
  explicit print_pddl_expression(Node* node) : node(node) {}
  Node* node;
};
std::ostream& operator<<(std::ostream& out, const print_pddl_expression& e);

// `levels` times `width` blanks.
struct indent {
  std::uint32_t levels;
  std::uint32_t width;
};
std::ostream& operator<<(std::ostream& out, const indent& i);

// Writes a problem as a PDDL 2.1 domain and problem. The constructor
// compiles the problem into what PDDL 2.1 expresses (flat, no intermediate
// effects, no sets) and refuses continuous change and processes with
// InternalError; the print operations read only the compiled problem and
// raise InternalError on what they cannot write, leaving the text written
// so far in the stream.
class PddlPrinter {
 public:
  PddlPrinter(std::shared_ptr<model::ProblemInstanceImpl> problem,
              std::string domain_name, std::string problem_name);
  PddlPrinter(const PddlPrinter&) = delete;
  PddlPrinter& operator=(const PddlPrinter&) = delete;
  ~PddlPrinter();

  void print_domain(std::ostream& out);
  void print_problem(std::ostream& out);

 private:
  // Throws InternalError when `e` holds a kind that no PDDL text carries.
  void check_kinds(Node* e);
  void print_action(std::ostream& out, const model::ActionImpl& action);

  Environment& env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::string domain_name_;
  std::string problem_name_;
  model::CheckContainsWalker contains_;
  model::CheckContainsWalker unresolved_;
  model::CheckContainsWalker in_assign_;
  model::CheckContainsWalker dot_;
};

}  // namespace vesko
