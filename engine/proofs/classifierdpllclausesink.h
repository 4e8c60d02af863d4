#pragma once

namespace drvk {
class Term_;
class TermManager;
class DpllClauseSink;
namespace dpll {
class Clause;
}
}  // namespace drvk

namespace drvk::itp {

class AtomClassifier;

// A clause sink over a DPLL clause sink that records every atom met and
// every clause made in the classifier's current group.
class AtomClassifierSink {
 public:
  AtomClassifierSink(TermManager* mgr, AtomClassifier* c, DpllClauseSink* sink)
      : mgr_(mgr), classifier_(c), sink_(sink) {}

  void begin_clause(bool flag);
  void add_literal(const Term_* t, bool negated);
  int create_label(const Term_* t);
  // The SAT engine's clause, registered in the current group, or null.
  dpll::Clause* end_clause();

 private:
  TermManager* mgr_;
  AtomClassifier* classifier_;
  DpllClauseSink* sink_;
};

}  // namespace drvk::itp
