// Reference values, random terms and external solvers shared by the
// tests of both bit-blasters.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmp.h>

#include "engine/terms/termmanager.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/utils/numbers.h"

namespace drvk::bv::testing {

// The full-width case is separate because shifting a 64-bit value by 64 is undefined in C++.
// mask(4) is 15, and any w from 64 up gives all ones.
inline std::uint64_t mask(unsigned w) {
  return w >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << w) - 1;
}

// Reads the low w bits as two's complement by subtracting 2^w when the top bit is set: sval(9, 4)
// is 9 - 15 - 1 = -7. It needs w >= 1 and no bits of v above w, since those are not masked off
// here.
inline std::int64_t sval(std::uint64_t v, unsigned w) {
  return (v >> (w - 1)) & 1 ? static_cast<std::int64_t>(v) -
                                  static_cast<std::int64_t>(mask(w)) - 1
                            : static_cast<std::int64_t>(v);
}

// Reduces an exact result to its w-bit pattern. The copy is there because trim works in place. The
// sub entry below passes negative differences such as 1 - 2, so the reduction has to wrap them: at
// 4 bits that is 15.
inline std::uint64_t low(const QNumber& q, unsigned w) {
  QNumber t = q;
  BVNumber::trim(t, w);
  return static_cast<std::uint64_t>(t.get_long());
}

// The reference value of each binary operator, computed with the engine's
// number helpers; a zero divisor gives what div_by_zero_mode 0 defines.
struct BinOp {
  const char* name;
  const Term_* (TermManager::*make)(const Term_*, const Term_*);
  // Called as (width, a, b) with both operands given as unsigned patterns of that width. The
  // result is a pattern too: 0 or 1 for predicates, and 2 * width bits for concat.
  std::function<std::uint64_t(unsigned, std::uint64_t, std::uint64_t)> ref;
  // 6 for multiplication and the four division operators, 8 for the rest.
  unsigned max_width;
  bool divides;
};

