// Resolution proofs of the SAT engine.
//
// Every clause has a proof node keyed by its id: input clauses are
// hypotheses, learnt clauses resolution chains over the reasons met in
// conflict analysis, theory clauses leaves that carry the theory's proof.
// An unsatisfiable result builds a chain from the final conflicting clause
// over the reasons of its false literals down to the empty clause (or to
// the negated assumptions). `check_unsat_proof` replays the chains.

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <utility>

#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/chainwalk.h"
#include "engine/proofs/proofsimplifier.h"

namespace drvk {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;
using dpll::LogLine;
using dpll::release;
namespace dp = dpll::proof;

void DpllSolver::store_hyp_proof(Clause* c) {
  c->retain();
  store_proof(c, new dp::ClauseHyp(c));
}

void DpllSolver::store_proof(Clause* c, proof::Proof* p) {
  proof::Proof*& slot = clause_proofs[c->id()];
  if (slot != nullptr) slot->release();
  slot = p;
}

proof::Proof* DpllSolver::get_proof_of(const Clause* c) {
  return clause_proofs[c->id()];
}

void DpllSolver::delete_proof(Clause* c) {
  auto it = clause_proofs.find(c->id());
  if (it == clause_proofs.end()) return;
  if (it->second != nullptr) it->second->release();
  clause_proofs.erase(c->id());
}

void DpllSolver::create_assumption_proof(Lit l) {
  std::vector<Lit> lits{l};
  Clause* c = make_clause(lits, false, false);
  proof_clauses.push_back(c);
  c->retain();
  store_proof(c, new dp::AssumptionHyp(c));
  reason[l.var()] = c;
}

void DpllSolver::build_toplevel_conflict_proof(Lit a) {
  std::vector<Lit> lits{a};
  Clause* c = make_clause(lits, false, false);
  if (proof_logging) {
    proof_clauses.push_back(c);
    c->retain();
    store_proof(c, new dp::AssumptionHyp(c));
    build_toplevel_conflict_proof(c);
  } else {
    release(c);
  }
}

void DpllSolver::close_toplevel_conflict(Clause* confl) {
  try {
    build_toplevel_conflict_proof(confl);
  } catch (...) {
    release(confl);
    throw;
  }
  release(confl);
}

void DpllSolver::build_toplevel_conflict_proof(Clause* start) {
  std::vector<Lit> r;
  if (proof_logging) {
    for (Lit a : btpoint_lits) {
      if (!is_unassigned(a.var()) && reason[a.var()] == nullptr) {
        create_assumption_proof(a);
        r.push_back(a);
      }
    }
  } else if (!config->store_tlemmas) {
    return;
  }
  // The temporary reasons of the assumptions go again at the end, also when
  // a theory explanation throws; so does the chain then.
  dp::BooleanResolutionChain* chain = nullptr;
  auto drop_assumptions = [&] {
    for (std::size_t k = r.size(); k-- > 0;) {
      reason[r[k].var()] = nullptr;
      Clause* ac = proof_clauses.back();
      proof_clauses.pop_back();
      delete_proof(ac);
      release(ac);
    }
    r.clear();
  };
  struct Unwind {
    decltype(drop_assumptions)& drop;
    dp::BooleanResolutionChain*& chain;
    ~Unwind() {
      drop();
      if (chain != nullptr) chain->release();
    }
  } unwind{drop_assumptions, chain};
  std::vector<std::uint8_t> flag(next_var(), 0);
  Lit p = lit_Undef;
  Clause* c = start;
  std::int64_t i = static_cast<std::int64_t>(trail.size()) - 1;
  for (;;) {
    if (p == lit_Undef) {
      if (proof_logging) {
        proof::Proof* sp = get_proof_of(c);
        sp->retain();
        chain = new dp::BooleanResolutionChain(sp);
      }
      for (Lit l : *c) flag[l.var()] = 1;
    } else {
      if (c->size() == 2 && (*c)[0].var() != p.var())
        std::swap((*c)[0], (*c)[1]);
      for (std::uint32_t k = 1; k < c->size(); ++k) flag[(*c)[k].var()] = 1;
    }
    Lit q = lit_Undef;
    bool found = false;
    for (; i >= 0; --i) {
      if (flag[trail[i].var()]) {
        q = trail[i];
        found = true;
        --i;
        break;
      }
    }
    if (!found) break;
    flag[q.var()] = 0;
    Clause* rc = reason[q.var()];
    if (rc == lazy_reason) {
      explained_level = std::min(explained_level, level[q.var()]);
      rc = reason[q.var()] = get_theory_reason(q, true);
    }
    if (rc == nullptr) continue;
    if (proof_logging) {
      proof::Proof* rp = get_proof_of(rc);
      rp->retain();
      chain->add_to_chain(q, rp);
    }
    p = q;
    c = rc;
  }
  if (proof_logging) {
    if (unsat_proof != nullptr) unsat_proof->release();
    proof_simplified = false;
    unsat_proof = std::exchange(chain, nullptr);
  }
}

void DpllSolver::drop_unsat_proof() {
  if (unsat_proof != nullptr) unsat_proof->release();
  unsat_proof = nullptr;
  proof_simplified = false;
}

proof::Proof* DpllSolver::get_unsat_proof() {
  // The first request after an unsatisfiable result simplifies the proof
  // when asked to; a failed simplification keeps the proof as built.
  if (unsat_proof != nullptr && config->proof_simplification &&
      !proof_simplified) {
    proof::ProofSimplifier simplifier;
    proof::Proof* simplified = simplifier.simplify(unsat_proof);
    unsat_proof->release();
    unsat_proof = simplified;
    proof_simplified = true;
  }
  return unsat_proof;
}

namespace {

// Replays a proof DAG bottom-up, memoised by node, without recursion.
class ProofChecker {
 public:
  bool clause_of(const proof::Proof* root, std::set<Lit>& out) {
    auto done = [&](proof::Proof* p) { return memo_.count(p) != 0; };
    auto leaf = [&](proof::Proof* p) {
      auto& [ok, lits] = memo_[p];
      ok = true;
      if (auto* h = dynamic_cast<const dp::ClauseHyp*>(p))
        lits.insert(h->clause->begin(), h->clause->end());
      else if (auto* t = dynamic_cast<const dp::TheoryLemma*>(p))
        lits.insert(t->clause->begin(), t->clause->end());
      else
        ok = false;
    };
    auto chain = [&](dp::BooleanResolutionChain* ch) {
      std::set<Lit> result;
      const bool ok = resolve(ch, result);
      memo_[ch] = {ok, std::move(result)};
    };
    itp::post_order(const_cast<proof::Proof*>(root), done, leaf, chain);
    const auto& [ok, lits] = memo_[root];
    if (ok) out = lits;
    return ok;
  }

