#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/learning/lru_cache.h"
#include "planner/temporal/ftp.h"

namespace vesko {
class TimeTriggeredPlan;
}  // namespace vesko

namespace vesko::model {
class TypeBase;
}  // namespace vesko::model

namespace vesko::tp {
class HMax;
class NetworkModel;
}  // namespace vesko::tp

namespace vesko::tp::ftp {

// One visited state for a trainer: its state vector and, per generated
// successor, a value and the successor's vector (empty: no successor).
using Memory = std::pair<std::vector<float>,
                         std::vector<std::pair<double, std::vector<float>>>>;
using MemoryList = std::vector<Memory>;

// Loads the network of a model file; the learned heuristic asks it for every
// model it builds.
using NetworkLoader =
    std::function<std::unique_ptr<NetworkModel>(const std::string& path)>;

// The ftp planner seen as an episodic environment: states are ftp search
// states, a move is an action number (start the action or run its next
// event) or, past the actions, a to-do list number (run its first event),
// and every state reads as a fixed-length float vector.
//
// The vector is the concatenation of the enabled segments, in this order:
// fluents (one normalised value per ground fluent), running actions (the
// plan-level to-do length, then one to-do length per action), is-applicable,
// was-applied and will-be-applicable (one 0/1 per action), constants (one
// normalised value per ground constant), goals (per ground fluent its
// normalised goal value or -1), the temporal network (per action a block of
// event times since the current stretch of overlapping actions began), then
// the makespan and the heuristic value. Everything that does not depend on a
// state is computed by the constructor.
class RLSimulator : public FtpPlanner {
 public:
  using StatePtr = std::shared_ptr<SearchState<double>>;

  RLSimulator(Environment& env,
              const std::shared_ptr<model::ProblemInstanceImpl>& problem,
              unsigned long max_plan_size, bool use_fluents, bool use_actions,
              bool use_is_applicable, bool use_was_applied,
              bool use_will_be_applicable, bool use_constants, bool use_goals,
              bool use_tn, bool use_heuristic, bool use_makespan,
              unsigned long cache_size);
  ~RLSimulator() override;

  // Segment lengths, recomputed at every call.
  unsigned long fluents_number();
  unsigned long actions_number();
  unsigned long is_applicable_number();
  unsigned long was_applied_number();
  unsigned long will_be_applicable_number();
  unsigned long constants_number();
  unsigned long goals_number();
  unsigned long tn_vec_size();
  unsigned long get_state_size();

  // Position of a printed ground fluent in the goals segment, of a printed
  // ground constant in the constants segment. InternalError for an unknown
  // name.
  unsigned long get_goal_index(const std::string& name) const;
  unsigned long get_constant_index(const std::string& name) const;

  // The state vector; exactly get_state_size() entries.
  std::vector<float> get_state_as_float_vec(const SearchState<double>* s);
  std::vector<float> get_state_as_float_vec(const StatePtr& s) {
    return get_state_as_float_vec(s.get());
  }
  // The temporal-network segment: tn_vec_size() entries (with the segment
  // on).
  std::vector<float> tn_representation(const SearchState<double>* s);
  // The rational constant that numbers an instance reference.
  Node* instance(Node* x) const;
  // The f value of heuristic slot 0.
  double heuristic_value(const SearchState<double>* s) const {
    return s->f(0);
  }
  double heuristic_value(const StatePtr& s) const {
    return heuristic_value(s.get());
  }

  // Episodes. The initial state rebuilds the heuristics first; `step` is
  // memoised per (state object, move), impossible moves (null) included.
  // A move past the actions and the to-do lists of the state is an
  // InvalidParameterError here and in `is_applicable` and `refusal`.
  StatePtr initial_state();
  StatePtr step(const StatePtr& s, unsigned long i, bool compute_heuristics);
  // Why move i of s has no successor: the move and the first check of
  // successor generation that fails.
  std::string refusal(const StatePtr& s, unsigned long i);
  // A final state (no to-do list, no durative condition in force), or g at
  // the maximum plan size.
  bool done(const StatePtr& s) const;
  // 1 into a final state, else a share of 1e-5 per goal that counts under
  // the option "subgoals-reward".
  double reward(const StatePtr& s, const StatePtr& t);
  // Whether `step` without heuristics gives a successor for move i.
  bool is_applicable(const StatePtr& s, unsigned long i);
  bool is_running(const StatePtr& s, unsigned long i) const;
  bool is_never_applicable(unsigned long i);
  // Forgets the goals already rewarded in this episode.
  void reset() { rewarded_goals_.clear(); }
  unsigned long max_plan_size() const { return max_plan_size_; }

