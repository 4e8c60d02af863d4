// Interpolants of the lazy bit-vector solver's conflicts. Random problems
// over A-local, B-local and shared vectors are refuted by the lazy solver;
// its conflict is interpolated in every mode, the check files of each
// interpolant are refuted by z3 and cvc5, and the interpolant may name only
// shared symbols.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bvbitinterpolator.h"
#include "engine/theory/bv/bvinterpolator.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/iesimplifier.h"
#include "tests/engine/theory/bv/bvreference.h"

namespace drvk::bv {
namespace {

using lazy::BvProof;
using lazy::Interpolator;
using TAC = itp::TheoryAtomClassifier;

// The lines a solver prints for a script file.
std::vector<std::string> answers(const std::string& cmd,
                                 const std::filesystem::path& file) {
  // Standard error is folded into the output, so a solver's error message becomes an extra line
  // and breaks the comparison with the expected answers.
  const std::string full = cmd + " " + file.string() + " 2>&1";
  std::vector<std::string> out;
  FILE* p = popen(full.c_str(), "r");
  // A failed start gives an empty list, which cannot equal the ten answers the caller expects.
  if (p == nullptr) return out;
  char buf[512];
  // fgets returns at most 511 characters here, so a longer line would arrive as several entries.
  while (fgets(buf, sizeof(buf), p) != nullptr) {
    std::string line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
    out.push_back(line);
  }
  pclose(p);
  return out;
}

// One self-contained problem: term manager, classifier, lazy solver and a scratch directory that
// is the current directory while the object lives. Members are declared in dependency order, since
// later ones hold pointers to earlier ones; destruction runs backwards, so the solver goes before
// the term manager and configuration it points to. Worlds may nest, but must end in reverse order
// of creation, because each restores the directory it found.
struct World {
  Configuration cfg;
  TermManager m;
  StdTermSimplifier simp{&m};
  DpllSolver dpll{&cfg.dpll, &m};
  itp::AtomClassifier ac;
  std::unique_ptr<TAC> tc;
  std::unique_ptr<lazy::LazyBVSolverInterface> solver;
  std::filesystem::path dir;
  // Initialised before the constructor body runs, so it records the directory from before the
  // switch to the scratch one.
  std::filesystem::path here = std::filesystem::current_path();

