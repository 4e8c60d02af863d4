// The circuits on binary32 and binary64 against the machine's arithmetic
// under each rounding mode (fesetround).

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/theory/fp/fpcircuits.h"
#include "engine/theory/fp/fpconstword.h"

namespace drvk::fp {
namespace {

using U = unsigned __int128;
using CW = ConstWordBuilder::W;

// Indexed by the circuits' rounding mode number, so the order must stay even, zero, up, down. A
// swap would compare results of different modes.
const int kModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

template <class F, class I>
std::vector<I> words(std::uint64_t seed, unsigned n) {
  std::vector<I> out;
  const F specials[] = {0.0f,
                        -0.0f,
                        1.0f,
                        -1.5f,
                        3.0f,
                        0.1f,
                        INFINITY,
                        -INFINITY,
                        NAN,
                        std::numeric_limits<F>::min(),
                        std::numeric_limits<F>::denorm_min(),
                        std::numeric_limits<F>::max(),
                        -std::numeric_limits<F>::max()};
  for (F v : specials) {
    I w;
    std::memcpy(&w, &v, sizeof w);
    out.push_back(w);
  }
  std::uint64_t s = seed;
  for (unsigned i = 0; i < n; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat with short periods, so higher bits are mixed in. For
    // 32-bit words the cast keeps the low half.
    out.push_back(static_cast<I>(s ^ (s >> 29)));
  }
  return out;
}

// Runs all 133 * 133 = 17689 ordered pairs under each mode. The format f must describe F, because
// the same bits are read as a machine number and as a circuit word.
template <class F, class I>
void compare(FpFormat f, std::uint64_t seed) {
  ConstWordBuilder b;
  FpCircuits<ConstWordBuilder> c(b);
  const std::vector<I> ws = words<F, I>(seed, 120);
  auto nan = [](F v) { return std::isnan(v); };
  for (int rm = 0; rm < 4; ++rm) {
    const CW R = ConstWordBuilder::mk(static_cast<unsigned>(rm), 2);
    for (I a : ws) {
      F x;
      std::memcpy(&x, &a, sizeof x);
      const CW A = ConstWordBuilder::mk(a, f.width());
      for (I bw : ws) {
        F y;
        std::memcpy(&y, &bw, sizeof y);
        const CW B = ConstWordBuilder::mk(bw, f.width());
        std::fesetround(kModes[rm]);
        // The volatile operands have to be read at run time, so the results cannot be computed in
        // advance under the default mode. Rounding to nearest is restored before the circuits and
        // the test macros run.
        volatile F vx = x, vy = y;
        const F want[4] = {vx + vy, vx - vy, vx * vy, vx / vy};
        std::fesetround(FE_TONEAREST);
        // Must keep the order of want, since k pairs the two arrays. Subtraction is add with the
        // last flag set.
        const CW got[4] = {c.add(R, rm, A, B, f, false),
                           c.add(R, rm, A, B, f, true), c.mul(R, rm, A, B, f),
                           c.div(R, rm, A, B, f)};
        for (int k = 0; k < 4; ++k) {
          F g;
          const I gw = static_cast<I>(got[k].v);
          std::memcpy(&g, &gw, sizeof g);
          // A NaN matches any NaN, because the machine's sign and payload need not be those of the
          // circuits' single NaN word.
          if (nan(want[k])) {
            EXPECT_TRUE(nan(g)) << k << " " << x << " " << y;
            continue;
          }
          I ww;
          std::memcpy(&ww, &want[k], sizeof ww);
          // Comparing bits instead of values also tells -0 from +0.
          EXPECT_EQ(gw, ww)
              << "op " << k << " rm " << rm << " " << x << " " << y;
        }
      }
      std::fesetround(kModes[rm]);
      volatile F vx = x;
      const F r = std::sqrt(vx);
      std::fesetround(FE_TONEAREST);
      const I gw = static_cast<I>(c.sqrt(R, rm, A, f).v);
      F g;
      std::memcpy(&g, &gw, sizeof g);
      if (nan(r)) {
        EXPECT_TRUE(nan(g));
      } else {
        I ww;
        std::memcpy(&ww, &r, sizeof ww);
        EXPECT_EQ(gw, ww) << "sqrt rm " << rm << " " << x;
      }
    }
  }
}

TEST(FpCircuitsHardware, Binary32AndBinary64) {
  compare<float, std::uint32_t>({8, 23}, 3);
  compare<double, std::uint64_t>({11, 52}, 5);
}

}  // namespace
}  // namespace drvk::fp

namespace drvk::fp {
namespace {

TEST(FpCircuitsHardware, CanonicalNan) {
  ConstWordBuilder b;
  FpCircuits<ConstWordBuilder> c(b);
  // The expected word has the sign set, all exponent bits set and the fraction equal to 1. The
  // same pattern is expected for binary64 below.
  EXPECT_EQ(static_cast<std::uint64_t>(c.nan_word({8, 23}).v), 0xFF800001u);
  EXPECT_EQ(static_cast<std::uint64_t>(c.nan_word({11, 52}).v),
            0xFFF0000000000001ull);
}

}  // namespace
}  // namespace drvk::fp
