/*
 * Groups weighted soft formulas by cost term and keeps the definitions of those terms in step with
 * the environment's backtrack points. Soft formulas go straight into a group's sum; push() asserts
 * the definitions later in a point of their own, tracked by pushed and pushed_depth. The
 * environment's push and pop notifications move the sums and the level counter together, and both
 * withdraw that point.
 */
#include "engine/opt/pbmanager.h"

#include "engine/opt/optenvironment.h"
#include "engine/opt/pbcompositesum.h"
#include "engine/opt/pbsimplesum.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

PBManager::PBManager(OptEnvironment* e) : env(e), mgr(e->get_term_manager()) {}

PBManager::~PBManager() {
  // The environment is going: forget the groups, pop nothing.
  for (auto& [id, g] : table) drop(g);
  table.clear();
}

template <class F>
void PBManager::quietly(F&& work) {
  // The earlier value is put back on both exits, so a run inside an already optimizing environment
  // leaves the flag set.
  const bool was = env->set_optimizing(true);
  try {
    work();
  } catch (...) {
    env->set_optimizing(was);
    throw;
  }
  env->set_optimizing(was);
}

std::unique_ptr<PBSum> PBManager::make_sum(const Term_* cost) const {
  if (env->get_config()->asoft_encoding == 0)
    return std::make_unique<PBSimpleSum>(env, cost);
  return std::make_unique<PBCompositeSum>(env, cost);
}

void PBManager::drop(Group& g) {
  if (g.own_symbol != nullptr) mgr->free_symbol(g.own_symbol);
  // Nulling the pointer keeps a second drop of the same group from freeing the symbol twice.
  g.own_symbol = nullptr;
  g.sum.reset();
}

// A soft formula without an id joins the group of the default id; one
// without a weight weighs 1, as its trace "(assert-soft f)" reads back.
void PBManager::assert_soft_formula(const Term_* formula, const Term_* weight,
                                    const std::string& id) {
  if (weight == nullptr) weight = mgr->make_number(1);
  const std::string& name = id.empty() ? default_id : id;
  const Symbol* s = mgr->get_signature()->get_symbol(name.c_str());
  // Stays null when the signature already has the name, and drop() then leaves that symbol alone.
  const Symbol* own = nullptr;
  if (s == nullptr) s = own = mgr->make_symbol(name, mgr->get_real_type());
  const Term_* c = mgr->make_constant(s);
  auto it = table.find(c->get_id());
  if (it == table.end())
    it = table.emplace(c->get_id(), Group{c, make_sum(c), own, level}).first;
  it->second.sum->assert_soft_formula(formula, weight);
}

void PBManager::push() {
  if (!pushed) assert_pending(true);
}

void PBManager::pop() {
  if (!pushed) return;
  quietly([&] {
    // With pushed_depth 2 the definitions' point is the third, and points are popped until 2
    // remain, including any opened above it.
    while (env->num_backtrack_points() > pushed_depth)
      env->pop_backtrack_point();
  });
  pushed = false;
}

bool PBManager::withdraw_innermost() {
  // A point opened above the definitions makes the count exceed pushed_depth + 1; nothing is
  // withdrawn then, since pop() would take the newer point too.
  if (!pushed || env->num_backtrack_points() != pushed_depth + 1) return false;
  pop();
  return true;
}

void PBManager::assert_definitions() { assert_pending(false); }

void PBManager::assert_pending(bool open_point) {
  for (auto& [id, g] : table) {
    const Term_* t = nullptr;
    if (!g.sum->has_pending_push(t)) continue;
    quietly([&] {
      // The point is opened at the first pending definition, so pushed stays false when no sum has
      // one. The depth is read before the point is added, as pop() returns to it.
      if (open_point && !pushed) {
        pushed_depth = env->num_backtrack_points();
        env->push_backtrack_point();
        pushed = true;
      }
      env->assert_formula(t);
    });
  }
}

void PBManager::notify_push_backtrack_point() {
  for (auto& [id, g] : table) g.sum->push();
  ++level;
  pop();
}

// A group made before the popped point keeps its cost term even when empty
// (its soft formulas may all have simplified away): the id stays declared.
void PBManager::notify_pop_backtrack_point() {
  for (auto it = table.begin(); it != table.end();) {
    it->second.sum->pop();
    // At level 2 an emptied group made at level 2 goes, while one made at level 1 stays; level
    // must be lowered only after this loop.
    if (level > 0 && it->second.level >= level && it->second.sum->is_empty()) {
      drop(it->second);
      it = table.erase(it);
    } else {
      ++it;
    }
  }
  if (level > 0) --level;
  pop();
}

void PBManager::reset() {
  pop();
  for (auto& [id, g] : table) drop(g);
  table.clear();
  pushed = false;
  pushed_depth = 0;
  level = 0;
  // Read again only after the drops, which free symbols through the manager that declared them.
  mgr = env->get_term_manager();
}

const Term_* PBManager::make_circuit(const std::vector<const Term_*>& clauses,
                                     const std::vector<const Term_*>& weights,
                                     const Term_* cost) {
  if (clauses.size() != weights.size())
    throw Exception("there must be the same number of clauses and weights",
                    true);
  std::unique_ptr<PBSum> sum = make_sum(cost);
  for (std::size_t i = 0; i < clauses.size(); ++i)
    sum->assert_soft_formula(clauses[i], weights[i]);
  const Term_* t = nullptr;
  return sum->has_pending_push(t) ? t : nullptr;
}

bool PBManager::is_tracked_pseudo_boolean(const Term_* t) const {
  return t->get_arity() == 0 && !table.empty() && table.count(t->get_id()) != 0;
}

const PBSum& PBManager::sum_of(const Term_* t) const {
  auto it = t->get_arity() == 0 ? table.find(t->get_id()) : table.end();
  if (it == table.end())
    throw Exception("argument is not a tracked pseudo boolean", true);
  return *it->second.sum;
}

// The iterators point into the sum's own vector, so adding or withdrawing soft formulas can
// invalidate them.
PBManager::SoftClauseIter PBManager::softclauses_begin(const Term_* t) const {
  return sum_of(t).begin();
}
PBManager::SoftClauseIter PBManager::softclauses_end(const Term_* t) const {
  return sum_of(t).end();
}
PBManager::SoftClauseRIter PBManager::softclauses_rbegin(const Term_* t) const {
  return sum_of(t).rbegin();
}
PBManager::SoftClauseRIter PBManager::softclauses_rend(const Term_* t) const {
  return sum_of(t).rend();
}

}  // namespace drvk::opt
