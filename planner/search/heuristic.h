#pragma once

#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/model/node.h"
#include "planner/search/search_state.h"

namespace vesko {

using Dnf = std::vector<std::unordered_set<Node*>>;

// Maps a search state to an estimate of its remaining cost; a negative value
// marks a dead end.
class Heuristic : public EnvObject {
 public:
  explicit Heuristic(Environment& env) : EnvObject(env) {}
  ~Heuristic() override = default;
  virtual double operator()(const SearchState& state) = 0;
  // The float option "weight", read at every call.
  virtual double weight() const;
  // The states evaluated next, until the next call, are successors of
  // `parent`, which lives that long; an evaluation may start from what it
  // knows of it. Values are the same with or without the call.
  virtual void expanding(const SearchState& parent) { (void)parent; }
};

using HeuristicCallback =
    std::function<double(const SearchState*, const Interpretation&)>;

// Hands the evaluation to a host function; its answer is returned as is.
class HCustom : public Heuristic {
 public:
  HCustom(Environment& env, const Interpretation& interpretation,
          HeuristicCallback callback)
      : Heuristic(env),
        interpretation_(interpretation),
        callback_(std::move(callback)) {}
  double operator()(const SearchState& state) override;

 private:
  Interpretation interpretation_;
  HeuristicCallback callback_;
};

}  // namespace vesko
