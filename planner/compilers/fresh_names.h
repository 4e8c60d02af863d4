#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "planner/model/scopes.h"

namespace vesko::model {

class ActionImpl;
class ProblemInstanceImpl;

// Names for actions made from a given action: its name followed by a
// counter shared by all actions of one object, which advances only when the
// candidate is taken.
class FreshActionNames {
 public:
  // "a0", then "a1" for a again, "b1" for b, ...; never a name handed out
  // before or reserved. The reference stays valid until the next call.
  const std::string& get_action_fresh_name(
      const std::shared_ptr<ActionImpl>& action);

 protected:
  // Marks every top-level name of `problem` as taken, so that a fresh name
  // cannot collide with a name the problem already uses. The names are read
  // when the first fresh name is asked for, so `problem` must live and stay
  // unchanged until then: a compiler that makes no action reads none.
  void reserve_names(const ProblemInstanceImpl& problem);
  // Frees the taken names when no fresh name is asked for any more; asking
  // for one after is an internal error.
  void release_names();

  std::int32_t counter_ = 0;

 private:
  // The taken names: an open-addressing table of views into chunks that
  // never move, so that adding a name costs a copy of its bytes and no
  // allocation of its own.
  class NameSet {
   public:
    // Adds `name` unless present; says whether it did.
    bool insert(std::string_view name) {
      return index_.insert(name,
                           [this](std::string_view n) { return keep(n); });
    }

   private:
    const char* keep(std::string_view name);

    NameIndex index_{1024};
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
  };

  // Reserves the names of the problem still to be read.
  void take_reserved();

  NameSet used_names_;
  const ProblemInstanceImpl* reserved_ = nullptr;
  // The action name and counter of the last name handed out; the counter
  // is unset before the first.
  std::string last_base_;
  std::int64_t last_counter_ = -1;
  std::string candidate_;
  bool released_ = false;
};

}  // namespace vesko::model
