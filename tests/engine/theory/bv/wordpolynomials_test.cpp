/*
 * Checks that bit-vector terms with the same polynomial modulo two to the width are matched with
 * each other, first on the form table alone and then through two bit-blasters. The table tests
 * build terms in a small fixture and walk them bottom-up, so a term is looked up after its
 * children. One test uses fixed pairs, another random terms compared by exhaustive evaluation, and
 * the last looks at the literals that the bit-blasters return.
 */
#include "engine/theory/bv/wordpolynomials.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/aigwordclausifier.h"
#include "engine/theory/bv/wordclausifier.h"
#include "tests/engine/theory/bv/bvvalue.h"

namespace drvk::bv {
namespace {

// The manager is declared first because the other two members are built from its address. It also
// points back at the simplifier, so an object must stay where it was built.
struct RingTerms {
  TermManager mgr;
  StdTermSimplifier simp{&mgr};
  WordPolynomials polys{&mgr};
  std::vector<const Term_*> vars;

  explicit RingTerms(std::uint64_t w) {
    mgr.simplifier = &simp;
    for (const char* n : {"x", "y", "z"})
      vars.push_back(mgr.make_named_variable(n, mgr.get_bv_type(w)));
  }
  const Term_* x() const { return vars[0]; }
  const Term_* y() const { return vars[1]; }
  const Term_* z() const { return vars[2]; }
  // The default width fits only the 4-bit fixture; the 3-bit test passes its own.
  const Term_* num(int v, std::uint64_t w = 4) { return mgr.make_bv_number(v, w); }

