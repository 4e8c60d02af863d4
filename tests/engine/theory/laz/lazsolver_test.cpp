// The integer layer driven through the arithmetic theory solver, as the
// theory manager drives it but with a small search of its own over the
// lemmas: random integer and mixed conjunctions against z3, with proofs on
// and off and the integer options swept. Every model is checked exactly,
// every conflict and every negated lemma must be unsat in z3, and one seed
// gives one run.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/laz/lazoptsolver.h"
#include "tests/engine/theory/shellout.h"

namespace drvk {
namespace {

using drvk::test::run;

bool have_z3() { return system("z3 -version >/dev/null 2>&1") == 0; }

// Answers of z3 to a batch of conjunctions over the same declarations.
class Z3Batch {
 public:
  explicit Z3Batch(std::string decls) : decls_(std::move(decls)) {}
  // Queues the conjunction of `lits` (SMT-LIB texts) with the answer z3
  // must give.
  void add(const std::vector<std::string>& lits, const std::string& note,
           const std::string& want) {
    std::string q = "(push 1)\n";
    for (const std::string& l : lits) q += "(assert " + l + ")\n";
    queries_ += q + "(check-sat)\n(pop 1)\n";
    notes_.push_back(note);
    wants_.push_back(want);
  }
  // Runs z3 once on every queued conjunction.
  void verify() {
    if (notes_.empty()) return;
    char path[] = "/tmp/laz_batch_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    std::ofstream(path) << decls_ << queries_;
    std::istringstream in(run(std::string("z3 -T:60 ") + path));
    unlink(path);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    ASSERT_EQ(got.size(), wants_.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], wants_[i]) << notes_[i];
    }
  }

 private:
  std::string decls_;
  std::string queries_;
  std::vector<std::string> notes_;
  std::vector<std::string> wants_;
};

struct Options {
  bool elimination, internal_bb, cube, proofs;
  int limit, cuts;
};

// One random conjunction: sum c*x op k over unbounded variables, the first
// variable real when mixed.
struct Problem {
  struct Lit {
    std::vector<int> coeffs;
    const char* op;
    int k;
  };
  int nvars;
  bool mixed;
  std::vector<Lit> lits;
};

Problem random_problem(unsigned seed, bool mixed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  Problem p;
  p.nvars = pick(2, 4);
  p.mixed = mixed;
  const char* ops[] = {"<=", ">=", "<", ">", "=", "distinct"};
  const int n = pick(2, 5);
  for (int i = 0; i < n; ++i) {
    Problem::Lit l;
    for (int v = 0; v < p.nvars; ++v) l.coeffs.push_back(pick(-5, 5));
    l.op = ops[pick(0, 5)];
    l.k = pick(-10, 10);
    p.lits.push_back(l);
  }
  return p;
}

std::string decls(const Problem& p) {
  std::string d;
  for (int v = 0; v < p.nvars; ++v) {
    d += "(declare-fun x" + std::to_string(v) + " () " +
         (p.mixed && v == 0 ? "Real" : "Int") + ")\n";
  }
  return d;
}

class Session {
 public:
  Session(const Problem& p, const Options& o, int seed) : p_(p) {
    cfg_.theory.la.laz_enabled = true;
    cfg_.theory.la.laz_equality_elimination = o.elimination;
    cfg_.theory.la.laz_internal_branch_and_bound = o.internal_bb;
    cfg_.theory.la.laz_internal_branch_and_bound_limit = o.limit;
    cfg_.theory.la.laz_cuts_from_proofs_mode = o.cuts;
    cfg_.theory.la.laz_unit_cube_test = o.cube;
    cfg_.proof_generation = o.proofs;
    cfg_.random_seed = seed;
    s_ = std::make_unique<LaSolverInterface>(&cfg_.theory.la, &m_);
    s_->set_laz_factory(&laz::make_laz_solver);
    for (int v = 0; v < p.nvars; ++v) {
      const bool real = p.mixed && v == 0;
      vars_.push_back(m_.make_constant(
          m_.make_symbol("x" + std::to_string(v),
                         real ? m_.get_real_type() : m_.get_int_type())));
    }
  }

