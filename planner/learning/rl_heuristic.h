#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "planner/learning/network_model.h"
#include "planner/search/heuristic.h"

namespace vesko::tp {

namespace ftp {
class RLSimulator;
}  // namespace ftp

// The heuristic of a trained network over the simulator's state vector. In
// value mode ("rlvalue") h = 2 - y, with weight 1, so f is h itself; in
// distance mode ("rldistance") y is read as gamma^d and h = d, capped at
// the maximum plan size M: 0 gives M, outputs of 1 or more 0, negative
// outputs 2M - d.
class RLHeuristic : public Heuristic {
 public:
  // Reads "rlftp-gamma"; throws when the network's input size is not the
  // simulator's state size.
  RLHeuristic(Environment& env, ftp::RLSimulator& simulator,
              std::unique_ptr<NetworkModel> model, bool value_mode);
  RLHeuristic(Environment& env, ftp::RLSimulator& simulator,
              const std::string& model_file, bool value_mode);
  ~RLHeuristic() override;

  // The state must be an ftp search state over doubles. InternalError for
  // a network output that is not a finite number.
  double operator()(const vesko::SearchState& state) override;
  double weight() const override;

  // The heuristic value of a network output.
  double value_of(float y) const;

 private:
  ftp::RLSimulator& simulator_;
  unsigned long input_size_;
  double gamma_;
  std::unique_ptr<NetworkModel> model_;
  bool value_mode_;
};

}  // namespace vesko::tp
