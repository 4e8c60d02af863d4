#pragma once

#include <memory>

namespace vesko {
class Plan;
namespace testing {
// What the SMT planner's stand-in returns, and how often it was asked.
extern std::shared_ptr<Plan> smt_plan;
extern int smt_solves;
}  // namespace testing
}  // namespace vesko
