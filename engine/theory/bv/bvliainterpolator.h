#pragma once

#include <cstdint>

#include "engine/utils/logger.h"

namespace drvk {
class Term_;
class TermManager;
class StdTermSimplifier;
namespace itp {
class TheoryAtomClassifier;
}

namespace bv::lazy {

class BvProof;
class BvLiaEncoder;

// Interpolates through linear integer arithmetic: both sides are encoded
// into integers in a private term manager, common compound terms linked
// through shared ".shared" variables, refuted and interpolated by a private
// integer solver, and the integer interpolant is translated back and kept
// only when bit-blasting proves it an interpolant. Gives up (null) when the
// encoding is satisfiable, a limit is hit, the integer interpolation is not
// available, or the translation fails the check.
class LiaInterpolator {
 public:
  explicit LiaInterpolator(TermManager* mgr) : mgr_(mgr) {}
  LiaInterpolator(const LiaInterpolator&) = delete;
  LiaInterpolator& operator=(const LiaInterpolator&) = delete;
  ~LiaInterpolator();
  void set_logger(Logger* l) { logger_ = l; }

  void init(itp::TheoryAtomClassifier* c, BvProof* p);
  const Term_* get_interpolant(bool with_deferred);
  void encode_into_lia(const Term_* a, const Term_* b);
  const Term_* make_bv_interpolant(const Term_* i);
  bool check_bv_interpolant(const Term_* i);
  std::uint64_t get_width(const Term_* t) const;

 private:
  void reset();

  TermManager* mgr_;
  Logger* logger_ = nullptr;
  itp::TheoryAtomClassifier* classifier_ = nullptr;
  TermManager* int_mgr_ = nullptr;
  StdTermSimplifier* simplifier_ = nullptr;
  BvLiaEncoder* encoder_ = nullptr;
  const Term_* main_A_ = nullptr;
  const Term_* main_B_ = nullptr;
  const Term_* deferred_A_ = nullptr;
  const Term_* deferred_B_ = nullptr;
  const Term_* trivial_ = nullptr;
  const Term_* A_ = nullptr;
  const Term_* B_ = nullptr;
};

}  // namespace bv::lazy
}  // namespace drvk
