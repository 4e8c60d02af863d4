#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/numbers.h"

// The per-operator functors of the standard simplifier. Each folds its
// operator on literal operands and applies a few local identities; the
// commutative connectives and arithmetic operators order their arguments by
// ascending term id, so that equal formulas become one term.
namespace drvk::termsimpl {

using simpl_fun = StdTermSimplifier::simpl_fun;

#define DRVK_STATELESS_SIMPLIFIERS(X)                                          \
  X(NotSimpl)                                                                  \
  X(AndSimpl)                                                                  \
  X(OrSimpl)                                                                   \
  X(IffSimpl)                                                                  \
  X(TermIteSimpl)                                                              \
  X(GenericEqSimpl) X(TimesSimpl) X(DivideSimpl) X(FloorSimpl) X(PowSimpl) X(  \
      IntModCongrSimpl) X(BVConcatSimpl) X(BVSelectSimpl) X(BVNotSimpl)        \
      X(BVAndSimpl) X(BVOrSimpl) X(BVXorSimpl) X(BVUltSimpl) X(BVSltSimpl) X(  \
          BVUleSimpl) X(BVSleSimpl) X(BVCompSimpl) X(BVNegSimpl) X(BVAddSimpl) \
          X(BVSubSimpl) X(BVMulSimpl) X(BVUdivSimpl) X(BVSdivSimpl)            \
              X(BVUremSimpl) X(BVSremSimpl) X(BVLslSimpl) X(BVLsrSimpl) X(     \
                  BVAsrSimpl) X(BVRolSimpl) X(BVRorSimpl) X(BVZextSimpl)       \
                  X(BVSextSimpl) X(FpAddSimpl) X(FpSubSimpl) X(FpMulSimpl) X(  \
                      FpDivSimpl) X(FpSqrtSimpl) X(FpNegSimpl) X(FpCastSimpl)  \
                      X(FpRoundToIntSimpl) X(FpAbsSimpl) X(FpMinSimpl) X(      \
                          FpMaxSimpl) X(FpEqSimpl) X(FpLtSimpl) X(FpLeSimpl)   \
                          X(FpToSBvSimpl) X(FpToUBvSimpl) X(FpFromSBvSimpl)    \
                              X(FpFromUBvSimpl) X(FpAsIEEEBvSimpl)             \
                                  X(FpFromIEEEBvSimpl) X(FpIsNaNSimpl) X(      \
                                      FpIsInfSimpl) X(FpIsZeroSimpl)           \
                                      X(FpIsSubnormalSimpl) X(FpIsNormalSimpl) \
                                          X(FpIsNegSimpl) X(FpIsPosSimpl)      \
                                              X(IntToBvSimpl)                  \
                                                  X(IntFromSBvSimpl)           \
                                                      X(IntFromUBvSimpl)

#define DRVK_DECLARE_SIMPLIFIER(name)                                        \
  class name : public simpl_fun {                                            \
   public:                                                                   \
    const Term_* operator()(TermManager* mgr, const Symbol* s,               \
                            const std::vector<const Term_*>& args) override; \
  };
DRVK_STATELESS_SIMPLIFIERS(DRVK_DECLARE_SIMPLIFIER)
#undef DRVK_DECLARE_SIMPLIFIER

// (+ a b): numerals folded, a zero dropped, the arguments in id order.
class PlusSimpl : public simpl_fun {
 public:
  const Term_* operator()(TermManager* mgr, const Symbol* s,
                          const std::vector<const Term_*>& args) override;
  bool keeps(const TermManager* mgr, const Term_* t) const override;
};

// Walks of linear forms kept for the sums met again. A sum expanded while
// nothing else waits contributes the same atoms and constant whenever it
// comes again, as the tails of a growing chain of sums do, so a later walk
// reads them back instead of expanding the sum.
class PolyMemo {
 public:
  // A sum expanded with nothing else waiting: its coefficient, its first
  // share and the constant before it.
  struct Mark {
    std::uint64_t id;
    const Term_* sum;
    QNumber c;
    std::size_t first;
    QNumber constant;
  };
  struct Walk {
    // The shares of the atoms in the order met.
    std::vector<std::pair<const Term_*, QNumber>> shares;
    // By descending id, as the walk expands its sums.
    std::vector<Mark> marks;
    // The constant at the end.
    QNumber constant;
  };
  // Walks with fewer marks are not kept.
  static constexpr std::size_t kMinMarks = 16;
  // A sum met again sits near the top of a walk (the tail of a chain is a
  // link or two down): only the first sums of a walk are looked up.
  static constexpr std::size_t kLookups = 4;

