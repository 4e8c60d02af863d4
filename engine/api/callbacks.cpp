// The call-back adaptors of the C interface (models, all-SAT models, an
// external unsat-core extractor, term visits) and the two enumerations that
// use the model adaptors.

#include "engine/api/callbacks.h"

#include "engine/api/handles.h"

namespace drvk {

bool CModelFoundHook::operator()(ModelStore::ModelIterator begin,
                                 ModelStore::ModelIterator end) {
  // The record lives on this stack frame and the handle points to it, which is why the iterator
  // dies with the call.
  api::ModelIteratorRecord r{begin, end};
  // Dereferences the first entry once and drops the value. An empty range is skipped, since its
  // end must not be dereferenced.
  if (!(r.current == r.end)) *r.current;
  return func_(drvk_model_iterator{&r}, user_data_) != 0;
}

bool CAllSatModelFoundHook::operator()(
    const std::vector<TheoryLit>& model) const {
  TermManager* m = api::manager(env_);
  // Clearing here means the array passed for the previous model is overwritten; a caller that
  // wants to keep a model must copy it.
  scratch_.clear();
  for (TheoryLit l : model)
    scratch_.push_back(
        api::wrap(l.negated() ? m->make_not(l.term()) : l.term()));
  return func_(scratch_.data(), static_cast<int>(scratch_.size()),
               user_data_) != 0;
}

bool CBooleanUnsatCoreExtractor::operator()(
    const std::vector<std::vector<int>>& clauses,
    const std::vector<int>& groups, std::vector<int>& core) {
  // Flattens the clauses into one array: {{1, -2}, {3}} becomes 1, -2, 0, 3, 0.
  std::vector<int> all;
  for (const auto& c : clauses) {
    all.insert(all.end(), c.begin(), c.end());
    all.push_back(0);
  }
  // The core starts as a copy of all groups, which the caller's function edits in place.
  core = groups;
  // Goes in as the number of clauses and comes back as the length of the core.
  std::size_t count = clauses.size();
  if (func_(all.data(), core.data(), &count, user_data_) != 0) return false;
  // A longer count is refused because resize would pad the core with zeros that nobody chose.
  if (count > groups.size()) return false;
  core.resize(count);
  return true;
}

// The caller's codes run the other way round from the visitor's: 0 descends, 1 skips, and any
// other value, such as -1, stops the visit.
int CTermVisitorCallback::visit(const Term_* t, bool pre) {
  int action = func_(env_, api::wrap(t), pre ? 1 : 0, user_data_);
  // The visitor's codes: 0 stop, 1 skip, 2 descend.
  return action == 0 ? 2 : action == 1 ? 1 : 0;
}

}  // namespace drvk

using namespace drvk::api;

extern "C" {

int drvk_all_sat(drvk_env env, drvk_term* important, size_t num_important,
                 drvk_all_sat_model_callback func, void* user_data) {
  return guarded(env, -1, [&] {
    drvk::CAllSatModelFoundHook hook(env, func, user_data);
    // Every handle is unwrapped before the search starts, so one error term among them fails the
    // call with -1 and no model is reported.
    std::vector<const drvk::Term_*> list;
    for (size_t i = 0; i < num_important; ++i)
      list.push_back(term(important[i]));
    return environment(env)->allsat(&hook, list);
  });
}

int drvk_solve_diversify(drvk_env env, drvk_term* diversifiers,
                         size_t num_diversifiers, drvk_model_callback func,
                         void* user_data) {
  return guarded(env, -1, [&] {
    // The hook lives on this frame, and diversify gets its address for the length of the call.
    drvk::CModelFoundHook hook(func, user_data);
    std::vector<const drvk::Term_*> list;
    for (size_t i = 0; i < num_diversifiers; ++i)
      list.push_back(term(diversifiers[i]));
    return environment(env)->diversify(&hook, list);
  });
}

}  // extern "C"
