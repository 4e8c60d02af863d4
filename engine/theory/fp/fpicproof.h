#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/proofs/proof.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/theorylit.h"

namespace drvk {
class Term_;
class TermManager;
}  // namespace drvk

namespace drvk::euf {
class Solver;
class EqProof;
}  // namespace drvk::euf

namespace drvk::fp {

// The base of the interval solver's proof nodes.
class FpIntervalProof : public proof::Proof {
 public:
  // Writes the node's tree; the base writes nothing.
  virtual void debug_dump_rec(std::ostream& out, int indent, bool terms) const;
  // The tree at indent 0 and a newline on standard output.
  void debug_dump(bool terms) const;

 protected:
  // Releases a child without recursing through the destructors of deep
  // trees.
  static void release_child(proof::Proof* p);
};

// A literal of interval proofs. With a variable: `var` >= c in the packed
// order of values, c the untagged FP constant of `bound`, negated when the
// low bit of `bound` is set. Without one: `bound` is a theory literal.
struct FpBoundLit {
  FpBoundLit() = default;
  FpBoundLit(const Term_* v, const Term_* c, bool negated)
      : var(v),
        bound(reinterpret_cast<std::uintptr_t>(c) | (negated ? 1u : 0u)) {}
  static FpBoundLit of(TheoryLit l) {
    FpBoundLit b;
    b.bound = l.word();
    return b;
  }

  const Term_* bound_term() const {
    return reinterpret_cast<const Term_*>(bound & ~std::uintptr_t{1});
  }
  bool negated() const { return (bound & 1u) != 0; }
  FpBoundLit operator~() const {
    FpBoundLit b = *this;
    b.bound ^= 1u;
    return b;
  }
  friend bool operator==(const FpBoundLit& a, const FpBoundLit& b) {
    return a.var == b.var && a.bound == b.bound;
  }
  friend bool operator!=(const FpBoundLit& a, const FpBoundLit& b) {
    return !(a == b);
  }

  // The formula of the literal, with its negation bit.
  TheoryLit to_lit(TermManager* tm) const;
  std::string to_str() const;
  std::string to_term_str() const;

  const Term_* var = nullptr;
  std::uintptr_t bound = 0;
};

inline const FpBoundLit boundlit_Undef{};

// The strict order of literals in lemmas and checked clauses: negated
// first, then theory literals, then by variable id, then by bound id.
bool Lemma_lt(const FpBoundLit& x, const FpBoundLit& y);

// An input constraint's theory literal: the unit clause {lit}.
class FpIntervalHyp : public FpIntervalProof {
 public:
  explicit FpIntervalHyp(TheoryLit l) : lit(l) {}
  void debug_dump_rec(std::ostream& out, int indent, bool terms) const override;

  TheoryLit lit;
};

// A clause that holds in floating-point arithmetic: [~a, b] for bounds a
// implying b (first literal with a variable), or [~t, ~p1, ..., ~pn, b]
// for a constraint t that with p1..pn implies b (b absent for a conflict).
class FpIntervalLemma : public FpIntervalProof {
 public:
  explicit FpIntervalLemma(std::vector<FpBoundLit> l) : lits(std::move(l)) {}
  void debug_dump_rec(std::ostream& out, int indent, bool terms) const override;

  std::vector<FpBoundLit> lits;
};

// A resolution chain: the clause of `premise`, resolved with each step's
// proof on its pivot, which the step's clause holds positively.
class FpIntervalRes : public FpIntervalProof {
 public:
  // Takes over one reference to `p`.
  explicit FpIntervalRes(FpIntervalProof* p) : premise(p) {}
  ~FpIntervalRes() override;
  void debug_dump_rec(std::ostream& out, int indent, bool terms) const override;

  FpIntervalProof* premise;
  std::vector<std::pair<FpBoundLit, FpIntervalProof*>> steps;
};

// The lemma that a rounding-mode term is one of the four modes.
class FpRoundingLemma : public FpIntervalProof {
 public:
  explicit FpRoundingLemma(const Term_* t) : term(t) {}

  const Term_* term;
};

// An interval proof that holds under equalities fixing rounding modes.
class FpIntervalSymbolicRounding : public FpIntervalProof {
 public:
  // Takes over one reference to `p`.
  FpIntervalSymbolicRounding(FpIntervalProof* p,
                             std::vector<const Term_*> atoms)
      : proof(p), eqs(std::move(atoms)) {}
  ~FpIntervalSymbolicRounding() override;

