#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "planner/model/node.h"
#include "planner/model/parameter.h"
#include "planner/model/scopes.h"

namespace vesko::model {

class ModelFactory;
// The record of one simulated effect, made by the C interface; actions only
// store and return references to it.
class SimulatedEffectImpl;

// A parametric operator: conditions, effects and duration constraints are
// the expressions of its scope. Made and interned by the model factory.
class ActionImpl : public ExpressionScope, public ParametricObject {
 public:
  ActionImpl(Environment& env, const std::string& name,
             const std::vector<std::string>& path, bool process);
  // Withdraws the action from the factory when it was registered there.
  ~ActionImpl() override;

  const std::string& name() const { return name_; }
  const std::vector<std::string>& path() const { return path_; }
  // True for a process rather than an ordinary action.
  bool is_process() const { return process_; }
  bool has_parameters() const { return !parameters_.empty(); }
  const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const {
    return parameters_;
  }
  const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated_effects()
      const {
    return simulated_effects_;
  }

  // Throws RedefinitionError when a parameter of that name exists.
  void add_parameter(std::shared_ptr<ParameterImpl> p);
  // Appends, duplicates included.
  void add_simulated_effect(std::shared_ptr<SimulatedEffectImpl> e);
  void set_shared() { shared_ = true; }

  // Judged on the first duration constraint (an in-assign of the duration,
  // alone or timed). `only_ranges`: only a true range [a, b] with a != b
  // counts as uncertain.
  bool is_temporally_uncertain(bool only_ranges) const;
  // A timed expression has a bound other than the bare start or end anchor.
  bool has_intermediate_effects() const;
  // The timed expressions at intermediate time points; an assignment is
  // judged by its first bound only.
  std::unordered_set<Node*> intermediate_expressions() const;
  // Some expression contains the time anchor.
  bool has_continuous_change() const;
  bool has_forall() const;

 private:
  std::weak_ptr<ModelFactory> factory_;
  std::string name_;
  std::vector<std::string> path_;
  bool process_;
  bool shared_ = false;
  std::vector<std::shared_ptr<ParameterImpl>> parameters_;
  std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated_effects_;
};

// Interning keys of the factory. They cover the process flag and the
// simulated effects, so that an action differing only there is a new one.
struct ActionHash {
  std::size_t operator()(const ActionImpl* a) const;
};
struct ActionEquality {
  bool operator()(const ActionImpl* a, const ActionImpl* b) const;
};
// Orders actions by name alone.
struct ActionLt {
  bool operator()(const std::shared_ptr<ActionImpl>& a,
                  const std::shared_ptr<ActionImpl>& b) const {
    return a->name() < b->name();
  }
};

}  // namespace vesko::model
