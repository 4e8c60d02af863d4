#pragma once

#include <utility>
#include <vector>

#include "engine/proofs/proof.h"
#include "engine/terms/hashmap.h"

namespace drvk {

class TheorySolver;
class TheoryEq;
class Type;
namespace dpll::proof {
class TheoryProof;
}

// The hub through which an equality deduced by one solver reaches the other
// subscribed solvers: at once, or, while the theory manager backtracks, as a
// copy delivered by the next flush.
class TheoryEqPropagator {
 public:
  TheoryEqPropagator() = default;
  TheoryEqPropagator(const TheoryEqPropagator&) = delete;
  TheoryEqPropagator& operator=(const TheoryEqPropagator&) = delete;
  // Destroys the held copies without delivering them.
  ~TheoryEqPropagator();

  void subscribe(TheorySolver* s) {
    subscribers_.push_back(s);
    clear_routes();
  }
  void unsubscribe(TheorySolver* s);
  void hold() { on_hold_ = true; }
  // Delivers the held equalities in arrival order; true when every solver
  // accepted every one.
  bool flush();
  // Delivers `eq` (owned by the caller) to every subscriber but `source`,
  // stopping at the first refusal (false); queues a copy while held.
  bool propagate(TheorySolver* source, TheoryEq* eq);

  const std::vector<TheorySolver*>& get_subscribers() const {
    return subscribers_;
  }

 private:
  using Route = std::vector<TheorySolver*>;
  // The subscribers, in order, that receive equalities whose first term has
  // type `t` (TheorySolver::receives_eqs_of); asked once per type.
  const Route& route_of(const Type* t) {
    return t == last_type_ ? *last_route_ : find_route(t);
  }
  const Route& find_route(const Type* t);
  void clear_routes();

  std::vector<TheorySolver*> subscribers_;
  hsh::HashMap<const Type*, Route> routes_;
  const Type* last_type_ = nullptr;
  const Route* last_route_ = nullptr;
  std::vector<std::pair<TheorySolver*, TheoryEq*>> held_;
  bool on_hold_ = false;
};

namespace proof {

// The proof of a solver step that rests on equalities received from other
// solvers: the step's own proof, then each equality with its proof. Owns
// `start`, the equalities and one reference of every proof.
class TheoryCombinationChain : public Proof {
 public:
  explicit TheoryCombinationChain(dpll::proof::TheoryProof* start);
  ~TheoryCombinationChain() override;

  // Takes over `eq` and the caller's reference of `p`.
  void add_to_chain(TheoryEq* eq, dpll::proof::TheoryProof* p) {
    links.emplace_back(eq, p);
  }

  dpll::proof::TheoryProof* start;
  std::vector<std::pair<TheoryEq*, dpll::proof::TheoryProof*>> links;
};

}  // namespace proof
}  // namespace drvk
