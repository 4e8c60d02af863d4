// Conflict proofs of the simplex folded into Farkas sums and checked in
// exact arithmetic: non-negative multipliers, every variable cancelling
// through the rows, and a bound that makes 0 <= c false.

#include "engine/theory/la/laproof.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  // May hold zero entries after a sum; expand() removes them.
  std::map<int, mpq_class> coeffs;
  mpq_class r, d;
};

// Replays a proof independently of the solver, from the bounds and rows the test recorded. fold()
// turns a proof into one inequality, expand() rewrites it over non-basic variables, and refutes()
// or entails() judges the result.
struct Checker {
  struct Told {
    int var;
    int kind;
    mpq_class r, d;
  };
  // Keyed by the constraint id that the proof's hypotheses cite.
  std::map<int, Told> told;
  std::map<int, std::vector<std::pair<int, mpq_class>>> rows;  // basic -> def
  // Ids cited by the proofs folded so far; clear it between proofs whose reasons are compared
  // separately.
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
        // Side -1 gives the upper half x <= r and side 1 the lower half, since an equality
        // supplies both.
        dir = -h.side;
        break;
      default:  // a disequality's strict half
        EXPECT_NE(h.side, 0);
        dir = -h.side;
        // Makes the half strict: side -1 gives x <= r - delta, and side 1 gives x >= r + delta.
        d = h.side < 0 ? -1 : 1;
        break;
    }
    Ineq out;
    // Everything is stored as an upper bound, so x >= 2 + delta becomes -x <= -2 - delta.
    out.coeffs[t.var] = dir;
    out.r = dir * t.r;
    out.d = dir * d;
    return out;
  }

  Ineq fold(const proof::Proof* p) {
    if (const auto* h = dynamic_cast<const LaHyp*>(p)) return hyp(*h);
    const auto* c = dynamic_cast<const LaComb*>(p);
    EXPECT_NE(c, nullptr) << "not a combination";
    // EXPECT_NE does not stop the test, so return before the null pointer is read. The empty
    // result reads 0 <= 0, which refutes nothing.
    if (c == nullptr) return {};
    Ineq a = fold(c->premise1), b = fold(c->premise2);
    // A null coefficient stands for 1.
    const mpq_class k1 = c->coeff1 ? c->coeff1->to_mpq() : mpq_class(1);
    const mpq_class k2 = c->coeff2 ? c->coeff2->to_mpq() : mpq_class(1);
    // A negative multiplier would reverse its inequality and make the sum unsound.
    EXPECT_GT(k1, 0);
    EXPECT_GT(k2, 0);
    Ineq out;
    for (auto& [v, x] : a.coeffs) out.coeffs[v] += k1 * x;
    for (auto& [v, x] : b.coeffs) out.coeffs[v] += k2 * x;
    out.r = k1 * a.r + k2 * b.r;
    out.d = k1 * a.d + k2 * b.d;
    return out;
  }

  // s with every basic variable replaced by its definition.
  Ineq expand(Ineq s) {
    // Repeats until no basic variable is left. This ends because the recorded rows are defined
    // over x1 to x4, which are not basic themselves.
    for (bool again = true; again;) {
      again = false;
      for (auto& [b, def] : rows) {
        auto it = s.coeffs.find(b);
        if (it == s.coeffs.end() || it->second == 0) continue;
        // Copied before the erase, which destroys the entry it comes from.
        const mpq_class k = it->second;
        s.coeffs.erase(it);
        for (const auto& [v, a] : def) s.coeffs[v] += k * a;
        again = true;
      }
    }
    for (auto it = s.coeffs.begin(); it != s.coeffs.end();) {
      // Cancelled variables must go, as the callers test emptiness and compare sizes.
      it = it->second == 0 ? s.coeffs.erase(it) : std::next(it);
    }
    return s;
  }

  // Whether p derives an inequality that entails told constraint c.
  bool entails(const proof::Proof* p, int c) {
    const Told& t = told.at(c);
    if (t.kind != RangeConstraint::LOWER && t.kind != RangeConstraint::UPPER) {
      return false;
    }
    const int dir = t.kind == RangeConstraint::UPPER ? 1 : -1;
    Ineq want;
    want.coeffs[t.var] = dir;
    // The target may bound a basic variable, so both sides are compared after expansion. With x5 =
    // 2*x1, a proof of x1 <= 2 entails x5 <= 4: k is 1/2, and 2 / k is 4.
    want = expand(want);
    const Ineq got = expand(fold(p));
    // Equal sizes here, together with the lookups below, make the two variable sets identical.
    if (want.coeffs.empty() || got.coeffs.size() != want.coeffs.size()) {
      return false;
    }
    // got must be k * want for some k > 0, with a bound at most k * c.
    const auto& [v0, w0] = *want.coeffs.begin();
    if (got.coeffs.count(v0) == 0) return false;
    const mpq_class k = got.coeffs.at(v0) / w0;
    if (k <= 0) return false;
    for (const auto& [v, w] : want.coeffs) {
      auto it = got.coeffs.find(v);
      if (it == got.coeffs.end() || it->second != k * w) return false;
    }
    const mpq_class r = got.r / k, d = got.d / k;
    const mpq_class br = dir * t.r, bd = dir * t.d;
    // Delta parts count only when the rational parts tie; a tighter bound than the one claimed is
    // also accepted.
    return r < br || (r == br && d <= bd);
  }

  // Whether p derives 0 <= c with c < 0 (a LaNeq refutes both halves).
  bool refutes(const proof::Proof* p) {
    if (const auto* n = dynamic_cast<const LaNeq*>(p)) {
      // The disequality is a premise of its own and must appear in the conflict too.
      used.insert(n->cid);
      return refutes(n->premise_lt) && refutes(n->premise_gt);
    }
    const Ineq s = expand(fold(p));
    if (!s.coeffs.empty()) return false;
    // Delta is a positive infinitesimal, so 0 <= -delta is as false as 0 <= -1.
    return s.r < 0 || (s.r == 0 && s.d < 0);
  }
};

