// Model files of trained networks: a JSON object whose "architecture" is a
// chain of layers, whose "trainable_params" hold each dense layer's kernel
// (inputs x units, row-major) and bias as number lists or as base64 of
// little-endian float32, whose "input_shapes" and "output_shapes" give one
// input vector and one output value, and whose optional "tests" pair inputs
// with the outputs the network must give.
//
// Only what a value network over a state vector needs is read: dense layers,
// activations, and layers that are the identity on a flat vector at
// prediction (input, dropout, flatten, reshape). A functional model is read
// when its layers form one chain. Files come from outside, so every size is
// checked against the data before anything is allocated.
//
// Prediction runs in float32, as the weights are stored: each dense layer is
// one matrix-vector product into scratch vectors sized at load, so a
// prediction allocates nothing.

#include "planner/learning/network_model.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "planner/model/errors.h"

namespace vesko::tp {
namespace {

using nlohmann::json;

// Stored tests must reproduce their outputs within this distance, relative
// to outputs beyond 1: float32 sums in another order differ in the last bits.
constexpr float kTestTolerance = 1e-4f;

enum class Activation { kLinear, kRelu, kSigmoid, kTanh };

// A dense layer (kernel and maybe bias) followed by an activation, or an
// activation alone (empty kernel).
struct Layer {
  Eigen::MatrixXf kernel;  // units x inputs
  Eigen::VectorXf bias;    // empty without bias
  Activation activation = Activation::kLinear;
};

class DenseNetwork : public NetworkModel {
 public:
  DenseNetwork(std::size_t input_size, std::vector<Layer> layers)
      : input_size_(input_size), layers_(std::move(layers)) {
    Eigen::Index width = static_cast<Eigen::Index>(input_size_);
    for (const Layer& l : layers_) width = std::max(width, l.kernel.rows());
    a_.resize(width);
    b_.resize(width);
  }

  std::size_t input_size() const override { return input_size_; }

  float predict(const std::vector<float>& input) const override {
    if (input.size() != input_size_) {
      InvalidParameterError err("The network takes ");
      err << input_size_ << " inputs, got " << input.size();
      throw err;
    }
    Eigen::Index n = static_cast<Eigen::Index>(input_size_);
    a_.head(n) = Eigen::Map<const Eigen::VectorXf>(input.data(), n);
    for (const Layer& l : layers_) {
      if (l.kernel.size() > 0) {
        Eigen::Index units = l.kernel.rows();
        b_.head(units).noalias() = l.kernel * a_.head(n);
        if (l.bias.size() > 0) b_.head(units) += l.bias;
        a_.swap(b_);
        n = units;
      }
      activate(l.activation, n);
    }
    return a_[0];
  }

 private:
  void activate(Activation f, Eigen::Index n) const {
    auto v = a_.head(n).array();
    switch (f) {
      case Activation::kLinear:
        break;
      case Activation::kRelu:
        v = v.max(0.0f);
        break;
      case Activation::kSigmoid:
        v = 1.0f / (1.0f + (-v).exp());
        break;
      case Activation::kTanh:
        v = v.tanh();
        break;
    }
  }

  std::size_t input_size_;
  std::vector<Layer> layers_;
  mutable Eigen::VectorXf a_, b_;
};

// Builds the network of one file; every error names the file.
class ModelReader {
 public:
  explicit ModelReader(std::string source) : source_(std::move(source)) {}

  std::unique_ptr<NetworkModel> read(const std::string& text) {
    json model;
    try {
      model = json::parse(text);
    } catch (const json::exception& e) {
      throw error() << "it is not valid JSON (" << e.what() << ")";
    }
    if (!model.is_object()) throw error() << "it is not a JSON object";
    std::size_t n = read_input_size(member(model, "input_shapes"));
    read_output_shape(member(model, "output_shapes"));
    const json& params = member(model, "trainable_params");
    if (!params.is_object())
      throw error() << "\"trainable_params\" is not an object";

    std::vector<Layer> layers;
    std::size_t width = n;
    for (const json* layer : layer_chain(member(model, "architecture")))
      add_layer(*layer, params, width, layers);
    if (width != 1) {
      throw error() << "the network gives " << width
                    << " outputs, but the output shape has one";
    }
    auto network = std::make_unique<DenseNetwork>(n, std::move(layers));
    if (model.contains("tests")) run_tests(model["tests"], *network);
    return network;
  }