 private:
  // The chain's clause from its premises' clauses, all in the memo.
  bool resolve(const dp::BooleanResolutionChain* ch, std::set<Lit>& out) {
    const auto& first = memo_[ch->start];
    if (!first.first) return false;
    out = first.second;
    for (const auto& st : ch->steps) {
      const auto& [ok, other] = memo_[st.second];
      if (!ok) return false;
      Lit pivot = st.first;
      // The current clause holds ~pivot, the step's clause holds pivot.
      if (out.count(~pivot) == 0 || other.count(pivot) == 0) return false;
      out.erase(~pivot);
      for (Lit l : other) {
        if (l == pivot) continue;
        if (out.count(~l) != 0) return false;  // a second clashing literal
        out.insert(l);
      }
    }
    return true;
  }

  std::map<const proof::Proof*, std::pair<bool, std::set<Lit>>> memo_;
};

}  // namespace

bool DpllSolver::check_unsat_proof(proof::Proof* p,
                                   const std::vector<Lit>* assumptions) {
  if (p == nullptr) return false;
  ProofChecker checker;
  std::set<Lit> result;
  if (!checker.clause_of(p, result)) return false;
  if (result.empty()) return true;
  if (assumptions == nullptr) return false;
  for (Lit l : result)
    if (std::find(assumptions->begin(), assumptions->end(), ~l) ==
        assumptions->end())
      return false;
  return true;
}

void DpllSolver::print_proof(std::ostream& out) const {
  if (unsat_proof != nullptr)
    out << "TODO" << std::endl;
  else
    out << "ERROR, NO UNSAT PROOF!" << std::endl;
}

}  // namespace drvk
