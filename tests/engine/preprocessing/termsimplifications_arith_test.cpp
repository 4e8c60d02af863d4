// The linear form of arithmetic terms against a plain recursive oracle,
// with and without walks read back from a memo.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/preprocessing/termsimplifications.h"
#include "engine/terms/termmanager.h"

namespace drvk {
namespace {

using termsimpl::poly_norm;
using termsimpl::PolyMemo;

struct Form {
  std::map<std::uint64_t, std::pair<const Term_*, QNumber>> atoms;
  QNumber constant;
  bool all_int = true;
};

// The linear form by its definition: every sum and product opened, every
// atom met counted for all_int whatever its coefficient.
class Oracle {
 public:
  explicit Oracle(TermManager& tm) : tm_(tm) {}

  const Form& of(const Term_* t) {
    auto it = memo_.find(t);
    if (it != memo_.end()) return it->second;
    Form f;
    const Symbol* s = t->get_symbol();
    QNumber q, qy;
    if (t->get_arity() == 0 && tm_.is_number(s, &q)) {
      f.constant = q;
    } else if (s == tm_.get_plus_int_symbol() ||
               s == tm_.get_plus_rat_symbol()) {
      f = of(t->get_child(0));
      add(f, of(t->get_child(1)), QNumber(1));
    } else if ((s == tm_.get_times_int_symbol() ||
                s == tm_.get_times_rat_symbol()) &&
               (number(t->get_child(0), q) || number(t->get_child(1), q))) {
      const bool first = number(t->get_child(0), q);
      add(f, of(t->get_child(first ? 1 : 0)), q);
    } else {
      f.atoms[t->get_id()] = {t, QNumber(1)};
      f.all_int = t->get_type() == tm_.get_int_type();
    }
    return memo_[t] = f;
  }

  // The normal form of t1 - t2 (t1 alone without t2), scaled as asked.
  Form norm(const Term_* t1, const Term_* t2, bool scale) {
    Form f = of(t1);
    if (t2 != nullptr) add(f, of(t2), QNumber(-1));
    for (auto it = f.atoms.begin(); it != f.atoms.end();) {
      it = it->second.second.sign() == 0 ? f.atoms.erase(it) : std::next(it);
    }
    if (!scale || f.atoms.empty()) return f;
    QNumber L(1), G(0);
    for (auto& [id, a] : f.atoms) L = drvk::lcm(L, a.second.get_den());
    for (auto& [id, a] : f.atoms) {
      a.second *= L;
      G = drvk::gcd(G, a.second.sign() < 0 ? a.second.neg() : a.second);
    }
    f.constant *= L;
    for (auto& [id, a] : f.atoms) a.second /= G;
    f.constant /= G;
    return f;
  }

 private:
  bool number(const Term_* t, QNumber& q) {
    return t->get_arity() == 0 && tm_.is_number(t->get_symbol(), &q);
  }
  static void add(Form& f, const Form& g, const QNumber& k) {
    for (const auto& [id, a] : g.atoms) {
      auto r = f.atoms.insert({id, {a.first, QNumber(0)}});
      r.first->second.second += a.second * k;
    }
    f.constant += g.constant * k;
    f.all_int = f.all_int && g.all_int;
  }

