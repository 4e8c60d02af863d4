// Conflict proofs of the simplex folded into Farkas sums and checked in
// exact arithmetic: non-negative multipliers, every variable cancelling
// through the rows, and a bound that makes 0 <= c false.

#include "engine/theory/la/laproof.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/theory/la/solver.h"

namespace drvk::la {
namespace {

QNumber q(long n, long d = 1) { return QNumber(mpz_class(n), mpz_class(d)); }

// sum coeffs[x] * x <= r + d * delta
struct Ineq {
  std::map<int, mpq_class> coeffs;
  mpq_class r, d;
};

struct Checker {
  struct Told {
    int var;
    int kind;
    mpq_class r, d;
  };
  std::map<int, Told> told;
  std::map<int, std::vector<std::pair<int, mpq_class>>> rows;  // basic -> def
  std::set<int> used;

  Ineq hyp(const LaHyp& h) {
    const Told& t = told.at(h.cid);
    used.insert(h.cid);
    // Which direction the hypothesis bounds: +1 from above, -1 from below.
    int dir;
    mpq_class d = t.d;
    switch (t.kind) {
      case RangeConstraint::UPPER:
        EXPECT_EQ(h.side, 0);
        dir = 1;
        break;
      case RangeConstraint::LOWER:
        EXPECT_EQ(h.side, 0);
        dir = -1;
        break;
      case RangeConstraint::EQUAL:
        EXPECT_NE(h.side, 0);
        dir = -h.side;
        break;
      default:  // a disequality's strict half
        EXPECT_NE(h.side, 0);
        dir = -h.side;
        d = h.side < 0 ? -1 : 1;
        break;
    }
    Ineq out;
    out.coeffs[t.var] = dir;
    out.r = dir * t.r;
    out.d = dir * d;
    return out;
  }

  Ineq fold(const proof::Proof* p) {
    if (const auto* h = dynamic_cast<const LaHyp*>(p)) return hyp(*h);
    const auto* c = dynamic_cast<const LaComb*>(p);
    EXPECT_NE(c, nullptr) << "not a combination";
    if (c == nullptr) return {};
    Ineq a = fold(c->premise1), b = fold(c->premise2);
    const mpq_class k1 = c->coeff1 ? c->coeff1->to_mpq() : mpq_class(1);
    const mpq_class k2 = c->coeff2 ? c->coeff2->to_mpq() : mpq_class(1);
    EXPECT_GT(k1, 0);
    EXPECT_GT(k2, 0);
    Ineq out;
    for (auto& [v, x] : a.coeffs) out.coeffs[v] += k1 * x;
    for (auto& [v, x] : b.coeffs) out.coeffs[v] += k2 * x;
    out.r = k1 * a.r + k2 * b.r;
    out.d = k1 * a.d + k2 * b.d;
    return out;
  }

  // Whether p derives 0 <= c with c < 0 (a LaNeq refutes both halves).
  bool refutes(const proof::Proof* p) {
    if (const auto* n = dynamic_cast<const LaNeq*>(p)) {
      used.insert(n->cid);
      return refutes(n->premise_lt) && refutes(n->premise_gt);
    }
    Ineq s = fold(p);
    // Replace each basic variable by its definition.
    for (bool again = true; again;) {
      again = false;
      for (auto& [b, def] : rows) {
        auto it = s.coeffs.find(b);
        if (it == s.coeffs.end() || it->second == 0) continue;
        const mpq_class k = it->second;
        s.coeffs.erase(it);
        for (const auto& [v, a] : def) s.coeffs[v] += k * a;
        again = true;
      }
    }
    for (const auto& [v, x] : s.coeffs) {
      if (x != 0) return false;
    }
    return s.r < 0 || (s.r == 0 && s.d < 0);
  }
};

TEST(LaProof, ConflictsFoldIntoFarkasSums) {
  int refuted = 0, with_neq = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Solver s(true, 0);
    Checker ck;
    for (int r = 0; r < 3; ++r) {
      Equation eq;
      eq.basic = 5 + r;
      ck.rows[eq.basic];  // an empty row defines x = 0
      for (int v = 1; v <= 4; ++v) {
        if (pick(0, 2) == 0) continue;
        const mpq_class a(pick(-3, 3) | 1, pick(1, 2));
        eq.entries.emplace_back(
            v, QNumber(mpq_class(a).get_num(), mpq_class(a).get_den()));
        ck.rows[eq.basic].emplace_back(v, a);
      }
      s.tell_equation(-1 - r, eq);
    }
    bool ok = true;
    for (int id = 1; id <= 10 && ok; ++id) {
      const int var = pick(1, 7);
      const int kind = pick(1, 8);
      const int r = pick(-4, 4);
      int d = 0;
      if (kind <= 3) {
        d = pick(0, 1);
        s.tell_lower_bound(id, var, DNumber(q(r), q(d)));
        ck.told[id] = {var, RangeConstraint::LOWER, r, d};
      } else if (kind <= 6) {
        d = -pick(0, 1);
        s.tell_upper_bound(id, var, DNumber(q(r), q(d)));
        ck.told[id] = {var, RangeConstraint::UPPER, r, d};
      } else if (kind == 7) {
        s.tell_equal_bound(id, var, DNumber(q(r)));
        ck.told[id] = {var, RangeConstraint::EQUAL, r, 0};
      } else {
        s.tell_diseq_bound(id, var, DNumber(q(r)));
        ck.told[id] = {var, RangeConstraint::DISEQ, r, 0};
      }
      ok = s.push_constraint(id) && s.check();
    }
    if (ok) continue;
    proof::Proof* p = s.get_conflict_proof();
    ASSERT_NE(p, nullptr) << seed;
    with_neq += dynamic_cast<LaNeq*>(p) != nullptr;
    EXPECT_TRUE(ck.refutes(p)) << seed;
    // The proof rests on the reported conflict alone.
    const std::set<int> conflict(s.conflict_.begin(), s.conflict_.end());
    for (int c : ck.used) EXPECT_EQ(conflict.count(c), 1u) << seed << " " << c;
    p->release();
    ++refuted;
  }
  EXPECT_GT(refuted, 50);
  EXPECT_GT(with_neq, 0);
}

TEST(LaProof, CompositesReleaseTheirPremisesOnce) {
  auto* shared = new LaHyp(1, 0);
  shared->retain();  // held by the test as well
  const QNumber two(2);
  auto* comb = new LaComb(nullptr, shared, &two, new LaHyp(2, 1));
  auto* neq = new LaNeq(3, comb, new LaHyp(3, 1));
  neq->release();
  EXPECT_EQ(shared->refcount(), 1u);
  shared->release();
  EXPECT_EQ(LaComb::one, QNumber(1));
}

}  // namespace
}  // namespace drvk::la
