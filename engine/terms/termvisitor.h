#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"

namespace drvk {

class TermManager;

// Iterative depth-first walk of the term graph with an explicit stack.
// `Callback::visit(t, pre)` is called before a term's children (pre true)
// and after them (pre false). Its result: 0 stops the walk, 1 skips the
// children of the term entered (the post-order call still follows), any
// other value visits them.
//
// Marks: two bits per term identifier, bit 2*id "finished" (visit-once mode
// only) and bit 2*id+1 "entered". In visit-once mode a term gets at most one
// pre- and one post-order call per walk; otherwise one per occurrence.
template <class Callback>
class TermVisitor {
 public:
  TermVisitor(Callback* cb, bool visit_once,
              std::vector<bool>* shared_marks = nullptr)
      : cb_(cb),
        visit_once_(visit_once),
        marks_(shared_marks != nullptr ? shared_marks : &own_marks_) {}
  TermVisitor(const TermVisitor&) = delete;
  TermVisitor& operator=(const TermVisitor&) = delete;

  // Walks `root`. With `clear_marks`, every mark this visitor set (in this
  // walk and in earlier ones that did not clear) is cleared when the walk
  // ends, also by an exception. Without it, finished marks stay, so a later
  // walk treats those terms as done; a walk that ends early still clears the
  // entered marks of the terms left on its stack, so a later walk does not
  // take them for terms being left.
  void visit(const Term_* root, bool clear_marks) {
    std::vector<const Term_*> stack;
    stack.push_back(root);
    bool completed = false;
    try {
      completed = walk(stack);
    } catch (...) {
      finish(stack, clear_marks, false);
      throw;
    }
    finish(stack, clear_marks, completed);
  }

 private:
  // Mark indices are far below 2^62 (two per term); saying so lets the
  // compiler index the bits without the arithmetic of signed offsets.
  static void assume_index(std::uint64_t i) {
    if (i >> 62 != 0) __builtin_unreachable();
  }
  bool get_bit(std::uint64_t i) const {
    assume_index(i);
    return i < marks_->size() && (*marks_)[i];
  }
  void set_bit(std::uint64_t id, std::uint64_t i, bool v) {
    assume_index(i);
    if (2 * id >= marks_->size()) [[unlikely]]
      grow(id);
    (*marks_)[i] = v;
  }
  [[gnu::noinline]] void grow(std::uint64_t id) {
    const std::uint64_t want = 2 * id + 2;
    const std::uint64_t dbl = 2 * marks_->size();
    marks_->resize(want > dbl ? want : dbl, false);
  }
  bool is_finished(const Term_* t) const { return get_bit(2 * t->get_id()); }
  bool is_entered(const Term_* t) const { return get_bit(2 * t->get_id() + 1); }

  // Returns false when a callback stopped the walk.
  bool walk(std::vector<const Term_*>& stack) {
    while (!stack.empty()) {
      const Term_* t = stack.back();
      if (visit_once_ && is_finished(t)) {
        stack.pop_back();
        continue;
      }
      if (!is_entered(t)) {
        const int r = cb_->visit(t, true);
        set_bit(t->get_id(), 2 * t->get_id() + 1, true);
        touched_.push_back(t);
        if (r == 0) return false;
        if (r != 1) {
          bool pushed = false;
          for (const Term_* c : *t) {
            if (visit_once_ && is_finished(c)) continue;
            stack.push_back(c);
            pushed = true;
          }
          if (pushed) continue;
        }
      }
      // Post-order step for the top term.
      stack.pop_back();
      const int r = cb_->visit(t, false);
      if (visit_once_) {
        set_bit(t->get_id(), 2 * t->get_id(), true);
      } else {
        set_bit(t->get_id(), 2 * t->get_id() + 1, false);
      }
      if (r == 0) return false;
    }
    return true;
  }

  void finish(const std::vector<const Term_*>& stack, bool clear_marks,
              bool completed) {
    if (clear_marks) {
      for (const Term_* t : touched_) {
        const std::uint64_t i = 2 * t->get_id();
        assume_index(i + 1);
        if (i < marks_->size()) {
          (*marks_)[i] = false;
          (*marks_)[i + 1] = false;
        }
      }
      touched_.clear();
    } else if (!completed) {
      for (const Term_* t : stack) {
        const std::uint64_t i = 2 * t->get_id() + 1;
        assume_index(i);
        if (i < marks_->size()) (*marks_)[i] = false;
      }
    }
  }

  Callback* cb_;
  bool visit_once_;
  std::vector<bool> own_marks_;
  std::vector<bool>* marks_;
  std::vector<const Term_*> touched_;
};

// Computes, for each visited term with free variables, the set of their
// symbols. Run by a visit-once walk; never stops it.
class FreeVariableVisitorCallback {
 public:
  using SetMap = hsh::HashMap<const Term_*, hsh::HashSet<const Symbol*>>;

  explicit FreeVariableVisitorCallback(const TermManager* mgr) : mgr_(mgr) {}

  int visit(const Term_* t, bool pre);

  const SetMap& get_free_variable_set_map() const { return result_; }

 private:
  SetMap result_;
  hsh::HashSet<const Symbol*> scratch_;
  const TermManager* mgr_;
};

}  // namespace drvk
