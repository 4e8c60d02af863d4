#pragma once

#include <string>

#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class TermManager;
class ModelStore;
class FreeCoder;

namespace adhoccalculator {

// Gives values to the free operands of an application that free-input
// propagation replaced by a proxy, so that the application takes the
// proxy's value. An operand is free when it is a proxy the model has not
// valued; every other operand is read as its value. A calculator decides
// before it records anything, so a failing call records no value.
class AdHocCalculator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  AdHocCalculator(TermManager* mgr, ModelStore* store, FreeCoder* free_coder)
      : mgr_(mgr), store_(store), free_coder_(free_coder) {}
  virtual ~AdHocCalculator() = default;
  AdHocCalculator(const AdHocCalculator&) = delete;
  AdHocCalculator& operator=(const AdHocCalculator&) = delete;

  // `t` is an application of the calculator's operator, `v` the constant
  // it must take.
  virtual void operator()(const Term_* t, const Term_* v) = 0;

  // True: `x` is free and unchanged. False: `x` is now its model value.
  bool is_free(const Term_*& x);
  // Records that `t` takes `v` as a model constraint.
  void calculated_value(const Term_* t, const Term_* v);

 protected:
  TermManager* mgr_;
  ModelStore* store_;
  FreeCoder* free_coder_;
};

#define DRVK_ADHOC_CALCULATORS(X)        \
  X(AND, AndAdHocCalculator)             \
  X(OR, OrAdHocCalculator)               \
  X(NOT, NotAdHocCalculator)             \
  X(IFF, IffAdHocCalculator)             \
  X(ITE, IteAdHocCalculator)             \
  X(EQ, EqAdHocCalculator)               \
  X(BV_CONCAT, BVConcatAdHocCalculator)  \
  X(BV_EXTRACT, BVSelectAdHocCalculator) \
  X(BV_NOT, BVNotAdHocCalculator)        \
  X(BV_AND, BVAndAdHocCalculator)        \
  X(BV_OR, BVOrAdHocCalculator)          \
  X(BV_XOR, BVXorAdHocCalculator)        \
  X(BV_ULT, BVUltAdHocCalculator)        \
  X(BV_SLT, BVSltAdHocCalculator)        \
  X(BV_ULE, BVUleAdHocCalculator)        \
  X(BV_SLE, BVSleAdHocCalculator)        \
  X(BV_COMP, BVCompAdHocCalculator)      \
  X(BV_NEG, BVNegAdHocCalculator)        \
  X(BV_ADD, BVAddAdHocCalculator)        \
  X(BV_SUB, BVSubAdHocCalculator)        \
  X(BV_MUL, BVMulAdHocCalculator)        \
  X(BV_UDIV, BVUdivAdHocCalculator)      \
  X(BV_SDIV, BVSdivAdHocCalculator)      \
  X(BV_UREM, BVUremAdHocCalculator)      \
  X(BV_SREM, BVSremAdHocCalculator)      \
  X(BV_LSHL, BVLslAdHocCalculator)       \
  X(BV_LSHR, BVLsrAdHocCalculator)       \
  X(BV_ASHR, BVAsrAdHocCalculator)       \
  X(BV_ROL, BVRolAdHocCalculator)        \
  X(BV_ROR, BVRorAdHocCalculator)        \
  X(BV_ZEXT, BVZextAdHocCalculator)      \
  X(BV_SEXT, BVSextAdHocCalculator)

#define DRVK_DECLARE_CALCULATOR(tag, cls)                     \
  class cls : public AdHocCalculator {                        \
   public:                                                    \
    using AdHocCalculator::AdHocCalculator;                   \
    void operator()(const Term_* t, const Term_* v) override; \
  };
DRVK_ADHOC_CALCULATORS(DRVK_DECLARE_CALCULATOR)
#undef DRVK_DECLARE_CALCULATOR

// Registers one calculator of each class with the store, in table order.
void register_all(ModelStore* store);

}  // namespace adhoccalculator
}  // namespace drvk
