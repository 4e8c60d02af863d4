#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "planner/model/node.h"
#include "planner/search/planner.h"
#include "planner/smt/factory.h"

namespace vesko {

struct Effect;
class Environment;
class Plan;
class TimeTriggeredPlan;
class ToSmtWalker;

namespace model {
class ActionImpl;
class ConstantImpl;
class ExpressionSimplifier;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class ProblemInstanceImpl;
class TypeBase;
}  // namespace model

namespace smt {
class SmtOptimizer;
class SmtSolver;
}  // namespace smt

// The SMT-based planner: encodes the problem for a growing number of steps
// and reads a plan off the first model.
//
// Steps are numbered from 0; a horizon h has the time points t(0) = 0 to
// t(h - 1) and actions start at steps 1 to h - 1. The optimal encoding adds
// an abstract step h that stands for everything after t(h - 1). Every
// encoding variable is made once, by one member below, and cached for the
// planner's life, as are the walkers that translate expressions.
class SmtPlanner : public Planner {
 public:
  using ActionPtr = std::shared_ptr<model::ActionImpl>;
  using FluentPtr = std::shared_ptr<model::FluentImpl>;
  using ParameterPtr = std::shared_ptr<model::ParameterImpl>;
  using TypePtr = std::shared_ptr<model::TypeBase>;
  using SolverPtr = std::shared_ptr<smt::SmtSolver>;

  // Applies the compilers the problem needs and keeps them for mapping plans
  // back; throws for problems it cannot handle ("Continuous change is not
  // supported!", "Processes are not supported!").
  SmtPlanner(Environment& env,
             std::shared_ptr<model::ProblemInstanceImpl> problem);
  ~SmtPlanner() override;

  std::string name() const override;
  // Tries the horizons 2, 3, ... below the option "smt-max-horizon" and
  // returns the first plan found, a time-triggered plan of the problem given
  // to the constructor; empty when no horizon gives one. Engine failures
  // raise SmtSolverError.
  std::shared_ptr<Plan> solve() override;

  // One horizon: asserts its whole encoding into `solver`.
  void encode(unsigned long h, SolverPtr& solver,
              model::ExpressionSimplifier& simplifier, bool abstract);
  // The formula that tells, in a model of the abstract encoding, that the
  // plan is complete at step h - 1; stored in concrete_goal().
  void encode_concrete_goal(unsigned long h,
                            model::ExpressionSimplifier& simplifier);
  // Adds the metrics as objectives; true when the horizon needs the
  // abstract step (a makespan or action-cost metric).
  bool encode_optimization_objectives(
      unsigned long h, std::shared_ptr<smt::SmtOptimizer>& optimizer,
      model::ExpressionSimplifier& simplifier);
  void encode_frame_axioms(unsigned long h, SolverPtr& solver, bool abstract);
  void encode_mod_formula(unsigned long h, SolverPtr& solver, bool abstract);
  void encode_density_formula(unsigned long h, SolverPtr& solver);
  // A tuple that only a later effect can set has a value from the step of
  // the first such effect on: set_by at step k holds exactly when it held
  // at k - 1 or a change cause of the tuple falls on k.
  void encode_set_axioms(unsigned long h, SolverPtr& solver, bool abstract);
  // For a problem read from PDDL: no effect at one instant on a fluent
  // that another occurrence reads or changes at that instant.
  void encode_interference(unsigned long h, SolverPtr& solver, bool abstract);
  // The plan of the compiled problem in the model of `solver`.
  std::shared_ptr<TimeTriggeredPlan> build_plan(unsigned long h,
                                                SolverPtr& solver);
  // Writes every variable made so far with its model value to standard
  // output.
  void print_debug_information(SolverPtr& solver);

  // The encoding variables. Names start with "t_", "action_", "dur_",
  // "fluent_", "mod_fluent_" or "param_"; their parts are joined by "_",
  // and a "_" or "$" inside a part is written "$_" or "$$", so that two
  // keys never share a name.
  Node* t(unsigned long step);
  Node* action(const ActionPtr& a, unsigned long step);
  Node* dur(const ActionPtr& a, unsigned long step);
  Node* fluent(const FluentPtr& f, unsigned long step);
  Node* fluent_function(const FluentPtr& f, const std::vector<Node*>& args,
                        unsigned long step);
  Node* mod_fluent(const FluentPtr& f);
  Node* mod_fluent_function(const FluentPtr& f, const std::vector<Node*>& args);
  // The parameter `p` of action `a` for the occurrence starting at `step`.
  Node* parameter(const ActionPtr& a, const ParameterPtr& p,
                  unsigned long step);
  Node* instance(const std::shared_ptr<model::InstanceImpl>& i);
  smt::SmtType* smt_type(const TypePtr& type);
  // The range or domain constraint of `variable`, null when there is none.
  Node* smt_type_constraints(Node* variable, const TypePtr& type);

