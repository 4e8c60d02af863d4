/*
 * Gives a term shared by the floating-point and bit-vector solvers one set of literals. A told
 * term goes to the listener that owns its type, whose bits are stored in a table for the other
 * side to read. The same call puts the term on a trail, where null entries mark backtrack points,
 * so a pop forgets just the terms told since the matching push.
 */
#include "engine/theory/fp/fpbvcombination.h"

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/utils/logger.h"

namespace drvk {

void FpBvDpllCombination::log(const char* what, const Term_* t) const {
  if (logger_ == nullptr || logger_->get_verbosity() < 4 ||
      !logger_->section_enabled("FPBV"))
    return;
  (*logger_)("FPBV") << loglevel(4) << "FPBV comb - " << what
                     << t->to_shallow_str() << endlog;
}

void FpBvDpllCombination::tell_term(const Term_* t) {
  if (!supported_)
    throw error("FP<->BV combination unsupported by the current configuration");
  log("telling fp<->bv interface term: ", t);
  FpBvCombListener* owner = nullptr;
  if (mgr_->is_bv_type(t->get_type()))
    owner = bv_;
  else if (mgr_->is_fp_type(t->get_type()) ||
           t->get_type() == mgr_->get_fprounding_type())
    owner = fp_;  // both sides code a rounding mode in the same two bits
  if (owner != nullptr) {
    owner->fp_bv_comb_notify_tell(t);
    std::vector<bv::BvLit>& v = bits_[t];
    owner->fp_bv_comb_get_bits(t, v);
  }
  // Terms of other types are recorded too; erasing their absent entry later does nothing.
  trail_.push_back(t);
}

void FpBvDpllCombination::get_bits(const Term_* t,
                                   std::vector<bv::BvLit>& out) {
  auto it = bits_.find(t);
  if (it == bits_.end()) {
    // An unregistered term gives an empty list, not the caller's old contents.
    out.clear();
    return;
  }
  out = it->second;
}

void FpBvDpllCombination::retract_term(const Term_* t) {
  log("retracting fp<->bv interface term: ", t);
  bits_.erase(t);
}

void FpBvDpllCombination::pop_backtrack_point() {
  while (!trail_.empty()) {
    const Term_* t = trail_.back();
    trail_.pop_back();
    if (t == nullptr) break;
    retract_term(t);
  }
}

}  // namespace drvk
