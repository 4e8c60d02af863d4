/*
 * Shortens a resolution proof in three passes run by simplify: make_bin unfolds chains into BinRes
 * nodes, do_simplify walks from the root down and cuts premises, and rebuild_proof works from the
 * leaves up and makes new chains. lits_ changes its meaning between the passes. On the way down it
 * holds the literals a node's clause may keep because the paths to the root resolve them away; in
 * the rebuild it holds the literals of the clause itself. The input proof must stay alive during
 * the call, since BinRes nodes point to its leaves without taking references.
 */
#include "engine/proofs/proofsimplifier.h"

#include <iostream>

#include "engine/dpll/dpllproof.h"
#include "engine/utils/exception.h"

namespace drvk::proof {

namespace dp = dpll::proof;
using dpll::Lit;

namespace {

ProofSimplifier::BinRes* as_bin(Proof* p) {
  return dynamic_cast<ProofSimplifier::BinRes*>(p);
}

// The shift by one gives variable 0 a sign: it prints as 1 or -1, and variable 4 as 5 or -5.
int dimacs(Lit l) { return l.sign() ? -(l.var() + 1) : l.var() + 1; }

}  // namespace

ProofSimplifier::BinRes* ProofSimplifier::new_binres(Proof* left, Lit pivot,
                                                     Proof* right) {
  bins_.push_back(std::make_unique<BinRes>(left, pivot, right));
  // parents counts the edges from BinRes nodes, so the root has 0; the walk down compares it with
  // visits_ to see when a node has heard from all its users.
  if (BinRes* l = as_bin(left)) ++l->parents;
  if (BinRes* r = as_bin(right)) ++r->parents;
  return bins_.back().get();
}

ProofSimplifier::BinRes* ProofSimplifier::make_bin(Proof* root) {
  if (dynamic_cast<dp::BooleanResolutionChain*>(root) == nullptr) return nullptr;
  hsh::HashMap<Proof*, Proof*> conv;
  stack_.assign(1, root);
  while (!stack_.empty()) {
    Proof* p = stack_.back();
    if (conv.find(p) != conv.end()) {
      stack_.pop_back();
      continue;
    }
    auto* ch = dynamic_cast<dp::BooleanResolutionChain*>(p);
    if (ch == nullptr) {
      conv[p] = p;
      stack_.pop_back();
      continue;
    }
    bool pushed = false;
    if (conv.find(ch->start) == conv.end()) {
      stack_.push_back(ch->start);
      pushed = true;
    }
    for (const auto& st : ch->steps) {
      if (conv.find(st.second) == conv.end()) {
        stack_.push_back(st.second);
        pushed = true;
      }
    }
    if (pushed) continue;
    stack_.pop_back();
    Proof* cur = conv[ch->start];
    for (const auto& st : ch->steps) {
      Proof* r = conv[st.second];
      // The step's premise holds the step literal and cur its negation. For a negative literal ~x
      // the premise therefore goes left and the pivot is stored as x. A chain of three steps
      // becomes three nodes, and the last one stands for the chain.
      cur = st.first.sign() ? new_binres(r, ~st.first, cur)
                            : new_binres(cur, st.first, r);
    }
    conv[p] = cur;
  }
  Proof* b = conv[root];
  // A chain without steps maps to its start, which can be a leaf; then there is nothing to cut and
  // the result is null.
  if (BinRes* bin = as_bin(b)) return bin;
  return nullptr;
}

void ProofSimplifier::update_recycled(Proof* premise, const ProofLitSet& safe,
                                      Lit lit, bool seen) {
  ProofLitSet& s = lits_[premise];
  if (!seen) {
    s = safe;
    s.insert(lit);
  } else {
    // Only literals that are safe for all parents seen so far may remain. A first visit with safe
    // {a} and lit b stores {a, b}; a second with safe {b, c} and lit a keeps b through safe and a
    // as lit, again {a, b}.
    s.intersect(safe, lit);
  }
}

void ProofSimplifier::drop(Proof*& premise) {
  if (BinRes* b = as_bin(premise)) --b->parents;
  stack_.push_back(premise);
  status_.push_back(DROPPED);
  premise = nullptr;
}

void ProofSimplifier::do_step(std::size_t top) {
  Proof* n = stack_[top];
  BinRes* b = as_bin(n);
  switch (status_[top]) {
    case CHECK_LEFT: {
      if (b == nullptr) {
        stack_.pop_back();
        status_.pop_back();
        return;
      }
      // The next state is set before drop pushes another entry. When the pivot is already safe
      // here, the right premise, which holds it, can stand for the node alone, so the left one
      // goes.
      status_[top] = CHECK_RIGHT;
      if (b->left != nullptr && lits_[b].find(b->pivot)) drop(b->left);
      return;
    }
    case CHECK_RIGHT:
      status_[top] = PROPAGATE;
      // Never both premises: one of them must stay to prove the node.
      if (b->left != nullptr && b->right != nullptr && lits_[b].find(~b->pivot))
        drop(b->right);
      return;
    case PROPAGATE: {
      // A copy, because update_recycled adds entries to lits_ while safe is still being read.
      const ProofLitSet safe = lits_[b];
      stack_.pop_back();
      status_.pop_back();
      if (b->left != nullptr && !safe.find(b->pivot)) {
        unsigned& v = visits_[b->left];
        update_recycled(b->left, safe, ~b->pivot, v > 0);
        ++v;
      }
      if (b->right != nullptr && !safe.find(~b->pivot)) {
        unsigned& v = visits_[b->right];
        update_recycled(b->right, safe, b->pivot, v > 0);
        ++v;
      }
      for (Proof* q : {b->left, b->right}) {
        BinRes* qb = as_bin(q);
        // A node starts only after its last parent has reported; before that its safe set could
        // still shrink, and a premise cut too early might be needed.
        if (qb != nullptr && visits_[qb] == qb->parents) {
          stack_.push_back(qb);
          status_.push_back(CHECK_LEFT);
        }
      }
      return;
    }
    case DROPPED: {
      changed_ = true;
      if (b != nullptr && b->parents > 0) {
        auto it = visits_.find(b);
        const unsigned v = it == visits_.end() ? 0 : it->second;
        // Losing a parent can complete the count: with parents 2 and visits 1, the drop leaves 1
        // and 1. The node must start now, because no remaining parent will push it.
        if (v == b->parents) {
          status_[top] = CHECK_LEFT;
        } else {
          stack_.pop_back();
          status_.pop_back();
        }
        return;
      }
      stack_.pop_back();
      status_.pop_back();
      if (b != nullptr) {
        // Nothing uses this node any more, so its premises lose it as a parent too and the cut
        // spreads downwards.
        if (b->left != nullptr) drop(b->left);
        if (b->right != nullptr) drop(b->right);
      }
      return;
    }
  }
}

bool ProofSimplifier::do_simplify(BinRes* b) {
  changed_ = false;
  stack_.assign(1, b);
  status_.assign(1, CHECK_LEFT);
  while (!stack_.empty()) do_step(stack_.size() - 1);
  return changed_;
}

void ProofSimplifier::init_lit_set(Proof* p) {
  const dpll::Clause* c = nullptr;
  if (auto* h = dynamic_cast<dp::ClauseHyp*>(p))
    c = h->clause;
  else if (auto* t = dynamic_cast<dp::TheoryLemma*>(p))
    c = t->clause;
  else
    throw Exception("unknown proof node", true);
  ProofLitSet& s = lits_[p];
  s.clear();
  for (Lit l : *c) s.insert(l);
}

void ProofSimplifier::update_lit_set(BinRes* n, int mode) {
  ProofLitSet& out = lits_[n];
  auto take = [&](Proof* q) {
    BinRes* qb = as_bin(q);
    ProofLitSet& s = lits_[q];
    // A premise with one parent has no later reader, so its set is moved out by the swap; other
    // premises must keep theirs.
    if (qb != nullptr && qb->parents == 1)
      out.swap(s);
    else
      out.insert(s);
  };
  if (mode == 0) {
    ProofLitSet l = lits_[n->left];
    ProofLitSet r = lits_[n->right];
    out = l;
    out.insert(r);
    out.erase(n->pivot);
    out.erase(~n->pivot);
  } else {
    take(mode > 0 ? n->right : n->left);
  }
}

Proof* ProofSimplifier::rebuild_proof(BinRes* b) {
  lits_.clear();
  visits_.clear();
  hsh::HashMap<Proof*, unsigned> sizes;
  // The new chains, held by the result alone once it is built; all go when
  // the rebuild fails.
  struct Created {
    std::vector<Proof*> chains;
    ~Created() {
      for (Proof* c : chains) c->release();
    }
  } created;
  stack_.assign(1, b);
  while (!stack_.empty()) {
    Proof* p = stack_.back();
    if (rebuilt_.find(p) != rebuilt_.end()) {
      stack_.pop_back();
      continue;
    }
    BinRes* n = as_bin(p);
    if (n == nullptr) {
      stack_.pop_back();
      init_lit_set(p);
      sizes[p] = 1;
      rebuilt_[p] = p;
      continue;
    }
    bool pushed = false;
    for (Proof* q : {n->left, n->right}) {
      if (q != nullptr && rebuilt_.find(q) == rebuilt_.end()) {
        stack_.push_back(q);
        pushed = true;
      }
    }
    if (pushed) continue;
    stack_.pop_back();
    unsigned size = 1;
    if (n->left != nullptr) size += sizes[n->left];
    if (n->right != nullptr) size += sizes[n->right];
    sizes[n] = size;
    int mode;
    // Mode 0 resolves the two premises, 1 passes the right one through and -1 the left. If the
    // right clause no longer holds the pivot, it can stand for the node without a resolution step,
    // and likewise the left clause without ~pivot. If both lack their literal, the smaller proof
    // is taken: sizes 3 and 5 pick the left, 4 and 4 the right.
    if (n->left == nullptr) {
      mode = 1;
    } else if (n->right == nullptr) {
      mode = -1;
    } else {
      const bool l_has = lits_[n->left].find(~n->pivot);
      const bool r_has = lits_[n->right].find(n->pivot);
      if (l_has && r_has)
        mode = 0;
      else if (l_has)
        mode = 1;
      else if (r_has)
        mode = -1;
      else
        mode = sizes[n->left] < sizes[n->right] ? -1 : 1;
    }
    if (mode == 0) {
      Proof* l = rebuilt_[n->left];
      Proof* r = rebuilt_[n->right];
      l->retain();
      r->retain();
      auto* chain = new dp::BooleanResolutionChain(l);
      chain->add_to_chain(n->pivot, r);
      created.chains.push_back(chain);
      rebuilt_[n] = chain;
    } else {
      rebuilt_[n] = rebuilt_[mode > 0 ? n->right : n->left];
    }
    update_lit_set(n, mode);
  }
  Proof* result = rebuilt_[b];
  // This must come before created releases its chains, or a result that is a new chain would be
  // deleted on return.
  result->retain();
  rebuilt_.clear();
  return result;
}

void ProofSimplifier::reset() {
  visits_.clear();
  lits_.clear();
  rebuilt_.clear();
  stack_.clear();
  status_.clear();
  bins_.clear();
}

Proof* ProofSimplifier::simplify(Proof* root) {
  struct Cleanup {
    ProofSimplifier* s;
    // Runs on a throw as well, so the next call starts without pointers into this proof.
    ~Cleanup() { s->reset(); }
  } cleanup{this};
  BinRes* b = make_bin(root);
  Proof* result = root;
  if (b != nullptr && do_simplify(b)) result = rebuild_proof(b);
  else root->retain();
  return result;
}

void ProofSimplifier::debug_dump(Proof* p) {
  debug_dump_rec(p, 0);
  std::cout << std::endl;
}

void ProofSimplifier::debug_dump_rec(Proof* p, int indent) {
  // The recursion goes as deep as the proof and prints a shared node at each use, so the output
  // can far exceed the proof's size.
  std::cout << std::string(static_cast<std::size_t>(indent), ' ');
  if (p == nullptr) {
    std::cout << "<NULL>";
    return;
  }
  if (BinRes* b = as_bin(p)) {
    std::cout << "(res\n";
    debug_dump_rec(b->left, indent + 2);
    std::cout << " " << dimacs(b->pivot) << "\n";
    debug_dump_rec(b->right, indent + 2);
    std::cout << ")";
    return;
  }
  if (auto* ch = dynamic_cast<dp::BooleanResolutionChain*>(p)) {
    std::cout << "(res\n";
    debug_dump_rec(ch->start, indent + 2);
    for (const auto& st : ch->steps) {
      std::cout << " " << dimacs(st.first) << "\n";
      debug_dump_rec(st.second, indent + 2);
    }
    std::cout << ")";
    return;
  }
  std::cout << "(leaf";
  const dpll::Clause* c = nullptr;
  if (auto* h = dynamic_cast<dp::ClauseHyp*>(p)) c = h->clause;
  if (auto* t = dynamic_cast<dp::TheoryLemma*>(p)) c = t->clause;
  if (c != nullptr)
    for (Lit l : *c) std::cout << " " << dimacs(l);
  std::cout << ")";
}

}  // namespace drvk::proof
