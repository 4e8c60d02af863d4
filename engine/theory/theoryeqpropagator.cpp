/*
 * Passes equalities between solvers, caching for each type which subscribers want them. propagate
 * delivers at once or queues a copy, and flush later empties that queue and frees the copies.
 */
#include "engine/theory/theoryeqpropagator.h"

#include <algorithm>

#include "engine/dpll/dpllproof.h"
#include "engine/terms/term.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

TheoryEqPropagator::~TheoryEqPropagator() {
  for (auto& h : held_) h.second->destroy();
}

void TheoryEqPropagator::unsubscribe(TheorySolver* s) {
  auto it = std::find(subscribers_.begin(), subscribers_.end(), s);
  if (it != subscribers_.end()) subscribers_.erase(it);
  // Cached routes may still point to the removed solver.
  clear_routes();
}

const TheoryEqPropagator::Route& TheoryEqPropagator::find_route(const Type* t) {
  auto it = routes_.find(t);
  if (it != routes_.end()) {
    last_route_ = &it->second;
  } else {
    Route r;
    for (TheorySolver* s : subscribers_)
      if (s->receives_eqs_of(t)) r.push_back(s);
    // Set again after each insertion, so the pointer refers to the entry just stored.
    last_route_ = &(routes_[t] = std::move(r));
  }
  last_type_ = t;
  return *last_route_;
}

void TheoryEqPropagator::clear_routes() {
  routes_.clear();
  last_type_ = nullptr;
  last_route_ = nullptr;
}

bool TheoryEqPropagator::propagate(TheorySolver* source, TheoryEq* eq) {
  // The queue is also non-empty during flush, so equalities deduced then are appended and
  // delivered by the same loop, in arrival order.
  if (!on_hold_ && held_.empty()) {
    // Index loops read the route afresh: a delivery may subscribe a solver.
    const Type* t = eq->first->get_type();
    for (std::size_t i = 0; i < route_of(t).size(); ++i) {
      TheorySolver* s = route_of(t)[i];
      if (s != source && !s->assume(eq)) return false;
    }
    return true;
  }
  held_.emplace_back(source, eq->new_copy());
  return true;
}

bool TheoryEqPropagator::flush() {
  on_hold_ = false;
  bool result = true;
  // Index loops: a delivery may subscribe a solver or hold a new equality.
  for (std::size_t k = 0; k < held_.size(); ++k) {
    // Copied out of the vector, because a delivery may append to held_ and move its elements.
    auto [source, eq] = held_[k];
    const Type* t = eq->first->get_type();
    for (std::size_t i = 0; i < route_of(t).size(); ++i) {
      TheorySolver* s = route_of(t)[i];
      // A refusal is recorded but the loop goes on, so every copy is destroyed.
      if (s != source && !s->assume(eq)) result = false;
    }
    eq->destroy();
  }
  held_.clear();
  return result;
}

namespace proof {

TheoryCombinationChain::TheoryCombinationChain(dpll::proof::TheoryProof* s)
    : start(s) {}

TheoryCombinationChain::~TheoryCombinationChain() {
  if (start != nullptr) start->release();
  for (auto& [eq, p] : links) {
    eq->destroy();
    // A link may lack a proof, but its equality is required.
    if (p != nullptr) p->release();
  }
}

}  // namespace proof
}  // namespace drvk