 private:
  // The error for this file, to stream the reason into:
  // `throw error() << "reason";`.
  InvalidParameterError error() const {
    InvalidParameterError err("Cannot load the network model '");
    err << source_ << "': ";
    return err;
  }

  const json& member(const json& object, const char* key) const {
    if (!object.is_object() || !object.contains(key))
      throw error() << "\"" << key << "\" is missing";
    return object[key];
  }

  // A shape entry as a positive count.
  std::size_t dimension(const json& d, const char* what) const {
    if (!d.is_number_unsigned() || d.get<std::uint64_t>() == 0 ||
        d.get<std::uint64_t>() > (1u << 30))
      throw error() << what << " has the dimension " << d.dump()
                    << ", not a positive count";
    return d.get<std::size_t>();
  }

  // One input of shape [N] or [1, 1, 1, 1, N].
  std::size_t read_input_size(const json& shapes) const {
    if (!shapes.is_array() || shapes.size() != 1 || !shapes[0].is_array())
      throw error() << "\"input_shapes\" must hold exactly one shape";
    const json& s = shapes[0];
    bool flat = s.size() == 1;
    bool tensor =
        s.size() == 5 && s[0] == 1 && s[1] == 1 && s[2] == 1 && s[3] == 1;
    if (!flat && !tensor)
      throw error() << "the input shape " << s.dump()
                    << " is neither [N] nor [1, 1, 1, 1, N]";
    return dimension(s.back(), "the input shape");
  }

  void read_output_shape(const json& shapes) const {
    if (!shapes.is_array() || shapes.size() != 1 || !shapes[0].is_array() ||
        shapes[0].empty())
      throw error() << "\"output_shapes\" must hold exactly one shape";
    const json& s = shapes[0];
    for (const json& d : s) {
      if (d != 1)
        throw error() << "the output shape " << s.dump()
                      << " is not a single value";
    }
  }

  // The layers in the order data flows through them.
  std::vector<const json*> layer_chain(const json& architecture) const {
    const json& name = member(architecture, "class_name");
    const json& layers = member(member(architecture, "config"), "layers");
    if (!layers.is_array() || layers.empty())
      throw error() << "the architecture has no layers";
    std::vector<const json*> chain;
    for (const json& l : layers) {
      if (!l.is_object()) throw error() << "a layer is not an object";
      chain.push_back(&l);
    }
    if (name == "Sequential") return chain;
    if (name != "Functional" && name != "Model")
      throw error() << "the model class " << name.dump() << " is not known";
    return functional_chain(chain);
  }

  // Orders a functional model's layers along their inbound nodes, which
  // must link them into one chain.
  std::vector<const json*> functional_chain(
      const std::vector<const json*>& layers) const {
    std::map<std::string, const json*> by_name;
    std::map<std::string, std::string> next;  // inbound -> consumer
    const json* first = nullptr;
    for (const json* l : layers) {
      std::string name = layer_name(*l);
      if (!by_name.emplace(name, l).second)
        throw error() << "two layers are named '" << name << "'";
      std::string from = inbound_layer(*l, name);
      if (from.empty()) {
        if (first != nullptr)
          throw error() << "the model has more than one input layer";
        first = l;
      } else if (!next.emplace(from, name).second) {
        throw error() << "layer '" << from << "' feeds more than one layer";
      }
    }
    if (first == nullptr) throw error() << "the model has no input layer";
    std::vector<const json*> chain{first};
    for (auto it = next.find(layer_name(*first)); it != next.end();
         it = next.find(it->second)) {
      auto layer = by_name.find(it->second);
      chain.push_back(layer->second);
      if (chain.size() > layers.size())
        throw error() << "the layers form a cycle";
    }
    if (chain.size() != layers.size())
      throw error() << "the layers do not form one chain";
    for (const auto& [from, to] : next) {
      if (by_name.count(from) == 0)
        throw error() << "layer '" << to << "' reads the unknown layer '"
                      << from << "'";
    }
    return chain;
  }

  std::string layer_name(const json& layer) const {
    const json& name = member(member(layer, "config"), "name");
    if (!name.is_string()) throw error() << "a layer name is not a string";
    return name.get<std::string>();
  }