inline std::vector<BinOp> binary_ops() {
  using TM = TermManager;
  // The value passes through a signed long, so a pattern with bit 63 set would turn negative; at
  // the widths of this table that cannot happen.
  auto q = [](std::uint64_t v) { return QNumber(static_cast<long>(v)); };
  // Hands bit_op two versions of the same operation, the number helper's own function and the GMP
  // routine, and trims what comes back.
  auto bits = [q](auto f, auto g) {
    return [q, f, g](unsigned w, std::uint64_t a, std::uint64_t b) {
      QNumber out;
      BVNumber::bit_op(q(a), q(b), f, g, &out);
      return low(out, w);
    };
  };
  // Division by zero gives all ones, and urem below returns the dividend, so a = q * b + r still
  // holds for b = 0.
  auto udiv = [](unsigned w, std::uint64_t a, std::uint64_t b) {
    return b == 0 ? mask(w) : a / b;
  };
  auto urem = [](unsigned, std::uint64_t a, std::uint64_t b) {
    return b == 0 ? a : a % b;
  };
  auto sdiv = [q](unsigned w, std::uint64_t a, std::uint64_t b) {
    // With a zero divisor the result depends on the sign of the dividend: 1 for a negative one,
    // and all ones, that is -1, otherwise. At 4 bits, 9 (-7) gives 1 and 3 gives 15.
    if (b == 0) return sval(a, w) < 0 ? std::uint64_t{1} : mask(w);
    QNumber out;
    BVNumber::sdiv(w, q(a), q(b), &out);
    return low(out, w);
  };
  auto srem = [](unsigned w, std::uint64_t a, std::uint64_t b) {
    if (b == 0) return a;
    // C++ truncates signed division toward zero, so the remainder takes the sign of the dividend,
    // as bvsrem requires. At 4 bits, 9 and 2 are -7 and 2: the remainder is -1, masked to 15.
    const std::int64_t r = sval(a, w) % sval(b, w);
    return static_cast<std::uint64_t>(r) & mask(w);
  };
  auto shift = [q](bool left) {
    return [q, left](unsigned w, std::uint64_t a, std::uint64_t b) {
      QNumber out;
      if (left)
        BVNumber::lshl(w, q(a), q(b), &out);
      else
        BVNumber::lshr(w, q(a), q(b), &out);
      return low(out, w);
    };
  };
  auto ashr = [](unsigned w, std::uint64_t a, std::uint64_t b) {
    const std::int64_t s = sval(a, w);
    // An amount of w or more leaves only copies of the sign bit, and handling it apart keeps the
    // C++ shift amount in range. At 4 bits, 8 (-8) shifted by 1 is -4, pattern 12.
    const std::int64_t r = b >= w ? (s < 0 ? -1 : 0) : s >> b;
    return static_cast<std::uint64_t>(r) & mask(w);
  };
  // Turns a C++ comparison into the 0 or 1 used as the reference value of a predicate.
  auto pred = [](auto f) {
    return [f](unsigned w, std::uint64_t a, std::uint64_t b) {
      return std::uint64_t{f(w, a, b) ? 1u : 0u};
    };
  };
  return {
      {"and", &TM::make_bv_and, bits(&BVNumber::bit_and_l, &mpz_and), 8, false},
      {"or", &TM::make_bv_or, bits(&BVNumber::bit_or_l, &mpz_ior), 8, false},
      {"xor", &TM::make_bv_xor, bits(&BVNumber::bit_xor_l, &mpz_xor), 8, false},
      {"add", &TM::make_bv_add,
       [q](unsigned w, std::uint64_t a, std::uint64_t b) {
         return low(q(a) + q(b), w);
       },
       8, false},
      {"sub", &TM::make_bv_sub,
       [q](unsigned w, std::uint64_t a, std::uint64_t b) {
         return low(q(a) - q(b), w);
       },
       8, false},
      {"mul", &TM::make_bv_mul,
       [q](unsigned w, std::uint64_t a, std::uint64_t b) {
         return low(q(a) * q(b), w);
       },
       6, false},
      {"udiv", &TM::make_bv_udiv, udiv, 6, true},
      {"urem", &TM::make_bv_urem, urem, 6, true},
      {"sdiv", &TM::make_bv_sdiv, sdiv, 6, true},
      {"srem", &TM::make_bv_srem, srem, 6, true},
      {"shl", &TM::make_bv_lshl, shift(true), 8, false},
      {"lshr", &TM::make_bv_lshr, shift(false), 8, false},
      {"ashr", &TM::make_bv_ashr, ashr, 8, false},
      {"ult", &TM::make_bv_ult,
       pred([](unsigned, std::uint64_t a, std::uint64_t b) { return a < b; }),
       8, false},
      {"ule", &TM::make_bv_ule,
       pred([](unsigned, std::uint64_t a, std::uint64_t b) { return a <= b; }),
       8, false},
      {"slt", &TM::make_bv_slt,
       pred([](unsigned w, std::uint64_t a, std::uint64_t b) {
         // The patterns must be read as signed first: at 4 bits 15 is below 1, since it stands for
         // -1.
         return sval(a, w) < sval(b, w);
       }),
       8, false},
      {"sle", &TM::make_bv_sle,
       pred([](unsigned w, std::uint64_t a, std::uint64_t b) {
         return sval(a, w) <= sval(b, w);
       }),
       8, false},
      {"comp", &TM::make_bv_comp,
       pred([](unsigned, std::uint64_t a, std::uint64_t b) { return a == b; }),
       8, false},
      {"eq", &TM::make_equal,
       pred([](unsigned, std::uint64_t a, std::uint64_t b) { return a == b; }),
       8, false},
      {"concat", &TM::make_bv_concat,
       [](unsigned w, std::uint64_t a, std::uint64_t b) {
         // The first operand takes the upper half, so at width 4 the operands 1 and 2 give 1 * 16
         // + 2 = 18.
         return (a << w) | b;
       },
       8, false},
  };
}

// One operand at a time. The width is passed to make as well as to ref because indices and
// numerals are derived from it, and the result may have another width than the operand: three bits
// more for the extensions, w - w / 2 bits for extract.
struct UnaryOp {
  const char* name;
  std::function<const Term_*(TermManager&, const Term_*, unsigned)> make;
  std::function<std::uint64_t(unsigned, std::uint64_t)> ref;
};

