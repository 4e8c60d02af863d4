// The learned heuristic's conversions, its set-up by the simulator and its
// values on states, over networks that stand in for trained ones.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "planner/model/configuration.h"
#include "planner/model/errors.h"
#include "tests/planner/learning/rl_fixture.h"

namespace vesko::tp {
namespace {

using ftp::RLSimulator;
using testing::FunctionNetwork;

std::unique_ptr<NetworkModel> constant(std::size_t n, float y) {
  return std::make_unique<FunctionNetwork>(
      n, [y](const std::vector<float>&) { return y; });
}

class RLHeuristicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = testing::parse_anml(env_, testing::kChain);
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

TEST_F(RLHeuristicTest, ValueAndDistanceConversions) {
  const double m = 100;
  const float g10 = static_cast<float>(std::pow(0.99, 10));
  const struct {
    float y;
    bool value_mode;
    double h, tolerance;
  } cases[] = {
      {0.9f, true, 1.1, 1e-6},      {-1.0f, true, 3.0, 0},
      {g10, false, 10, 1e-4},       {1.0f, false, 0, 0},
      {1.5f, false, 0, 0},          {0.0f, false, m, 0},
      {1e-30f, false, m, 0},        {-1.0f, false, 2 * m, 0},
      {-3.0f, false, 2 * m, 0},     {-g10, false, 2 * m - 10, 1e-4},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(make(c.y, c.value_mode).value_of(c.y), c.h, c.tolerance)
        << c.y << (c.value_mode ? " value" : " distance");
  EXPECT_EQ(make(0, true).weight(), 1.0);
  EXPECT_EQ(make(0, false).weight(), 0.5);
  config().set_value("weight", 0.25);
  EXPECT_EQ(make(0, false).weight(), 0.25);
}

TEST_F(RLHeuristicTest, OutputsThatAreNoHeuristicValue) {
  // 2 - 3 would read as a dead end.
  double h = make(3.0f, true).value_of(3.0f);
  EXPECT_LT(h, -1.0);
  EXPECT_EQ(h, std::nextafter(-1.0, -2.0));

  auto s = sim_->initial_state();
  for (float y : {std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    RLHeuristic nan = make(y, true);
    EXPECT_THROW(nan(*s), InternalError) << y;
  }
  EXPECT_THROW(RLHeuristic(env_, *sim_, constant(3, 0), true), InternalError);
}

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
  EXPECT_EQ(loads, 2);
  ASSERT_EQ(sim_->heuristics().size(), 2u);
  EXPECT_EQ(dynamic_cast<RLHeuristic*>(sim_->heuristics()[0].get()), nullptr);
  auto* learned = dynamic_cast<RLHeuristic*>(sim_->heuristics()[1].get());
  ASSERT_NE(learned, nullptr);
  EXPECT_EQ(learned->weight(), 1.0);  // value mode wins

  config().set_value("rlftp-model", std::string());
  config().set_value("ftp-heuristic", std::vector<std::string>{"rldistance"});
  sim_->initial_state();
  EXPECT_TRUE(sim_->heuristics().empty());
}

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
  for (unsigned long i = 0; i < 3 + s->todo_.size(); ++i) {
    auto t = sim_->step(s, i, true);
    if (!t) continue;
    ++checked;
    EXPECT_NEAR(sim_->heuristic_value(t),
                2.0 - net(sim_->get_state_as_float_vec(t)), 1e-6);
  }
  EXPECT_GT(checked, 0);
}

TEST_F(RLHeuristicTest, ModelFilesCannotBeReadInThisBuild) {
  config().set_value("rlftp-model", std::string("trained.json"));
  config().set_value("ftp-heuristic", std::vector<std::string>{"rldistance"});
  try {
    sim_->initial_state();
    FAIL() << "no error";
  } catch (const InternalError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("'trained.json'"), std::string::npos) << text;
    EXPECT_NE(text.find("not available in this build"), std::string::npos)
        << text;
  }
  config().set_value("rlftp-model", std::string());
  EXPECT_NE(sim_->initial_state(), nullptr);
}

}  // namespace
}  // namespace vesko::tp