  // The one layer a functional layer reads, or "" for none. Nodes come as
  // [[["name", 0, 0, {}]]] or as [{"args": [{"config": {"keras_history":
  // ["name", 0, 0]}}]}].
  std::string inbound_layer(const json& layer, const std::string& name) const {
    if (!layer.contains("inbound_nodes")) return "";
    const json& nodes = layer["inbound_nodes"];
    if (!nodes.is_array())
      throw error() << "layer '" << name << "' has bad inbound nodes";
    if (nodes.empty()) return "";
    const json* tensors = nullptr;
    if (nodes.size() == 1 && nodes[0].is_array()) {
      tensors = &nodes[0];
    } else if (nodes.size() == 1 && nodes[0].is_object() &&
               nodes[0].contains("args")) {
      tensors = &nodes[0]["args"];
    }
    if (tensors == nullptr || !tensors->is_array() || tensors->size() != 1)
      throw error() << "layer '" << name << "' does not read exactly one layer";
    const json& t = (*tensors)[0];
    const json* history = &t;
    if (t.is_object() && t.contains("config") && t["config"].is_object() &&
        t["config"].contains("keras_history"))
      history = &t["config"]["keras_history"];
    if (!history->is_array() || history->empty() || !(*history)[0].is_string())
      throw error() << "layer '" << name << "' has bad inbound nodes";
    return (*history)[0].get<std::string>();
  }

  Activation activation(const json& config, const std::string& name) const {
    if (!config.contains("activation")) return Activation::kLinear;
    const json& a = config["activation"];
    if (a == "linear") return Activation::kLinear;
    if (a == "relu") return Activation::kRelu;
    if (a == "sigmoid") return Activation::kSigmoid;
    if (a == "tanh") return Activation::kTanh;
    throw error() << "layer '" << name << "' has the unknown activation "
                  << a.dump();
  }

  // Appends what `layer` computes on a vector of `width` entries and sets
  // `width` to the length of its result.
  void add_layer(const json& layer, const json& params, std::size_t& width,
                 std::vector<Layer>& out) const {
    const json& kind = member(layer, "class_name");
    const json& config = member(layer, "config");
    std::string name = layer_name(layer);
    if (kind == "InputLayer" || kind == "Dropout" || kind == "Flatten") return;
    if (kind == "Reshape") {
      check_reshape(config, name, width);
      return;
    }
    if (kind == "Activation") {
      if (!config.contains("activation"))
        throw error() << "layer '" << name << "' names no activation";
      out.push_back(Layer{{}, {}, activation(config, name)});
      return;
    }
    if (kind != "Dense")
      throw error() << "layer '" << name << "' has the unknown class "
                    << kind.dump();
    std::size_t units = dimension(member(config, "units"), "a dense layer");
    bool use_bias = true;
    if (config.contains("use_bias")) {
      if (!config["use_bias"].is_boolean())
        throw error() << "layer '" << name
                      << "' has a \"use_bias\" that is not true or false";
      use_bias = config["use_bias"].get<bool>();
    }
    if (!params.contains(name))
      throw error() << "there are no weights for layer '" << name << "'";
    const json& weights = member(params[name], "weights");
    std::size_t expected = use_bias ? 2 : 1;
    if (!weights.is_array() || weights.size() != expected)
      throw error() << "layer '" << name << "' needs " << expected
                    << (use_bias ? " weight lists (kernel and bias)"
                                 : " weight list (the kernel)");
    if (width > std::numeric_limits<std::size_t>::max() / units)
      throw error() << "layer '" << name << "' is too large";
    Layer l;
    // A row-major inputs x units kernel is the column-major units x inputs
    // matrix that maps an input vector to the layer's values.
    std::vector<float> k = numbers(weights[0], width * units, name, "kernel");
    l.kernel = Eigen::Map<Eigen::MatrixXf>(k.data(), units, width);
    if (use_bias) {
      std::vector<float> b = numbers(weights[1], units, name, "bias");
      l.bias = Eigen::Map<Eigen::VectorXf>(b.data(), units);
    }
    l.activation = activation(config, name);
    out.push_back(std::move(l));
    width = units;
  }

  void check_reshape(const json& config, const std::string& name,
                     std::size_t width) const {
    if (!config.contains("target_shape")) return;
    const json& shape = config["target_shape"];
    if (!shape.is_array())
      throw error() << "layer '" << name << "' has a bad target shape";
    std::size_t size = 1;
    for (const json& d : shape) {
      size *= dimension(d, "a reshape");
      if (size > width) break;
    }
    if (size != width)
      throw error() << "layer '" << name << "' reshapes " << width
                    << " values to " << shape.dump();
  }

