#pragma once

#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"

namespace drvk {
class TermManager;
}

namespace drvk::testing {

// Writes terms as SMT-LIB 2 for the z3 oracle: every uninterpreted symbol
// declared, every compound subterm named once by a define-fun, so the
// script grows linearly with the DAG.
class Smt2Writer {
 public:
  explicit Smt2Writer(TermManager* mgr) : mgr_(mgr) {}

  // Declarations and definitions the terms need, then the name (or atom
  // text) of each term, in order.
  std::string define(const std::vector<const Term_*>& terms,
                     std::vector<std::string>& names);
  std::string sort(const Type* t) const;

 private:
  std::string head(const Term_* t) const;
  std::string leaf(const Term_* t) const;

  TermManager* mgr_;
  // Uninterpreted sorts met by sort(), declared before their first use.
  mutable std::vector<std::string> new_sorts_;
  hsh::HashSet<std::string> declared_sorts_;
};

// Verdicts of z3 ("sat", "unsat", "unknown") for a batch of queries, each a
// list of Boolean terms asserted together. One z3 process for the batch.
class Z3Batch {
 public:
  explicit Z3Batch(TermManager* mgr) : mgr_(mgr) {}
  // Returns the index of the query.
  std::size_t add(const std::vector<const Term_*>& assertions,
                  const std::string& label = "");
  std::vector<std::string> run(const std::string& logic = "ALL");
  const std::string& label(std::size_t i) const { return labels_[i]; }

 private:
  TermManager* mgr_;
  std::vector<std::vector<const Term_*>> queries_;
  std::vector<std::string> labels_;
};

// Runs z3 on a script; its standard output.
std::string run_z3(const std::string& script);

// z3's verdict on (not (= a b)) for Boolean a and b: "unsat" when the two
// are equivalent.
std::string z3_equivalence(TermManager* mgr, const Term_* a, const Term_* b);
std::string z3_check(TermManager* mgr, const std::vector<const Term_*>& fs);

}  // namespace drvk::testing
