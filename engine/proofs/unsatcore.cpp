/*
 * Maps an unsatisfiable answer back to the asserted formulas. Formulas and backtrack markers share
 * one stack, and a formula is known by its position there; add_clause ties clauses to the newest
 * position, so a formula must be added before its clauses. The first request for a core takes one
 * of three routes: labels found in the final conflict, an external extractor fed with clause
 * groups, or the leaves of the resolution proof.
 */
#include "engine/proofs/unsatcore.h"

#include <algorithm>
#include <functional>

#include "engine/dpll/clause.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/terms/sort.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk {

namespace dp = dpll::proof;

namespace {

// Reads the engine's kept theory-lemma clauses.
struct LemmaAccess : DpllSolver {
  static const std::vector<dpll::Clause*>& lemmas(const DpllSolver& s) {
    // Naming the member through the derived struct gives access to it if it is protected, and the
    // resulting pointer to member applies to a plain DpllSolver without a cast.
    return s.*(&LemmaAccess::stored_tlemmas);
  }
};

}  // namespace

// ---- CNFUnsatCoreStore ----

CNFUnsatCoreStore::CNFUnsatCoreStore(proof::Proof* p) : proof_(p) {
  if (proof_ != nullptr) proof_->retain();
}

CNFUnsatCoreStore::~CNFUnsatCoreStore() {
  // A clause held by two hypothesis nodes stands in the list twice and was retained twice, so
  // there is one release per entry.
  for (std::size_t i = clauses_.size(); i-- > 0;)
    dpll::release(const_cast<dpll::Clause*>(clauses_[i]));
  if (proof_ != nullptr) proof_->release();
}

// Walks the proof with an explicit stack, so its depth does not load the call stack, and expands a
// shared sub-proof once. Nodes other than chains and clause hypotheses end their branch; so does a
// null proof, which leaves the list empty.
void CNFUnsatCoreStore::compute() {
  computed_ = true;
  hsh::HashSet<const proof::Proof*> seen;
  std::vector<proof::Proof*> stack{proof_};
  while (!stack.empty()) {
    proof::Proof* p = stack.back();
    stack.pop_back();
    if (!seen.insert(p).second) continue;
    if (auto* ch = dynamic_cast<dp::BooleanResolutionChain*>(p)) {
      stack.push_back(ch->start);
      for (const auto& st : ch->steps) stack.push_back(st.second);
    } else if (auto* h = dynamic_cast<dp::ClauseHyp*>(p)) {
      h->clause->retain();
      clauses_.push_back(h->clause);
    }
  }
}

// ---- UnsatCoreStore ----

UnsatCoreStore::UnsatCoreStore(DpllSolver* dpll)
    : dpll_(dpll),
      use_labels_(dpll->get_config()->config->unsat_core_generation == 3) {}

UnsatCoreStore::~UnsatCoreStore() {
  for (const auto& e : origins_) dpll::release(const_cast<dpll::Clause*>(e.first));
}

const Term_* UnsatCoreStore::create_label() {
  TermManager* mgr = dpll_->get_term_manager();
  const std::string name = ".{uclbl}" + std::to_string(labels_.size());
  return mgr->make_constant(mgr->make_symbol(name, mgr->get_bool_type()));
}

// With labels the answer is (or (not l) f), which enforces f only while l is assumed. `labels_`
// gets one entry for each entry of `formulas_`, markers included, so that one index reads both.
const Term_* UnsatCoreStore::add_formula(const Term_* f) {
  TermManager* mgr = dpll_->get_term_manager();
  formulas_.push_back(f);
  if (!computed_ && f->get_symbol() == mgr->get_false_symbol())
    set_trivial_unsat_core();
  if (!use_labels_) return f;
  const Term_* l = create_label();
  int v = -1;
  dpll_->make_proxy(l, &v);
  labels_.push_back(dpll::Lit(v, true));
  return mgr->make_or(mgr->make_not(l), f);
}