  // Decides the conjunction: 1 sat, 0 unsat, -1 when the node budget ran
  // out.
  int solve(int budget) {
    budget_ = budget;
    for (const Problem::Lit& l : p_.lits) {
      const TheoryLit lit = literal(l);
      tell(lit.atom());
      inputs_.push_back(lit);
      s_->assume(lit);
      assumed_.insert(lit);
    }
    return search();
  }

  // SMT-LIB text of a literal or term.
  std::string smt(const Term_* t) const {
    QNumber q;
    if (m_.is_number(t->get_symbol(), &q)) {
      const QNumber a = abs(q);
      std::string s = a.is_integer() ? a.to_str()
                                     : "(/ " + a.get_num().to_str() + " " +
                                           a.get_den().to_str() + ")";
      return q.sign() < 0 ? "(- " + s + ")" : s;
    }
    if (t->get_arity() == 0) return t->get_symbol()->get_name();
    std::string op;
    if (m_.is_equality(t->get_symbol())) {
      op = "=";
    } else {
      switch (m_.get_tag(t->get_symbol())) {
        case SymbolTag::PLUS:
          op = "+";
          break;
        case SymbolTag::TIMES:
          op = "*";
          break;
        case SymbolTag::LEQ:
          op = "<=";
          break;
        case SymbolTag::NOT:
          op = "not";
          break;
        default:
          ADD_FAILURE() << t->to_str();
          return "?";
      }
    }
    std::string s = "(" + op;
    for (const Term_* c : *t) s += " " + smt(c);
    return s + ")";
  }
  std::string smt(TheoryLit l) const {
    return l.negated() ? "(not " + smt(l.atom()) + ")" : smt(l.atom());
  }

  // Makes every variable an interface term: each model is then built as
  // for theory combination, its abstract values first, counting the pairs
  // of variables equal in the model before and after.
  void share_all() {
    for (const Term_* v : vars_) s_->notify_interface_term(v);
    shared_ = true;
  }

  std::string tag;
  int equal_before = 0, equal_after = 0;
  std::vector<std::vector<TheoryLit>> conflicts, lemmas;
  std::vector<std::string> lemma_texts;
  int eq_proofs_checked = 0;

