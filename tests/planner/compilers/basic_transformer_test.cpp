/*
 * Chains three compilers that only log their calls, and checks when each is computed and in which
 * order plans pass through them, then checks which type members keep a problem flat. The later
 * compilers take the problem the previous one put out, and all three share one log, so it shows
 * the order across the whole chain. Plans go back from the last compiler to the first, and forward
 * from the first to the last.
 */
#include "planner/compilers/basic_transformer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planner/model/problem_instance.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

// Records the order in which a chain calls its compilers.
class Recorder : public model::BasicTransformer {
 public:
  Recorder(const std::shared_ptr<model::ProblemInstanceImpl>& p, int id,
           std::vector<std::string>& log)
      : BasicTransformer(p), id_(id), log_(log) {}

  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override {
    log_.push_back("back " + std::to_string(id_));
    return plan;
  }
  Step map_back(std::shared_ptr<model::InstanceImpl>,
                std::shared_ptr<model::ActionImpl>,
                std::vector<Node*>) const override {
    return {};
  }
  std::vector<ForwardStep> map_forward(std::shared_ptr<model::InstanceImpl>,
                                       std::shared_ptr<model::ActionImpl>,
                                       std::vector<Node*>) const override {
    return {};
  }
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override {
    log_.push_back("forward " + std::to_string(id_));
    return plan;
  }
  void do_computation() override {
    log_.push_back("compute " + std::to_string(id_));
    // Hands out the problem stored in anml_copy_, so the test has to set that field before the
    // first call of output_problem.
    output_problem_ = anml_copy_;
  }

  std::shared_ptr<model::ProblemInstanceImpl> anml_copy_;

 private:
  int id_;
  // A reference to the test's own vector, which is declared before the chain and so outlives the
  // recorders.
  std::vector<std::string>& log_;
};

class Transformer : public CompilerTest {};

TEST_F(Transformer, ComputesOnceAndChainsInOrder) {
  std::vector<std::string> log;
  auto p = anml("fluent boolean b;");
  std::vector<std::shared_ptr<model::BasicTransformer>> chain;
  auto current = p;
  for (int id = 1; id <= 3; ++id) {
    auto r = std::make_shared<Recorder>(current, id, log);
    r->anml_copy_ = anml("fluent boolean b" + std::to_string(id) + ";");
    auto out = r->output_problem();
    // The second call must give the same object, and the single "compute" entry for each id in the
    // log shows that nothing is computed again.
    EXPECT_EQ(r->output_problem(), out);
    EXPECT_EQ(r->input_problem(), current);
    chain.push_back(r);
    current = out;
  }
  std::shared_ptr<Plan> plan = std::make_shared<TimeTriggeredPlan>(env);
  for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    plan = (*c)->map_back(plan);
  auto tt = std::make_shared<TimeTriggeredPlan>(env);
  for (const auto& c : chain) tt = c->map_forward(tt);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "compute 1", "compute 2", "compute 3", "back 3", "back 2",
                     "back 1", "forward 1", "forward 2", "forward 3"}));
}

TEST_F(Transformer, FlatnessIgnoresMemberConstants) {
  // A constant declared in a type, even with a value set on an instance, leaves the problem flat;
  // a fluent, an action or a nested type does not.
  EXPECT_TRUE(model::is_flat(
      *anml("type T with { constant integer c; }; instance T t; t.c := 1;")));
  EXPECT_FALSE(model::is_flat(*anml("type T with { fluent boolean f; };")));
  EXPECT_FALSE(model::is_flat(*anml("type T with { action a() {}; };")));
  EXPECT_FALSE(model::is_flat(*anml("type T with { type U; };")));
  EXPECT_EQ(error_text([&] {
              model::require_flat(*anml("type T with { type U; };"), "flat!");
            }),
            "InternalError: flat!");
}

}  // namespace
}  // namespace vesko::testing
