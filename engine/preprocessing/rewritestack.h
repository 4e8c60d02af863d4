#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/term.h"

namespace drvk {

// One undoable record of a preprocessing rewrite: `src()` was removed or
// replaced, and the model value of `dst()` decides the value of `src()`.
class RewriteStep {
 public:
  virtual ~RewriteStep() = default;
  // Reverts the recording stage's bookkeeping when the backtrack point the
  // step was pushed under is popped.
  virtual void undo() = 0;
  virtual const Term_* src() const = 0;
  virtual const Term_* dst() const = 0;
  // A heap copy with the same fields; the stack owns it and releases it
  // with destroy().
  virtual RewriteStep* new_copy() const = 0;
  virtual void destroy() = 0;
  // False: src() takes the value of dst(). True: dst() is to be made to
  // take the value of src().
  virtual bool is_adhoc() const = 0;
  virtual bool is_active() const { return true; }
};

// The one log of rewrite steps of a solver environment, oldest first, with
// backtrack points (null entries).
class RewriteStack {
 public:
  class iterator {
   public:
    iterator(const std::vector<RewriteStep*>& steps, std::uint64_t index)
        : steps_(&steps), index_(index) {
      adjust();
      set_cur();
    }
    RewriteStep* operator*() const { return cur_; }
    RewriteStep* operator->() const { return cur_; }
    iterator& operator++() {
      ++index_;
      adjust();
      set_cur();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.steps_ == b.steps_ && a.index_ == b.index_;
    }

   private:
    void adjust() {
      while (index_ < steps_->size() && (*steps_)[index_] == nullptr) ++index_;
    }
    void set_cur() {
      if (index_ < steps_->size()) cur_ = (*steps_)[index_];
    }

    const std::vector<RewriteStep*>* steps_;
    std::uint64_t index_;
    RewriteStep* cur_ = nullptr;
  };

  RewriteStack() = default;
  // Destroys the remaining steps without undoing them.
  ~RewriteStack();
  RewriteStack(const RewriteStack&) = delete;
  RewriteStack& operator=(const RewriteStack&) = delete;

  // Stores step.new_copy(); the caller keeps its own value.
  void push_rewrite(const RewriteStep& step);
  void push_backtrack_point();
  // Undoes and destroys the steps above the newest backtrack point, newest
  // first, and removes that point; without one, the whole stack.
  void pop_backtrack_point();

  iterator begin() const { return iterator(steps_, 0); }
  iterator end() const { return iterator(steps_, steps_.size()); }

 private:
  std::vector<RewriteStep*> steps_;
};

}  // namespace drvk
