#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

class DpllSolver;
class TermManager;

namespace bv::eager {

// The equality protocol of the eager solvers. An interface equality deduced
// by another theory gets a Boolean proxy, which the owner ties to the
// bit-level equality once; the proxy is then implied with the other
// theory's explanation, or, when it is already false, forms a conflict with
// it that the next `check` reports.
class EagerEqRelay {
 public:
  // Proxies are named `prefix` and the equality's id. With `imply_true` a
  // proxy that is already true is implied all the same.
  EagerEqRelay(TermManager* mgr, DpllSolver* dpll, std::string prefix,
               bool imply_true);
  ~EagerEqRelay();
  EagerEqRelay(const EagerEqRelay&) = delete;
  EagerEqRelay& operator=(const EagerEqRelay&) = delete;

  // The proxy of the interface equality `e`, made at the first call;
  // `encoded` tells whether the SAT engine already has a variable for it.
  const Term_* proxy_of(const Term_* e, bool* encoded);
  // Records the impossible equality `eq` as the conflict.
  void refuse(const TheoryEq& eq);
  // Queues the proxy literal `p` of `eq` for implication, or records the
  // conflict when `p` is already false.
  void relay(const TheoryEq& eq, TheoryLit p);
  // Backtracking below the current level: the queue and the conflict go.
  void cancel();

  bool check();
  TheoryLit get_next_implied();
  // With `delay` the explanation is given only when `required`.
  bool get_explanation(TheoryLit lit, bool required, bool delay,
                       std::vector<TheoryLit>& out);
  void get_conflict(std::vector<TheoryLit>& out);

 private:
  void drop_conflict();
  // The SAT value of a proxy literal; l_Undef without a variable.
  lbool sat_value(TheoryLit l) const;

  TermManager* mgr_;
  DpllSolver* dpll_;
  std::string prefix_;
  bool imply_true_;
  hsh::HashMap<const Term_*, const Term_*> proxies_;
  hsh::HashMap<TheoryLit, TheoryEq*> pending_;
  std::deque<TheoryLit> implied_;
  hsh::HashMap<TheoryLit, std::vector<TheoryLit>> explanations_;
  TheoryEq* conflict_eq_ = nullptr;
  TheoryLit conflict_lit_ = tlit_Undef;
};

}  // namespace bv::eager
}  // namespace drvk
