/*
 * Forwards each clause step to the wrapped sink and mirrors its atoms and finished clause into the
 * classifier's current group, which must be chosen before add_literal runs.
 */
#include "engine/proofs/classifierdpllclausesink.h"

#include "engine/api/dpllclausesink.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::itp {

void AtomClassifierSink::begin_clause(bool flag) { sink_->begin_clause(flag); }

int AtomClassifierSink::create_label(const Term_* t) {
  return sink_->create_label(t);
}

void AtomClassifierSink::add_literal(const Term_* t, bool negated) {
  const Term_* atom = t;
  while (atom->get_symbol() == mgr_->get_not_symbol()) atom = atom->get_child(0);
  const int group = classifier_->current_group;
  const int known = classifier_->dpll->proxy_for_term(atom);
  const bool fresh = known < 0;
  // Known to the classifier before the engine makes its variable.
  if (fresh)
    classifier_->pre_add_atom(static_cast<int>(classifier_->dpll->next_var()), -1);
  // Dropping the low bit leaves the variable: literals 6 and 7 both give 3.
  const int v = sink_->add_literal(t, negated) >> 1;
  // The early addition may already satisfy has_atom, so fresh forces the ordinary one that a pop
  // can undo.
  if (fresh || !classifier_->has_atom(v, group)) classifier_->add_atom(v, -1);
}

dpll::Clause* AtomClassifierSink::end_clause() {
  dpll::Clause* c = sink_->end_clause();
  if (c != nullptr) classifier_->add_clause(c, -1);
  return c;
}

}  // namespace drvk::itp
