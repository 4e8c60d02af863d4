#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/writers/anml_to_ltl.h"
#include "planner/writers/ltl_expression_factory.h"

namespace vesko {
class Environment;
class Node;
}  // namespace vesko

namespace vesko::model {
class ActionImpl;
class ExpressionFactory;
class ProblemInstanceImpl;
}  // namespace vesko::model

namespace vesko::ltl {

// Encodes a temporal planning problem as an SMV model: state variables for
// the fluents, a running flag, a start time and a duration per action, the
// current time and the end of time, and one LTL formula whose traces are
// the timed executions that reach the goals. The constructor compiles its
// own copy of the problem into a flat, ground form without quantifiers,
// uncertain durations and sets, and makes the variables; the encode
// operations build formulas from them. Tables are ordered by name, so two
// encoders of one problem write the same text. The translators refer back
// to the encoder, which is therefore never copied or moved.
class LtlEncoder {
 public:
  using ActionPtr = std::shared_ptr<model::ActionImpl>;

  // Throws InternalError "Continuous change is not supported!" or
  // "Processes are not supported!", LtlEncoderError "Fluent type not
  // supported", and what the compilers throw.
  LtlEncoder(Environment& env,
             std::shared_ptr<model::ProblemInstanceImpl> problem);
  LtlEncoder(const LtlEncoder&) = delete;
  LtlEncoder& operator=(const LtlEncoder&) = delete;
  ~LtlEncoder();

  LtlExpressionFactory& ltl_factory() { return factory_; }

  // Time passes, actions start, run and end, their conditions hold and
  // their durations and effects apply. Throws LtlEncoderError "'contains'
  // is not supported." for a contains condition; the translators'
  // InternalError for a kind they cannot carry.
  Node* encode_domain();
  // A fluent changes only where one of its causes (an action's effect,
  // and unless `skip_problem_assignments` a timed initial literal) says so,
  // and never by two causes at once.
  Node* encode_frame_condition(bool skip_problem_assignments);
  // Initial values and timed initial literals.
  Node* encode_tils();
  // The goals: timed conditions of the problem, and conditions without a
  // time, which must hold initially. Throws as encode_domain().
  Node* encode_goals();
  // tils ∧ goals.
  Node* encode_problem();

  // The SMV module: the declarations, then the negated conjunction of the
  // domain, problem and frame formulas as its LTL property. What is
  // written stays in `out` when building the formulas fails.
  void print_smv_planning_model(std::ostream& out);

  // Lookups of the translators, by name.
  const std::map<std::string, Node*>& start_vars() const { return start_vars_; }
  const std::map<std::string, Node*>& duration_vars() const {
    return duration_vars_;
  }
  const std::map<std::string, Node*>& fluent_vars() const {
    return fluent_vars_;
  }
  const std::map<std::string, Node*>& instance_values() const {
    return instance_values_;
  }
  Node* end_of_time_var() const { return end_of_time_var_; }

 private:
  // The interval and body of `e`; an untimed expression is at the start.
  std::pair<Node*, Node*> timed(Node* e) const;
  // The time and value of a recorded assignment, through `w`.
  std::pair<Node*, Node*> time_and_value(const AnmlToLtl& w, Node* e) const;
  // The fluent assigned by `e` at a point, or empty.
  std::string assigned_fluent(Node* e) const;
  Node* variable(const std::string& base,
                 std::shared_ptr<model::TypeBase> type);
  void add_condition(const AnmlToLtl& w, Node* running, Node* interval,
                     Node* body, std::vector<Node*>& out);

  Environment& env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  model::ExpressionFactory& expression_factory_;
  LtlExpressionFactory factory_;
  AnmlToLtl problem_translator_;
  std::map<std::string, std::shared_ptr<AnmlToLtl>> action_translators_;
  std::unordered_set<std::string> used_names_;
  std::map<std::string, ActionPtr> actions_by_name_;
  std::map<std::string, Node*> action_vars_;
  std::map<std::string, Node*> instance_values_;
  std::map<std::string, Node*> start_vars_;
  std::map<std::string, Node*> duration_vars_;
  std::map<std::string, Node*> fluent_vars_;
  std::vector<Node*> bound_constraints_;
  // By fluent name, in the order of the expressions.
  std::map<std::string, std::vector<Node*>> problem_assignments_;
  std::map<std::string, std::vector<std::pair<ActionPtr, Node*>>>
      action_assignments_;
  Node* time_var_ = nullptr;
  Node* end_of_time_var_ = nullptr;
};

}  // namespace vesko::ltl
