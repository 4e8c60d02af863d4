// Every generated rewrite rule, checked at several widths: instances of its
// pattern are built with simplification off, the rule object is applied
// directly, and z3 must find the pattern and the result equal. Instances
// are drawn at random (identity variables mostly reuse an earlier variable,
// numerals come from the boundary values) until the rule fires, so a rule
// whose matcher never applies is caught.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/preprocessing/rewriterulesupport.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "tests/engine/preprocessing/smt2_oracle.h"

namespace drvk {
namespace {

// A pattern of the rule language: op(args), (a == b), numerals, variables.
struct Pat {
  std::string op;  // empty for a leaf
  std::string leaf;
  std::vector<Pat> args;
};

// Recursive descent parser with i as its cursor into s. It has no error path and expects
// well-formed text.
struct PatParser {
  std::string s;
  std::size_t i = 0;
  void ws() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  // Digits, '_' and '-' count as word characters, so the numeral -1 and names with an underscore
  // come out as one word. The result is empty if no such character follows.
  std::string word() {
    ws();
    std::size_t j = i;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) ||
                            s[j] == '_' || s[j] == '-')) {
      ++j;
    }
    std::string w = s.substr(i, j - i);
    i = j;
    return w;
  }
  // An opening parenthesis at the start means an equality, while one after a word means an
  // operator application. For example, "(bvadd(s, t) == u)" becomes op "==" with two arguments:
  // the bvadd node with leaves s and t, and the leaf u.
  Pat term() {
    ws();
    Pat p;
    if (s[i] == '(') {
      ++i;
      Pat a = term();
      ws();
      i += 2;  // ==
      Pat b = term();
      ws();
      ++i;  // )
      p.op = "==";
      p.args = {a, b};
      return p;
    }
    std::string w = word();
    ws();
    if (i < s.size() && s[i] == '(') {
      ++i;
      p.op = w;
      for (;;) {
        p.args.push_back(term());
        ws();
        // The increment consumes the separator as well: a comma continues the loop and a closing
        // parenthesis ends it.
        if (s[i++] == ')') break;
      }
      return p;
    }
    p.leaf = w;
    return p;
  }
};

Pat pattern_of(const std::string& signature) {
  // "rewrite(" has 8 characters. Parsing stops after the first argument, the pattern, and the rest
  // of the signature is left unread.
  PatParser p{signature.substr(8)};  // after "rewrite("
  return p.term();
}

// Builds random instances of a pattern with simplification off.
class InstanceBuilder {
 public:
  // Keeps references, so the term manager and the generator must outlive the builder.
  InstanceBuilder(TermManager& tm, std::mt19937_64& rng) : tm_(tm), rng_(rng) {}

  // Null when the widths do not work out.
  const Term_* build(const Pat& p, std::uint64_t w) {
    // Terms and widths from the previous instance must not leak into this one, where they could
    // belong to another width.
    bound_.clear();
    recent_.clear();
    ok_ = true;
    const Term_* t = gen(p, w);
    return ok_ ? t : nullptr;
  }

