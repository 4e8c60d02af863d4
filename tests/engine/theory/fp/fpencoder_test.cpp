// The encoder's framework and the floating-point and bit-vector link:
// fresh names, side conditions, retraction, refusals, and the link's
// bookkeeping over backtrack points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/terminationtest.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpbvcombination.h"
#include "engine/theory/fp/fpbvencoder.h"
#include "engine/theory/fp/fpbvlazysolver.h"
#include "engine/theory/fp/fpconstword.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/utils/numbers.h"

namespace drvk::fp {
namespace {

// Terms of the problem are built in src and their encodings live in tgt. Members are constructed
// in declaration order and enc takes the addresses of src, tgt and cfg, so it must stay declared
// after them. Because enc sees the settings through a pointer, a test may still change them after
// construction.
struct EncoderFixture {
  Configuration cfg;
  TermManager src, tgt;
  FpBvEncoder enc{&src, &tgt, &cfg.theory.fp};
  // Output of get_bv_encoding. A call replaces the contents instead of appending, so conditions
  // wanted later must be copied out first.
  std::vector<const Term_*> side;
  const Term_* var(const char* name, const Type* t) {
    return src.make_constant(src.make_symbol(name, t));
  }
  std::string name(const Term_* t) { return t->to_shallow_str(); }
};

TEST(FpBvEncoder, FreshNamesSideConditionsAndCache) {
  EncoderFixture f;
  const Type* h = f.src.get_fp_type(5, 10);
  const Term_* x = f.var("x", h);
  const Term_* rm = f.var("rm", f.src.get_fprounding_type());
  const Term_* b = f.var("b", f.src.get_bv_type(8));
  // rm and x both occur twice in the atom, so the checks below also show that a leaf gets one
  // word, not one per occurrence.
  const Term_* sum =
      f.src.make_fp_add(rm, x, f.src.make_fp_from_ubv(5, 10, rm, b));
  const Term_* atom = f.src.make_fp_lt(sum, x);
  const Term_* e = f.enc.get_bv_encoding(atom, &f.side);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(f.side.size(), 1u);  // the NaN condition of x
  // One counter for the words of floating-point and bit-vector leaves.
  EXPECT_EQ(f.name(f.enc.get_cached(x)), ".fp.f1");
  EXPECT_EQ(f.name(f.enc.get_cached(b)), ".fp.bv2");
  // Rounding modes are numbered apart: rm gets 1 although 1 and 2 are already taken in the shared
  // counter.
  EXPECT_EQ(f.name(f.enc.get_cached(rm)), ".fp.r1");
  std::vector<const Term_*> fresh;
  // Each new bit-vector leaf is handed out once. The first call reports b, and later calls return
  // false until another leaf is encoded.
  ASSERT_TRUE(f.enc.get_new_bv_terms(fresh));
  EXPECT_EQ(fresh, std::vector<const Term_*>{b});
  EXPECT_FALSE(f.enc.get_new_bv_terms(fresh));
  EXPECT_FALSE(f.enc.get_new_bv_terms(fresh));
  // Cached: the same encoding, no new side condition.
  EXPECT_EQ(f.enc.get_bv_encoding(atom, &f.side), e);
  // The vector still held the condition of x from the first call, so finding it empty shows that a
  // cached atom clears it.
  EXPECT_TRUE(f.side.empty());
  // Retracting the atom forgets what its first encoding made.
  f.enc.retract_upto(atom);
  // The second retraction finds nothing left to forget and must be harmless.
  f.enc.retract_upto(atom);
  EXPECT_EQ(f.enc.get_cached(atom), nullptr);
  EXPECT_EQ(f.enc.get_cached(x), nullptr);
  f.enc.get_bv_encoding(atom, &f.side);
  // Retraction does not wind the counter back: 1 and 2 went to x and b, so x now gets 3. A reused
  // number would give two different words the same name.
  EXPECT_EQ(f.name(f.enc.get_cached(x)), ".fp.f3");
  // A term encoded inside the atom goes with the atom only: retracted on
  // its own, the atom's leaves would get second words.
  f.enc.retract_upto(x);
  EXPECT_EQ(f.name(f.enc.get_cached(x)), ".fp.f3");
  EXPECT_NE(f.enc.get_cached(atom), nullptr);
}

TEST(FpBvEncoder, RefusalsNameTheirCause) {
  EncoderFixture f;
  const Term_* i = f.var("i", f.src.get_int_type());
  const Term_* j = f.var("j", f.src.get_int_type());
  try {
    // The message names j although i is the first operand, so the expected text fixes which of the
    // two leaves is reported.
    f.enc.get_bv_encoding(f.src.make_equal(i, j), &f.side);
    // ADD_FAILURE records the error without leaving the test, so the later refusals are still
    // tried.
    ADD_FAILURE() << "integer equality encoded";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "unsupported: j");
  }
  // Takes effect although enc already exists, since enc reads the settings through its pointer.
  f.cfg.theory.fp.minmax_zero_mode = 7;
  const Term_* x = f.var("x", f.src.get_fp_type(8, 23));
  try {
    // The same encoder has just thrown for the integers. Getting the min/max message here shows
    // that it stays usable after a refusal.
    f.enc.get_bv_encoding(f.src.make_fp_isnan(f.src.make_fp_min(x, x)),
                          &f.side);
    ADD_FAILURE() << "unknown min/max mode accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "unknown semantics for fp.min/fp.max");
  }
  const Term_* wide = f.var("t", f.src.get_fp_type(40, 3));
  try {
    f.enc.get_bv_encoding(f.src.make_fp_isnan(wide), &f.side);
    ADD_FAILURE() << "a 40-bit exponent accepted";
  } catch (const Exception& e) {
    // Only part of the message is matched, so the rest of its text may vary with the format.
    EXPECT_NE(std::string(e.what()).find("unsupported floating-point format"),
              std::string::npos);
  }
}

// Circuits built as terms fold over literals to the values the constant
// evaluation gives.
TEST(FpBvEncoder, LiteralOperandsFoldToTheEvaluatedValue) {
  EncoderFixture f;
  ConstWordBuilder cb;
  FpCircuits<ConstWordBuilder> c(cb);
  // One sign, three exponent and two fraction bits make 6-bit words, hence the 64 patterns below.
  const FpFormat fmt{3, 2};
  // The order must match the rounding mode numbers of the circuits, because rm serves both as
  // index here and as the value of the word R.
  const Term_* rms[4] = {
      f.src.make_fprounding_even(), f.src.make_fprounding_zero(),
      f.src.make_fprounding_plus_inf(), f.src.make_fprounding_minus_inf()};
  // The strides give 22 values of a and 13 of b, so 1144 cases with the four modes. They include
  // zeros and NaNs: b = 0 makes y zero and the outer operation a division by zero.
  for (unsigned a = 0; a < 64; a += 3)
    for (unsigned b = 0; b < 64; b += 5)
      for (unsigned rm = 0; rm < 4; ++rm) {
        const Term_* x = f.src.make_fp_bits_number(QNumber(long(a)), 3, 2);
        const Term_* y = f.src.make_fp_bits_number(QNumber(long(b)), 3, 2);
        const Term_* e = f.enc.get_bv_encoding(
            f.src.make_fp_div(rms[rm], f.src.make_fp_mul(rms[rm], x, y), y),
            &f.side);
        QNumber got;
        // Succeeds only if the whole nested circuit folded to one literal. It is an ASSERT because
        // got has no meaning otherwise.
        ASSERT_TRUE(f.tgt.is_number(e->get_symbol(), &got));
        QNumber xv, yv;
        // The operands are read back from the cache, which the encoding above has filled, instead
        // of being taken from a and b. The expected value then starts from the very words that the
        // encoder used.
        f.tgt.is_number(f.enc.get_cached(x)->get_symbol(), &xv);
        f.tgt.is_number(f.enc.get_cached(y)->get_symbol(), &yv);
        // Here only the word R carries the rounding mode; the plain integer argument of mul and
        // div is -1.
        const auto R = ConstWordBuilder::mk(rm, 2);
        const auto want =
            c.div(R, -1,
                  c.mul(R, -1, ConstWordBuilder::mk(xv.get_long(), 6),
                        ConstWordBuilder::mk(yv.get_long(), 6), fmt),
                  ConstWordBuilder::mk(yv.get_long(), 6), fmt);
        EXPECT_EQ(got.get_long(), static_cast<long>(want.v)) << a << " " << b;
      }
}

// Plays either side of the link: it logs the terms it is told and answers every request for bits
// with the same two literals.
struct Listener : FpBvCombListener {
  std::vector<const Term_*> told;
  std::vector<bv::BvLit> bits{5, -6};
  void set_fp_bv_combination(FpBvCombination*) override {}
  void fp_bv_comb_notify_tell(const Term_* t) override { told.push_back(t); }
  // Appends to out and leaves earlier contents alone, so clearing the vector is up to the caller.
  bool fp_bv_comb_get_bits(const Term_*, std::vector<bv::BvLit>& out) override {
    out.insert(out.end(), bits.begin(), bits.end());
    return true;
  }
};

// Logs each retraction before passing it on, which makes the order of retractions visible while
// the real bookkeeping still runs.
struct Recorder : FpBvDpllCombination {
  using FpBvDpllCombination::FpBvDpllCombination;
  std::vector<const Term_*> retracted;
  void retract_term(const Term_* t) override {
    retracted.push_back(t);
    FpBvDpllCombination::retract_term(t);
  }
};

TEST(FpBvDpllCombination, OwnersBitsAndBacktrackPoints) {
  TermManager m;
  Recorder comb(&m, nullptr, nullptr);
  Listener fpl, bvl;
  comb.set_fp_listener(&fpl);
  comb.set_bv_listener(&bvl);
  auto var = [&](const char* n, const Type* t) {
    return m.make_constant(m.make_symbol(n, t));
  };
  const Term_* u = var("u", m.get_bv_type(2));
  const Term_* x = var("x", m.get_fp_type(5, 10));
  const Term_* r = var("r", m.get_fprounding_type());
  const Term_* i = var("i", m.get_int_type());
  // Told before the first backtrack point, so none of the pops below retracts u.
  comb.tell_term(u);
  comb.push_backtrack_point();
  comb.tell_term(x);
  comb.push_backtrack_point();
  comb.tell_term(r);  // a rounding mode is the floating-point side's
  comb.tell_term(i);  // no owner: trailed only
  EXPECT_EQ(bvl.told, std::vector<const Term_*>{u});
  EXPECT_EQ(fpl.told, (std::vector<const Term_*>{x, r}));
  std::vector<bv::BvLit> got;
  comb.get_bits(x, got);
  EXPECT_EQ(got, (std::vector<bv::BvLit>{5, -6}));
  got.push_back(9);  // a copy
  // got holds three literals at this point. Size 2 afterwards shows that get_bits replaces the
  // contents and that the added 9 did not reach the stored bits.
  comb.get_bits(x, got);
  EXPECT_EQ(got.size(), 2u);
  comb.pop_backtrack_point();
  // The trail is u | x | r, i, and the pop undoes the last segment from its newest entry. The
  // integer i is retracted too, although no listener was told of it.
  EXPECT_EQ(comb.retracted, (std::vector<const Term_*>{i, r}));
  // A segment without terms retracts nothing.
  comb.push_backtrack_point();
  comb.pop_backtrack_point();
  EXPECT_EQ(comb.retracted.size(), 2u);
  comb.pop_backtrack_point();
  EXPECT_EQ(comb.retracted, (std::vector<const Term_*>{i, r, x}));
  // The bits of x went with its retraction, so the two literals left in got are replaced by
  // nothing, while u still has its own.
  comb.get_bits(x, got);
  EXPECT_TRUE(got.empty());
  comb.get_bits(u, got);
  EXPECT_EQ(got.size(), 2u);
  // From here on even a term that was told before is refused.
  comb.set_supported(false);
  try {
    comb.tell_term(u);
    ADD_FAILURE() << "told while unsupported";
  } catch (const FpBvCombination::error& e) {
    EXPECT_EQ(std::string(e.what()),
              "FP<->BV combination unsupported by the current configuration");
  }
}

// A check stopped while an atom is told to the private bit-vector solver
// tells it again at the next check: the atom kept its encoding, the next
// check skipped it, and x was taken for a NaN equal to itself.
TEST(FpBvLazySolver, AnAtomStoppedWhileToldIsToldAgain) {
  // Throws once, at the call that takes left from 1 to 0; with left at 0 it lets every call pass.
  // The counter is mutable because the call operator is const.
  struct StopOnce : TerminationTest {
    mutable int left = 0;
    void operator()() const override {
      if (left > 0 && --left == 0) throw terminated("stop");
    }
  };
  // Moves the stop from the first poll to the twelfth. If a check polls fewer times than that, it
  // is not stopped and must give the right answer directly.
  for (int at = 1; at <= 12; ++at) {
    Configuration cfg;
    TermManager m;
    FpBvLazySolver s(&cfg.theory.fp, &m);
    StopOnce stop;
    s.set_termination_test(&stop);
    const Term_* x = m.make_constant(m.make_symbol("x", m.get_fp_type(3, 3)));
    const Term_* nan = m.make_fp_isnan(x);
    // fp.eq is false on a NaN, so this atom contradicts nan. If either atom were lost, the rest
    // would be satisfiable.
    const Term_* self = m.make_fp_equal(x, x);
    for (const Term_* a : {nan, self}) {
      s.tell_atom(a);
      s.assume(TheoryLit(a, false));
    }
    // Armed only after the atoms are told and assumed, so the stop falls inside check.
    stop.left = at;
    bool stopped = false;
    try {
      EXPECT_FALSE(s.check(false)) << at;
    } catch (const TerminationTest::terminated&) {
      stopped = true;
    }
    // The counter has run down to 0, so this second check cannot be stopped again.
    if (stopped) { EXPECT_FALSE(s.check(false)) << "after a stop at " << at; }
  }
}

// The adapter by "theory.fp.mode": the lazy solver refuses the link, the
// interval solver takes no part in it, and the listener calls reach only a
// solver that takes part in the link.
TEST(FPSolverInterface, ModesAndTheLink) {
  Configuration cfg;
  TermManager m;
  DpllSolver dpll(&cfg.dpll, &m);
  TermManager other;
  FpBvDpllCombination comb(&m, &dpll, nullptr);
  const Term_* x = m.make_constant(m.make_symbol("x", m.get_fp_type(8, 23)));
  for (int mode : {0, 1, 2}) {
    // Set before the adapter is built, with a new adapter for each mode, so no solver is carried
    // over from the mode before.
    cfg.theory.fp.mode = mode;
    FPSolverInterface fp(&cfg.theory.fp, &m, &dpll);
    EXPECT_STREQ(fp.get_name(), "fp");
    // The 7 is a marker: if it is still alone after the call, the bits were not touched.
    std::vector<bv::BvLit> bits{7};
    if (mode == 0) {
      try {
        fp.set_fp_bv_combination(&comb);
        ADD_FAILURE() << "the lazy solver took the link";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Lazy FPBV solver doesn't support FP<->BV combination");
      }
    } else if (mode == 2) {
      fp.set_fp_bv_combination(&comb);
      fp.fp_bv_comb_notify_tell(x);
      EXPECT_FALSE(fp.fp_bv_comb_get_bits(x, bits));
      EXPECT_EQ(bits, std::vector<bv::BvLit>{7});
      // Staying out of the link does not stop the interval solver from owning floating-point
      // atoms.
      EXPECT_TRUE(fp.tell_atom(m.make_fp_isnan(x)).owned);
    } else {
      fp.set_fp_bv_combination(&comb);
      fp.fp_bv_comb_notify_tell(x);
      // Without the marker the count below is that of x alone: 1 sign, 8 exponent and 23 fraction
      // bits make 32.
      bits.clear();
      EXPECT_TRUE(fp.fp_bv_comb_get_bits(x, bits));
      EXPECT_EQ(bits.size(), 32u);
    }
  }
}

}  // namespace
}  // namespace drvk::fp
