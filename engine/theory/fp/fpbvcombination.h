#pragma once

#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class TermManager;
class DpllSolver;
class Logger;
class FpBvCombListener;

// The link for floating-point terms shared by the floating-point and the
// bit-vector solvers.
class FpBvCombination {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  virtual ~FpBvCombination() = default;
  // Registers a floating-point term shared with the bit-vector side,
  // creating its shared bits.
  virtual void tell_term(const Term_* t) = 0;
  // One literal per bit of a registered term, bit 0 first.
  virtual void get_bits(const Term_* t, std::vector<bv::BvLit>& out) = 0;
  virtual void retract_term(const Term_* t) = 0;
  virtual void push_backtrack_point() = 0;
  virtual void pop_backtrack_point() = 0;
};

// The link when both solvers bit-blast into the main SAT engine: the owner
// of a term (the bit-vector side for bit-vector terms, the floating-point
// side for floating-point ones) gives it bits, the other side reads them.
class FpBvDpllCombination : public FpBvCombination {
 public:
  FpBvDpllCombination(TermManager* mgr, DpllSolver* dpll, Logger* logger)
      : mgr_(mgr), dpll_(dpll), logger_(logger) {}

  void set_fp_listener(FpBvCombListener* l) { fp_ = l; }
  void set_bv_listener(FpBvCombListener* l) { bv_ = l; }
  void set_logger(Logger* l) { logger_ = l; }
  // False when the configuration cannot share bits: every tell fails.
  void set_supported(bool on) { supported_ = on; }

  void tell_term(const Term_* t) override;
  void get_bits(const Term_* t, std::vector<bv::BvLit>& out) override;
  void retract_term(const Term_* t) override;
  void push_backtrack_point() override { trail_.push_back(nullptr); }
  void pop_backtrack_point() override;

 private:
  void log(const char* what, const Term_* t) const;

  TermManager* mgr_;
  DpllSolver* dpll_;
  Logger* logger_;
  FpBvCombListener* fp_ = nullptr;
  FpBvCombListener* bv_ = nullptr;
  bool supported_ = true;
  hsh::HashMap<const Term_*, std::vector<bv::BvLit>> bits_;
  std::vector<const Term_*> trail_;
};

}  // namespace drvk