// Does nothing with labels or when a marker is on top. If clause c comes from formula 0 and again
// from formula 2, origins_[c] goes from 0 to 2 and shadowed_[c] becomes {0}; the clause is
// retained on its first record only.
void UnsatCoreStore::add_clause(const dpll::Clause* c) {
  if (use_labels_ || formulas_.empty() || formulas_.back() == nullptr) return;
  const int f = static_cast<int>(formulas_.size()) - 1;
  auto [it, fresh] = origins_.insert({c, f});
  if (fresh) {
    const_cast<dpll::Clause*>(c)->retain();
  } else if (it->second != f) {
    // The newest formula takes the clause; the one it shadows gets it back
    // when this one is popped.
    shadowed_[c].push_back(it->second);
    it->second = f;
  }
  formula_clauses_[f].insert(c);
}

void UnsatCoreStore::set_trivial_unsat_core() {
  if (trivial_ >= 0) return;
  for (std::size_t i = formulas_.size(); i-- > 0;) {
    if (formulas_[i] == nullptr) continue;
    trivial_ = static_cast<std::int32_t>(i);
    computed_ = true;
    core_.clear();
    core_.insert(formulas_[i]);
    return;
  }
}

void UnsatCoreStore::push_backtrack_point() {
  formulas_.push_back(nullptr);
  if (use_labels_) labels_.push_back(dpll::lit_Undef);
}

void UnsatCoreStore::drop_core() {
  if (trivial_ >= 0) return;
  core_.clear();
  computed_ = false;
}

// Removes the formulas above the newest marker, then the marker; without a marker the whole stack
// goes.
void UnsatCoreStore::pop_backtrack_point() {
  drop_core();
  while (!formulas_.empty() && formulas_.back() != nullptr) {
    const int f = static_cast<int>(formulas_.size()) - 1;
    auto it = formula_clauses_.find(f);
    if (it != formula_clauses_.end()) {
      for (const dpll::Clause* c : it->second) {
        // Formulas are popped newest first, so `f` is the clause's origin.
        auto s = shadowed_.find(c);
        if (s == shadowed_.end()) {
          origins_.erase(c);
          dpll::release(const_cast<dpll::Clause*>(c));
          continue;
        }
        // With origin 2 shadowing {0}, the clause returns to formula 0 and keeps its reference.
        // The emptied list is erased, so that popping formula 0 later finds no entry and releases
        // the clause.
        origins_.find(c)->second = s->second.back();
        s->second.pop_back();
        if (s->second.empty()) shadowed_.erase(c);
      }
      formula_clauses_.erase(f);
    }
    // drop_core spares the trivial core, so it has to end here, together with its own formula.
    if (static_cast<std::int32_t>(formulas_.size()) - 1 == trivial_) {
      core_.clear();
      computed_ = false;
      trivial_ = -1;
    }
    formulas_.pop_back();
    if (use_labels_) labels_.pop_back();
  }
  if (!formulas_.empty()) {
    formulas_.pop_back();
    if (use_labels_) labels_.pop_back();
  }
}

void UnsatCoreStore::start_check(std::vector<dpll::Lit>& out) {
  drop_core();
  if (!use_labels_) return;
  // Assumes the complement of each stored literal. The stored literal is the one
  // compute_from_labels looks for in the final conflict, so both places must keep to the same
  // sign.
  for (dpll::Lit l : labels_)
    if (l != dpll::lit_Undef) out.push_back(~l);
}

void UnsatCoreStore::compute() {
  core_.clear();
  if (use_labels_)
    compute_from_labels();
  else if (extractor_ != nullptr)
    compute_external();
  else
    compute_from_proof();
  computed_ = true;
}

UnsatCoreStore::Core::ConstIter UnsatCoreStore::begin() {
  if (!computed_) compute();
  return static_cast<const Core&>(core_).begin();
}

UnsatCoreStore::Core::ConstIter UnsatCoreStore::end() {
  if (!computed_) compute();
  return static_cast<const Core&>(core_).end();
}

void UnsatCoreStore::compute_from_proof() {
  proof::Proof* p = dpll_->get_unsat_proof();
  if (p == nullptr)
    throw error("no unsatisfiability proof, impossible to compute unsat core");
  CNFUnsatCoreStore cnf(p);
  for (auto it = cnf.begin(); it != cnf.end(); ++it) {
    auto o = origins_.find(*it);
    if (o != origins_.end()) core_.insert(formulas_[o->second]);
  }
}