 private:
  const Term_* num(int v) { return m_.make_number(QNumber(v)); }
  const Term_* sum(const std::vector<int>& c) {
    const Term_* t = nullptr;
    for (size_t v = 0; v < c.size(); ++v) {
      if (c[v] == 0) continue;
      const Term_* p = m_.make_times(num(c[v]), vars_[v]);
      t = t == nullptr ? p : m_.make_plus(t, p);
    }
    return t == nullptr ? num(0) : t;
  }
  TheoryLit literal(const Problem::Lit& l) {
    const Term_* a = sum(l.coeffs);
    const Term_* k = num(l.k);
    const std::string op = l.op;
    if (op == "<=") return TheoryLit(m_.make_leq(a, k), false);
    if (op == ">=") return TheoryLit(m_.make_leq(k, a), false);
    if (op == "<") return TheoryLit(m_.make_leq(k, a), true);
    if (op == ">") return TheoryLit(m_.make_leq(a, k), true);
    return TheoryLit(m_.make_equal(a, k), op == "distinct");
  }
  void tell(const Term_* atom) {
    if (atom == m_.get_true_term() || atom == m_.get_false_term()) return;
    if (told_.insert(atom).second) s_->tell_atom(atom);
  }
  QNumber value(int v) {
    QNumber q;
    const Term_* n = s_->get_model_value(vars_[v]);
    EXPECT_NE(n, nullptr);
    if (n != nullptr) {
      EXPECT_TRUE(m_.is_number(n->get_symbol(), &q));
    }
    return q;
  }
  int equal_pairs() {
    int n = 0;
    for (size_t a = 0; a < vars_.size(); ++a)
      for (size_t b = a + 1; b < vars_.size(); ++b)
        n += s_->equal_in_model(vars_[a], vars_[b]) == l_True;
    return n;
  }
  void check_model() {
    if (shared_) {
      const int before = equal_pairs();
      s_->build_abstract_model();
      const int after = equal_pairs();
      EXPECT_LE(after, before) << tag;
      equal_before += before;
      equal_after += after;
    }
    s_->build_model();
    std::vector<QNumber> val;
    for (int v = 0; v < p_.nvars; ++v) {
      val.push_back(value(v));
      if (!(p_.mixed && v == 0)) {
        EXPECT_TRUE(val.back().is_integer()) << "x" << v << " = " << val.back();
      }
    }
    for (const Problem::Lit& l : p_.lits) {
      QNumber lhs;
      for (int v = 0; v < p_.nvars; ++v) lhs += QNumber(l.coeffs[v]) * val[v];
      const QNumber k(l.k);
      const std::string op = l.op;
      const bool ok = op == "<="   ? !(k < lhs)
                      : op == ">=" ? !(lhs < k)
                      : op == "<"  ? lhs < k
                      : op == ">"  ? k < lhs
                      : op == "="  ? lhs == k
                                   : !(lhs == k);
      std::string vals;
      for (const QNumber& q : val) vals += " " + q.to_str();
      EXPECT_TRUE(ok) << "literal " << op << " " << l.k << " false in the model"
                      << vals << " (" << tag << ")";
    }
  }
  void check_proof(const std::vector<TheoryLit>& conflict) {
    proof::Proof* p = s_->get_conflict_proof();
    if (!cfg_.proof_generation) {
      EXPECT_EQ(p, nullptr);
      return;
    }
    ASSERT_NE(p, nullptr);
    if (auto* e = dynamic_cast<laz::LaZEqSubProof*>(p)) {
      // The multipliers combine the equalities into one whose
      // coefficients have a gcd that does not divide its constant.
      ASSERT_EQ(e->constraints.size(), e->coeffs.size());
      std::map<int, QNumber> sum;
      QNumber constant;
      for (size_t i = 0; i < e->constraints.size(); ++i) {
        const la::LinearTerm lt =
            s_->get_mapper()->linear_term(e->constraints[i]);
        ASSERT_EQ(lt.op_, la::LinearTerm::EQ);
        for (const auto& [x, c] : lt.equation.entries) {
          sum[x] += c * e->coeffs[i];
        }
        constant += lt.bound * e->coeffs[i];
      }
      QNumber g;
      for (const auto& [x, c] : sum) {
        ASSERT_TRUE(c.is_integer());
        if (c.sign() != 0) g = g.sign() == 0 ? abs(c) : gcd(g, c);
      }
      ASSERT_TRUE(constant.is_integer());
      EXPECT_TRUE(g.sign() == 0 ? constant.sign() != 0
                                : !(constant / g).is_integer());
      ++eq_proofs_checked;
    } else if (auto* c = dynamic_cast<laz::LaZConflict*>(p)) {
      EXPECT_EQ(c->constraints.size(), conflict.size());
    }
    p->release();
  }
  int search() {
    if (budget_-- <= 0) return -1;
    if (!s_->check(false)) {
      std::vector<TheoryLit> c;
      s_->get_conflict(c);
      check_proof(c);
      conflicts.push_back(c);
      return 0;
    }
    if (!s_->has_lemmas()) {
      check_model();
      return 1;
    }
    std::vector<TheoryLit> lemma;
    s_->get_lemma(lemma);
    if (cfg_.proof_generation) {
      proof::Proof* lp = s_->get_lemma_proof(nullptr);
      if (lp != nullptr) lp->release();
    }
    lemmas.push_back(lemma);
    std::string text;
    for (TheoryLit l : lemma) text += smt(l) + " ";
    lemma_texts.push_back(text);
    std::vector<TheoryLit> open;
    for (TheoryLit l : lemma) {
      if (assumed_.count(l) != 0) return search();
      if (assumed_.count(~l) == 0) open.push_back(l);
    }
    for (TheoryLit l : open) tell(l.atom());
    for (TheoryLit l : open) {
      if (l.atom() == m_.get_true_term() || l.atom() == m_.get_false_term())
        continue;
      const int level = level_++;
      s_->new_decision_level();
      s_->assume(l);
      assumed_.insert(l);
      const int r = search();
      assumed_.erase(l);
      s_->cancel_until(level);
      level_ = level;
      if (r != 0) return r;
    }
    return 0;
  }

  const Problem& p_;
  Configuration cfg_;
  TermManager m_;
  std::unique_ptr<LaSolverInterface> s_;
  std::vector<const Term_*> vars_;
  std::set<const Term_*> told_;
  std::vector<TheoryLit> inputs_;
  std::unordered_set<TheoryLit, hsh::hash<TheoryLit>> assumed_;
  int level_ = 0;
  int budget_ = 0;
  bool shared_ = false;
};