// Rows x5..x7 over random parts of x1..x4, told to the solver and to the
// checker. An empty row defines x = 0; with `nonempty` one that draws no
// entry gets x1 instead, as such a row has no bound.
template <class Pick>
void tell_random_rows(Solver& s, Checker& ck, Pick& pick, bool nonempty) {
  for (int r = 0; r < 3; ++r) {
    Equation eq;
    eq.basic = 5 + r;
    // Registers the row even if it draws no entry, so that expand() replaces its variable by 0.
    ck.rows[eq.basic];
    for (int v = 1; v <= 4; ++v) {
      if (pick(0, 2) == 0) continue;
      // Setting the low bit makes the numerator odd, hence non-zero: -2 becomes -1 and 0 becomes
      // 1. An odd number over 1 or 2 is already in lowest terms, which this mpq_class constructor
      // does not ensure by itself.
      const mpq_class a(pick(-3, 3) | 1, pick(1, 2));
      eq.entries.emplace_back(
          v, QNumber(mpq_class(a).get_num(), mpq_class(a).get_den()));
      ck.rows[eq.basic].emplace_back(v, a);
    }
    if (nonempty && eq.entries.empty()) {
      eq.entries.emplace_back(1, q(1));
      ck.rows[eq.basic].emplace_back(1, 1);
    }
    // Rows take ids -1 to -3, apart from the positive ids of the bounds.
    s.tell_equation(-1 - r, eq);
  }
}

