// The rewrite stack: the log of preprocessing rewrites with backtrack
// points, undone newest first on a pop.

#include "engine/preprocessing/rewritestack.h"

namespace drvk {

RewriteStack::~RewriteStack() {
  for (RewriteStep* s : steps_) {
    if (s != nullptr) s->destroy();
  }
}

void RewriteStack::push_rewrite(const RewriteStep& step) {
  steps_.push_back(step.new_copy());
}

void RewriteStack::push_backtrack_point() { steps_.push_back(nullptr); }

void RewriteStack::pop_backtrack_point() {
  while (!steps_.empty()) {
    RewriteStep* s = steps_.back();
    steps_.pop_back();
    if (s == nullptr) return;
    s->undo();
    s->destroy();
  }
}

}  // namespace drvk
