// The learned heuristic's conversions, its set-up by the simulator and its
// values on states, over networks that stand in for trained ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "planner/model/configuration.h"
#include "planner/model/errors.h"
#include "tests/planner/learning/rl_fixture.h"

namespace vesko::tp {
namespace {

using ftp::RLSimulator;
using testing::FunctionNetwork;

// The input is ignored, but n is still reported as the input size, so a caller can build a network
// that fits the state vector or one that does not.
std::unique_ptr<NetworkModel> constant(std::size_t n, float y) {
  return std::make_unique<FunctionNetwork>(
      n, [y](const std::vector<float>&) { return y; });
}

// Holds one simulator over the three-action chain. make builds a heuristic beside the simulator
// without installing it, so tests of the conversion need no configured model; tests of the
// installation go through initial_state instead.
class RLHeuristicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = testing::parse_anml(env_, testing::kChain);
    // The maximum plan size is spelled out because the distance expectations below are written in
    // terms of the same number, m = 100.
    sim_ = testing::simulator(env_, problem_, 100);
  }
  RLHeuristic make(float y, bool value_mode) {
    return RLHeuristic(env_, *sim_, constant(sim_->get_state_size(), y),
                       value_mode);
  }
  Configuration& config() { return env_.configuration(); }

  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::unique_ptr<RLSimulator> sim_;
};