  // The kept walk that expanded `sum`, with its mark; null when none did.
  const Walk* find(const Term_* sum, const Mark*& mark) const;
  // Keeps `w` in place of the oldest walk kept.
  void keep(Walk&& w);

 private:
  static constexpr std::size_t kWalks = 4;
  Walk walks_[kWalks];
  std::size_t next_ = 0;
};

// Arithmetic equalities and order atoms in polynomial normal form; other
// equalities go to the embedded GenericEqSimpl.
class EqLeqSimpl : public simpl_fun {
 public:
  explicit EqLeqSimpl(TermManager* mgr);
  const Term_* operator()(TermManager* mgr, const Symbol* s,
                          const std::vector<const Term_*>& args) override;

 private:
  // An atom in polynomial normal form, by head and sides.
  struct Atom {
    const Symbol* sym;
    const Term_* lhs;
    const Term_* rhs;
    bool operator==(const Atom&) const = default;
  };
  struct Atom_hash {
    std::size_t operator()(const Atom& k) const {
      return (k.lhs->get_id() << 32) + k.rhs->get_id() + k.sym->get_id();
    }
  };

  const Type* real_;
  const Type* int_;
  GenericEqSimpl generic_;
  // The normal forms of two monomials or more built so far: normalising one
  // again gives it back, so it is not expanded a second time.
  hsh::HashSet<Atom, Atom_hash> normal_;
  PolyMemo memo_;
};

// Arithmetic arguments of uninterpreted functions in canonical polynomial
// form, so that f(x + x) and f(2 * x) are one term.
class UfArgArithSimpl : public simpl_fun {
 public:
  explicit UfArgArithSimpl(TermManager* mgr);
  const Term_* operator()(TermManager* mgr, const Symbol* s,
                          const std::vector<const Term_*>& args) override;

 private:
  const Type* real_;
  const Type* int_;
  hsh::HashMap<const Term_*, QNumber> coeffs_;
  std::vector<const Term_*> monomials_;
  std::vector<const Term_*> pair_;
  QNumber constant_;
};

class ArrayWriteSimpl : public simpl_fun {
 public:
  explicit ArrayWriteSimpl(TermManager* mgr) : uf_(mgr) {}
  const Term_* operator()(TermManager* mgr, const Symbol* s,
                          const std::vector<const Term_*>& args) override;

 private:
  UfArgArithSimpl uf_;
};

class ArrayReadSimpl : public simpl_fun {
 public:
  explicit ArrayReadSimpl(TermManager* mgr) : uf_(mgr) {}
  const Term_* operator()(TermManager* mgr, const Symbol* s,
                          const std::vector<const Term_*>& args) override;

 private:
  UfArgArithSimpl uf_;
};

// Whether `t` is a literal value: a numeral, `true` or `false`, a
// rounding-mode constant, a division by the numeral 0 of values, an array
// of value writes over a constant array of a value, and with
// `allow_model_values` a model value (a symbol named "@...").
bool is_value(const TermManager* mgr, const Term_* t, bool allow_model_values);

// The linear form of `t1 - t2` (of `t1` alone when `t2` is null): monomials
// in ascending id with their coefficients in `coeffs`, the constant in
// `constant`, and whether every atom is of type Int in `all_int`. With
// `scale`, coefficients become coprime integers by a positive factor. With
// `memo`, the walks of sums kept there are read back and this walk may be
// kept; the result is the same.
void poly_norm(TermManager* mgr, const Term_* t1, const Term_* t2, bool scale,
               std::vector<const Term_*>& monomials,
               hsh::HashMap<const Term_*, QNumber>& coeffs, QNumber& constant,
               bool& all_int, PolyMemo* memo = nullptr);
// c1*m1 + (c2*m2 + ...) over the monomials, built plainly; null when empty.
const Term_* poly_to_term(TermManager* mgr,
                          const std::vector<const Term_*>& monomials,
                          hsh::HashMap<const Term_*, QNumber>& coeffs,
                          std::vector<const Term_*>& pair);

// Exponents of pow with |n| up to this are expanded into products.
inline constexpr long kMaxPowExpansion = 64;

}  // namespace drvk::termsimpl