  ToSmtWalker* to_smt_walker(const ActionPtr& a, unsigned long step,
                             unsigned long start_step, unsigned long arg_step,
                             unsigned long horizon, bool abstract);
  Node* to_smt(const ActionPtr& a, Node* expression, unsigned long step,
               unsigned long start_step, unsigned long arg_step,
               unsigned long horizon, bool abstract);
  // The value of `f` applied to the translated `args` at `step`.
  Node* fluent_encoding(const FluentPtr& f, std::vector<Node*>& args,
                        unsigned long step, bool abstract);
  // The ground argument tuples of `f`, the first parameter varying fastest;
  // user types count their subtypes' instances. Empty when a domain is.
  const std::vector<std::vector<Node*>>& ground_tuples(const FluentPtr& f);

  // Values the problem never gives: a ground fluent that neither its
  // initial state nor any effect can set, a tuple of a constant without an
  // entry. The search planners take no step that reads one; the encoding
  // takes a read only where the condition recorded for it holds.
  //
  // The condition under which `formula` has a value, as the validator's
  // simplification finds one: its reads exist, or those that exist decide
  // a connective. Null when it reads none that may be missing.
  Node* defined(Node* formula);
  // Records `read`, the translation of a reference, as having a value
  // exactly when `condition` holds (null: always), its arguments translated
  // as `arguments`. defined() does not look below a recorded read.
  void record_read(Node* read, Node* condition, std::vector<Node*> arguments);
  // Records `formula`, whose reads are guarded inside, as needing nothing.
  void record_guarded(Node* formula);
  // The tuples of `f` (index 0 for a fluent without parameters) without an
  // initial value: those that no effect can set, and those that only a
  // later effect can.
  struct UnsetTuples {
    std::vector<std::size_t> never;
    std::vector<std::size_t> later;
    bool empty() const { return never.empty() && later.empty(); }
  };
  const UnsetTuples& unset_tuples(const FluentPtr& f, bool abstract);
  // Whether tuple `g` of `f`, one that only a later effect can set, has a
  // value at `step`: false at step 0, else the Boolean variable named
  // "set_" and the name of the tuple's value variable.
  Node* set_by(const FluentPtr& f, std::size_t g, unsigned long step);
  // `formula`, required to read only values that exist.
  Node* with_defined(Node* formula);
  // Whether some argument tuple of `c` has no entry and no default.
  bool has_unset_tuples(const std::shared_ptr<model::ConstantImpl>& c);

  smt::SmtFactory& factory() { return factory_; }
  const std::vector<Node*>& type_constraints() const {
    return type_constraints_;
  }
  Node* concrete_goal() const { return concrete_goal_; }

 private:
  struct WalkerKey {
    model::ActionImpl* action;
    unsigned long step, start_step, arg_step, horizon;
    bool abstract;
    bool operator==(const WalkerKey&) const = default;
  };
  struct WalkerKeyHash {
    std::size_t operator()(const WalkerKey& k) const;
  };
  using ObjectStep = std::pair<const void*, unsigned long>;
  struct ObjectStepHash {
    std::size_t operator()(const ObjectStep& k) const;
  };
  using GroundKey = std::tuple<const void*, std::vector<Node*>, unsigned long>;
  struct GroundKeyHash {
    std::size_t operator()(const GroundKey& k) const;
  };
  using ParameterKey = std::tuple<const void*, const void*, unsigned long>;
  struct ParameterKeyHash {
    std::size_t operator()(const ParameterKey& k) const;
  };

  // A change cause of the frame axioms and the occurrence it belongs to
  // (no action for an effect of the problem).
  struct Cause {
    Node* formula;
    const model::ActionImpl* action;
    unsigned long start_step;
  };
  // A fluent that an action reads at its start or its end.
  struct Read {
    ActionPtr action;
    bool at_end;
    Node* reference;
  };

  void apply_compilers();
  void collect_effects();
  void collect_reads();
  // A constrained variable: made, its constraint kept.
  Node* typed_variable(const std::string& name, const TypePtr& type);
  // What a cause in the frame axioms holds of its effect whatever the
  // tuple: the translated arguments and the time condition.
  struct CauseParts {
    std::vector<Node*> arguments;
    Node* time = nullptr;
  };
  // The cause of an effect in the frame axioms, null when ruled out.
  Node* frame_cause(const Effect& e, const std::vector<Node*>* values,
                    CauseParts& parts, unsigned long k, unsigned long j,
                    unsigned long h, bool abstract);
  std::vector<Node*> action_events(unsigned long h);
  // The variable of ground tuple `g` of `f` at `step`, as fluent_function
  // makes it, without building a key.
  Node* tuple_variable(const FluentPtr& f, std::size_t g, unsigned long step);
  // Requests the variables of tuples 0 to `last` of `f` at `step` in tuple
  // order, as a walk down the if-then-else chain does.
  void request_tuples(const FluentPtr& f, std::size_t last, unsigned long step);
  // Appends to `conditions` the equalities under which the translated
  // `args` name the tuple of translated `values`; false when a constant
  // argument differs from its value.
  bool may_match(const std::vector<Node*>& args,
                 const std::vector<Node*>& values,
                 std::vector<Node*>& conditions);
  // fluent_encoding's chain, or the variable the constant arguments name.
  Node* tuple_chain(const FluentPtr& f, const std::vector<Node*>& args,
                    unsigned long step, bool abstract);

