#include "engine/opt/maxsatdpllclausesink.h"

#include "engine/dpll/clause.h"

namespace drvk {

MaxSATDpllClauseSink::MaxSATDpllClauseSink(TermManager* mgr, DpllSolver* dpll,
                                           PolarityChecker* polarity,
                                           bool keep_clauses,
                                           dpll::MaxSatInterface* maxsat)
    : DpllClauseSink(mgr, dpll, polarity, keep_clauses), maxsat_(maxsat) {}

// The SAT engine extends the buffer in place with its tie to the open
// backtrack point; its clause object, when it keeps one, is what it holds.
dpll::Clause* MaxSATDpllClauseSink::end_clause() {
  dpll::Clause* c = DpllClauseSink::end_clause();
  std::vector<int> out;
  auto put = [&](dpll::Lit l) {
    out.push_back(l.sign() ? -(l.var() + 1) : l.var() + 1);
  };
  if (c != nullptr)
    for (std::uint32_t i = 0; i < c->size(); ++i) put((*c)[i]);
  else
    for (dpll::Lit l : clause_) put(l);
  clauses_.push_back(out);
  if (forward_) forward_(out);
  return c;
}

void MaxSATDpllClauseSink::pop_backtrack_point() {
  if (marks_.empty()) return;
  clauses_.resize(marks_.back());
  marks_.pop_back();
}

}  // namespace drvk
