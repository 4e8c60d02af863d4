#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/terms/term.h"

namespace drvk::na {

// A post-order walk over a term graph whose buffers outlive one walk, for
// the walks made at every told atom: nothing is allocated once they have
// grown. Each term is met once per walk; `enter(t)` says whether to visit
// t at all, and `leave(t)` comes after t's arguments.
class TermWalk {
 public:
  // An exception from `enter` or `leave` ends the walk and passes on.
  template <class Enter, class Leave>
  void run(const Term_* root, Enter&& enter, Leave&& leave) {
    struct Unmark {
      TermWalk* w;
      ~Unmark() {
        for (std::uint64_t id : w->touched_) w->marks_[id] = false;
        w->touched_.clear();
      }
    } unmark{this};
    stack_.clear();
    stack_.emplace_back(root, false);
    while (!stack_.empty()) {
      auto [t, done] = stack_.back();
      stack_.pop_back();
      if (done) {
        leave(t);
        continue;
      }
      const std::uint64_t id = t->get_id();
      if (id < marks_.size() && marks_[id]) continue;
      if (!enter(t)) continue;
      if (id >= marks_.size()) marks_.resize(2 * id + 2, false);
      marks_[id] = true;
      touched_.push_back(id);
      stack_.emplace_back(t, true);
      for (const Term_* c : *t) stack_.emplace_back(c, false);
    }
  }

 private:
  std::vector<std::pair<const Term_*, bool>> stack_;
  std::vector<bool> marks_;
  std::vector<std::uint64_t> touched_;
};

}  // namespace drvk::na
