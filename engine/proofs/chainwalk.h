#pragma once

#include <vector>

#include "engine/dpll/dpllproof.h"

namespace drvk::itp {

// Visits the nodes below root once each, premises before the chain that
// uses them, without recursion. `done` tells a visited node; `leaf` handles
// a node that is no resolution chain and `chain` one whose premises are all
// done; both must leave the node done.
template <class Done, class Leaf, class ChainFn>
void post_order(proof::Proof* root, Done done, Leaf leaf, ChainFn chain) {
  std::vector<proof::Proof*> stack{root};
  while (!stack.empty()) {
    proof::Proof* p = stack.back();
    if (done(p)) {
      stack.pop_back();
      continue;
    }
    auto* c = dynamic_cast<dpll::proof::BooleanResolutionChain*>(p);
    if (c == nullptr) {
      stack.pop_back();
      leaf(p);
      continue;
    }
    bool pushed = false;
    if (!done(c->start)) {
      stack.push_back(c->start);
      pushed = true;
    }
    for (const auto& st : c->steps)
      if (!done(st.second)) {
        stack.push_back(st.second);
        pushed = true;
      }
    if (pushed) continue;
    stack.pop_back();
    chain(c);
  }
}

}  // namespace drvk::itp
