// The integer encoding of bit-vector formulas. Random formulas over a few
// constants are encoded with the constants' value variables fixed to random
// values; z3 must find the main encoding (with and without the deferred
// constraints) satisfiable whenever the formula is true, and main plus
// deferred unsatisfiable whenever it is false, unless the formula has an
// opaque leaf or a constant zero divisor. Pinned cases cover the shapes of
// the encodings and of the back-translation.

#include "engine/theory/bv/bvliaencoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/numbers.h"
#include "tests/engine/theory/bv/bvvalue.h"

namespace drvk::bv::lazy {
namespace {

// SMT-LIB text of an integer formula of the target manager.
std::string smt(TermManager& m, const Term_* t) {
  const Symbol* s = t->get_symbol();
  QNumber q;
  if (m.is_number(s, &q)) {
    // SMT-LIB has no negative numerals, so the sign becomes an application and -3 prints as (- 3).
    // A fraction keeps its sign in the numerator: -1/4 prints as (/ (- 1) 4).
    auto lit = [](const QNumber& n) {
      return n.sign() < 0 ? "(- " + n.neg().to_str() + ")" : n.to_str();
    };
    if (q.is_integer()) return lit(q);
    return "(/ " + lit(q.get_num()) + " " + q.get_den().to_str() + ")";
  }
  if (t->get_arity() == 0) {
    if (t == m.get_true_term()) return "true";
    if (t == m.get_false_term()) return "false";
    return "|" + std::string(s->get_name()) + "|";
  }
  std::vector<std::string> a;
  for (const Term_* c : *t) a.push_back(smt(m, c));
  auto join = [&](const char* op) {
    std::string r = std::string("(") + op;
    for (auto& x : a) r += " " + x;
    return r + ")";
  };
  switch (m.get_tag(s)) {
    case SymbolTag::AND: return join("and");
    case SymbolTag::OR: return join("or");
    case SymbolTag::NOT: return join("not");
    case SymbolTag::IFF: return join("=");
    case SymbolTag::EQ: return join("=");
    case SymbolTag::LEQ: return join("<=");
    case SymbolTag::PLUS: return join("+");
    case SymbolTag::TIMES: return join("*");
    case SymbolTag::FLOOR: return join("to_int");
    // A congruence is printed as a difference with remainder 0: for 13 and 5 modulo 4 the
    // difference 8 leaves 0, so the atom holds.
    case SymbolTag::INT_MOD_CONGR: {
      QNumber mod;
      m.is_int_modular_congruence(s, &mod);
      return "(= (mod (- " + a[0] + " " + a[1] + ") " + mod.to_str() + ") 0)";
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so some text must
    // still be returned.
    default:
      ADD_FAILURE() << "cannot print " << t->to_str();
      return "false";
  }
}

// Gathers the declarations a query needs by walking down to its leaves and skipping numerals and
// the two truth constants. The set keeps one line for a constant that occurs several times,
// because z3 rejects a second declaration of a name in the same scope.
void declare(TermManager& m, const Term_* t, std::set<std::string>& out) {
  if (t->get_arity() == 0 && !m.is_number(t->get_symbol()) &&
      t != m.get_true_term() && t != m.get_false_term()) {
    const bool b = t->get_type() == m.get_bool_type();
    out.insert("(declare-const |" + std::string(t->get_symbol()->get_name()) + "| " +
               (b ? "Bool" : "Int") + ")");
  }
  for (const Term_* c : *t) declare(m, c, out);
}

// z3's answers to a list of queries, one (push) ... (pop) each.
std::vector<std::string> z3_answers(TermManager& m,
                                    const std::vector<const Term_*>& queries) {
  std::ostringstream script;
  for (const Term_* q : queries) {
    std::set<std::string> decls;
    declare(m, q, decls);
    // The declarations go inside the pushed scope, so the pop withdraws them and the next query
    // can declare the same names again.
    script << "(push 1)\n";
    for (auto& d : decls) script << d << "\n";
    script << "(assert " << smt(m, q) << ")\n(check-sat)\n(pop 1)\n";
  }
  // mkstemp creates the file under a unique name, and only that name is used afterwards. The text
  // is written through a temporary stream, whose destruction flushes the file before z3 is started
  // on it.
  char path[] = "/tmp/bvlia_z3_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << script.str();
  // The 60 seconds limit the whole run, not one query. If z3 stops early there are fewer answers
  // than queries, so callers must not index the result before comparing the counts.
  FILE* p = popen((std::string("z3 -T:60 ") + path).c_str(), "r");
  std::vector<std::string> out;
  char line[256];
  while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    out.push_back(l);
  }
  if (p != nullptr) pclose(p);
  std::remove(path);
  return out;
}

// Builds random formulas from one seed. The seed is part of the variables' names, so generators
// with different seeds can share a manager without giving one name two widths: seed 7 makes x7_0,
// x7_1 and x7_2.
struct Gen {
  TermManager& m;
  std::mt19937 rng;
  std::vector<const Term_*> vars;
  Gen(TermManager& mgr, unsigned seed) : m(mgr), rng(seed) {
    for (int i = 0; i < 3; ++i) {
      const std::string n = "x" + std::to_string(seed) + "_" + std::to_string(i);
      vars.push_back(m.make_constant(
          m.make_symbol(n, m.get_bv_type(1 + rng() % 6))));
    }
  }
  std::uint64_t width(const Term_* t) {
    std::uint64_t w = 0;
    m.is_bv_type(t->get_type(), &w);
    return w;
  }
  // Narrowing keeps the low w bits: the random summand is multiplied by 0 and only advances the
  // generator, so dropping it would change the formulas a seed produces. Widening picks zero or
  // sign extension at random.
  const Term_* fit(const Term_* t, std::uint64_t w) {
    const std::uint64_t v = width(t);
    if (v == w) return t;
    if (v > w) return m.make_bv_extract(w - 1 + (rng() % (v - w + 1)) * 0, 0, t);
    return rng() % 2 ? m.make_bv_zero_extend(w - v, t)
                     : m.make_bv_sign_extend(w - v, t);
  }
  const Term_* leaf(std::uint64_t w) {
    if (rng() % 4 == 0) return m.make_bv_number(rng() % (1u << w), w);
    return fit(vars[rng() % vars.size()], w);
  }
  // Both operands are built at width w before the operator is drawn, and each case returns a term
  // of width w again. Draws 18 and 19 fall to the default, which keeps only the first operand.
  const Term_* term(std::uint64_t w, int d) {
    if (d == 0) return leaf(w);
    const Term_* a = term(w, d - 1);
    const Term_* b = term(w, d - 1);
    switch (rng() % 20) {
      case 0: return m.make_bv_not(a);
      case 1: return m.make_bv_neg(a);
      case 2: return m.make_bv_and(a, b);
      case 3: return m.make_bv_or(a, b);
      case 4: return m.make_bv_xor(a, b);
      case 5: return m.make_bv_add(a, b);
      case 6: return m.make_bv_sub(a, b);
      case 7: return m.make_bv_mul(a, b);
      case 8: return m.make_bv_udiv(a, b);
      case 9: return m.make_bv_urem(a, b);
      case 10: return m.make_bv_sdiv(a, b);
      case 11: return m.make_bv_srem(a, b);
      case 12: return m.make_bv_lshl(a, b);
      case 13: return m.make_bv_lshr(a, b);
      case 14: return m.make_bv_ashr(a, b);
      case 15: return m.make_bv_rotate_left(rng() % (w + 1), a);
      case 16:
        return w > 1 ? m.make_bv_concat(fit(a, w / 2), fit(b, w - w / 2)) : a;
      case 17: {
        // The operand is 2w bits wide and lo is below w, so the slice stays inside it. With w = 4
        // and lo = 3 it takes bits 6 to 3, which come from both halves.
        const std::uint64_t lo = rng() % w;
        const Term_* wide = m.make_bv_concat(a, b);
        return m.make_bv_extract(lo + w - 1, lo, wide);
      }
      default: return a;
    }
  }
  const Term_* atom() {
    const std::uint64_t w = 1 + rng() % 6;
    const Term_* a = term(w, 1 + rng() % 2);
    const Term_* b = term(w, rng() % 2);
    switch (rng() % 5) {
      case 0: return m.make_equal(a, b);
      case 1: return m.make_bv_ult(a, b);
      case 2: return m.make_bv_slt(a, b);
      case 3: return m.make_bv_ule(a, b);
      default: return m.make_bv_sle(a, b);
    }
  }
  const Term_* formula(int d) {
    if (d == 0) return rng() % 4 == 0 ? m.make_not(atom()) : atom();
    const Term_* a = formula(d - 1);
    const Term_* b = formula(d - 1);
    return rng() % 2 ? m.make_and(a, b) : m.make_or(a, b);
  }
};

// Whether the formula has a leaf the encoding treats as opaque, or a
// division by the constant 0.
bool inexact(TermManager& m, const Term_* t) {
  // Such a leaf leaves the encoding freer than the formula, so a false formula may still have a
  // satisfiable encoding. One hit anywhere is enough for the test to drop its demand for unsat.
  const SymbolTag::tag tag = m.get_tag(t->get_symbol());
  if (tag == SymbolTag::BV_ROL || tag == SymbolTag::BV_ROR ||
      tag == SymbolTag::BV_COMP || tag == SymbolTag::ITE)
    return true;
  if (tag == SymbolTag::BV_UDIV || tag == SymbolTag::BV_UREM ||
      tag == SymbolTag::BV_SDIV || tag == SymbolTag::BV_SREM) {
    // Only a divisor written as the numeral 0 counts. One that merely takes the value 0 under the
    // chosen constants leaves the formula exact.
    QNumber q;
    if (m.is_number(t->get_child(1)->get_symbol(), &q) && q.sign() == 0)
      return true;
  }
  for (const Term_* c : *t)
    if (inexact(m, c)) return true;
  return false;
}

TEST(BvLiaEncoder, AgreesWithTheFormulaOnFixedConstants) {
  TermManager src, tgt;
  std::vector<const Term_*> queries;
  std::vector<std::pair<bool, bool>> cases;  // truth, exact
  for (unsigned seed = 1; seed <= 150; ++seed) {
    Gen g(src, seed);
    const Term_* phi = g.formula(1);
    std::vector<std::uint64_t> vals;
    for (const Term_* x : g.vars) vals.push_back(g.rng() % (1u << g.width(x)));
    const bool truth = testing::bv_value(src, phi, g.vars, vals) != 0;
    BvLiaEncoder enc(&src, &tgt);
    auto [main, deferred] = enc(phi);
    // A constant for which the encoder has no variable is passed over, as there is nothing to fix.
    // The others are pinned to the values under which truth was computed.
    const Term_* fix = tgt.get_true_term();
    for (std::size_t i = 0; i < g.vars.size(); ++i)
      if (const Term_* v = enc.get(g.vars[i]))
        fix = tgt.make_and(
            fix, tgt.make_equal(v, tgt.make_number(QNumber(
                                       static_cast<long>(vals[i])))));
    // The order matters: the case at index k has its full query at 2k and its main-only query at
    // 2k + 1, and the loop over the answers relies on that.
    queries.push_back(tgt.make_and(tgt.make_and(main, deferred), fix));
    queries.push_back(tgt.make_and(main, fix));
    cases.push_back({truth, !inexact(src, phi)});
  }
  const std::vector<std::string> answers = z3_answers(tgt, queries);
  ASSERT_EQ(answers.size(), queries.size());
  int trues = 0, refuted = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto [truth, exact] = cases[k];
    const std::string& full = answers[2 * k];
    const std::string& main_only = answers[2 * k + 1];
    // A true formula must keep both queries satisfiable. For a false one nothing is asked of the
    // main-only query, because the main part may be too weak without the deferred constraints.
    // False but inexact cases are not judged.
    if (truth) {
      ++trues;
      EXPECT_EQ(full, "sat") << "seed " << k + 1;
      EXPECT_EQ(main_only, "sat") << "seed " << k + 1;
    } else if (exact) {
      ++refuted;
      EXPECT_EQ(full, "unsat") << "seed " << k + 1;
    }
  }
  // These bounds keep the test from passing on a run in which hardly any of the 150 cases was true
  // or hardly any was refuted.
  EXPECT_GT(trues, 30);
  EXPECT_GT(refuted, 30);
}

TEST(BvLiaEncoder, SharesConstantsAndEncodesOperatorsAsWritten) {
  // One manager serves as source and target, so expected terms can be built beside the encoded
  // ones and compared by address.
  TermManager m;
  auto bv = [&](const char* n, std::uint64_t w) {
    return m.make_constant(m.make_symbol(n, m.get_bv_type(w)));
  };
  const Term_* x = bv("x", 8);
  const Term_* y = bv("y", 8);
  BvLiaEncoder enc(&m, &m);
  auto t = enc(m.get_true_term());
  EXPECT_EQ(t.first, m.get_true_term());
  EXPECT_EQ(t.second, m.get_true_term());
  EXPECT_TRUE(enc.get_var_map().empty());
  // One variable per constant, ranged once.
  const Term_* a1 = enc(m.make_bv_ule(x, m.make_bv_number(5, 8))).first;
  const Term_* vx = enc.get(x);
  ASSERT_NE(vx, nullptr);
  EXPECT_EQ(std::string(vx->get_symbol()->get_name()).rfind(".bv", 0), 0u);
  const Term_* range = m.make_and(m.make_leq(m.make_number(0), vx),
                                  m.make_leq(vx, m.make_number(255)));
  EXPECT_EQ(a1, m.make_and(m.make_leq(vx, m.make_number(5)), range));
  // The range of x was part of the first encoding that used it, so this one is the bare
  // comparison, and swapping the two calls would move the range. Over the integers, x < 5 is
  // written as x + 1 <= 5.
  const Term_* a2 = enc(m.make_bv_ult(x, m.make_bv_number(5, 8))).first;
  EXPECT_EQ(a2, m.make_leq(m.make_plus(vx, m.make_number(1)),
                           m.make_number(5)));
  // Slices: bits 3..0 get their own variable, the whole term its own.
  const Term_* low = enc.lia_variable(x, 3, 0);
  EXPECT_NE(low, vx);
  EXPECT_EQ(enc.get_var_map()[low], m.make_bv_extract(3, 0, x));
  EXPECT_EQ(enc.lia_variable(x, 7, 0), vx);
  EXPECT_EQ(enc.lia_variable(m.make_bv_number(0xA5, 8), 3, 0),
            m.make_number(5));
  // Runs of a number.
  std::vector<BvLiaEncoder::BvChunk> runs;
  // 0x3C is 00111100: two zeros, then four ones starting at bit 2, then two zeros.
  ASSERT_TRUE(enc.get_bv_number_chunks(m.make_bv_number(0x3C, 8), runs));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].start, 2u);
  EXPECT_EQ(runs[1].length, 4u);
  EXPECT_TRUE(runs[1].value);
  EXPECT_FALSE(enc.get_bv_number_chunks(x, runs));
  // bvnot is linear; bvadd counts one wrap-around.
  enc(m.make_equal(m.make_bv_not(x), y));
  // The complement of an 8-bit x is 255 - x, so x = 5 gives 250, and no variable of its own is
  // needed.
  EXPECT_EQ(enc.get(m.make_bv_not(x)),
            m.make_plus(m.make_number(255),
                        m.make_times(m.make_number(-1), vx)));
  // After clearing, constants keep their variables, compound terms do not.
  const Term_* sum = m.make_bv_add(x, y);
  enc(m.make_equal(sum, y));
  const Term_* before = enc.get(sum);
  enc.clear_nonconst_cache();
  EXPECT_EQ(enc.get(x), vx);
  EXPECT_EQ(enc.get(sum), nullptr);
  enc(m.make_equal(sum, y));
  EXPECT_NE(enc.get(sum), before);
  // The free form takes the constants' encodings from the caller's cache
  // and hands back the main constraints, then the deferred ones.
  hsh::HashMap<const Term_*, const Term_*> seeds;
  seeds[x] = vx;
  seeds[sum] = vx;  // not a constant: not used
  // The vector starts with an entry to show that the call discards what it finds there. No range
  // for vx comes back either, since x was supplied by the caller.
  std::vector<const Term_*> cons{m.get_true_term()};
  EXPECT_EQ(get_lia_encoding(&m, m.make_bv_ule(x, m.make_bv_number(5, 8)),
                             seeds, cons),
            m.make_leq(vx, m.make_number(5)));
  EXPECT_TRUE(cons.empty());
  // x * y = 6 with x = 2 needs the deferred product bits to refute y = 4.
  const Term_* vy = m.make_constant(m.make_symbol("vy", m.get_int_type()));
  seeds[y] = vy;
  const Term_* e = get_lia_encoding(
      &m, m.make_equal(m.make_bv_mul(x, y), m.make_bv_number(6, 8)), seeds,
      cons);
  ASSERT_NE(e, nullptr);
  ASSERT_FALSE(cons.empty());
  if (system("z3 -version >/dev/null 2>&1") != 0) return;
  const Term_* all = e;
  for (const Term_* c : cons) all = m.make_and(all, c);
  // With x = 2, y = 3 gives 6 and y = 4 gives 8. y = 131 gives 262, which wraps at 256 to 6 and so
  // must be satisfiable too.
  auto fix = [&](int yv) {
    return m.make_and(all, m.make_and(m.make_equal(vx, m.make_number(2)),
                                      m.make_equal(vy, m.make_number(yv))));
  };
  EXPECT_EQ(z3_answers(m, {fix(3), fix(4), fix(131)}),
            (std::vector<std::string>{"sat", "unsat", "sat"}));
}

