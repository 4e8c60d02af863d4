#pragma once

#include <vector>

#include "engine/terms/termmanager.h"

namespace drvk {

// Fixes the order of the two sides of an equality and folds the trivial
// cases, so that one unordered pair of terms always gives one equality term.
class InterfaceEqSimplifier : public TermSimplifier {
 public:
  explicit InterfaceEqSimplifier(TermManager* mgr) : mgr(mgr) {}
  ~InterfaceEqSimplifier() override = default;

  // Never null.
  const Term_* operator()(const Symbol* s,
                          const std::vector<const Term_*>& args) override;

 private:
  TermManager* mgr;
};

// The canonical equality of `a` and `b` (possibly the true or false term),
// whatever their order.
const Term_* make_interface_equality(TermManager* mgr, const Term_* a,
                                     const Term_* b);

}  // namespace drvk