// The unary and indexed operators, and shifts and products by numerals.
inline std::vector<UnaryOp> unary_ops() {
  return {
      {"not",
       [](TermManager& m, const Term_* x, unsigned) {
         return m.make_bv_not(x);
       },
       [](unsigned w, std::uint64_t a) { return ~a & mask(w); }},
      {"neg",
       [](TermManager& m, const Term_* x, unsigned) {
         return m.make_bv_neg(x);
       },
       [](unsigned w, std::uint64_t a) {
         return low(BVNumber::neg(w, QNumber(static_cast<long>(a))), w);
       }},
      {"extract",
       [](TermManager& m, const Term_* x, unsigned w) {
         // Takes the upper part, bits w - 1 down to w / 2. For w = 5 these are bits 4 to 2, which
         // is a >> 2; for w = 1 it is the whole operand.
         return m.make_bv_extract(w - 1, w / 2, x);
       },
       [](unsigned w, std::uint64_t a) { return a >> (w / 2); }},
      {"zext3",
       [](TermManager& m, const Term_* x, unsigned) {
         return m.make_bv_zero_extend(3, x);
       },
       [](unsigned, std::uint64_t a) { return a; }},
      {"sext3",
       [](TermManager& m, const Term_* x, unsigned) {
         return m.make_bv_sign_extend(3, x);
       },
       [](unsigned w, std::uint64_t a) {
         // The sign-extended value is cut to the new width: 9 at 4 bits is -7, which in 7 bits is
         // 121.
         return static_cast<std::uint64_t>(sval(a, w)) & mask(w + 3);
       }},
      // Amounts not below the width are reduced modulo the width.
      {"rol",
       [](TermManager& m, const Term_* x, unsigned w) {
         return m.make_bv_rotate_left(w + 1, x);
       },
       [](unsigned w, std::uint64_t a) {
         // The term rotates by w + 1, which is 1 modulo w. For w = 1 the remainder is 0 and the
         // operand comes back unchanged. At 4 bits, 9 gives (18 | 1) & 15 = 3.
         const unsigned k = 1 % w;
         return ((a << k) | (a >> (w - k))) & mask(w);
       }},
      {"ror",
       [](TermManager& m, const Term_* x, unsigned w) {
         return m.make_bv_rotate_right(2 * w + 1, x);
       },
       [](unsigned w, std::uint64_t a) {
         // The term rotates by 2 * w + 1, so the reduction has to remove the width twice, again
         // leaving 1 % w.
         const unsigned k = 1 % w;
         return ((a >> k) | (a << (w - k))) & mask(w);
       }},
      {"ashr by 2",
       [](TermManager& m, const Term_* x, unsigned w) {
         // The numeral is reduced modulo 2^w so that it fits its own width: at w = 1 the amount 2
         // becomes 0. The reference repeats the same reduction.
         return m.make_bv_ashr(x, m.make_bv_number(2 % (1 << w), w));
       },
       [](unsigned w, std::uint64_t a) {
         const unsigned s = 2 % (1u << w);
         return static_cast<std::uint64_t>(sval(a, w) >> s) & mask(w);
       }},
      {"lshr by 3",
       [](TermManager& m, const Term_* x, unsigned w) {
         return m.make_bv_lshr(x, m.make_bv_number(3 % (1 << w), w));
       },
       [](unsigned w, std::uint64_t a) {
         const unsigned s = 3 % (1u << w);
         // For widths 1 to 3 the reduced amount (1, 3, 3) reaches the width, so nothing is left of
         // the operand; from width 4 on it is a plain shift by 3.
         return s >= w ? 0 : a >> s;
       }},
      {"shl by 1",
       [](TermManager& m, const Term_* x, unsigned w) {
         return m.make_bv_lshl(x, m.make_bv_number(1, w));
       },
       [](unsigned w, std::uint64_t a) { return (a << 1) & mask(w); }},
      {"mul by 6",
       [](TermManager& m, const Term_* x, unsigned w) {
         // The numeral is the left operand here, so the circuit sees the constant on that side.
         // Reduced modulo 2^w it is 0 at width 1 and 2 at width 2.
         return m.make_bv_mul(m.make_bv_number(6 % (1 << w), w), x);
       },
       [](unsigned w, std::uint64_t a) {
         return (a * (6 % (1u << w))) & mask(w);
       }},
  };
}

// The exact value of a finite binary16 pattern rounded to an integer:
// 0 nearest-even, 1 toward zero, 2 toward +inf, 3 toward -inf.
inline std::int64_t round_half(std::uint32_t p, int mode) {
  const bool neg = (p >> 15) != 0;
  // Five exponent bits and ten fraction bits. Exponent 31 encodes infinities and NaNs, which the
  // caller has to keep out.
  const std::uint32_t ex = (p >> 10) & 31, fr = p & 1023;
  // The magnitude is written as n * 2^k with an integer n: normal numbers get the hidden bit 1024,
  // subnormal ones do not and share the exponent -24. For 1.5 the exponent is 15 and the fraction
  // 512, so n = 1536 and k = -10.
  const std::int64_t n = ex == 0 ? fr : 1024 + fr;
  const int k = ex == 0 ? -24 : static_cast<int>(ex) - 25;
  std::int64_t mag;
  if (k >= 0) {
    // k is at most 5 for finite input, so the value is already an integer and no rounding mode
    // matters.
    mag = n << k;
  } else {
    // Splits the magnitude into integer part q and remainder r in units of 2^k. For 1.5, q = 1 and
    // r = half = 512: a tie with q odd, so nearest-even goes up to 2. For 2.5, q = 2 is even and
    // stays.
    const std::int64_t q = n >> -k, r = n & ((std::int64_t{1} << -k) - 1);
    const std::int64_t half = std::int64_t{1} << (-k - 1);
    bool up = false;
    if (mode == 0) up = r > half || (r == half && (q & 1) != 0);
    // Rounding is done on the magnitude, so toward +inf enlarges only positive values and toward
    // -inf only negative ones. Mode 1 leaves `up` false, which truncates.
    if (mode == 2) up = !neg && r != 0;
    if (mode == 3) up = neg && r != 0;
    mag = q + (up ? 1 : 0);
  }
  return neg ? -mag : mag;
}