 private:
  // A value in [0, n), or 0 when n is 0, which avoids a division by zero.
  std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }

  // A numeral that fits in w bits. Six of the eight draws favour values where rules tend to have
  // special cases: zero, one, all ones, the top bit, a single bit, or a small number near the
  // width. The other two give random bits.
  QNumber special(std::uint64_t w) {
    const QNumber all = BVNumber::pow2(w) - QNumber(1);
    switch (pick(8)) {
      case 0:
        return QNumber(0);
      case 1:
        return QNumber(1);
      case 2:
        return all;
      case 3:
        return BVNumber::pow2(w - 1);
      case 4:
        return BVNumber::pow2(pick(w));
      case 5: {
        // Ranges from 0 to 3w + 1, so that amounts below, at and beyond the width occur; for w = 8
        // that is 0 to 25. Narrow widths need the trim: for w = 2 the draw can be 7.
        QNumber q(static_cast<long>(pick(3 * w + 2)));
        BVNumber::trim(q, w);
        return q;
      }
      default: {
        QNumber q(0);
        // Put together from 32-bit pieces. For w = 65 the shifts are 0, 32 and 64, which makes 96
        // bits, and the trim cuts them to 65.
        for (std::uint64_t b = 0; b < w; b += 32) {
          QNumber part(static_cast<long>(rng_() & 0xffffffffu));
          BVNumber::bit_left_shift(part, b, &part);
          q += part;
        }
        BVNumber::trim(q, w);
        return q;
      }
    }
  }

  const Term_* numeral(std::uint64_t w) {
    return tm_.make_bv_number(special(w), w);
  }
  const Term_* fresh(std::uint64_t w) {
    return tm_.make_constant(
        tm_.make_symbol("x" + std::to_string(counter_++), tm_.get_bv_type(w)));
  }

  // Needs lo <= hi. Repeating an earlier width makes operand sizes coincide, which helps
  // conditions that compare sizes to hold. A remembered width outside the range falls through to a
  // uniform draw.
  std::uint64_t width_choice(std::uint64_t lo, std::uint64_t hi) {
    // A width in [lo, hi], often one met before.
    if (!recent_.empty() && chance(50)) {
      const std::uint64_t r = recent_[pick(recent_.size())];
      if (r >= lo && r <= hi) return r;
    }
    return lo + pick(hi - lo + 1);
  }

  // Builds p recursively and returns null once a part has failed. w is the width of the result,
  // except for equalities and comparisons, whose result is Boolean and where w is the width of the
  // operands.
  const Term_* gen(const Pat& p, std::uint64_t w) {
    if (!ok_) return nullptr;
    recent_.push_back(w);
    if (p.op.empty()) {
      const std::string& v = p.leaf;
      if (v == "0") return tm_.make_bv_number(0, w);
      if (v == "1") return tm_.make_bv_number(1, w);
      if (v == "-1") return tm_.make_bv_number(BVNumber::pow2(w) - 1, w);
      // Names with an underscore reuse an earlier term of the same width in 85 percent of cases,
      // so that patterns needing two identical operands can match. If none has that width, a new
      // term is made below.
      if (v.find('_') != std::string::npos && chance(85)) {
        std::vector<const Term_*> same;
        for (const Term_* b : bound_) {
          if (rewriterules::width_of(&tm_, b) == w) same.push_back(b);
        }
        if (!same.empty()) return same[pick(same.size())];
      }
      // A name starting with c stands for a numeral in the pattern, so it must not become a
      // symbolic constant. Other names become numerals about a third of the time.
      const Term_* t = v[0] == 'c' || chance(35) ? numeral(w) : fresh(w);
      bound_.push_back(t);
      return t;
    }
    const std::string& op = p.op;
    if (op == "==") {
      // Sides of an extraction are often one bit wide, taken from an
      // operand of the instance's width.
      std::uint64_t sw = w;
      if (p.args[0].op == "extract" && chance(50)) {
        sw = 1;
        extract_operand_ = w;
      }
      const Term_* a = gen(p.args[0], sw);
      // Cleared before the right side is built, as an extract there would otherwise take its
      // operand width from this field too.
      extract_operand_ = 0;
      const Term_* b = gen(p.args[1], sw);
      return ok_ ? tm_.do_make_term(tm_.make_equality_symbol(a->get_type()),
                                    {a, b})
                 : nullptr;
    }
    if (op == "concat") {
      // Both halves need at least one bit, so a single bit cannot be split and the instance is
      // given up.
      if (w < 2) return fail();
      std::uint64_t wa = width_choice(1, w - 1);
      // Lets a remembered width land on the right half too: with w = 8 and a choice of 3, the left
      // half gets 5 bits and the right half 3.
      if (chance(50)) wa = w - width_choice(1, w - 1);
      const Term_* a = gen(p.args[0], wa);
      const Term_* b = gen(p.args[1], w - wa);
      if (!ok_) return nullptr;
      return tm_.do_make_term(tm_.make_bv_concat_symbol(wa, w - wa), {a, b});
    }
    if (op == "extract") {
      std::uint64_t wt = chance(30) ? w : width_choice(w, w + 9);
      if (extract_operand_ != 0) wt = extract_operand_;
      const std::uint64_t room = wt - w;
      // The lowest extracted bit, within [0, room]. With w = 8 and wt = 13, room is 5, and l = 5
      // selects bits 12 down to 5, the top of the operand.
      const std::uint64_t l = chance(40)   ? 0
                              : chance(30) ? room
                                           : pick(room + 1);
      // Of the three arguments only the last is built as a term; the bit positions named by the
      // first two come from l and w.
      const Term_* t = gen(p.args[2], wt);
      if (!ok_) return nullptr;
      return tm_.do_make_term(tm_.make_bv_extract_symbol(l + w - 1, l, wt),
                              {t});
    }
    if (op == "zext" || op == "sext") {
      // The operand keeps w - n bits and needs at least one, so width 1 forces an extension by 0.
      const std::uint64_t n = w == 1 || chance(30) ? 0 : width_choice(1, w - 1);
      const Term_* t = gen(p.args[1], w - n);
      if (!ok_) return nullptr;
      const Symbol* s = op == "zext" ? tm_.make_bv_zero_extend_symbol(n, w - n)
                                     : tm_.make_bv_sign_extend_symbol(n, w - n);
      return tm_.do_make_term(s, {t});
    }
    if (op == "bvrol" || op == "bvror") {
      // Covers no rotation, a full turn, a partial turn, amounts from w to 4w and one very large
      // amount, so rules must cope with amounts that are not below the width.
      const std::uint64_t choices[] = {0, w, pick(w), w + pick(3 * w + 1),
                                       10000000};
      const std::uint64_t n = choices[pick(5)];
      const Term_* t = gen(p.args[1], w);
      if (!ok_) return nullptr;
      const Symbol* s = op == "bvrol" ? tm_.make_bv_rotate_left_symbol(n, w)
                                      : tm_.make_bv_rotate_right_symbol(n, w);
      return tm_.do_make_term(s, {t});
    }
    // The remaining operators take operands of one common width.
    std::vector<const Term_*> args;
    for (const Pat& a : p.args) args.push_back(gen(a, w));
    if (!ok_) return nullptr;
    return tm_.do_make_term(symbol(op, w), args);
  }

  const Symbol* symbol(const std::string& op, std::uint64_t w) {
// Pastes the member name into a make call, so bv_add yields make_bv_add_symbol(w). A name missing
// from the table falls through to the test failure at the end.
#define DRVK_OP(name, member) \
  if (op == name) return tm_.make_##member##_symbol(w);
    DRVK_OP("bvneg", bv_neg)
    DRVK_OP("bvnot", bv_not)
    DRVK_OP("bvult", bv_ult)
    DRVK_OP("bvule", bv_ule)
        DRVK_OP("bvslt", bv_slt) DRVK_OP("bvsle", bv_sle) DRVK_OP(
            "bvadd", bv_add) DRVK_OP("bvsub", bv_sub) DRVK_OP("bvmul", bv_mul)
            DRVK_OP("bvudiv", bv_udiv) DRVK_OP("bvsdiv", bv_sdiv)
                DRVK_OP("bvurem", bv_urem) DRVK_OP("bvsrem", bv_srem)
                    DRVK_OP("bvlshl", bv_lshl) DRVK_OP("bvlshr", bv_lshr)
                        DRVK_OP("bvashr", bv_ashr) DRVK_OP("bvand", bv_and)
                            DRVK_OP("bvor", bv_or) DRVK_OP("bvxor", bv_xor)
#undef DRVK_OP
                                ADD_FAILURE()
        << "unknown operator " << op;
    return nullptr;
  }

  const Term_* fail() {
    ok_ = false;
    return nullptr;
  }

  TermManager& tm_;
  std::mt19937_64& rng_;
  // Terms made for variable leaves of the current instance, kept without their names; reuse goes
  // by width.
  std::vector<const Term_*> bound_;
  std::vector<std::uint64_t> recent_;
  bool ok_ = true;
  // Not reset by build, so constants of different widths made by one builder do not share a name.
  int counter_ = 0;
  // Nonzero only while the left side of an equality is being built for a one-bit extraction.
  std::uint64_t extract_operand_ = 0;
};

