// Raising steps on mixed atoms towards the leaves.
//
// A chain is first made a left-deep tree of binary steps, each with the
// literal set of the clause it derives. A binary step on a mixed atom x
// whose premise N (the one holding not x) is itself a step on a non-mixed
// atom y is moved above that step: x is resolved into the branch of N that
// holds not x, or into both, and y afterwards (rules A1-A6); when N is a
// leaf or a mixed step the same is done on the other premise P (B1-B6).
// Repeating this at every new step leaves the steps on mixed atoms right
// above the leaves. Whenever a premise no longer holds the pivot the step
// is dropped and the premise stands for the result, which may only shrink
// the clause derived. The proof above a rewritten chain is rebuilt, again
// dropping steps that became unnecessary.

#include "engine/proofs/ielocalproofbuilder.h"

#include <iostream>

#include "engine/dpll/clause.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/chainwalk.h"
#include "engine/proofs/classifier.h"
#include "engine/terms/termmanager.h"

namespace drvk::itp {

namespace dp = dpll::proof;

namespace {

proof::Proof* ref(proof::Proof* p) {
  p->retain();
  return p;
}

const dpll::Clause* leaf_clause(proof::Proof* p) {
  if (auto* h = dynamic_cast<dp::ClauseHyp*>(p)) return h->clause;
  if (auto* t = dynamic_cast<dp::TheoryLemma*>(p)) return t->clause;
  return nullptr;
}

bool is_leaf(proof::Proof* p) {
  return dynamic_cast<dp::ClauseHyp*>(p) != nullptr ||
         dynamic_cast<dp::TheoryLemma*>(p) != nullptr;
}

}  // namespace

void IeLocalProofBuilder::reset() {
  rewrite_.clear();
  lit_sets_.clear();
  raised_.clear();
  binary_.clear();
  for (auto it = created_.rbegin(); it != created_.rend(); ++it)
    (*it)->release();
  created_.clear();
}

proof::Proof* IeLocalProofBuilder::get_first(Chain* c) { return c->start; }
proof::Proof* IeLocalProofBuilder::get_second(Chain* c) {
  return c->steps.front().second;
}
dpll::Lit IeLocalProofBuilder::get_pivot(Chain* c) {
  return c->steps.front().first;
}
bool IeLocalProofBuilder::is_binary(proof::Proof* p) {
  auto* c = dynamic_cast<Chain*>(p);
  return c != nullptr && c->steps.size() == 1;
}

bool IeLocalProofBuilder::must_raise(Lit l) const {
  const Term_* t = classifier_->dpll->term_of(l.var());
  return t != nullptr && !classifier_->is_assumed_atom(l.var()) &&
         classifier_->term_is_mixed(t);
}

IeLocalProofBuilder::Chain* IeLocalProofBuilder::new_res(proof::Proof* first) {
  auto* c = new Chain(ref(first));
  created_.push_back(c);
  return c;
}

bool IeLocalProofBuilder::is_raised(proof::Proof* p) const {
  return raised_.find(p) != raised_.end();
}

proof::Proof* IeLocalProofBuilder::get_raised(proof::Proof* p) const {
  auto it = raised_.find(p);
  return it == raised_.end() ? p : it->second;
}

void IeLocalProofBuilder::set_raised(proof::Proof* p, proof::Proof* r) {
  auto it = raised_.find(p);
  if (it != raised_.end() && it->second != r && it->second != p)
    throw error("set_raised on an already-raised proof");
  raised_[p] = r;
}

void IeLocalProofBuilder::update_lit_set(proof::Proof* src, proof::Proof* dst) {
  proof::ProofLitSet s = lit_set(src);
  lit_set(dst).insert(s);
}

void IeLocalProofBuilder::update_lit_set(proof::Proof* p,
                                         const dpll::Clause& c) {
  proof::ProofLitSet& s = lit_set(p);
  for (Lit l : c) s.insert(l);
}

void IeLocalProofBuilder::remove_pivot_from_lit_set(proof::Proof* p, Lit l) {
  proof::ProofLitSet& s = lit_set(p);
  s.erase(l);
  s.erase(~l);
}

bool IeLocalProofBuilder::lit_set_contained(proof::Proof* a, proof::Proof* b,
                                            Lit l, proof::Proof* c) {
  const proof::ProofLitSet sa = lit_set(a), sb = lit_set(b), sc = lit_set(c);
  auto bi = sb.begin(), be = sb.end();
  auto ci = sc.begin(), ce = sc.end();
  for (Lit x : sa) {
    if (bi != be && *bi == ~l) ++bi;
    if (ci != ce && *ci == l) ++ci;
    if (bi != be && *bi == x) {
      ++bi;
    } else if (ci != ce && *ci == x) {
      ++ci;
    } else {
      return false;
    }
  }
  return true;
}

void IeLocalProofBuilder::build_lit_set(proof::Proof* root) {
  post_order(
      root,
      [&](proof::Proof* p) {
        return p != nullptr && lit_sets_.find(p) != lit_sets_.end();
      },
      [&](proof::Proof* p) {
        const dpll::Clause* c = p != nullptr ? leaf_clause(p) : nullptr;
        if (c == nullptr) throw error("unrecognized proof step");
        update_lit_set(p, *c);
      },
      [&](Chain* ch) {
        proof::ProofLitSet s = lit_set(ch->start);
        for (const auto& st : ch->steps) {
          s.insert(lit_set(st.second));
          s.erase(st.first);
          s.erase(~st.first);
        }
        lit_set(ch) = s;
      });
}

void IeLocalProofBuilder::find_subproofs_to_rewrite(proof::Proof* root,
                                                    std::vector<Chain*>& out) {
  post_order(
      root,
      [&](proof::Proof* p) { return rewrite_.find(p) != rewrite_.end(); },
      [&](proof::Proof* p) { rewrite_[p] = p; },
      [&](Chain* c) {
        rewrite_[c] = c;
        for (auto it = c->steps.rbegin(); it != c->steps.rend(); ++it)
          if (must_raise(it->first)) {
            out.push_back(c);
            break;
          }
      });
  rewrite_.clear();
}

proof::Proof* IeLocalProofBuilder::make_binary(Chain* root) {
  post_order(
      root,
      [&](proof::Proof* p) { return binary_.find(p) != binary_.end(); },
      [&](proof::Proof* p) {
        binary_[p] = p;
        if (const dpll::Clause* cl = leaf_clause(p)) update_lit_set(p, *cl);
      },
      [&](Chain* c) {
        proof::Proof* first = binary_[c->start];
        auto* cur = new Chain(ref(first));
        update_lit_set(first, cur);
        for (std::size_t i = 0; i < c->steps.size(); ++i) {
          const auto& [l, q] = c->steps[i];
          proof::Proof* bq = binary_[q];
          cur->add_to_chain(l, ref(bq));
          update_lit_set(bq, cur);
          remove_pivot_from_lit_set(cur, l);
          if (i + 1 < c->steps.size()) {
            auto* next = new Chain(cur);  // takes over cur's reference
            update_lit_set(cur, next);
            cur = next;
          }
        }
        created_.push_back(cur);
        binary_[c] = cur;
      });
  return ref(binary_[root]);
}

proof::Proof* IeLocalProofBuilder::stitch(proof::Proof* f, Lit l,
                                          proof::Proof* s, proof::Proof* orig) {
  if (lit_is_removed(f, ~l)) return f;
  if (lit_is_removed(s, l)) return s;
  Chain* r = new_res(f);
  r->add_to_chain(l, ref(s));
  bool kept = false;
  if (orig != nullptr) {
    lit_set(r) = proof::ProofLitSet(lit_set(orig));
    kept = lit_set_contained(r, f, l, s);
  }
  if (!kept) {
    proof::ProofLitSet u = lit_set(f);
    u.insert(lit_set(s));
    u.erase(l);
    u.erase(~l);
    lit_set(r) = u;
  }
  return r;
}

proof::Proof* IeLocalProofBuilder::do_raise(proof::Proof* p) {
  // Without recursion: a frame per chain being raised waits for the raises
  // its case asks for, made in the order of the recursive definition: a
  // case that raises two nodes raises the second one first.
  enum Kind { TAIL, MOVE1, MOVE2 };
  struct Frame {
    Chain* c;
    Kind kind;
    Lit x;
    // MOVE1, MOVE2: the literal moved on.
    Lit u;
    // MOVE1: the premise moved past; MOVE2: the raise of the second node.
    proof::Proof* e;
    // MOVE2: the premises of the first node, made after the second raise.
    proof::Proof* first;
    proof::Proof* second;
    bool second_done;
  };
  std::vector<Frame> frames;
  proof::Proof* result = nullptr;
  proof::Proof* pending = p;
  auto res = [&](proof::Proof* a, Lit u, proof::Proof* b) {
    return stitch(a, u, b, nullptr);
  };
  // A moved step resolves on the positive literal of its atom, the form
  // the interpolation of ie-local subproofs reads.
  auto move = [&](proof::Proof* a, Lit u, proof::Proof* b, Chain* c) {
    return u.sign() ? stitch(b, ~u, a, c) : stitch(a, u, b, c);
  };
  // A premise that is a step on an atom that is not mixed is moved past;
  // steps on mixed atoms keep their order among themselves, so the step
  // is never put back above a derivation that ends in another kind.
  auto plain = [&](proof::Proof* q) {
    auto* qc = dynamic_cast<Chain*>(q);
    return qc != nullptr && !must_raise(get_pivot(qc));
  };
  // Starts the raise of q: true with `result` set when it needs no frame,
  // else a frame is pushed and `pending` is the node to raise first.
  auto start = [&](proof::Proof* q) {
    // A node is raised once; later uses share the result.
    if (auto it = raised_.find(q); it != raised_.end()) {
      result = it->second;
      return true;
    }
    auto* c = dynamic_cast<Chain*>(q);
    if (c == nullptr) {
      set_raised(q, q);
      result = q;
      return true;
    }
    const Lit pivot = get_pivot(c);
    const Lit x(pivot.var(), false);
    // N holds not x, P holds x.
    proof::Proof* n = pivot.sign() ? get_second(c) : get_first(c);
    proof::Proof* pp = pivot.sign() ? get_first(c) : get_second(c);
    Frame f{c, TAIL, x, x, nullptr, nullptr, nullptr, false};
    if (!plain(n) && !plain(pp)) {
      // The step stays, on the positive literal of its atom: the
      // interpolation of ie-local subproofs reads the pivot as the equality.
      proof::Proof* r = c;
      if (n != get_first(c)) {
        Chain* s = new_res(n);
        s->add_to_chain(x, ref(pp));
        lit_set(s) = proof::ProofLitSet(lit_set(c));
        r = s;
      }
      set_raised(c, r);
      result = r;
      return true;
    }
    if (plain(n)) {
      // N = (n1, y, n2): n1 holds not y, n2 holds y.
      auto* nc = static_cast<Chain*>(n);
      const Lit y = get_pivot(nc);
      proof::Proof* n1 = get_first(nc);
      proof::Proof* n2 = get_second(nc);
      if (has_lit(n1, ~x) && has_lit(n2, ~x)) {
        if (has_lit(pp, ~y)) {
          pending = res(n1, x, pp);  // A1
        } else if (has_lit(pp, y)) {
          pending = res(n2, x, pp);  // A2
        } else {
          f.kind = MOVE2;  // A3
          f.u = y;
          f.first = n1;
          f.second = pp;
          pending = res(n2, x, pp);
        }
      } else {
        proof::Proof* d = has_lit(n1, ~x) ? n1 : n2;
        proof::Proof* e = d == n1 ? n2 : n1;
        const Lit yd = d == n1 ? ~y : y;
        const Lit ye = ~yd;
        if (has_lit(pp, yd)) {
          pending = res(d, x, pp);  // A4
        } else if (has_lit(pp, ye)) {
          pending = e;  // A5
        } else {
          f.kind = MOVE1;  // A6
          f.u = ye;
          f.e = e;
          pending = res(d, x, pp);
        }
      }
    } else {
      // P = (p1, z, p2): p1 holds not z, p2 holds z.
      auto* pc = static_cast<Chain*>(pp);
      const Lit z = get_pivot(pc);
      proof::Proof* p1 = get_first(pc);
      proof::Proof* p2 = get_second(pc);
      if (has_lit(p1, x) && has_lit(p2, x)) {
        if (has_lit(n, ~z)) {
          pending = res(n, x, p1);  // B1
        } else if (has_lit(n, z)) {
          pending = res(n, x, p2);  // B2
        } else {
          f.kind = MOVE2;  // B3
          f.u = z;
          f.first = n;
          f.second = p1;
          pending = res(n, x, p2);
        }
      } else {
        proof::Proof* d = has_lit(p1, x) ? p1 : p2;
        proof::Proof* e = d == p1 ? p2 : p1;
        const Lit zd = d == p1 ? ~z : z;
        const Lit ze = ~zd;
        if (has_lit(n, zd)) {
          pending = res(n, x, d);  // B4
        } else if (has_lit(n, ze)) {
          pending = e;  // B5
        } else {
          f.kind = MOVE1;  // B6
          f.u = ze;
          f.e = e;
          pending = res(n, x, d);
        }
      }
    }
    frames.push_back(f);
    return false;
  };
  for (;;) {
    if (!start(pending)) continue;
    // `result` is the raise of the node the top frame waits for.
    for (;;) {
      if (frames.empty()) return result;
      Frame& f = frames.back();
      if (f.kind == MOVE2 && !f.second_done) {
        f.second_done = true;
        f.e = result;
        pending = res(f.first, f.x, f.second);
        break;
      }
      proof::Proof* r = result;
      if (f.kind != TAIL) r = move(result, f.u, f.e, f.c);
      set_raised(f.c, r);
      result = r;
      frames.pop_back();
    }
  }
}

void IeLocalProofBuilder::do_make_ie_local(Chain* p) {
  proof::Proof* b = make_binary(p);
  // The chains below b are binary.
  post_order(
      b, [&](proof::Proof* q) { return is_raised(q); },
      [&](proof::Proof* q) { set_raised(q, q); },
      [&](Chain* c) {
        proof::Proof* f = get_first(c);
        proof::Proof* s = get_second(c);
        proof::Proof* rf = get_raised(f);
        proof::Proof* rs = get_raised(s);
        const Lit l = get_pivot(c);
        proof::Proof* r;
        if (!must_raise(l)) {
          r = rf == f && rs == s ? c : stitch(rf, l, rs, c);
        } else {
          r = stitch(rf, l, rs, c);
          if (r != rf && r != rs) r = do_raise(r);
        }
        set_raised(c, r);
      });
  rewrite_[p] = get_raised(b);
  // The created-chain list keeps b alive while the rebuild needs it.
  b->release();
}

void IeLocalProofBuilder::rebuild(proof::Proof* root) {
  post_order(
      root,
      [&](proof::Proof* p) {
        return p != nullptr && rewrite_.find(p) != rewrite_.end();
      },
      [&](proof::Proof* p) {
        if (p == nullptr || !is_leaf(p)) throw error("unrecognized proof rule");
        rewrite_[p] = p;
      },
      [&](Chain* c) { rebuild_chain(c); });
}

void IeLocalProofBuilder::rebuild_chain(Chain* c) {
  proof::Proof* n0 = rewrite_[c->start];
  bool same = n0 == c->start, sets = lit_sets_.find(n0) != lit_sets_.end();
  for (const auto& st : c->steps) {
    proof::Proof* ni = rewrite_[st.second];
    same = same && ni == st.second;
    sets = sets || lit_sets_.find(ni) != lit_sets_.end();
  }
  if (same) {
    rewrite_[c] = c;
    return;
  }
  if (sets) {
    build_lit_set(n0);
    for (const auto& st : c->steps) build_lit_set(rewrite_[st.second]);
  }
  Chain* r = new_res(n0);
  if (sets) lit_set(r) = proof::ProofLitSet(lit_set(n0));
  for (const auto& [l, q] : c->steps) {
    proof::Proof* ni = rewrite_[q];
    if (!sets) {
      r->add_to_chain(l, ref(ni));
    } else if (lit_is_removed(r, ~l)) {
      // The clause so far no longer needs this step.
    } else if (lit_is_removed(ni, l)) {
      r = new_res(ni);
      lit_set(r) = proof::ProofLitSet(lit_set(ni));
    } else {
      r->add_to_chain(l, ref(ni));
      update_lit_set(ni, r);
      remove_pivot_from_lit_set(r, l);
    }
  }
  // A chain left without steps stands for its start.
  rewrite_[c] = r->steps.empty() ? r->start : r;
}

dpll::proof::BooleanResolutionChain* IeLocalProofBuilder::make_ie_local(
    Chain* root) {
  reset();
  std::vector<Chain*> todo;
  find_subproofs_to_rewrite(root, todo);
  if (todo.empty()) {
    root->retain();
    return root;
  }
  struct Reset {
    IeLocalProofBuilder* b;
    ~Reset() { b->reset(); }
  } guard{this};
  for (Chain* c : todo) do_make_ie_local(c);
  rebuild(root);
  auto* r = dynamic_cast<Chain*>(rewrite_[root]);
  if (r == nullptr) return nullptr;
  r->retain();
  return r;
}

// ---------------------------------------------------------------------------
// Debug output

void IeLocalProofBuilder::log_lit(Lit l, bool pivot) const {
  const DpllSolver* d = classifier_->dpll;
  const Term_* t = d->term_of(l.var());
  if (pivot) {
    if (t != nullptr) {
      std::cout << " [" << outshallowterm{d->get_term_manager(), t} << "]\n";
    } else {
      std::cout << " [<" << (l.sign() ? "~" : "") << l.var() << ">]\n";
    }
    return;
  }
  if (t != nullptr) {
    std::cout << (l.sign() ? "!" : "")
              << outshallowterm{d->get_term_manager(), t} << " ";
  } else {
    std::cout << "<" << (l.sign() ? "~" : "") << l.var() << "> ";
  }
}

void IeLocalProofBuilder::do_log_proof(proof::Proof* p, int indent,
                                       hsh::HashMap<proof::Proof*, int>& ids,
                                       int& counter) {
  std::cout << std::string(static_cast<std::size_t>(indent), ' ');
  if (auto it = ids.find(p); it != ids.end()) {
    std::cout << "#" << it->second;
    return;
  }
  const int id = ++counter;
  ids[p] = id;
  std::cout << "@" << id;
  if (auto* h = dynamic_cast<dp::ClauseHyp*>(p)) {
    std::cout << "(HYP: ";
    for (Lit l : *h->clause) log_lit(l, false);
    std::cout << ")" << std::flush;
  } else if (auto* t = dynamic_cast<dp::TheoryLemma*>(p)) {
    std::cout << "(TLEMMA: ";
    for (Lit l : *t->clause) log_lit(l, false);
    std::cout << ")" << std::flush;
  } else if (auto* c = dynamic_cast<Chain*>(p)) {
    std::cout << "(RES:\n";
    do_log_proof(c->start, indent + 1, ids, counter);
    for (const auto& [l, q] : c->steps) {
      log_lit(l, true);
      do_log_proof(q, indent + 1, ids, counter);
    }
    std::cout << ")" << std::flush;
  } else {
    std::cout << "(PROOF: " << static_cast<const void*>(p) << ")" << std::flush;
  }
}

void IeLocalProofBuilder::log_proof(proof::Proof* p, int indent) {
  hsh::HashMap<proof::Proof*, int> ids;
  int counter = 1;
  do_log_proof(p, indent, ids, counter);
  std::cout << "\n" << std::flush;
}

}  // namespace drvk::itp