// Queues z3's checks of one run: the verdict on the conjunction, each
// conflict alone and the negation of each lemma.
void queue_checks(const Problem& p, Session& r, int verdict,
                  const std::string& what, Z3Batch& z3) {
  std::vector<std::string> all;
  for (const Problem::Lit& l : p.lits) {
    std::string s = "(+";
    for (int v = 0; v < p.nvars; ++v) {
      const int c = l.coeffs[v];
      s += " (* " +
           (c < 0 ? "(- " + std::to_string(-c) + ")" : std::to_string(c)) +
           " x" + std::to_string(v) + ")";
    }
    const std::string k =
        l.k < 0 ? "(- " + std::to_string(-l.k) + ")" : std::to_string(l.k);
    all.push_back("(" + std::string(l.op) + " " + s + ") " + k + ")");
  }
  if (verdict >= 0)
    z3.add(all, what + ": verdict", verdict == 1 ? "sat" : "unsat");
  for (const auto& c : r.conflicts) {
    std::vector<std::string> lits;
    for (TheoryLit l : c) lits.push_back(r.smt(l));
    z3.add(lits, what + ": conflict", "unsat");
  }
  for (const auto& lemma : r.lemmas) {
    std::vector<std::string> lits;
    for (TheoryLit l : lemma) lits.push_back(r.smt(~l));
    z3.add(lits, what + ": negated lemma", "unsat");
  }
}

const Options kSweep[] = {
    // elimination, internal B&B, unit cube, proofs, limit, cuts
    {true, true, true, false, 1, 3},    {true, true, true, true, 1, 3},
    {false, false, false, false, 1, 0}, {true, false, false, true, 1, 2},
    {true, true, false, false, 0, 1},   {true, true, true, true, 5, 1},
    {false, true, true, false, 2, 2},   {true, true, false, true, 1, 0},
};

TEST(IntegerLayerHarness, RandomConjunctionsAgreeWithZ3) {
  if (!have_z3()) GTEST_SKIP() << "no z3";
  int decided[2] = {0, 0}, conflicts = 0, lemmas = 0, eq_proofs = 0;
  // One problem under every option set, checked by one z3 run.
  for (unsigned seed = 1; seed <= 14; ++seed) {
    const Problem p = random_problem(seed * 31, seed % 3 == 0);
    Z3Batch z3(decls(p));
    for (size_t k = 0; k < std::size(kSweep); ++k) {
      Session r(p, kSweep[k], 7);
      const int verdict = r.solve(3000);
      if (verdict >= 0) ++decided[verdict];
      conflicts += static_cast<int>(r.conflicts.size());
      lemmas += static_cast<int>(r.lemmas.size());
      eq_proofs += r.eq_proofs_checked;
      queue_checks(
          p, r, verdict,
          "options " + std::to_string(k) + " seed " + std::to_string(seed), z3);
    }
    z3.verify();
  }
  EXPECT_GT(decided[1], 20);
  EXPECT_GT(decided[0], 10);
  EXPECT_GT(conflicts, 50);
  EXPECT_GT(lemmas, 20);
  EXPECT_GT(eq_proofs, 0);
}

struct FixedCase {
  int nvars;
  bool mixed;
  std::vector<Problem::Lit> lits;
  bool needs_elimination = false;
};

