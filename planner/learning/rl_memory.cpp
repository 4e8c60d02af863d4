// Training memories of a bounded ftp search and their text.
//
// The run serves its queues in turn like the ftp search, one container per
// generated state shared by all queues, but keeps no closed set: every
// expanded state gets a memory. A memory waits under its state's path node
// until an expansion reaches a goal; then it and the memories of its
// ancestors move to the goal list, the others stay for the other list.

#include <memory>
#include <queue>
#include <sstream>
#include <unordered_map>

#include "planner/learning/rl_simulator.h"
#include "planner/model/expression_free_vars.h"

namespace vesko::tp::ftp {

namespace {

void write_vector(std::ostream& out, const std::vector<float>& v) {
  out << "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out << ",";
    out << static_cast<double>(v[i]);
  }
  out << "];";
}

using Queue = std::priority_queue<std::shared_ptr<StateContainer>,
                                  std::vector<std::shared_ptr<StateContainer>>,
                                  SearchStateContainerLt>;

// Frees the states still held by the containers of the queues.
struct QueueStates {
  std::vector<Queue> queues;
  ~QueueStates() {
    for (auto& q : queues)
      for (; !q.empty(); q.pop()) {
        delete q.top()->state_;
        q.top()->state_ = nullptr;
      }
  }
  void push(SearchState<double>* s, std::uint64_t k) {
    auto c = std::make_shared<StateContainer>(s, k);
    for (auto& q : queues) q.push(c);
  }
};

}  // namespace

void RLSimulator::dump_memory(std::ostream& out, const MemoryList& memories) {
  for (const Memory& m : memories) {
    write_vector(out, m.first);
    for (const auto& [value, v] : m.second) {
      out << value << ":";
      if (v.empty())
        out << "None;";
      else
        write_vector(out, v);
    }
    out << "\n";
  }
}

void RLSimulator::get_memory_from_a_ftp_run(unsigned long expansion_limit,
                                            unsigned long goal_limit,
                                            MemoryList& goal_memories,
                                            MemoryList& other_memories) {
  initialize_heuristic();
  std::uint64_t k = heuristic_slots();
  QueueStates run;
  for (std::uint64_t i = 0; i < k; ++i)
    run.queues.emplace_back(SearchStateContainerLt(i));
  model::ExpressionFreeVars free_vars(env_);
  std::unordered_map<std::shared_ptr<StatePath>, Memory> pending;

  SearchState<double>* initial = FtpPlanner::initial_state<double>();
  if (initial == nullptr) return;
  try {
    // A dead end deletes the state.
    if (!set_heuristics(initial)) return;
  } catch (...) {
    delete initial;
    throw;
  }
  run.push(initial, k);

  unsigned long taken = 0, goals = 0;
  while (!run.queues.empty()) {
    std::size_t at = taken % run.queues.size();
    Queue& q = run.queues[at];
    std::shared_ptr<StateContainer> c = q.top();
    q.pop();
    if (c->state_ == nullptr) {
      if (q.empty()) run.queues.erase(run.queues.begin() + at);
      continue;
    }
    ++taken;
    std::unique_ptr<SearchState<double>> s(c->state_);
    c->state_ = nullptr;
    if (taken == expansion_limit || goals == goal_limit) break;

    Memory memory;
    bool reached_goal = false;
    for (const auto& list : s->todo_) {
      SearchState<double>* next =
          get_new_state<double>(s.get(), list.front(), free_vars, true);
      if (next == nullptr) continue;
      std::unique_ptr<SearchState<double>> owned(next);
      bool goal = is_final(next);
      memory.second.emplace_back(goal ? 1.0 : 0.0,
                                 get_state_as_float_vec(next));
      if (goal)
        reached_goal = true;
      else
        run.push(owned.release(), k);
    }
    for (const auto& a : action_list_) {
      SearchState<double>* next =
          get_new_state<double>(s.get(), a, free_vars, true);
      if (next == nullptr) continue;
      std::unique_ptr<SearchState<double>> owned(next);
      memory.second.emplace_back(0.0, get_state_as_float_vec(next));
      run.push(owned.release(), k);
    }
    memory.first = get_state_as_float_vec(s.get());

    if (reached_goal) {
      ++goals;
      goal_memories.push_back(std::move(memory));
      std::shared_ptr<StatePath> node = s->path_;
      while (node != nullptr) {
        node = node->parent();
        auto it = pending.find(node);
        if (it != pending.end()) {
          goal_memories.push_back(std::move(it->second));
          pending.erase(it);
        }
      }
    } else {
      pending[s->path_] = std::move(memory);
    }
    s.reset();
    std::erase_if(run.queues, [](const Queue& x) { return x.empty(); });
  }
  for (auto& [path, memory] : pending)
    other_memories.push_back(std::move(memory));
}

std::string RLSimulator::dump_memory_from_a_ftp_run(
    unsigned long expansion_limit, unsigned long goal_limit) {
  MemoryList goal_memories, other_memories;
  get_memory_from_a_ftp_run(expansion_limit, goal_limit, goal_memories,
                            other_memories);
  std::ostringstream out;
  dump_memory(out, goal_memories);
  out << "|";
  dump_memory(out, other_memories);
  return out.str();
}

}  // namespace vesko::tp::ftp