  // Exactly `count` finite float32 values, from a number list or base64.
  std::vector<float> numbers(const json& data, std::size_t count,
                             const std::string& layer, const char* what) const {
    std::vector<float> v;
    if (data.is_string()) {
      v = decode_base64_floats(data.get_ref<const std::string&>(), layer, what);
    } else if (data.is_array()) {
      if (data.size() != count) {
        throw error() << "the " << what << " of layer '" << layer << "' has "
                      << data.size() << " values, not " << count;
      }
      v.reserve(count);
      for (const json& x : data) {
        if (!x.is_number())
          throw error() << "the " << what << " of layer '" << layer
                        << "' holds the non-number " << x.dump();
        v.push_back(x.get<float>());
      }
    } else {
      throw error() << "the " << what << " of layer '" << layer
                    << "' is neither a number list nor base64 text";
    }
    if (v.size() != count)
      throw error() << "the " << what << " of layer '" << layer << "' has "
                    << v.size() << " values, not " << count;
    for (float x : v) {
      if (!std::isfinite(x))
        throw error() << "the " << what << " of layer '" << layer
                      << "' holds a value that is not a finite number";
    }
    return v;
  }

  std::vector<float> decode_base64_floats(const std::string& text,
                                          const std::string& layer,
                                          const char* what) const {
    auto bad = [&] {
      return error() << "the " << what << " of layer '" << layer
                     << "' is not base64 of float32 values";
    };
    auto digit = [](char c) -> int {
      if (c >= 'A' && c <= 'Z') return c - 'A';
      if (c >= 'a' && c <= 'z') return c - 'a' + 26;
      if (c >= '0' && c <= '9') return c - '0' + 52;
      if (c == '+') return 62;
      if (c == '/') return 63;
      return -1;
    };
    if (text.size() % 4 != 0) throw bad();
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
      bool last = i + 4 == text.size();
      int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
      std::uint32_t group = 0;
      for (std::size_t j = 0; j < 4; ++j) {
        int d = j >= 4 - static_cast<std::size_t>(pad) ? 0 : digit(text[i + j]);
        if (d < 0) throw bad();
        group = group << 6 | static_cast<std::uint32_t>(d);
      }
      for (int j = 0; j < 3 - pad; ++j)
        bytes.push_back(static_cast<unsigned char>(group >> (16 - 8 * j)));
    }
    if (bytes.size() % 4 != 0) throw bad();
    std::vector<float> v(bytes.size() / 4);
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::uint32_t u = 0;
      for (int j = 3; j >= 0; --j) u = u << 8 | bytes[4 * i + j];
      std::memcpy(&v[i], &u, sizeof u);
    }
    return v;
  }

  // Runs each stored test; the first that disagrees fails the load.
  void run_tests(const json& tests, const NetworkModel& network) const {
    if (!tests.is_array()) throw error() << "\"tests\" is not a list";
    std::size_t n = network.input_size();
    std::vector<float> input;
    for (std::size_t t = 0; t < tests.size(); ++t) {
      const json& inputs = member(tests[t], "inputs");
      const json& outputs = member(tests[t], "outputs");
      if (!inputs.is_array() || inputs.size() != 1 || !outputs.is_array() ||
          outputs.size() != 1)
        throw error() << "stored test " << t
                      << " needs one input and one output";
      std::string label = "stored test " + std::to_string(t);
      input = numbers(member(inputs[0], "values"), n, label, "input");
      float expected =
          numbers(member(outputs[0], "values"), 1, label, "output")[0];
      float y = network.predict(input);
      float tolerance = kTestTolerance * std::max(1.0f, std::fabs(expected));
      if (!(std::fabs(y - expected) <= tolerance))
        throw error() << "stored test " << t << " expects " << expected
                      << " but the network gives " << y;
    }
  }

  std::string source_;
};

}  // namespace

std::unique_ptr<NetworkModel> parse_network_model(const std::string& text,
                                                  const std::string& source) {
  return ModelReader(source).read(text);
}

std::unique_ptr<NetworkModel> load_network_model(const std::string& path) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec))
    in.open(path, std::ios::binary);
  if (!in.is_open()) {
    InvalidParameterError err("Cannot load the network model '");
    err << path << "': it is not a readable file";
    throw err;
  }
  std::string text{std::istreambuf_iterator<char>(in),
                   std::istreambuf_iterator<char>()};
  if (in.bad()) {
    InvalidParameterError err("Cannot load the network model '");
    err << path << "': reading it failed";
    throw err;
  }
  return parse_network_model(text, path);
}

}  // namespace vesko::tp