  FpIntervalProof* proof;
  std::vector<const Term_*> eqs;
};

// A conflict among rounding-mode equalities, proved by the solver's
// congruence closure over rounding modes.
class FpRoundingEqProof : public FpIntervalProof {
 public:
  // Takes over one reference to `p`; `s` is not owned.
  FpRoundingEqProof(euf::Solver* s, euf::EqProof* p) : solver(s), proof(p) {}
  ~FpRoundingEqProof() override;

  euf::Solver* solver;
  euf::EqProof* proof;
};

// Records the resolution proofs of one interval check: a proof for every
// constraint of the search and, at the end, the proof of unsatisfiability.
// Equal lemmas are one node.
class FpIntervalProofManager {
 public:
  FpIntervalProofManager(TermManager* tm, FpIntervalDomain* domain);
  FpIntervalProofManager(const FpIntervalProofManager&) = delete;
  FpIntervalProofManager& operator=(const FpIntervalProofManager&) = delete;
  ~FpIntervalProofManager();

  // The literal stating `e` (its negation with `negate`).
  FpBoundLit make_pivot_lit(const FpBoundElement* const& e, bool negate);
  // [~a, b] for a implying b; one reference for the caller.
  FpIntervalProof* new_tlemma(const FpBoundElement* const& a,
                              const FpBoundElement* const& b);
  // [~t, ~p..., b] (b left out when it is the domain's bottom); one
  // reference for the caller.
  FpIntervalProof* new_tlemma(const FpBoundElement* const& b,
                              const std::vector<const FpBoundElement*>& premises,
                              const FpTLitConstraint* c);
  // Takes over the references to `p` and `q`.
  FpIntervalProof* new_res(FpIntervalProof* p, FpBoundLit pivot,
                           FpIntervalProof* q);

  // Records the proof of a constraint just added to the search: a
  // hypothesis for a literal, the last analysis's proof for a clause.
  void set_proof(const FpConstraint& c);
  // The recorded proof (no reference added); one must exist.
  FpIntervalProof* get_proof(const FpConstraint* c) const;

  void begin_proof();
  // At trail `index`, `stronger` implies `weaker`: the chain replaces
  // ~weaker by ~stronger.
  void add_marking_proof(unsigned long index,
                         const FpBoundElement* const& stronger,
                         const FpBoundElement* const& weaker);
  // Resolves away `resolved` (the domain's bottom for the conflict itself),
  // which `reason` asserted as `asserted` from `premises`.
  void add_res_proof(unsigned long index, const FpBoundElement* const& asserted,
                     const FpBoundElement* const& resolved,
                     const FpConstraint& reason,
                     const std::vector<const FpBoundElement*>& premises);
  void end_proof();
  // The learnt clause drops `dropped`, which implies the kept `kept`.
  void notify_redundant(const FpBoundElement* const& dropped,
                        const FpBoundElement* const& kept);
  void set_unsat_proof();
  FpIntervalProof* get_unsat_proof() const { return unsat_proof_; }

  // Diagnostics, called by hand.
  static void debug_sort_for_check(std::vector<FpBoundLit>& lits);
  // Whether `root` proves exactly `*expected` (the empty clause when null);
  // otherwise writes an error line on standard output.
  bool debug_check_unsat_proof(FpIntervalProof* root,
                               std::vector<FpBoundLit>* expected);
  // Writes the negation of every lemma of the tree as "iclemma_<n>.smt2"
  // in the working directory: unsat exactly when the lemma is valid.
  void debug_dump_lemmas(FpIntervalProof* root);

 private:
  struct LemmaHash {
    std::size_t operator()(const FpIntervalLemma* l) const;
  };
  struct LemmaEq {
    bool operator()(const FpIntervalLemma* a, const FpIntervalLemma* b) const;
  };
  using Step = std::pair<FpBoundLit, FpIntervalProof*>;

  FpIntervalProof* cached(FpIntervalLemma* l);

  TermManager* tm_;
  FpIntervalDomain* domain_;
  std::vector<Step> chain_;
  hsh::HashMap<unsigned long, std::vector<Step>> pending_markings_;
  hsh::HashMap<const FpConstraint*, FpIntervalProof*> constraint_proofs_;
  FpIntervalProof* current_ = nullptr;
  FpIntervalProof* unsat_proof_ = nullptr;
  hsh::HashSet<FpIntervalLemma*, LemmaHash, LemmaEq> lemma_cache_;
};

// Writes the literals' texts, each followed by a space, and a newline.
void debug_out_litlist(const std::vector<FpBoundLit>& lits);

}  // namespace drvk::fp
