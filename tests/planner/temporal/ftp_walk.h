#pragma once

#include "planner/model/expression_free_vars.h"
#include "planner/temporal/ftp.h"

namespace vesko::tp::ftp {

// Hands `keep` each successor a walk may step to from `s`: the one of each
// opening candidate's first event, then one per action, null where there
// is none.
template <class Keep>
void each_successor(FtpPlanner& planner, SearchState<double>* s,
                    model::ExpressionFreeVars& walker, Keep&& keep) {
  for (const auto& list : s->todo_)
    keep(planner.get_new_state(s, list.front(), walker, true));
  for (const auto& a : planner.actions())
    keep(planner.get_new_state(s, a, walker, true));
}

}  // namespace vesko::tp::ftp