void UnsatCoreStore::compute_from_labels() {
  hsh::HashSet<std::int32_t> conflict;
  for (dpll::Lit l : dpll_->get_final_conflict()) conflict.insert(l.code());
  for (std::size_t i = 0; i < labels_.size(); ++i)
    if (labels_[i] != dpll::lit_Undef &&
        conflict.find(labels_[i].code()) != conflict.end())
      core_.insert(formulas_[i]);
}

// The shift by one is needed because 0 cannot carry a sign: variable 4 gives 5, variable 0 negated
// gives -1, and sorting yields -1 5. A clause whose variables are all in `skip` comes out empty.
void UnsatCoreStore::clause_to_dimacs(const dpll::Clause& c,
                                      const hsh::HashSet<int>& skip,
                                      std::vector<int>& out) const {
  out.clear();
  for (dpll::Lit l : c) {
    if (skip.find(l.var()) != skip.end()) continue;
    out.push_back(l.sign() ? -(l.var() + 1) : l.var() + 1);
  }
  sortimpl::sort(out.data(), out.size(), std::less<>());
}

bool UnsatCoreStore::DimacsClause_lt(const dpll::Clause* a,
                                     const dpll::Clause* b) {
  // Copies made outside the engine carry no positive identifier.
  const std::int64_t ia = std::max<std::int64_t>(a->id(), 0);
  const std::int64_t ib = std::max<std::int64_t>(b->id(), 0);
  if (ia != ib) return ia < ib;
  if (ia != 0) return false;
  if (a->size() != b->size()) return a->size() < b->size();
  for (std::uint32_t i = 0; i < a->size(); ++i)
    if ((*a)[i] != (*b)[i]) return (*a)[i].code() < (*b)[i].code();
  return false;
}

// Groups belong to formulas, not to stack positions, so a formula asserted twice has one group.
// Sorting the clauses first makes the numbering follow their identifiers instead of the hash map's
// order.
void UnsatCoreStore::compute_external() {
  std::vector<int> bt;
  dpll_->get_backtrack_points(bt);
  hsh::HashSet<int> skip;
  for (int v : bt) skip.insert(v);
  std::vector<const dpll::Clause*> sorted;
  sorted.reserve(origins_.size());
  for (const auto& e : origins_) sorted.push_back(e.first);
  sortimpl::sort(sorted.data(), sorted.size(), DimacsClause_lt);
  std::vector<const Term_*> group_formula{nullptr};
  hsh::HashMap<const Term_*, int> group_of;
  std::vector<std::vector<int>> clauses;
  std::vector<int> groups;
  for (const dpll::Clause* c : sorted) {
    const Term_* f = formulas_[origins_.find(c)->second];
    // A new map entry starts at 0, meaning not numbered yet. The null slot at the front of
    // `group_formula` makes the first formula group 1 and keeps 0 for the lemmas.
    int& g = group_of[f];
    if (g == 0) {
      g = static_cast<int>(group_formula.size());
      group_formula.push_back(f);
    }
    clauses.emplace_back();
    clause_to_dimacs(*c, skip, clauses.back());
    groups.push_back(g);
  }
  for (const dpll::Clause* c : LemmaAccess::lemmas(*dpll_)) {
    clauses.emplace_back();
    clause_to_dimacs(*c, skip, clauses.back());
    groups.push_back(0);
  }
  std::vector<int> answer;
  const char* failure = "failure in computing unsat core with external extractor";
  if (!(*extractor_)(clauses, groups, answer)) throw error(failure);
  // The whole answer is checked before any of it enters the core. With two formulas the table has
  // size 3, so 1 and 2 pass while 0 and 3 throw.
  for (int g : answer)
    if (g <= 0 || static_cast<std::size_t>(g) >= group_formula.size())
      throw error(failure);
  for (int g : answer) core_.insert(group_formula[g]);
}

}  // namespace drvk
