#pragma once

// Test-side SMT-LIB 2 printer of terms and a batched z3 check: every
// subterm becomes a define-fun, so shared and deep terms print in linear
// size.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/terms/termmanager.h"

namespace drvk::test_support {

class Smt2Writer {
 public:
  explicit Smt2Writer(const TermManager& mgr) : mgr_(mgr) {}

  // Declarations of the constants met so far and definitions of the terms,
  // in creation order; each call appends what is new.
  std::string take_definitions();
  // The name that stands for `t` (after define_all(t)).
  std::string define(const Term_* t);

  std::string sort(const Type* t) const;

 private:
  std::string node_text(const Term_* t);
  std::string name_of(const Term_* t);

  const TermManager& mgr_;
  std::unordered_map<const Term_*, std::string> names_;
  std::string pending_;
  std::string declared_sorts_;
  std::unordered_map<const Type*, bool> sorts_;
};

// Runs z3 on `script` and returns its answers in order ("sat", "unsat",
// "unknown", or an error line).
std::vector<std::string> run_z3(const std::string& script);

// One z3 run that checks, for each pair (a, b), that a and b are equal in
// every model: (push) (assert (distinct a b)) (check-sat) (pop). Returns the
// indices of the pairs that were not unsat, with z3's answer.
struct EquivalenceBatch {
  // `check` is the command that decides each pair, "(check-sat)" or a
  // tactic such as "(check-sat-using qfbv)".
  explicit EquivalenceBatch(const TermManager& mgr,
                            std::string check = "(check-sat)")
      : writer(mgr), check_command(std::move(check)) {}
  void add(const Term_* a, const Term_* b, std::string label);
  // Labels of the failed pairs with the answer; empty when all are unsat.
  std::vector<std::string> run();

  Smt2Writer writer;
  std::string script;
  std::vector<std::string> labels;
  std::string check_command;
};

}  // namespace drvk::test_support