  // find_equal on the ring sub-terms of `t` children first, as a
  // bit-blaster meets them; the answer for `t` itself.
  const Term_* visit(const Term_* t) {
    for (const Term_* c : *t) visit(c);
    // Null means either a term outside the ring or a ring term with no earlier equal; callers
    // cannot tell which.
    return polys.is_ring_term(t) ? polys.find_equal(t) : nullptr;
  }
};

// Terms equal up to bracketing, order, and the ring identities of bvsub,
// bvneg, bvnot and bvshl by numerals are found equal.
TEST(WordPolynomials, FindsTermsEqualInTheRing) {
  struct Case {
    const char* what;
    const Term_* (*a)(RingTerms&);
    const Term_* (*b)(RingTerms&);
  };
  // The bvnot pair rests on ~t = -t - 1. With x = 3 and y = 5 in 4 bits, ~(3 + 5) is 7, and -5 -
  // (3 + 1) = -9 is also 7 modulo 16.
  const Case cases[] = {
      {"sums", [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_add(m.make_bv_add(r.x(), r.y()), r.z()); },
       [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_add(r.z(), m.make_bv_add(r.y(), r.x())); }},
      {"products", [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_mul(m.make_bv_mul(r.x(), r.y()), r.z()); },
       [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_mul(r.y(), m.make_bv_mul(r.z(), r.x())); }},
      {"bvnot", [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_not(m.make_bv_add(r.x(), r.y())); },
       [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_sub(m.make_bv_neg(r.y()), m.make_bv_add(r.x(), r.num(1))); }},
      {"shift", [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_lshl(m.make_bv_mul(r.x(), r.y()), r.num(1)); },
       [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_mul(m.make_bv_add(r.y(), r.y()), r.x()); }},
      {"distributed", [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_mul(r.x(), m.make_bv_add(r.y(), r.num(3))); },
       [](RingTerms& r) { auto& m = r.mgr; return m.make_bv_add(m.make_bv_mul(r.y(), r.x()), m.make_bv_mul(r.num(3), r.x())); }},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps the forms of earlier cases out, so the first visit of
    // `a` has to find nothing.
    RingTerms r(4);
    const Term_* a = c.a(r);
    const Term_* b = c.b(r);
    EXPECT_EQ(r.visit(a), nullptr) << c.what;
    // Construction may already yield one term for both sides, and then there is no second term to
    // match.
    if (a != b) { EXPECT_EQ(r.visit(b), a) << c.what; }
    // Once `a` is forgotten, `b` is the term of the form.
    r.polys.forget(a);
    EXPECT_EQ(r.visit(b), nullptr) << c.what;
  }
}

// Whatever find_equal answers is equal in every model: random ring terms
// over three 3-bit variables and a non-ring atom, brute force.
TEST(WordPolynomials, AnswersAreEqualInEveryModel) {
  std::mt19937 rng(7);
  int shared = 0;
  for (int round = 0; round < 20; ++round) {
    RingTerms r(3);
    std::vector<const Term_*> pool = r.vars;
    // The conjunction depends on x and y but has to be treated as opaque, so ring terms over it
    // test that the two are not confused.
    pool.push_back(r.mgr.make_bv_and(r.x(), r.y()));
    for (int i = 0; i < 60; ++i) {
      const Term_* a = pool[rng() % pool.size()];
      const Term_* b = pool[rng() % pool.size()];
      auto& m = r.mgr;
      switch (rng() % 8) {
        case 0: pool.push_back(m.make_bv_add(a, b)); break;
        case 1: pool.push_back(m.make_bv_sub(a, b)); break;
        case 2: pool.push_back(m.make_bv_mul(a, b)); break;
        case 3: pool.push_back(m.make_bv_neg(a)); break;
        case 4: pool.push_back(m.make_bv_not(a)); break;
        // Amounts run from 0 to 3, and a shift by 3 reaches the full width, which leaves zero.
        case 5: pool.push_back(m.make_bv_lshl(a, r.num(rng() % 4, 3))); break;
        case 6: pool.push_back(m.make_bv_mul(r.num(rng() % 8, 3), a)); break;
        default: pool.push_back(m.make_bv_add(a, r.num(rng() % 8, 3))); break;
      }
    }
    for (const Term_* t : pool) {
      const Term_* e = r.visit(t);
      if (e == nullptr) continue;
      ++shared;
      for (std::uint64_t v = 0; v < 512; ++v) {
        // Nine bits of v hold the three values: v = 350 gives x = 6, y = 3 and z = 5. The last
        // shift needs no mask because v stays below 512.
        const std::vector<std::uint64_t> vals{v & 7, (v >> 3) & 7, v >> 6};
        ASSERT_EQ(testing::bv_value(r.mgr, t, r.vars, vals),
                  testing::bv_value(r.mgr, e, r.vars, vals))
            << t->to_str() << " and " << e->to_str();
      }
    }
  }
  // Without this bound, a table that never found anything would pass.
  EXPECT_GT(shared, 20);
}

class NullSink : public ClauseSink {
 public:
  BvLit new_atom() override { return next++; }
  bool get_proxy(const Term_*, BvLit*) override { return false; }
  // Drops the clause but still empties the literal buffer, so the next clause starts clean.
  void add_clause() override { lits.clear(); }
  BvLit next = 2;
};

// Both bit-blasters give an equality of two bracketings of one product a
// constant true literal; a retracted term no longer lends its bits.
TEST(WordPolynomials, BitBlastersShareTheBits) {
  Configuration cfg;
  RingTerms r(8);
  auto& m = r.mgr;
  const Term_* a = m.make_bv_mul(m.make_bv_mul(r.x(), r.y()), r.z());
  const Term_* b = m.make_bv_mul(m.make_bv_mul(r.z(), r.x()), r.y());
  // If both bracketings were one term, the equality below would hold trivially and show nothing
  // about shared bits.
  ASSERT_NE(a, b);
  const Term_* eq = m.make_equal(a, b);
  NullSink sink;
  WordClausifier wc(&m, &cfg.theory.bv);
  AigWordClausifier ac(&m, &cfg.theory.bv, false);
  for (WordClausifierInterface* bb : {static_cast<WordClausifierInterface*>(&wc),
                                      static_cast<WordClausifierInterface*>(&ac)}) {
    bb->bit_blast(a, &sink);
    bb->retract_upto(a);
    ASSERT_FALSE(bb->is_cached(a));
    // Blasts `b` while `a` is retracted. The equality holds only when x is 0, so a constant true
    // here would be wrong. The next check then blasts `a` again, which now has to meet the bits of
    // `b`.
    EXPECT_NE(bb->bit_blast(m.make_equal(b, m.make_bv_add(b, r.x())), &sink), l_true);
    EXPECT_EQ(bb->bit_blast(eq, &sink), l_true);
  }
}

}  // namespace
}  // namespace drvk::bv