// A real variable next to a substituted integer one; a cube point;
// equalities with no integer solution but a rational one.
std::vector<FixedCase> fixed_cases() {
  return {
      // r + y <= 0, y - 2z = 1, 2z >= 11
      {3,
       true,
       {{{1, 1, 0}, "<=", 0}, {{0, 1, -2}, "=", 1}, {{0, 0, 2}, ">=", 11}}},
      // x + y <= 10, x >= 0, y >= 0, x + y != 5
      {2,
       false,
       {{{1, 1}, "<=", 10},
        {{1, 0}, ">=", 0},
        {{0, 1}, ">=", 0},
        {{1, 1}, "distinct", 5}}},
      // 3x + 6y = 4
      {2, false, {{{3, 6}, "=", 4}}, true},
      // 2x - 2y = 1 with x, y unbounded
      {2, false, {{{2, -2}, "=", 1}}, true},
      // 2x + y <= 10: x is eliminated as x = s/2 - y/2 over the slack s,
      // so moving y apart from x by 1 would make x non-integral
      {2, false, {{{2, 1}, "<=", 10}}},
      // x = 2y, 1 <= x <= 1
      {2, false, {{{1, -2}, "=", 0}, {{1, 0}, ">=", 1}, {{1, 0}, "<=", 1}}},
      // 4x + 6y + z = 1, z = 2w
      {4, false, {{{4, 6, 1, 0}, "=", 1}, {{0, 0, 1, -2}, "=", 0}}, true},
      // 5x - 3y in [1, 2], x, y in [0, 100], x + y != 7
      {2,
       false,
       {{{5, -3}, ">=", 1},
        {{5, -3}, "<=", 2},
        {{1, 0}, "<=", 100},
        {{0, 1}, "<=", 100},
        {{1, 0}, ">=", 0},
        {{0, 1}, ">=", 0},
        {{1, 1}, "distinct", 7}}},
  };
}

// Fixed cases: the model must satisfy every literal, and the verdict must be
// z3's.
TEST(IntegerLayerHarness, FixedCasesAcrossTheOptions) {
  if (!have_z3()) GTEST_SKIP() << "no z3";
  const std::vector<FixedCase> cases = fixed_cases();
  for (const auto& c : cases) {
    Problem p{c.nvars, c.mixed, c.lits};
    Z3Batch z3(decls(p));
    for (size_t k = 0; k < std::size(kSweep); ++k) {
      // Branching alone never ends on these.
      if (c.needs_elimination && !kSweep[k].elimination) continue;
      Session r(p, kSweep[k], 3);
      r.tag = "case " + std::to_string(&c - cases.data()) + " options " +
              std::to_string(k);
      const int verdict = r.solve(600);
      EXPECT_TRUE(verdict >= 0 ||
                  (c.needs_elimination && !kSweep[k].elimination))
          << r.tag;
      queue_checks(p, r, verdict, r.tag, z3);
    }
    z3.verify();
  }
}

// Every variable an interface term: the abstract model spreads apart the
// values that variables share, the final model still satisfies every
// literal exactly with integral integers, and the verdicts stay z3's.
TEST(IntegerLayerHarness, ModelMutationKeepsModelsAndSpreadsValues) {
  if (!have_z3()) GTEST_SKIP() << "no z3";
  std::vector<FixedCase> problems;
  for (unsigned seed = 1; seed <= 14; ++seed) {
    const Problem p = random_problem(seed * 37, seed % 3 == 0);
    problems.push_back({p.nvars, p.mixed, p.lits});
  }
  for (const FixedCase& c : fixed_cases()) problems.push_back(c);
  int before = 0, after = 0, sat = 0;
  for (size_t i = 0; i < problems.size(); ++i) {
    const FixedCase& c = problems[i];
    const Problem p{c.nvars, c.mixed, c.lits};
    Z3Batch z3(decls(p));
    for (size_t k = 0; k < std::size(kSweep); ++k) {
      if (c.needs_elimination && !kSweep[k].elimination) continue;
      Session r(p, kSweep[k], 5);
      r.tag = "problem " + std::to_string(i) + " options " + std::to_string(k);
      r.share_all();
      const int verdict = r.solve(600);
      sat += verdict == 1;
      before += r.equal_before;
      after += r.equal_after;
      queue_checks(p, r, verdict, r.tag, z3);
    }
    z3.verify();
  }
  EXPECT_GT(sat, 20);
  EXPECT_LT(after, before);
}

TEST(IntegerLayerHarness, OneSeedGivesOneRun) {
  int compared = 0;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const Problem p = random_problem(seed, false);
    std::vector<std::string> runs[2];
    for (int i = 0; i < 2; ++i) {
      Session r(p, kSweep[i % 2 == 0 ? 0 : 0], 11);
      r.solve(3000);
      runs[i] = r.lemma_texts;
    }
    if (!runs[0].empty()) ++compared;
    EXPECT_EQ(runs[0], runs[1]) << "seed " << seed;
  }
  EXPECT_GT(compared, 3);
}

}  // namespace
}  // namespace drvk
