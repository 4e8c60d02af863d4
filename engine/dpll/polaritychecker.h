#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class TermManager;

// Polarity code of a Boolean term in the asserted formulas.
enum Polarity : std::uint32_t {
  POLARITY_NONE = 0,      // not recorded
  POLARITY_NEGATIVE = 1,  // occurs negated only
  POLARITY_POSITIVE = 2,  // occurs positively only
  POLARITY_BOTH = 3,
};

// Records, for every Boolean term reachable through the connectives of the
// asserted formulas, whether it occurs positively, negatively or both, and
// keeps the record in step with the environment's backtrack points.
class PolarityChecker {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  struct UndoFrame {
    std::uint32_t kind;  // 0 marker, 1 entered, 2 was 2, 3 was 1
    const Term_* term;
  };

  explicit PolarityChecker(TermManager* mgr);
  PolarityChecker(const PolarityChecker&) = delete;
  PolarityChecker& operator=(const PolarityChecker&) = delete;

  void set_enabled(bool b) { enabled_ = b; }
  bool enabled() const { return enabled_; }
  // The code of `t`; throws `error` for a term that is not Boolean.
  Polarity operator()(const Term_* t) const;
  void add_formula(const Term_* f);
  void add_literal(const Term_* t, bool negated);
  void push_backtrack_point();
  void pop_backtrack_point();
  // Back to the state of a new checker, keeping the table's memory.
  void clear();

 private:
  // Merges one occurrence; answers the new code when add_formula must
  // descend, POLARITY_NONE otherwise.
  Polarity merge(const Term_* t, Polarity p);
  // The entry of `t`, made (as not recorded) when missing.
  Polarity& code(const Term_* t);

  // Indexed by term id, the ids of one term bank being dense; the term is
  // kept beside its code, so an id that the bank gives again after a
  // collection is told apart.
  struct Entry {
    const Term_* term = nullptr;
    Polarity code = POLARITY_NONE;
  };
  TermManager* mgr_;
  std::vector<Entry> table_;
  bool enabled_ = true;
  std::vector<UndoFrame> trail_;
  std::vector<std::pair<const Term_*, Polarity>> stack_;
};

}  // namespace drvk
