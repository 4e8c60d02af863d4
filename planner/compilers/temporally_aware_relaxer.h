#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/fresh_names.h"

namespace vesko::model {

class FluentImpl;

// Builds the relaxed problem of the temporal heuristics: each action of a
// flat problem becomes a cycle of step actions, one per group of its
// conditions or effects in the order of the moments at which they fall,
// chained by Boolean fluents _f_<k>_<action> (step k needs chain fluent k at
// its start and passes the turn to step k mod n + 1 at its end). Step
// actions have no duration. Timed effects of the problem become actions
// without condition. No plan maps through it.
class TemporallyAwareRelaxer : public BasicTransformer,
                               protected FreshActionNames {
 public:
  using FluentTable =
      std::unordered_map<std::shared_ptr<ActionImpl>,
                         std::unordered_map<unsigned long, Node*>>;
  using ActionTable =
      std::unordered_map<std::shared_ptr<ActionImpl>,
                         std::vector<std::shared_ptr<ActionImpl>>>;
  using FreshActionNames::get_action_fresh_name;

  explicit TemporallyAwareRelaxer(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~TemporallyAwareRelaxer() override;

  // None supported: "Map back not implemented!", "Map forward not
  // implemented!", "Not supported!".
  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;
  void do_computation() override;

  // The relaxation's parts, for a caller that needs no problem built: the
  // step actions and the timed-effect actions in name order (the order of
  // the output problem's table), and the input's statements that stay. The
  // chain fluents live as long as the relaxer.
  const std::vector<std::shared_ptr<ActionImpl>>& relaxed_actions();
  const std::vector<Node*>& relaxed_expressions();

  // The same actions without making them, by place in that order: their
  // number, the statements of each as the action lists them, and its name.
  std::size_t step_count();
  std::span<Node* const> step_statements(std::size_t place) const;
  std::string_view step_name(std::size_t place) const;
  // The places of an input action's steps in chain order; none for an
  // action the input does not have.
  std::span<const std::uint32_t> steps_of(const ActionImpl* action) const;

  // For each input action, chain fluent k (from 1) by number.
  const FluentTable& get_new_fluent() const { return new_fluent_; }
  // For each input action, its step actions in chain order, once
  // relaxed_actions() made them.
  const ActionTable& get_new_action() const { return new_action_; }

 private:
  // Fills the step lists, the chain fluents and the fluent table, once.
  void relax();
  // Finds `order_`: first the steps, then the timed-effect actions.
  void sort_by_name(std::size_t steps);
  std::string_view made_name(std::size_t made) const;

  static constexpr std::uint32_t kTimed = ~std::uint32_t(0);
  bool relaxed_ = false;
  // By step in the order made: its statements, statements_ from
  // statement_start_[i] to statement_start_[i + 1]; its name, likewise in
  // names_; the place of its input action in the input's table.
  std::vector<Node*> statements_;
  std::vector<std::uint32_t> statement_start_;
  std::string names_;
  std::vector<std::uint32_t> name_start_;
  std::vector<std::uint32_t> origin_;
  // The step made at each place of the name order.
  std::vector<std::uint32_t> order_;
  // By input action its place in the input's table; chain_places_ from
  // chain_start_[o] to chain_start_[o + 1] holds the places of the steps
  // of the action at place o.
  std::unordered_map<const ActionImpl*, std::uint32_t> origin_of_;
  std::vector<std::uint32_t> chain_places_, chain_start_;
  std::vector<std::shared_ptr<ActionImpl>> actions_;
  std::vector<std::shared_ptr<FluentImpl>> chain_fluents_;
  std::vector<Node*> expressions_;
  FluentTable new_fluent_;
  ActionTable new_action_;
};

}  // namespace vesko::model