  World() {
    m.simplifier = &simp;
    cfg.proof_generation = true;
    cfg.interpolation = true;
    cfg.theory.bv.eager = false;
    ac.dpll = &dpll;
    tc = std::make_unique<TAC>(&ac);
    solver = std::make_unique<lazy::LazyBVSolverInterface>(&cfg.theory.bv, &m);
    // Process id and object address keep directories of live worlds apart, across parallel test
    // processes too. A later World may reuse a stack address, but the earlier destructor has
    // removed that directory by then.
    dir = std::filesystem::temp_directory_path() /
          ("bvitp." + std::to_string(getpid()) + "." +
           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~World() {
    // Leave the directory before deleting it; otherwise the process would be left in a directory
    // that no longer exists.
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
  }
  const Term_* var(const std::string& n, std::uint64_t w) {
    return m.make_constant(m.make_symbol(n, m.get_bv_type(w)));
  }
  const Term_* lit(TheoryLit l) {
    return l.negated() ? m.make_not(l.atom()) : l.atom();
  }
  // Starts from true, so an empty list yields true and a conjunction needs no special first
  // element.
  const Term_* conj(const std::vector<TheoryLit>& ls) {
    const Term_* f = m.get_true_term();
    for (TheoryLit l : ls) f = m.make_and(f, lit(l));
    return f;
  }
  std::string script(const Term_* f) {
    std::ostringstream out;
    SmtLib2TermPrinter p(&m, nullptr);
    p.print_formula(out, f);
    out << "(check-sat)\n";
    return out.str();
  }
  // The output must be exactly one line, "unsat"; "sat", "unknown" or an error line beside the
  // answer all count as false.
  bool unsat(const Term_* f) {
    return testing::run_z3(script(f)) == std::vector<std::string>{"unsat"};
  }
  // The lazy solver's conflict over the literals, or null when they hold
  // together.
  BvProof* refute(const std::vector<TheoryLit>& lits) {
    // Atoms are registered before the decision level is opened, and so outside what
    // cancel_until(0) undoes.
    for (TheoryLit l : lits)
      if (!solver->tell_atom(l.atom()).owned)
        ADD_FAILURE() << "declined atom " << l.atom()->to_str();
    // The assumptions go on their own level, so that cancelling to level 0 retracts them and the
    // same solver can take A, then B, then both together.
    solver->new_decision_level();
    bool ok = true;
    // assume stands on the left of the && so that it is called for each literal even after an
    // earlier one has failed.
    for (TheoryLit l : lits) ok = solver->assume(l) && ok;
    // check runs only if no assumption failed; a failed assumption already is a conflict and goes
    // straight to the extraction below.
    if (ok && solver->check(false)) {
      solver->cancel_until(0);
      return nullptr;
    }
    // The list itself is dropped; callers read the literals from the conflict member of the proof.
    std::vector<TheoryLit> out;
    solver->get_conflict(out);
    // The proof is fetched while the conflicting assumptions are still in place and is used after
    // they are cancelled. The caller owns it and has to call release(). A proof of another type
    // gives null, which callers treat like a satisfiable set.
    auto* p = dynamic_cast<BvProof*>(solver->get_conflict_proof());
    solver->cancel_until(0);
    return p;
  }
};

// Random literals over `vars` and small numerals of width w.
struct Gen {
  // Draws come straight from the seeded engine by remainder, without a standard distribution, so a
  // seed gives the same sequence with any standard library.
  std::mt19937 rng;
  TermManager& m;
  std::uint64_t w;
  explicit Gen(unsigned seed, TermManager& m, std::uint64_t w)
      : rng(seed), m(m), w(w) {}
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }
  const Term_* term(const std::vector<const Term_*>& vars, int depth) {
    // Depth 0 forces a leaf; above it, one draw in three stops early, so terms vary in size.
    if (depth == 0 || pick(3) == 0) {
      // A quarter of the leaves are numerals from 0 to 2^w - 1, for example 0 to 7 at width 3. The
      // other leaves index into vars, which must not be empty.
      if (pick(4) == 0)
        return m.make_bv_number(static_cast<int>(pick(1u << w)), w);
      return vars[pick(static_cast<unsigned>(vars.size()))];
    }
    // Both operands are drawn in separate statements, which fixes the order of the random draws;
    // as arguments of one call their order would be unspecified. The negation case simply ignores
    // b.
    const Term_* a = term(vars, depth - 1);
    const Term_* b = term(vars, depth - 1);
    switch (pick(8)) {
      case 0:
        return m.make_bv_add(a, b);
      case 1:
        return m.make_bv_sub(a, b);
      case 2:
        // The constant factor is 1, 2 or 3, never 0, which would erase the operand.
        return m.make_bv_mul(
            a, m.make_bv_number(static_cast<int>(1 + pick(3)), w));
      case 3:
        return m.make_bv_and(a, b);
      case 4:
        return m.make_bv_or(a, b);
      case 5:
        return m.make_bv_xor(a, b);
      case 6:
        return m.make_bv_not(a);
      default:
        return m.make_bv_mul(a, b);
    }
  }
  // An atom that simplifies to a constant is drawn again: the lazy solver
  // declines it, so the theory manager never assumes it there.
  TheoryLit literal(const std::vector<const Term_*>& vars) {
    // Constants are recognised by pointer, against the manager's own true and false terms. The
    // loop has no limit and relies on a non-constant atom turning up.
    for (;;) {
      const TheoryLit l = draw_literal(vars);
      if (l.atom() != m.get_true_term() && l.atom() != m.get_false_term())
        return l;
    }
  }
  TheoryLit draw_literal(const std::vector<const Term_*>& vars) {
    const Term_* a = term(vars, 2);
    const Term_* b = pick(2) == 0
                         ? m.make_bv_number(static_cast<int>(pick(1u << w)), w)
                         : term(vars, 1);
    const Term_* atom;
    switch (pick(4)) {
      case 0:
        atom = m.make_bv_ult(a, b);
        break;
      case 1:
        atom = m.make_bv_ule(a, b);
        break;
      case 2:
        atom = m.make_bv_slt(a, b);
        break;
      default:
        atom = make_interface_equality(&m, a, b);
    }
    return TheoryLit(atom, pick(3) == 0);
  }
};

// The names of the uninterpreted symbols of `t`.
void symbols_of(const TermManager& m, const Term_* t,
                std::set<std::string>& out) {
  // There is no visited set: a shared subterm is walked once per occurrence, which is cheap for
  // the shallow generated atoms, and the output set absorbs repeats.
  std::vector<const Term_*> st{t};
  while (!st.empty()) {
    const Term_* u = st.back();
    st.pop_back();
    if (!m.is_interpreted(u->get_symbol()))
      out.insert(u->get_symbol()->get_name());
    for (std::size_t i = 0; i < u->get_arity(); ++i)
      st.push_back(u->get_child(i));
  }
}

// Every uninterpreted symbol of `t` is in `allowed`.
bool names_only(const TermManager& m, const Term_* t,
                const std::set<std::string>& allowed, std::string* bad) {
  std::vector<const Term_*> st{t};
  // Interpolants can share subterms heavily, and walking such a graph as a tree could take
  // exponential time, so each term is expanded once.
  std::set<const Term_*> seen;
  while (!st.empty()) {
    const Term_* u = st.back();
    st.pop_back();
    if (!seen.insert(u).second) continue;
    const Symbol* s = u->get_symbol();
    // Stops at the first foreign symbol; bad is written only in that case.
    if (!m.is_interpreted(s) && allowed.count(s->get_name()) == 0) {
      *bad = s->get_name();
      return false;
    }
    for (std::size_t i = 0; i < u->get_arity(); ++i)
      st.push_back(u->get_child(i));
  }
  return true;
}

TEST(BvInterpolation, RandomConflictsInEveryMode) {
  int checked = 0;
  // cvc5 is optional and skipped if it cannot be run; z3 is required.
  const bool have_cvc5 = std::system("cvc5 --version >/dev/null 2>&1") == 0;
  for (unsigned seed = 1; seed < 3000 && checked < 6; ++seed) {
    World w;
    // Widths cycle through 3, 4 and 5: seed 1 gives 4, seed 2 gives 5, seed 3 gives 3.
    const std::uint64_t width = 3 + seed % 3;
    Gen g(seed, w.m, width);
    const Term_* a0 = w.var("a0", width);
    const Term_* a1 = w.var("a1", width);
    const Term_* b0 = w.var("b0", width);
    const Term_* b1 = w.var("b1", width);
    const Term_* s0 = w.var("s0", width);
    const Term_* s1 = w.var("s1", width);
    std::vector<TheoryLit> A, B;
    for (int i = 0; i < 4; ++i) A.push_back(g.literal({a0, a1, s0, s1}));
    for (int i = 0; i < 4; ++i) B.push_back(g.literal({b0, b1, s0, s1}));
    std::vector<TheoryLit> all = A;
    all.insert(all.end(), B.begin(), B.end());
    // Interesting only when both sides are needed; the solver filters,
    // z3 confirms below.
    BvProof* pa = w.refute(A);
    BvProof* pb = w.refute(B);
    // The joint problem is tried only if A and B each hold alone, so a conflict found here draws
    // on both sides.
    BvProof* p = pa == nullptr && pb == nullptr ? w.refute(all) : nullptr;
    for (BvProof* q : {pa, pb})
      if (q != nullptr) q->release();
    if (p == nullptr) continue;
    // The sides of the lemma: its literals as A and B hold them.
    std::set<std::string> names[2];
    // A literal drawn for both sides counts as A's. The symbol names are collected per side along
    // the way.
    for (TheoryLit l : p->conflict) {
      const bool in_A = std::find(A.begin(), A.end(), l) != A.end();
      if (in_A)
        w.tc->add_A_atom(l.atom());
      else
        w.tc->add_B_atom(l.atom());
      symbols_of(w.m, l.atom(), names[in_A ? 0 : 1]);
    }
    // Sharing is judged on the conflict, not on the full lists: if s1 occurs only in A's literals
    // of the conflict, an interpolant that names s1 is rejected.
    std::set<std::string> shared;
    for (const std::string& n : names[0])
      if (names[1].count(n) != 0) shared.insert(n);
    // The conflict is a subset of the literals and unsat.
    ASSERT_TRUE(w.unsat(w.conj(p->conflict))) << "seed " << seed;
    int files = 0;
    for (int option = 0; option <= 4; ++option) {
      Interpolator itp(&w.m, &w.solver->get_atom_map(),
                       Interpolator::mode_of_option(option), false);
      const Term_* I = itp.get_interpolant(w.tc.get(), p);
      ASSERT_NE(I, nullptr);
      std::string bad;
      EXPECT_TRUE(names_only(w.m, I, shared, &bad))
          << "seed " << seed << " option " << option << " names " << bad;
      // The files land in the current directory, which World has set to w.dir.
      itp.dump_interpolation_check(w.tc.get(), p, I);
      ++files;
    }
    // The counter is per process: find this world's files by their names,
    // and check them all in one run of each solver.
    std::ostringstream all_checks;
    for (const auto& e : std::filesystem::directory_iterator(w.dir)) {
      const std::string n = e.path().filename().string();
      // rfind with start position 0 is a prefix test.
      if (n.rfind("a_implies_itp.", 0) != 0 && n.rfind("b_and_itp.", 0) != 0)
        continue;
      std::ifstream in(e.path());
      // The reset drops declarations and assertions, so the next file can declare the same names
      // again. Directory order is unspecified, which is harmless because the same answer is
      // expected for each file.
      all_checks << in.rdbuf() << "(reset)\n";
      --files;
    }
    const std::filesystem::path joined = w.dir / "checks.smt2";
    // Written after the scan, so the joined file does not pick up itself. The temporary stream
    // closes at the end of the statement, so the text is on disk before a solver opens it.
    std::ofstream(joined) << all_checks.str();
    const std::vector<std::string> want(10, "unsat");
    EXPECT_EQ(answers("z3 -smt2", joined), want) << "seed " << seed;
    if (have_cvc5) {
      EXPECT_EQ(answers("cvc5 --lang smt2", joined), want) << "seed " << seed;
    }
    // The loop over options counted up to 5 and each file found took one off: 5 - 10 = -5.
    EXPECT_EQ(files, -5) << "two files per interpolant";
    p->release();
    ++checked;
  }
  // Guards against a vacuous pass in which hardly any seed gave a usable conflict.
  EXPECT_GE(checked, 4);
}

// A conflict over a recorded AB-mixed equality: the equality is replaced by
// its two halves in place, the split conflict stays unsat, and it
// interpolates.
TEST(BvInterpolation, SplitMixedEquality) {
  World w;
  const Term_* a = w.var("a", 4);
  const Term_* b = w.var("b", 4);
  const Term_* s = w.var("s", 4);
  const Term_* mixed = make_interface_equality(&w.m, a, b);
  // With a = 7, b < 5 and a = b the set is contradictory only through the mixed equality, as 7 is
  // not below 5.
  const TheoryLit la(w.m.make_equal(a, w.m.make_bv_number(7, 4)), false);
  const TheoryLit lb(w.m.make_bv_ult(b, w.m.make_bv_number(5, 4)), false);
  w.tc->add_A_atom(la.atom());
  w.tc->add_B_atom(lb.atom());
  // Each half of the split gets its side here: a = s belongs to A and b = s to B.
  w.tc->add_A_atom(make_interface_equality(&w.m, a, s));
  w.tc->add_B_atom(make_interface_equality(&w.m, b, s));
  itp::EqItpMap map(&w.m);
  // Records s as the shared term through which a = b is split.
  map.insert(mixed, {a, b, s});
  BvProof conflict({la, TheoryLit(mixed, false), lb});
  // The 4 is a mode, not an option number; option 2 is the one that maps to it. No atom map is
  // passed.
  Interpolator itp(&w.m, nullptr, 4, false);
  auto [p, none] = itp.split_mixed_proof(w.tc.get(), &conflict, map);
  EXPECT_EQ(none, nullptr);
  auto* split = dynamic_cast<BvProof*>(p);
  ASSERT_NE(split, nullptr);
  // Order matters in this comparison: the halves stand where the mixed equality stood, between la
  // and lb.
  const std::vector<TheoryLit> want{
      la, TheoryLit(make_interface_equality(&w.m, a, s), false),
      TheoryLit(make_interface_equality(&w.m, b, s), false), lb};
  EXPECT_EQ(split->conflict, want);
  EXPECT_TRUE(w.unsat(w.conj(split->conflict)));
  const Term_* I = itp.get_interpolant(w.tc.get(), split);
  const Term_* A = w.conj({want[0], want[1]});
  const Term_* B = w.conj({want[2], want[3]});
  EXPECT_TRUE(w.unsat(w.m.make_and(A, w.m.make_not(I)))) << I->to_str();
  EXPECT_TRUE(w.unsat(w.m.make_and(B, I))) << I->to_str();
  // p and split point to the same object, so it is released once.
  p->release();
}

TEST(BvInterpolation, ModesTrivialSidesAndDumps) {
  // Option numbers and modes differ, for example option 1 is mode 3. Option 7, outside 0 to 4,
  // falls back to mode 0.
  const struct {
    int option;
    Interpolator::Mode mode;
    bool lia, eq;
  } modes[] = {{0, 0, true, true}, {1, 3, true, false}, {2, 4, false, false},
               {3, 1, true, true}, {4, 2, false, true}, {7, 0, true, true}};
  World w;
  for (const auto& c : modes) {
    Interpolator itp(&w.m, nullptr, Interpolator::mode_of_option(c.option),
                     false);
    EXPECT_EQ(itp.get_mode(), c.mode) << c.option;
    EXPECT_EQ(itp.has_lia(), c.lia) << c.option;
    EXPECT_EQ(itp.has_eq_subst(), c.eq) << c.option;
  }
  // A side false by construction ends the bit-level method early.
  const Term_* x = w.var("x", 4);
  const Term_* y = w.var("y", 4);
  // No unsigned value is below 0, so this atom is false for any x, while y < 3 is satisfiable.
  const TheoryLit never(w.m.make_bv_ult(x, w.m.make_bv_number(0, 4)), false);
  const TheoryLit other(w.m.make_bv_ult(y, w.m.make_bv_number(3, 4)), false);
  w.tc->add_A_atom(never.atom());
  w.tc->add_B_atom(other.atom());
  lazy::BitInterpolator bits(&w.m, nullptr, false);
  BvProof on_A({never, other});
  // With A false on its own, false is a valid interpolant: A implies it and it contradicts B.
  EXPECT_EQ(bits.get_interpolant(w.tc.get(), &on_A), w.m.get_false_term());
  {
    // A fresh world lets the same kind of atom be classified as B. Its destructor returns to
    // w.dir, where the dump below has to land.
    World w2;
    const Term_* x2 = w2.var("x", 4);
    const TheoryLit never2(w2.m.make_bv_ult(x2, w2.m.make_bv_number(0, 4)),
                           false);
    w2.tc->add_B_atom(never2.atom());
    lazy::BitInterpolator bits2(&w2.m, nullptr, false);
    BvProof on_B({never2});
    // The conflict has no A literal, so A is the empty conjunction and true is its interpolant.
    EXPECT_EQ(bits2.get_interpolant(w2.tc.get(), &on_B), w2.m.get_true_term());
  }

  // The problem dump: the A and B groups and the interpolant query.
  Interpolator itp(&w.m, nullptr, 4, false);
  itp.dump_interpolation_problem(w.tc.get(), &on_A);
  std::string text;
  for (const auto& e : std::filesystem::directory_iterator(w.dir))
    if (e.path().filename().string().rfind("itp_query.", 0) == 0) {
      std::ifstream in(e.path());
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
  // If no query file was found, text is still empty and these searches fail.
  EXPECT_NE(text.find("; A\n(assert (! "), std::string::npos) << text;
  EXPECT_NE(text.find(":interpolation-group .gB))"), std::string::npos) << text;
  EXPECT_NE(text.find("(check-sat)\n(get-interpolant (.gA))\n"),
            std::string::npos)
      << text;
}

TEST(BvInterpolation, Errors) {
  World w;
  const Term_* a = w.var("a", 4);
  const Term_* b = w.var("b", 4);
  const Term_* s = w.var("s", 4);
  // These atoms put a on the A side, b on the B side and s on both, so a = b fits neither side.
  w.tc->add_A_atom(w.m.make_bv_ult(a, s));
  w.tc->add_B_atom(w.m.make_bv_ult(b, s));
  const Term_* mixed = make_interface_equality(&w.m, a, b);
  itp::EqItpMap map(&w.m);
  // One map knows the mixed equality and one stays empty, so the split cases separate a negated
  // literal from an unrecorded one.
  itp::EqItpMap recorded(&w.m);
  recorded.insert(mixed, {a, b, s});
  BvProof with_mixed({TheoryLit(mixed, false)});
  BvProof negated({TheoryLit(mixed, true)});
  // Expected messages are given as a prefix and a suffix because the printed literal may stand
  // between them. Interpolant cases leave map null, since only the split reads it.
  struct Case {
    int op;  // 0 interpolant (mode), 1 split
    Interpolator::Mode mode;
    BvProof* proof;
    itp::EqItpMap* map;
    std::string prefix, suffix;
  } cases[] = {
      {0, 4, &with_mixed, nullptr, "Bad classification for lit ", ": UNKNOWN"},
      {0, 2, &with_mixed, nullptr, "Bad classification for lit ", ": UNKNOWN"},
      {0, 3, &with_mixed, nullptr, "Bad classification for lit ", ": UNKNOWN"},
      {1, 4, &negated, &recorded, "can't handle negated AB-mixed equality", ""},
      {1, 4, &with_mixed, &map, "splitting of AB-mixed terms not supported",
       ""},
  };
  for (const Case& c : cases) {
    Interpolator itp(&w.m, nullptr, c.mode, false);
    try {
      if (c.op == 0)
        itp.get_interpolant(w.tc.get(), c.proof);
      else
        itp.split_mixed_proof(w.tc.get(), c.proof, *c.map);
      // Reached only if the call returned normally, which is itself a failure.
      ADD_FAILURE() << "no error for " << c.prefix;
    } catch (const Exception& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind(c.prefix, 0), 0u) << msg;
      // The length test comes first so that the subtraction cannot wrap around; an empty suffix
      // matches any message.
      EXPECT_TRUE(msg.size() >= c.suffix.size() &&
                  msg.compare(msg.size() - c.suffix.size(), c.suffix.size(),
                              c.suffix) == 0)
          << msg;
    }
  }
}

}  // namespace
}  // namespace drvk::bv