TEST(BvLiaEncoder, TranslatesIntegerFormulasBack) {
  TermManager m;
  auto bv = [&](const char* n, std::uint64_t w) {
    return m.make_constant(m.make_symbol(n, m.get_bv_type(w)));
  };
  const Term_* x = bv("x", 8);
  const Term_* y = bv("y", 8);
  const Term_* z = bv("z", 16);
  BvLiaEncoder enc(&m, &m);
  // Encoded only for its side effect: x, y and z get the value variables from which the integer
  // formulas below are built.
  enc(m.make_and(m.make_equal(x, y), m.make_bv_ult(z, z)));
  const Term_* v = enc.get(x);
  const Term_* u = enc.get(y);
  const Term_* s = enc.get(z);
  auto n = [&](long k) { return m.make_number(QNumber(k)); };
  auto b8 = [&](int k) { return m.make_bv_number(k, 8); };
  // Numerals are reduced to the width, so 300 becomes 44 in 8 bits, and the factor -2 becomes 0 -
  // 2. When widths differ the narrower side is zero-extended, here from 8 to 16 bits. The floor of
  // a quarter of v becomes an unsigned division by 4.
  struct Case {
    const Term_* lia;
    const Term_* bv;
  } cases[] = {
      {m.get_true_term(), m.get_true_term()},
      {m.make_leq(m.make_plus(v, n(3)), u),
       m.make_bv_ule(m.make_bv_add(x, b8(3)), y)},
      {m.make_leq(v, n(300)), m.make_bv_ule(x, b8(44))},
      {m.make_leq(m.make_times(n(-2), v), n(0)),
       m.make_bv_ule(m.make_bv_mul(m.make_bv_sub(b8(0), b8(2)), x), b8(0))},
      {m.make_leq(m.make_plus(v, s), n(7)),
       m.make_bv_ule(m.make_bv_add(m.make_bv_zero_extend(8, x), z),
                     m.make_bv_number(7, 16))},
      {m.make_leq(m.make_floor(m.make_times(m.make_number(QNumber(1) / 4), v)),
                  u),
       m.make_bv_ule(m.make_bv_udiv(m.make_bv_mul(b8(1), x), b8(4)), y)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(enc.make_bv(c.lia, true), c.bv) << c.lia->to_str();
  // A constant outside the variable map has no translation.
  const Term_* i = m.make_constant(m.make_symbol("i", m.get_int_type()));
  // The answer is null for the whole formula, even though only one of its leaves cannot be
  // translated.
  EXPECT_EQ(enc.make_bv(m.make_leq(i, n(1)), true), nullptr);
}

}  // namespace
}  // namespace drvk::bv::lazy
