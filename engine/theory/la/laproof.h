#pragma once

#include <memory>

#include "engine/proofs/proof.h"
#include "engine/theory/la/solver.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/numbers.h"

namespace drvk {
class Term_;
}

namespace drvk::la {

// Proof nodes of linear arithmetic. Every inequality a node proves has the
// form sum <= bound over simplex variables, a bound being a delta-rational;
// a lower bound x >= b is read as -x <= -b. Composite nodes hold one
// reference to each child and take over the builder's reference.
class LaProof : public proof::Proof {};

// A told constraint as asserted; side 0 for a one-sided constraint, -1 for
// the upper and +1 for the lower half of an equality or disequality.
class LaHyp : public LaProof {
 public:
  LaHyp(int cid, int side) : cid(cid), side(side) {}
  int cid;
  int side;
};

// coeff1 * premise1 + coeff2 * premise2, a null coefficient meaning 1;
// both coefficients are positive.
class LaComb : public LaProof {
 public:
  LaComb(const QNumber* c1, proof::Proof* p1, const QNumber* c2,
         proof::Proof* p2, int kind = 0, int sign = 0, int cmp = 0)
      : coeff1(c1 ? std::make_unique<QNumber>(*c1) : nullptr),
        coeff2(c2 ? std::make_unique<QNumber>(*c2) : nullptr),
        premise1(p1),
        premise2(p2),
        kind(kind),
        sign(sign),
        cmp(cmp) {}
  ~LaComb() override {
    premise1->release();
    premise2->release();
  }
  static const QNumber one;

  std::unique_ptr<QNumber> coeff1;
  std::unique_ptr<QNumber> coeff2;
  proof::Proof* premise1;
  proof::Proof* premise2;
  int kind, sign, cmp;
};

// Constraint cid follows from the premise.
class LaCombImp : public LaProof {
 public:
  LaCombImp(int cid, int side, proof::Proof* premise)
      : cid(cid), side(side), premise(premise) {}
  ~LaCombImp() override { premise->release(); }
  int cid;
  int side;
  proof::Proof* premise;
};

// Disequality cid fails: premise_lt refutes its "<" half and premise_gt
// its ">" half, each with the other asserted constraints.
class LaNeq : public LaProof {
 public:
  LaNeq(int cid, proof::Proof* lt, proof::Proof* gt)
      : cid(cid), premise_lt(lt), premise_gt(gt) {}
  ~LaNeq() override {
    premise_lt->release();
    premise_gt->release();
  }
  int cid;
  proof::Proof* premise_lt;
  proof::Proof* premise_gt;
};

// A hypothesis that only interpolation makes, on a constraint that the
// solver never saw (half of a split mixed equality); it carries its own
// summary, read as equation >= 0, and owns it.
class LaFakeHyp : public LaProof {
 public:
  LaFakeHyp(int cid, int side, Equation* e)
      : cid(cid), side(side), itp_equation(e) {}
  int cid;
  int side;
  std::unique_ptr<Equation> itp_equation;
};

// A literal whose atom has no variables and so holds on its own.
class LaUnitLemma : public LaProof {
 public:
  explicit LaUnitLemma(TheoryLit l) : lit(l) {}
  TheoryLit lit;
};

// (t1 = t2) or not (t1 <= t2) or not (t2 <= t1).
class LaEqSplitLemma : public LaProof {
 public:
  LaEqSplitLemma(const Term_* eq, const Term_* le, const Term_* ge)
      : eq_term(eq), le_term(le), ge_term(ge) {}
  const Term_* eq_term;
  const Term_* le_term;
  const Term_* ge_term;
};

}  // namespace drvk::la
