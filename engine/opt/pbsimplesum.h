#pragma once

#include <vector>

#include "engine/opt/pbsum.h"

namespace drvk::opt {

// The linear encoding: one weight variable per soft formula, 0 when its
// label holds and the weight when it does not, and the cost term equal to
// their sum.
class PBSimpleSum : public PBSum {
 public:
  using PBSum::PBSum;

  bool is_empty() const override { return sum == nullptr; }
  void push() override;
  void assert_soft_formula(const Term_* formula, const Term_* weight) override;
  void pop() override;
  bool has_pending_push(const Term_*& t) override;
  bool has_pending_assumptions(std::vector<TheoryLit>&) override {
    return false;
  }

 private:
  const Term_* sum = nullptr;
  std::vector<const Term_*> saved_sums;
};

}  // namespace drvk::opt