// (rule number, width) pairs whose conditions cannot hold at that width.
const std::set<std::pair<int, std::uint64_t>>& impossible() {
  static const std::set<std::pair<int, std::uint64_t>> s = [] {
    std::set<std::pair<int, std::uint64_t>> r;
    // These are the widths the tests use apart from 1. A width added to the tests has to be added
    // here too, or these three rules are reported as never firing.
    for (std::uint64_t w : {2, 8, 13, 64, 65, 128}) {
      r.insert({30, w});   // (size(t1) == 1)
      r.insert({156, w});  // (size(t) == 1)
      r.insert({157, w});
    }
    r.insert({23, 1});   // (size(t) > 1)
    r.insert({110, 1});  // (l == 0) and (size(t) <= m) need m >= 1
    r.insert({112, 1});
    // Concatenations and splits need at least two bits.
    for (int n : {78, 81, 90, 91, 106, 113, 114, 115, 118, 121}) {
      r.insert({n, 1});
    }
    // Two nested concatenations need three bits.
    r.insert({113, 2});
    r.insert({114, 2});
    r.insert({115, 2});
    return r;
  }();
  return s;
}

void check_rules(const std::vector<std::uint64_t>& widths, int per_rule,
                 int attempts, std::uint64_t seed) {
  TermManager tm;
  StdTermSimplifier simp(&tm);
  tm.simplifier = &simp;
  const auto& rules = simp.get_normalizer().get_rules();
  // Rule numbers are positions in this list, and impossible() refers to them. Inserting or
  // removing a rule shifts the later numbers, so the table must be updated together with this
  // count.
  ASSERT_EQ(rules.size(), 174u);
  std::mt19937_64 rng(seed);
  InstanceBuilder builder(tm, rng);
  for (std::uint64_t w : widths) {
    test_support::EquivalenceBatch batch(tm, "(check-sat-using qfbv)");
    std::vector<std::string> never;
    for (std::size_t k = 0; k < rules.size(); ++k) {
      const int no = static_cast<int>(k) + 1;
      const Pat pat = pattern_of(rules[k]->get_signature());
      int fired = 0;
      // Instances that could not be built or did not match use up attempts too; the loop ends
      // early once enough have fired.
      for (int a = 0; a < attempts && fired < per_rule; ++a) {
        // With simplification on, the pattern could be rewritten while it is being built and the
        // rule would not see its own shape. It is set at the start of each attempt because the
        // continue below leaves it off.
        tm.simplification_enabled = false;
        const Term_* t = builder.build(pat, w);
        if (t == nullptr) continue;
        tm.simplification_enabled = true;
        const Term_* out = nullptr;
        // A result identical to the input does not count as firing, since its equivalence check
        // would prove nothing.
        if (!(*rules[k])(&tm, t, &out) || out == t) continue;
        ++fired;
        batch.add(t, out,
                  "rule " + std::to_string(no) + " width " + std::to_string(w) +
                      ": " + rules[k]->get_signature());
      }
      const bool skip = impossible().count({no, w}) != 0;
      if (fired == 0 && !skip) {
        never.push_back(std::to_string(no) + " " + rules[k]->get_signature());
      }
      // The table is checked in this direction as well, so an entry that has become wrong cannot
      // go on hiding a rule.
      if (fired > 0 && skip) {
        ADD_FAILURE() << "rule " << no << " fired at width " << w
                      << " although listed as impossible";
      }
    }
    for (const std::string& n : never) {
      ADD_FAILURE() << "no instance fired at width " << w << ": rule " << n;
    }
    for (const std::string& f : batch.run()) ADD_FAILURE() << f;
  }
}

TEST(BvRewriteRules, EveryRuleIsSoundAndFiresAtEveryWidth) {
  // Seven widths, 174 rules and up to three instances for each pair give at most 3654 equivalence
  // checks. The fixed seed makes a failure repeatable.
  check_rules({1, 2, 8, 13, 64, 65, 128}, 3, 600, 1);
}

// The long sweep: many more instances per rule and width.
TEST(BvRewriteRules, DISABLED_LongSweep) {
  // GoogleTest skips names starting with DISABLED_ unless disabled tests are requested. The
  // different seed draws other instances than the short test.
  check_rules({1, 2, 8, 13, 64, 65, 128}, 25, 4000, 2);
}

}  // namespace
}  // namespace drvk
