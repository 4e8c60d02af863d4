#pragma once

#include "engine/terms/termmanager.h"

namespace drvk {

// Installs a simplifier (and simplification) in a term manager for a scope;
// restored on every exit.
class SimplifierScope {
 public:
  SimplifierScope(TermManager* mgr, TermSimplifier* s)
      : mgr_(mgr),
        saved_(mgr->simplifier),
        saved_on_(mgr->simplification_enabled) {
    mgr_->simplifier = s;
    mgr_->simplification_enabled = true;
  }
  ~SimplifierScope() {
    mgr_->simplifier = saved_;
    mgr_->simplification_enabled = saved_on_;
  }
  SimplifierScope(const SimplifierScope&) = delete;
  SimplifierScope& operator=(const SimplifierScope&) = delete;

 private:
  TermManager* mgr_;
  TermSimplifier* saved_;
  bool saved_on_;
};

}  // namespace drvk