// In value mode h = 2 - y, so 0.9 gives 1.1 and -1 gives 3. In distance mode y is read as 0.99^d:
// 0.99^10 gives 10, outputs of 1 or more give 0, and the distance is capped at m, which 0 and
// 1e-30 both reach (uncapped, 1e-30 would be near 6900). A negative y gives 2m minus the distance
// of its magnitude, so -0.99^10 gives 190 and both -1 and -3 give 200.
TEST_F(RLHeuristicTest, ValueAndDistanceConversions) {
  // Cases that end on a bound are compared with tolerance 0. The others allow for y being a float:
  // near 0.9, its rounding shifts the recovered distance by a few millionths of a step.
  const double m = 100;
  const float g10 = static_cast<float>(std::pow(0.99, 10));
  const struct {
    float y;
    bool value_mode;
    double h, tolerance;
  } cases[] = {
      {0.9f, true, 1.1, 1e-6},  {-1.0f, true, 3.0, 0},
      {g10, false, 10, 1e-4},   {1.0f, false, 0, 0},
      {1.5f, false, 0, 0},      {0.0f, false, m, 0},
      {1e-30f, false, m, 0},    {-1.0f, false, 2 * m, 0},
      {-3.0f, false, 2 * m, 0}, {-g10, false, 2 * m - 10, 1e-4},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(make(c.y, c.value_mode).value_of(c.y), c.h, c.tolerance)
        << c.y << (c.value_mode ? " value" : " distance");
  // With no weight configured the default depends on the mode. An explicit setting replaces it,
  // and since make builds a new heuristic each time, the change is seen at once.
  EXPECT_EQ(make(0, true).weight(), 1.0);
  EXPECT_EQ(make(0, false).weight(), 0.5);
  config().set_value("weight", 0.25);
  EXPECT_EQ(make(0, false).weight(), 0.25);
}

// An h of exactly -1 is reserved for dead ends. The value 2 - 3 is therefore moved to the next
// double below -1, which keeps its rank among other values practically unchanged.
TEST_F(RLHeuristicTest, OutputsThatAreNoHeuristicValue) {
  // 2 - 3 would read as a dead end.
  double h = make(3.0f, true).value_of(3.0f);
  EXPECT_LT(h, -1.0);
  EXPECT_EQ(h, std::nextafter(-1.0, -2.0));

  auto s = sim_->initial_state();
  for (float y : {std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    // Construction accepts the network, because its output is unknown until it runs. The error
    // comes from evaluating a state, and infinity is refused just like not-a-number.
    RLHeuristic nan = make(y, true);
    EXPECT_THROW(nan(*s), InternalError) << y;
  }
  // The chain's state vector has 16 entries (3 fluents, 4 for running actions, 2 goals, 7 for the
  // temporal network), so a network of 3 inputs is refused at construction.
  EXPECT_THROW(RLHeuristic(env_, *sim_, constant(3, 0), true), InternalError);
}

// Both learned modes are requested around a classical heuristic, which checks two things at once:
// the two names yield a single learned heuristic, and it goes to the end although rlvalue is
// listed first.
TEST_F(RLHeuristicTest, TheSimulatorInstallsOneLearnedHeuristicLast) {
  int loads = 0;
  sim_->set_network_loader([&](const std::string& path) {
    EXPECT_EQ(path, "model.json");
    ++loads;
    return constant(sim_->get_state_size(), 0.5f);
  });
  config().set_value("rlftp-model", std::string("model.json"));
  config().set_value("ftp-heuristic",
                     std::vector<std::string>{"rlvalue", "hadd", "rldistance"});
  sim_->initial_state();
  sim_->initial_state();
  // One load for each initial_state, not one for each learned name in the list.
  EXPECT_EQ(loads, 2);
  ASSERT_EQ(sim_->heuristics().size(), 2u);
  EXPECT_EQ(dynamic_cast<RLHeuristic*>(sim_->heuristics()[0].get()), nullptr);
  auto* learned = dynamic_cast<RLHeuristic*>(sim_->heuristics()[1].get());
  ASSERT_NE(learned, nullptr);
  // The weight reveals the mode: 1.0 is the default for values, 0.5 the one for distances.
  EXPECT_EQ(learned->weight(), 1.0);  // value mode wins

  config().set_value("rlftp-model", std::string());
  config().set_value("ftp-heuristic", std::vector<std::string>{"rldistance"});
  // The list is rebuilt by this call, so neither of the two heuristics installed earlier remains.
  sim_->initial_state();
  EXPECT_TRUE(sim_->heuristics().empty());
}

// Each input position has its own factor, 0.01 for the first and 0.16 for the sixteenth, so
// swapped or shifted entries would generally change the sum. A constant network could not show
// that the successor's own vector was used.
TEST_F(RLHeuristicTest, SuccessorsCarryTheNetworksValue) {
  auto net = [](const std::vector<float>& v) {
    float y = 0;
    for (std::size_t i = 0; i < v.size(); ++i) y += 0.01f * (i + 1) * v[i];
    return y;
  };
  sim_->set_network_loader([&](const std::string&) {
    return std::make_unique<FunctionNetwork>(sim_->get_state_size(), net);
  });
  config().set_value("rlftp-model", std::string("m"));
  config().set_value("ftp-heuristic", std::vector<std::string>{"rlvalue"});
  auto s = sim_->initial_state();
  int checked = 0;
  // Moves 0 to 2 start or continue the three actions; from 3 on they address the to-do lists.
  for (unsigned long i = 0; i < 3 + s->todo_.size(); ++i) {
    auto t = sim_->step(s, i, true);
    // A null successor means the move cannot be made here, as for make_b, which needs a. The count
    // after the loop keeps the test from passing with no state compared.
    if (!t) continue;
    ++checked;
    EXPECT_NEAR(sim_->heuristic_value(t),
                2.0 - net(sim_->get_state_as_float_vec(t)), 1e-6);
  }
  EXPECT_GT(checked, 0);
}

// A model file of one dense layer over `n` inputs: a zero kernel and the
// bias `y`, so that every state gives y, with one stored test.
nlohmann::json constant_model(std::size_t n, float y) {
  using nlohmann::json;
  // A nlohmann initializer list becomes an object when each element is a pair starting with a
  // string, and an array otherwise. The nesting of braces below therefore decides the shape of the
  // document.
  json dense = {{"class_name", "Dense"},
                {"config",
                 {{"name", "out"},
                  {"units", 1},
                  {"activation", "linear"},
                  {"use_bias", true}}}};
  json input = {{"class_name", "InputLayer"}, {"config", {{"name", "in"}}}};
  // The stored test feeds ones through the zero kernel, so the expected output is the bias y.
  // Changing one without the other makes the file contradict itself, which the bad-file cases use.
  return {{"architecture",
           {{"class_name", "Sequential"},
            {"config", {{"name", "m"}, {"layers", {input, dense}}}}}},
          {"input_shapes", {{1, 1, 1, 1, n}}},
          {"output_shapes", {{1, 1, 1, 1, 1}}},
          {"trainable_params",
           {{"out", {{"weights", {std::vector<float>(n, 0.0f), {y}}}}}}},
          {"tests",
           {{{"inputs",
              {{{"shape", {n}}, {"values", std::vector<float>(n, 1.0f)}}}},
             {"outputs", {{{"shape", {1}}, {"values", {y}}}}}}}}};
}

// Adds real files to the fixture, so that these tests use the simulator's own loading instead of a
// loader function.
class ModelFileTest : public RLHeuristicTest {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + "rl_model_" + name + ".json";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path is handed to a reader.
    std::ofstream(path) << text;
    return path;
  }
  std::string write(const std::string& name, float y) {
    return write(name, constant_model(sim_->get_state_size(), y).dump());
  }
  // Only the configuration changes here; the model is read at the next initial_state.
  void use(const std::string& path, std::vector<std::string> heuristics) {
    config().set_value("rlftp-model", path);
    config().set_value("ftp-heuristic", heuristics);
  }
};

TEST_F(ModelFileTest, ConstantModelsGiveTheirHeuristicValues) {
  const double m = 100;
  const struct {
    float y;
    const char* mode;
    double h, tolerance;
  } cases[] = {
      {0.9f, "rlvalue", 1.1, 1e-6},
      {static_cast<float>(std::pow(0.99, 10)), "rldistance", 10, 1e-4},
      {0.0f, "rldistance", m, 0},
      {1e-30f, "rldistance", m, 0},
      {-1.0f, "rldistance", 2 * m, 0},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same path. The expected values differ between rounds, so a network
    // remembered by file name would fail here.
    use(write("constant", c.y), {c.mode});
    auto s = sim_->initial_state();
    ASSERT_EQ(sim_->heuristics().size(), 1u);
    EXPECT_NEAR((*sim_->heuristics()[0])(*s), c.h, c.tolerance)
        << c.y << " " << c.mode;
  }
  // The learned heuristic comes after the base's; two initial states build
  // it anew, not twice.
  use(write("slots", 0.5f), {"rlvalue", "hadd"});
  sim_->initial_state();
  auto s = sim_->initial_state();
  ASSERT_EQ(sim_->heuristics().size(), 2u);
  EXPECT_EQ(dynamic_cast<RLHeuristic*>(sim_->heuristics()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<RLHeuristic*>(sim_->heuristics()[1].get()), nullptr);
  EXPECT_NEAR((*sim_->heuristics()[1])(*s), 1.5, 1e-6);
}

TEST_F(ModelFileTest, BadModelFilesAreRefusedWithTheirReason) {
  using nlohmann::json;
  std::size_t n = sim_->get_state_size();
  auto model = [&] { return constant_model(n, 0.5f); };
  // The explicit reference return type matters: without it the lambda would return a copy and the
  // edits below would be lost.
  auto weights = [](json& j) -> json& {
    return j["trainable_params"]["out"]["weights"];
  };
  // Each case starts again from a good model and spoils one aspect, so the reason found in the
  // message belongs to that change alone.
  std::vector<std::pair<std::string, std::string>> cases;  // text, reason
  cases.emplace_back("", "not valid JSON");
  cases.emplace_back(model().dump().substr(0, 40), "not valid JSON");
  json j = model();
  weights(j)[0] = std::vector<float>(n - 1, 0.0f);
  cases.emplace_back(j.dump(), "kernel of layer 'out' has");
  j = model();
  weights(j)[0] = std::vector<float>(n + 1, 0.0f);
  cases.emplace_back(j.dump(), "kernel of layer 'out' has");
  j = model();
  weights(j)[1] = json::array();
  cases.emplace_back(j.dump(), "bias of layer 'out' has 0 values, not 1");
  j = model();
  // The text has eight characters, a multiple of four, so it is the '*' and not the length that is
  // refused.
  weights(j)[0] = "AAAA*AAA";
  cases.emplace_back(j.dump(), "not base64");
  j = model();
  // Layer 1 is the dense one, after the input layer. Kernel and bias grow with the units;
  // otherwise a size check would refuse the file before the outputs are counted.
  j["architecture"]["config"]["layers"][1]["config"]["units"] = 2;
  weights(j)[0] = std::vector<float>(2 * n, 0.0f);
  weights(j)[1] = {0.5f, 0.5f};
  cases.emplace_back(j.dump(), "gives 2 outputs");
  j = model();
  j["output_shapes"] = {{1, 2}};
  cases.emplace_back(j.dump(), "not a single value");
  j = model();
  j["architecture"]["config"]["layers"][1]["class_name"] = "Conv2D";
  cases.emplace_back(j.dump(), "unknown class \"Conv2D\"");
  j = model();
  j["architecture"]["config"]["layers"][1]["config"]["activation"] = "elu";
  cases.emplace_back(j.dump(), "unknown activation \"elu\"");
  j = model();
  // The network still gives 0.5, so a difference of 2e-4 must lie outside the accepted tolerance.
  j["tests"][0]["outputs"][0]["values"] = {0.5f + 2e-4f};
  cases.emplace_back(j.dump(), "stored test 0 expects");
  j = model();
  j["input_shapes"] = {{2, n}};
  cases.emplace_back(j.dump(), "neither [N] nor [1, 1, 1, 1, N]");

  std::size_t k = 0;
  for (const auto& [text, reason] : cases) {
    std::string path = write("bad" + std::to_string(k++), text);
    use(path, {"rlvalue"});
    try {
      sim_->initial_state();
      // This failure does not end the test, so the remaining files are still tried.
      ADD_FAILURE() << "accepted: " << reason;
    } catch (const InvalidParameterError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("'" + path + "'"), std::string::npos) << what;
      EXPECT_NE(what.find(reason), std::string::npos) << what;
    }
  }
  for (const std::string& path :
       {std::string("no-such-model.json"), ::testing::TempDir()}) {
    use(path, {"rldistance"});
    EXPECT_THROW(sim_->initial_state(), InvalidParameterError) << path;
  }
  // The same simulator accepts a good file after all the refusals, so a failed load leaves it
  // usable.
  use(write("good", 0.5f), {"rlvalue"});
  EXPECT_NE(sim_->initial_state(), nullptr);
}

// The two inbound_nodes notations, nested lists and keras_history, both name the preceding layer.
// The order in, hidden, out has to come from these names, since out is listed first.
TEST(NetworkModelTest, Base64WeightsAndAFunctionalChain) {
  // Two inputs -> 2 relu units -> 1; kernel [[1, -1], [2, 1]] in float32
  // little-endian base64, bias [0, 1]; the layers listed out of order.
  const char* text = R"({
    "architecture": {"class_name": "Functional", "config": {"layers": [
      {"class_name": "Dense", "config": {"name": "out", "units": 1,
        "activation": "linear", "use_bias": false},
       "inbound_nodes": [[["hidden", 0, 0, {}]]]},
      {"class_name": "InputLayer", "config": {"name": "in"}, "inbound_nodes": []},
      {"class_name": "Dense", "config": {"name": "hidden", "units": 2,
        "activation": "relu", "use_bias": true},
       "inbound_nodes": [{"args": [{"class_name": "__keras_tensor__",
         "config": {"keras_history": ["in", 0, 0]}}]}]}]}},
    "input_shapes": [[2]], "output_shapes": [[1]],
    "trainable_params": {
      "hidden": {"weights": ["AACAPwAAgL8AAABAAACAPw==", "AAAAAAAAgD8="]},
      "out": {"weights": [[1.0, 3.0]]}}})";
  auto net = parse_network_model(text, "f.json");
  ASSERT_EQ(net->input_size(), 2u);
  // hidden = relu(x K + b); out = h0 + 3 h1.
  auto expected = [](float a, float b) {
    // Kernel rows belong to inputs and columns to units. Input (0, 1) gives h0 = 2 and h1 = 2,
    // hence 8; (3, -4) gives -5 and -6 before relu, hence 0.
    float h0 = std::max(0.0f, a + 2 * b), h1 = std::max(0.0f, -a + b + 1);
    return h0 + 3 * h1;
  };
  for (auto [a, b] :
       {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {-2.0f, 0.5f}, {3.0f, -4.0f}})
    EXPECT_FLOAT_EQ(net->predict({a, b}), expected(a, b)) << a << "," << b;
  EXPECT_THROW(net->predict({1.0f}), InvalidParameterError);
}

}  // namespace
}  // namespace vesko::tp
