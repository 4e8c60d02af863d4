#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"

namespace drvk {

class TermManager;

// Answers two questions of the CNF conversion: whether an asserted formula
// already is a clause (`check_clause`), and how many parents each
// subformula has across the asserted formulas (`find_parents`). Both walks
// are iterative; the clause walk examines a shared subformula once in each
// polarity in which it occurs, the parent walk each distinct node once.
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

 private:
  bool is_literal(const Term_* t) const;
  void reset_seen();
  // Adds `key` to the walk's seen set; false when it was there already.
  bool mark_seen(std::uint64_t key);

  TermManager* mgr_;
  // Working storage of the walks, reused by every call.
  std::vector<std::pair<const Term_*, bool>> stack_;
  // The seen set of the walks by key, cleared through the trail of the keys
  // set, so the many small walks after a large one stay cheap.
  std::vector<bool> seen_;
  std::vector<std::uint64_t> seen_trail_;
};

// Whether `t` is a Boolean term whose symbol is none of and, or, not, iff,
// true and false.
bool is_boolean_atom(const TermManager* mgr, const Term_* t);

}  // namespace drvk
