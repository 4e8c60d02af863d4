// The learned heuristic: the simulator's state vector through a trained
// network, its output turned into a heuristic value.
//
// Distance mode reads the output y as gamma^d, the discounted value of a
// goal d moves away, so d = log(y) / log(gamma), capped at the maximum plan
// size M; a negative output stands for a state worse than any positive one
// and maps into [M, 2M].

#include "planner/learning/rl_heuristic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "planner/learning/rl_simulator.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"

namespace vesko::tp {

RLHeuristic::RLHeuristic(Environment& env, ftp::RLSimulator& simulator,
                         std::unique_ptr<NetworkModel> model, bool value_mode)
    : Heuristic(env),
      simulator_(simulator),
      input_size_(simulator.get_state_size()),
      gamma_(env.configuration().get_float_value("rlftp-gamma")),
      model_(std::move(model)),
      value_mode_(value_mode) {
  if (model_ == nullptr) throw InternalError("The network model is missing");
  if (model_->input_size() != input_size_) {
    InternalError err("The network takes ");
    err << model_->input_size() << " inputs, but the state vector has "
        << input_size_;
    throw err;
  }
}

RLHeuristic::RLHeuristic(Environment& env, ftp::RLSimulator& simulator,
                         const std::string& model_file, bool value_mode)
    : RLHeuristic(env, simulator, load_network_model(model_file), value_mode) {
}

RLHeuristic::~RLHeuristic() = default;

double RLHeuristic::operator()(const vesko::SearchState& state) {
  const auto& s = static_cast<const ftp::SearchState<double>&>(state);
  std::vector<float> v = simulator_.get_state_as_float_vec(&s);
  if (v.size() != input_size_) {
    InternalError err("The state vector has ");
    err << v.size() << " entries, but the network takes " << input_size_;
    throw err;
  }
  float y = model_->predict(v);
  if (!std::isfinite(y)) {
    InternalError err("The network gave the output ");
    err << y << ", which is not a finite number";
    throw err;
  }
  return value_of(y);
}

double RLHeuristic::value_of(float y) const {
  if (value_mode_) {
    double h = 2.0 - static_cast<double>(y);
    // -1 marks a dead end; a network output of 3 is merely a bad state.
    if (h == -1.0) h = std::nextafter(-1.0, -2.0);
    return h;
  }
  double m = static_cast<double>(simulator_.max_plan_size());
  if (y == 0.0f) return m;
  if (y < 0.0f) {
    double x = y > -1.0f ? -static_cast<double>(y) : 1.0;
    return 2 * m - std::min(std::log(x) / std::log(gamma_), m);
  }
  double x = y < 1.0f ? static_cast<double>(y) : 1.0;
  return std::min(std::log(x) / std::log(gamma_), m);
}

double RLHeuristic::weight() const {
  return value_mode_ ? 1.0 : Heuristic::weight();
}

}  // namespace vesko::tp