  static bool is_final(const SearchState<double>* s) {
    return s->todo_.empty() && s->active_conditions_.empty();
  }

  // Training memories. The text has one line per memory:
  // "[v,...];value:[v,...];value:None;...".
  static void dump_memory(std::ostream& out, const MemoryList& memories);
  // A bounded ftp search without duplicate detection: the memories of the
  // expansions that reached a goal (and their ancestors) and of the others.
  void get_memory_from_a_ftp_run(unsigned long expansion_limit,
                                 unsigned long goal_limit,
                                 MemoryList& goal_memories,
                                 MemoryList& other_memories);
  // The goal memories' text, "|", the other memories' text.
  std::string dump_memory_from_a_ftp_run(unsigned long expansion_limit,
                                         unsigned long goal_limit);

  // A plan of the input problem replayed into a new state whose path is the
  // plan's events; the caller owns it.
  SearchState<double>* goal_state(std::shared_ptr<TimeTriggeredPlan> plan);
  // The memories along the path of each state (all of which it frees).
  MemoryList get_memory(std::vector<SearchState<double>*> states);
  // The memories of the plan that the SMT planner finds within `horizon`.
  MemoryList get_memory_from_a_smt_run(long horizon);
  std::string dump_memory_from_a_smt_run(long horizon);

  // Adds the learned heuristic, named "rlvalue" or "rldistance" in
  // "ftp-heuristic" with a model file in "rlftp-model", after the
  // heuristics of the base.
  void initialize_heuristic() override;
  // Replaces the reader of model files.
  void set_network_loader(NetworkLoader loader) {
    network_loader_ = std::move(loader);
  }

  const std::vector<std::shared_ptr<model::ActionImpl>>& action_list() const {
    return action_list_;
  }
  const std::vector<Node*>& goal_equalities() const {
    return goal_equalities_;
  }

 private:
  using StepKey = std::pair<StatePtr, unsigned long>;

  // The number of ground fluents, from the parameter domains.
  unsigned long ground_fluents();
  // ground_fluents(), counted once for the encoding.
  unsigned long ground_count();
  // The size of a finite parameter domain and its value number d.
  unsigned long domain_size(const std::shared_ptr<model::TypeBase>& type) const;
  Node* domain_value(const std::shared_ptr<model::TypeBase>& type,
                     unsigned long d) const;
  // Float of a boolean, integer or rational constant or instance reference.
  float value_as_float(Node* v) const;
  // The first to-do list of `s` whose first event belongs to `a`.
  const TodoList* todo_of(const SearchState<double>* s,
                          const ActionPtr& a) const;
  // The time point that move i executes, or null when it starts its
  // action; InvalidParameterError past the moves of `s`.
  const TimePoint* move_key(const SearchState<double>* s,
                            unsigned long i) const;
  // A new successor for move i, outside the cache; null when refused.
  SearchState<double>* successor(const StatePtr& s, unsigned long i,
                                 bool compute_heuristics);

  std::shared_ptr<model::ProblemInstanceImpl> input_problem_;
  std::vector<std::shared_ptr<model::ActionImpl>> action_list_;
  std::vector<Node*> goal_equalities_;
  std::vector<float> goal_values_;
  std::vector<float> constant_values_;
  std::unordered_map<unsigned long, std::pair<float, float>> fluent_ranges_;
  std::unordered_map<Node*, Node*> instance_numbers_;
  std::unordered_set<Node*> rewarded_goals_;
  unsigned long max_plan_size_;
  bool use_fluents_, use_actions_, use_is_applicable_, use_was_applied_,
      use_will_be_applicable_, use_constants_, use_goals_, use_tn_,
      use_heuristic_, use_makespan_;
  std::unordered_map<std::shared_ptr<model::ActionImpl>, unsigned long>
      tn_offsets_;
  // The length of each action's block; an event past it is not written.
  std::unordered_map<std::shared_ptr<model::ActionImpl>, unsigned long>
      tn_lengths_;
  unsigned long tn_size_ = 0;
  std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*>
      action_conditions_;
  std::shared_ptr<HMax> will_be_applicable_heuristic_;
  std::unordered_map<std::string, unsigned long> constant_index_;
  std::unordered_map<std::string, unsigned long> goal_index_;
  LRUCache<StepKey, StatePtr, SharedIndexHash> step_cache_;
  NetworkLoader network_loader_;
  // Encoding lookups: the range of each slot (NaN bounds for none) and the
  // position of each action in `action_list_`.
  std::vector<std::pair<float, float>> slot_ranges_;
  std::unordered_map<const model::ActionImpl*, unsigned long> action_numbers_;
  bool ground_count_known_ = false;
  unsigned long ground_count_ = 0;
};

}  // namespace vesko::tp::ftp