// A random term over a few variables of one width, built together with its
// SMT-LIB text.
struct RandomTerms {
  TermManager& mgr;
  // Must be at least 2, because make draws a split point modulo w - 1.
  unsigned w;
  // Held by reference, so successive terms continue one random sequence and a given seed repeats
  // the same terms.
  std::mt19937_64& rng;
  // Must not be empty. Entry i is printed as "x" followed by i, so a script using the text has to
  // declare the variables under these names.
  std::vector<const Term_*> vars;

  std::string bits_text(const BvLitList& b,
                        const std::function<bool(BvLit)>& val) {
    std::string s = "#b";
    // b[0] is the lowest bit while SMT-LIB writes the highest first, hence the walk from the end.
    for (std::size_t i = b.size(); i-- > 0;) s += val(b[i]) ? '1' : '0';
    return s;
  }
  std::string random_bits(unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += (rng() & 1) ? '1' : '0';
    return s;
  }
  // Builds the value digit by digit from the left: "101" gives 1, 2, 5. The width is the length of
  // the string, so leading zeros count and the "#b" prefix must not be included.
  const Term_* number(const std::string& bin) {
    QNumber v(0L);
    for (char c : bin) v = v * QNumber(2L) + QNumber(c == '1' ? 1L : 0L);
    return mgr.make_bv_number(v, bin.size());
  }

  std::pair<const Term_*, std::string> make(int depth) {
    // Depth 0 forces a leaf, which bounds the recursion; the extra chance of one in eight makes
    // the terms uneven in shape.
    if (depth == 0 || rng() % 8 == 0) {
      if (rng() % 4 == 0) {
        const std::string b = random_bits(w);
        return {number(b), "#b" + b};
      }
      const std::size_t i = rng() % vars.size();
      return {vars[i], "x" + std::to_string(i)};
    }
    static const struct {
      const char* name;
      const Term_* (TermManager::*make)(const Term_*, const Term_*);
    } bin[] = {
        {"bvand", &TermManager::make_bv_and},
        {"bvor", &TermManager::make_bv_or},
        {"bvxor", &TermManager::make_bv_xor},
        {"bvadd", &TermManager::make_bv_add},
        {"bvsub", &TermManager::make_bv_sub},
        {"bvmul", &TermManager::make_bv_mul},
        {"bvudiv", &TermManager::make_bv_udiv},
        {"bvurem", &TermManager::make_bv_urem},
        {"bvsdiv", &TermManager::make_bv_sdiv},
        {"bvsrem", &TermManager::make_bv_srem},
        {"bvshl", &TermManager::make_bv_lshl},
        {"bvlshr", &TermManager::make_bv_lshr},
        {"bvashr", &TermManager::make_bv_ashr},
    };
    // Picks 0 to 12 index the table above and 13 to 17 the switch below, so a new table entry has
    // to move both ranges.
    const unsigned pick = rng() % 18;
    // The operands are built in separate statements, which fixes the order of the random draws; as
    // arguments of one call their order would be unspecified.
    auto a = make(depth - 1);
    if (pick < 13) {
      auto b = make(depth - 1);
      return {(mgr.*bin[pick].make)(a.first, b.first),
              std::string("(") + bin[pick].name + " " + a.second + " " +
                  b.second + ")"};
    }
    // Lies in 1 to w - 1, so that both slices of the concatenation below have at least one bit.
    const unsigned k = 1 + rng() % (w - 1);
    switch (pick) {
      case 13:
        return {mgr.make_bv_not(a.first), "(bvnot " + a.second + ")"};
      case 14:
        return {mgr.make_bv_neg(a.first), "(bvneg " + a.second + ")"};
      case 15:
        return {mgr.make_bv_rotate_left(k, a.first),
                "((_ rotate_left " + std::to_string(k) + ") " + a.second + ")"};
      case 16: {
        auto b = make(depth - 1);
        // The upper w - k bits of one operand joined to the lower k bits of the other, so the term
        // keeps width w. For w = 4 and k = 1 these are bits 3 to 1 and bit 0.
        return {mgr.make_bv_concat(mgr.make_bv_extract(w - 1, k, a.first),
                                   mgr.make_bv_extract(k - 1, 0, b.first)),
                "(concat ((_ extract " + std::to_string(w - 1) + " " +
                    std::to_string(k) + ") " + a.second + ") ((_ extract " +
                    std::to_string(k - 1) + " 0) " + b.second + "))"};
      }
      default:
        // Drops the top k bits and sign-extends by k, which restores width w as the callers up the
        // recursion expect.
        return {mgr.make_bv_sign_extend(
                    k, mgr.make_bv_extract(w - 1 - k, 0, a.first)),
                "((_ sign_extend " + std::to_string(k) + ") ((_ extract " +
                    std::to_string(w - 1 - k) + " 0) " + a.second + "))"};
    }
  }
};