  TermManager& tm_;
  std::map<const Term_*, Form> memo_;
};

void expect_form(TermManager& tm, const Term_* t1, const Term_* t2, bool scale,
                 PolyMemo* memo, const Form& want, const std::string& what) {
  std::vector<const Term_*> monos;
  hsh::HashMap<const Term_*, QNumber> coeffs;
  QNumber k;
  bool all_int;
  poly_norm(&tm, t1, t2, scale, monos, coeffs, k, all_int, memo);
  ASSERT_EQ(monos.size(), want.atoms.size()) << what;
  std::size_t i = 0;
  for (const auto& [id, a] : want.atoms) {
    ASSERT_EQ(monos[i], a.first) << what << " monomial " << i;
    EXPECT_TRUE(coeffs.find(monos[i])->second == a.second)
        << what << " coefficient of " << a.first->to_str();
    ++i;
  }
  EXPECT_TRUE(k == want.constant) << what << " constant";
  EXPECT_EQ(all_int, want.all_int) << what << " all_int";
}

// Growing chains of unsimplified sums, as substitution values build them:
// each link adds a piece (an atom, a product with a numeral, a numeral, a
// sum shared with other links, or a cancelling pair over a rational atom)
// to the previous link. Atoms over the links of several chains, visited in
// both directions and mixed with other sides, must give the oracle's form,
// with and without the memo.
TEST(PolyNorm, LinearFormsOfChainsMatchTheOracle) {
  TermManager tm;
  const Type* I = tm.get_int_type();
  const Type* R = tm.get_real_type();
  std::mt19937 rng(7);
  auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(rng() % n);
  };
  std::vector<const Term_*> atoms;
  for (int i = 0; i < 14; ++i) {
    const Type* t = i < 10 ? I : R;
    atoms.push_back(
        tm.make_constant(tm.make_symbol("v" + std::to_string(i), t)));
  }
  auto is_int = [&](const Term_* t) { return t->get_type() == I; };
  auto raw = [&](bool plus, const Term_* a, const Term_* b) {
    const bool ints = is_int(a) && is_int(b);
    const Symbol* s =
        plus ? (ints ? tm.get_plus_int_symbol() : tm.get_plus_rat_symbol())
             : (ints ? tm.get_times_int_symbol() : tm.get_times_rat_symbol());
    return tm.do_make_term(s, {a, b});
  };
  auto numeral = [&]() {
    const long p = static_cast<long>(pick(7)) - 3;
    return tm.make_number(pick(4) == 0 ? QNumber(p) / QNumber(2) : QNumber(p));
  };
  atoms.push_back(raw(false, atoms[0], atoms[1]));  // a non-linear atom
  std::vector<const Term_*> shared;
  // Rational atoms only where `mixed`: a rational sum whose share cancels
  // keeps a walk out of the memo.
  bool mixed = true;
  auto any = [&]() {
    return mixed ? atoms[pick(atoms.size())] : atoms[pick(10)];
  };
  auto piece = [&]() -> const Term_* {
    const Term_* a = any();
    const std::size_t kind = pick(6);
    switch (!mixed && kind == 4 ? 0 : kind) {
      case 0:
        return a;
      case 1:
        return pick(2) ? raw(false, numeral(), a) : raw(false, a, numeral());
      case 2:
        return pick(2) ? numeral() : raw(false, numeral(), numeral());
      case 3: {
        if (shared.empty() || pick(3) == 0)
          shared.push_back(raw(true, a, any()));
        const Term_* sh = shared[pick(shared.size())];
        return mixed || is_int(sh) ? sh : a;
      }
      case 4: {
        // r - r over a rational atom r: cancels, still not all Int.
        const Term_* r = atoms[10 + pick(4)];
        return raw(true, raw(false, tm.make_number(2), r),
                   raw(false, tm.make_number(-2), r));
      }
      default:
        return raw(false, numeral(), raw(true, a, any()));
    }
  };
  std::vector<std::vector<const Term_*>> chains(3);
  for (auto& chain : chains) {
    mixed = &chain == &chains.back();
    const Term_* link = any();
    for (int k = 0; k < 60; ++k) {
      link = pick(2) ? raw(true, piece(), link) : raw(true, link, piece());
      chain.push_back(link);
    }
  }
  Oracle oracle(tm);
  PolyMemo memo;
  int asked = 0;
  for (int round = 0; round < 6; ++round) {
    // Down the chains in turn (the memo's case), then at random.
    for (int k = 59; k >= 0; --k) {
      for (std::size_t c = 0; c < chains.size(); ++c) {
        const Term_* t = chains[(c + round) % chains.size()][k];
        const Term_* other = nullptr;
        switch ((k + round) % 4) {
          case 0:
            other = numeral();
            break;
          case 1:
            other = chains[pick(chains.size())][pick(60)];
            break;
          case 2:
            other = piece();
            break;
          default:
            break;
        }
        const bool scale = (k + round) % 3 != 0;
        const bool swap = other != nullptr && round % 2 == 1;
        const Term_* t1 = swap ? other : t;
        const Term_* t2 = swap ? t : other;
        const Form want = oracle.norm(t1, t2, scale);
        const std::string what = "round " + std::to_string(round) + " chain " +
                                 std::to_string(c) + " link " +
                                 std::to_string(k);
        expect_form(tm, t1, t2, scale, &memo, want, what + " with memo");
        expect_form(tm, t1, t2, scale, nullptr, want, what);
        ++asked;
      }
    }
    for (int k = 0; k < 60; ++k) {
      const Term_* t = chains[pick(chains.size())][pick(60)];
      const Term_* o = chains[pick(chains.size())][pick(60)];
      expect_form(tm, t, o, true, &memo, oracle.norm(t, o, true),
                  "random pair " + std::to_string(k));
      ++asked;
    }
  }
  EXPECT_GT(asked, 1000);
}

// A walk that starts rational skips a rational sum whose share cancels;
// a later walk down the same chain that is all Int so far must still meet
// that sum's rational atom.
TEST(PolyNorm, SkippedRationalSumsStayRational) {
  TermManager tm;
  const Type* I = tm.get_int_type();
  const Term_* r = tm.make_constant(tm.make_symbol("r", tm.get_real_type()));
  const Term_* x = tm.make_constant(tm.make_symbol("x", I));
  const Term_* zero_share = tm.do_make_term(
      tm.get_times_rat_symbol(),
      {tm.make_number(0), tm.do_make_term(tm.get_plus_rat_symbol(), {r, x})});
  const Term_* link =
      tm.do_make_term(tm.get_plus_rat_symbol(), {x, zero_share});
  std::vector<const Term_*> chain;
  for (int k = 0; k < 40; ++k) {
    const Term_* v =
        tm.make_constant(tm.make_symbol("v" + std::to_string(k), I));
    link = tm.do_make_term(tm.get_plus_rat_symbol(), {v, link});
    chain.push_back(link);
  }
  Oracle oracle(tm);
  PolyMemo memo;
  expect_form(tm, r, chain.back(), true, &memo,
              oracle.norm(r, chain.back(), true), "rational start");
  for (int k = 38; k >= 0; --k) {
    const Form want = oracle.norm(chain[k], nullptr, false);
    EXPECT_FALSE(want.all_int);
    expect_form(tm, chain[k], nullptr, false, &memo, want,
                "link " + std::to_string(k));
  }
}

}  // namespace
}  // namespace drvk