TEST(LaProof, ConflictsFoldIntoFarkasSums) {
  int refuted = 0, with_neq = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    // One generator per seed, so a failure that prints its seed can be replayed alone.
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Solver s(true, 0);
    Checker ck;
    tell_random_rows(s, ck, pick, false);
    bool ok = true;
    for (int id = 1; id <= 10 && ok; ++id) {
      const int var = pick(1, 7);
      const int kind = pick(1, 8);
      const int r = pick(-4, 4);
      int d = 0;
      if (kind <= 3) {
        // A delta of 1 makes the lower bound strict; upper bounds use -1 for the same purpose.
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
      // Stops at the first failure, so the proof fetched below belongs to that conflict.
      ok = s.push_constraint(id) && s.check();
    }
    if (ok) continue;
    proof::Proof* p = s.get_conflict_proof();
    ASSERT_NE(p, nullptr) << seed;
    with_neq += dynamic_cast<LaNeq*>(p) != nullptr;
    EXPECT_TRUE(ck.refutes(p)) << seed;
    // The proof rests on the reported conflict alone.
    const std::set<int> conflict(s.conflict_.begin(), s.conflict_.end());
    // Checks inclusion in one direction: the conflict may list ids that the proof does not cite.
    for (int c : ck.used) EXPECT_EQ(conflict.count(c), 1u) << seed << " " << c;
    p->release();
    ++refuted;
  }
  // Guards against a vacuous pass, since satisfiable rounds are skipped.
  EXPECT_GT(refuted, 50);
  EXPECT_GT(with_neq, 0);
}

TEST(LaProof, ImplicationsFoldIntoTheImpliedBound) {
  int through_rows = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    Solver s(true, 0);
    s.deduction_level_ = 2;
    Checker ck;
    // Asks for non-empty rows because entails() rejects a target that expands to nothing.
    tell_random_rows(s, ck, pick, true);
    // All bounds are told before any is pushed, so that those not yet pushed can be implied.
    for (int id = 1; id <= 24; ++id) {
      const int var = pick(1, 7), r = pick(-6, 6);
      if (pick(0, 1) == 0) {
        const int d = pick(0, 1);
        s.tell_lower_bound(id, var, DNumber(q(r), q(d)));
        ck.told[id] = {var, RangeConstraint::LOWER, r, d};
      } else {
        const int d = -pick(0, 1);
        s.tell_upper_bound(id, var, DNumber(q(r), q(d)));
        ck.told[id] = {var, RangeConstraint::UPPER, r, d};
      }
    }
    for (int step = 0; step < 8; ++step) {
      const int id = pick(1, 24);
      if (!s.constraints_.at(id).inactive) continue;
      // A conflict merely ends the round; the implications recorded so far are still checked.
      if (!s.push_constraint(id) || !s.check()) break;
    }
    for (size_t i = 0; i < s.num_implications_; ++i) {
      proof::Proof* p = s.get_implication_proof(i);
      const auto* imp = dynamic_cast<const LaCombImp*>(p);
      ASSERT_NE(imp, nullptr) << seed;
      const int c = s.implications_[i].constraint;
      EXPECT_EQ(imp->cid, c);
      // Otherwise ids from earlier proofs would be held against this implication's reason.
      ck.used.clear();
      EXPECT_TRUE(ck.entails(imp->premise, c)) << seed << " " << c;
      const auto& reason = s.implications_[i].reason;
      for (int u : ck.used) {
        EXPECT_NE(std::find(reason.begin(), reason.end(), u), reason.end())
            << seed << " " << c;
      }
      // A first reason on another variable shows that a row was involved, not just a stronger
      // bound on the same variable.
      through_rows += ck.told.at(reason[0]).var != ck.told.at(c).var;
      p->release();
    }
  }
  EXPECT_GT(through_rows, 20);
}

TEST(LaProof, CompositesReleaseTheirPremisesOnce) {
  auto* shared = new LaHyp(1, 0);
  // The composite takes over the creation reference, so this second one keeps the node readable
  // after the tree is gone.
  shared->retain();  // held by the test as well
  const QNumber two(2);
  auto* comb = new LaComb(nullptr, shared, &two, new LaHyp(2, 1));
  auto* neq = new LaNeq(3, comb, new LaHyp(3, 1));
  // Releasing the root cascades through the combination to the shared leaf; a count of 1 then
  // proves that it was released exactly once.
  neq->release();
  EXPECT_EQ(shared->refcount(), 1u);
  shared->release();
  EXPECT_EQ(LaComb::one, QNumber(1));
}

}  // namespace
}  // namespace drvk::la