  smt::SmtFactory factory_;
  std::unordered_map<WalkerKey, std::unique_ptr<ToSmtWalker>, WalkerKeyHash>
      walker_cache_;
  std::unordered_map<unsigned long, Node*> t_vars_;
  std::unordered_map<ObjectStep, Node*, ObjectStepHash> dur_vars_;
  std::unordered_map<ObjectStep, Node*, ObjectStepHash> fluent_vars_;
  std::unordered_map<GroundKey, Node*, GroundKeyHash> fluent_function_vars_;
  std::unordered_map<ParameterKey, Node*, ParameterKeyHash> parameter_vars_;
  std::unordered_map<ObjectStep, Node*, ObjectStepHash> action_vars_;
  std::unordered_map<std::shared_ptr<model::InstanceImpl>, Node*>
      instance_constants_;
  // The instances in numbering order, so a model value finds its instance.
  std::vector<std::shared_ptr<model::InstanceImpl>> instances_by_value_;
  std::unordered_map<const model::FluentImpl*,
                     std::vector<std::shared_ptr<Effect>>>
      fluent_effects_;
  std::vector<Node*> type_constraints_;
  Node* concrete_goal_ = nullptr;
  std::unordered_map<const model::FluentImpl*, Node*> mod_fluent_vars_;
  std::unordered_map<GroundKey, Node*, GroundKeyHash> mod_fluent_function_vars_;
  std::vector<std::vector<Node*>> step_events_;
  // The causes of the current encoding by fluent, ground tuple and step.
  std::unordered_map<const model::FluentImpl*,
                     std::vector<std::vector<std::vector<Cause>>>>
      step_causes_;
  bool separate_interference_ = false;
  std::vector<Read> reads_;
  // A fluent's ground tuples, and what the chains of fluent_encoding read of
  // them: the translated values, and per parameter the digit of each value
  // and the distance between tuples that differ in that digit only.
  struct GroundTuples {
    std::vector<std::vector<Node*>> tuples;
    std::vector<std::vector<Node*>> values;
    std::vector<std::unordered_map<Node*, std::size_t>> digits;
    std::vector<std::size_t> strides;
    std::vector<std::size_t> sizes;
    bool translated = false;
  };
  GroundTuples& ground_tuple_table(const FluentPtr& f, bool abstract);
  std::size_t named_tuple(const GroundTuples& table,
                          const std::vector<Node*>& arguments) const;
  std::unordered_map<const model::FluentImpl*, GroundTuples> ground_tuples_;
  // The variables of each fluent's tuples at each step, by tuple index; the
  // first `requested` were requested in tuple order.
  struct TupleRow {
    std::vector<Node*> variables;
    std::size_t requested = 0;
  };
  std::unordered_map<ObjectStep, TupleRow, ObjectStepHash> tuple_rows_;
  // fluent_encoding's results: they depend on nothing else than the key.
  struct EncodingKey {
    const model::FluentImpl* fluent;
    std::vector<Node*> args;
    unsigned long step;
    bool abstract;
    bool operator==(const EncodingKey&) const = default;
  };
  struct EncodingKeyHash {
    std::size_t operator()(const EncodingKey& k) const;
  };
  std::unordered_map<EncodingKey, Node*, EncodingKeyHash> encodings_;
  // Reads whose value may be missing, and what defined() found so far.
  struct PartialRead {
    Node* condition;
    std::vector<Node*> arguments;
  };
  // The condition of connective `n` whose operands all have a value under
  // `all`.
  Node* decided(Node* n, Node* all);
  std::unordered_map<Node*, PartialRead> partial_reads_;
  std::unordered_map<Node*, Node*> definedness_;
  std::unordered_map<const model::FluentImpl*, UnsetTuples> unset_tuples_;
  // set_by's variables by the value variable of their tuple and step.
  std::unordered_map<Node*, Node*> set_vars_;
  std::unordered_map<const model::ConstantImpl*, bool> partial_constants_;
};

}  // namespace vesko