// Answers of z3 ("sat"/"unsat" lines) to an SMT-LIB script; none when the
// script cannot be written.
inline std::vector<std::string> run_z3(const std::string& script) {
  // A writable array, since mkstemp replaces the X characters with the name it chose.
  char path[] = "/tmp/wordclausifier_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  {
    std::FILE* out = fdopen(fd, "w");
    std::fputs(script.c_str(), out);
    // Closing flushes the script and also closes fd, which the stream took over. It has to happen
    // before z3 is started on the file.
    std::fclose(out);
  }
  std::vector<std::string> lines;
  const std::string cmd = std::string("z3 -smt2 ") + path;
  if (std::FILE* in = popen(cmd.c_str(), "r")) {
    char buf[4096];
    // Whatever z3 prints to its standard output is kept, so an error message shows up as a line
    // too. A line longer than the buffer would arrive as several entries.
    while (std::fgets(buf, sizeof buf, in) != nullptr) {
      std::string l(buf);
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      lines.push_back(l);
    }
    pclose(in);
  }
  std::remove(path);
  return lines;
}

// Keeps the clauses as DIMACS literals (variable v - 1 for literal v).
class DimacsSink : public ClauseSink {
 public:
  // The first atom is literal 2 and DIMACS variable 1; the counter is raised before use, so `vars`
  // is also the highest variable handed out.
  BvLit new_atom() override { return ++vars + 1; }
  // Declines for every term, so no term is tied to an existing variable through this sink.
  bool get_proxy(const Term_*, BvLit*) override { return false; }
  // Takes the pending literals in `lits`. A true constant drops the whole clause and false
  // constants are left out, so a clause made only of false constants is stored empty and makes the
  // set unsatisfiable. `lits` is emptied in either case, ready for the next clause.
  void add_clause() override {
    std::vector<int> c;
    bool satisfied = false;
    for (BvLit l : lits) {
      if (l == l_true) satisfied = true;
      if (l != l_true && l != l_false) c.push_back(l < 0 ? l + 1 : l - 1);
    }
    lits.clear();
    if (!satisfied) clauses.push_back(c);
  }
  // Maps literal 5 to 4 and -5 to -4. It is meant for literals of variables, as the constants have
  // no DIMACS number.
  static int dimacs(BvLit l) { return l < 0 ? l + 1 : l - 1; }

  int vars = 0;
  std::vector<std::vector<int>> clauses;
};

// Exit code of cadical on the clauses plus `extra`: 10 sat, 20 unsat.
inline int cadical(const DimacsSink& sink,
                   const std::vector<std::vector<int>>& extra) {
  char path[] = "/tmp/wordclausifier_cnf_XXXXXX";
  const int fd = mkstemp(path);
  std::FILE* out = fdopen(fd, "w");
  // The header counts both clause sets, and its variable count comes from the sink, so `extra` may
  // only use variables the sink has handed out.
  std::fprintf(out, "p cnf %d %zu\n", sink.vars,
               sink.clauses.size() + extra.size());
  for (const auto* set : {&sink.clauses, &extra})
    for (const auto& c : *set) {
      for (int l : c) std::fprintf(out, "%d ", l);
      // The 0 ends each clause; an empty clause becomes a lone 0.
      std::fputs("0\n", out);
    }
  std::fclose(out);
  const int status =
      std::system((std::string("cadical -q ") + path + " > /dev/null").c_str());
  std::remove(path);
  // -1 tells an abnormal end apart from the solver's own exit codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace drvk::bv::testing
