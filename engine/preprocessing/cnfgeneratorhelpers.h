#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/terms/termvisitor.h"

namespace drvk {

class TermManager;

// Answers two questions of the CNF conversion: whether an asserted formula
// already is a clause (`check_clause`), and how many parents each
// subformula has across the asserted formulas (`find_parents`). Both walks
// keep their marks in one table and clear them afterwards.
class CnfHelper {
 public:
  using ClauseMemo = hsh::HashMap<const Term_*, bool>;
  using ParentCounts = hsh::HashMap<const Term_*, std::int32_t>;

  explicit CnfHelper(TermManager* mgr);
  CnfHelper(const CnfHelper&) = delete;
  CnfHelper& operator=(const CnfHelper&) = delete;

  // Records in `memo` whether `f` is a clause: `or` under an even number of
  // negations, `and` under an odd number, `not` and Boolean atoms, or an
  // `iff` of two literals, possibly negated. Keeps an existing entry.
  void check_clause(const Term_* f, ClauseMemo& memo);
  // Adds (or with `add` false, subtracts) one for each argument slot of
  // each distinct connective below `f`; entries that reach 0 are removed.
  void find_parents(const Term_* f, ParentCounts& counts, bool add);

  class ClauseChecker {
   public:
    explicit ClauseChecker(TermManager* mgr) : mgr_(mgr) {}
    int visit(const Term_* t, bool pre);

   private:
    friend class CnfHelper;
    int reuse(const Term_* t, bool positive);

    bool verdict_ = true;
    TermManager* mgr_;
    ClauseMemo* memo_ = nullptr;
    std::vector<bool> context_;
  };

  class ParentFinder {
   public:
    explicit ParentFinder(TermManager* mgr) : mgr_(mgr) {}
    int visit(const Term_* t, bool pre);

   private:
    friend class CnfHelper;
    TermManager* mgr_;
    ParentCounts* counts_ = nullptr;
    std::int32_t step_ = 1;
  };

 private:
  bool is_literal(const Term_* t) const;

  TermManager* mgr_;
  ClauseChecker checker_;
  ParentFinder finder_;
  std::vector<bool> marks_;  // two bits per term id, clear between walks
};

// Whether `t` is a Boolean term whose symbol is none of and, or, not, iff,
// true and false.
bool is_boolean_atom(const TermManager* mgr, const Term_* t);

}  // namespace drvk
