#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vesko::tp {

// A trained network that maps a state vector to one value.
class NetworkModel {
 public:
  virtual ~NetworkModel() = default;
  // The length of the vectors it takes.
  virtual std::size_t input_size() const = 0;
  // The network's output for `input`, which has input_size() entries.
  virtual float predict(const std::vector<float>& input) const = 0;
};

// Reads a network from the JSON text of a model file: a chain of dense
// layers and identity layers with one input vector and one output value.
// Every stored test of the file is run and must agree within 0.0001 (times
// the output, for outputs beyond 1).
// `source` names the file in errors. Throws InvalidParameterError for
// anything else, naming what is wrong.
std::unique_ptr<NetworkModel> parse_network_model(const std::string& text,
                                                  const std::string& source);

// The network of the model file at `path`; InvalidParameterError naming the
// file when it cannot be read or is not a model.
std::unique_ptr<NetworkModel> load_network_model(const std::string& path);

}  // namespace vesko::tp
