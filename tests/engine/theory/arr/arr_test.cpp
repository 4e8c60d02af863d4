#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/arr/arrsolver.h"
#include "engine/theory/arr/arrsolverinterface.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/utils/logger.h"
#include "tests/engine/theory/arr/freshstats.h"
#include "tests/engine/theory/arr/z3model.h"
#include "tests/engine/theory/shellout.h"

namespace drvk {
namespace {

// The array adapter over a real EUF solver, driven by hand: atoms are told
// to both, literals assumed in EUF, then one complete check of arrays.
struct Rig {
  Configuration cfg;
  TermManager mgr;
  std::unique_ptr<EufSolverInterface> euf;
  std::unique_ptr<ArrSolverInterface> arr;
  const Type* idx;
  const Type* elem;
  const Type* at;

  explicit Rig(int mode, const Type* index = nullptr) {
    cfg.theory.arr.mode = mode;
    idx = index != nullptr ? index : mgr.get_simple_type("I", false);
    elem = mgr.get_simple_type("E", false);
    at = mgr.get_array_type(idx, elem);
    euf = std::make_unique<EufSolverInterface>(&cfg.theory.euf, &mgr);
    arr =
        std::make_unique<ArrSolverInterface>(&cfg.theory.arr, &mgr, euf.get());
  }
  const Term_* c(const char* name, const Type* t) {
    return mgr.make_constant(mgr.make_symbol(name, t));
  }
  void tell(const Term_* atom) {
    euf->tell_atom(atom);
    arr->tell_atom(atom);
  }
  void assume(const Term_* atom, bool value) {
    ASSERT_TRUE(euf->assume(TheoryLit(atom, !value)));
    ASSERT_TRUE(euf->check(false));
  }
  std::vector<std::vector<TheoryLit>> lemmas() {
    arr->build_abstract_model();
    EXPECT_TRUE(arr->check(false));
    std::vector<std::vector<TheoryLit>> out;
    while (arr->has_lemmas()) {
      out.emplace_back();
      arr->get_lemma(out.back());
    }
    return out;
  }
};

TEST(ArrAdapter, WhichTermsAreArrayTerms) {
  Rig r(0);
  const Type* i = r.mgr.get_int_type();
  const Term_* a = r.c("a", r.at);
  const Term_* b = r.c("b", r.at);
  const Term_* x = r.c("x", i);
  const Term_* j = r.c("j", r.idx);
  const Term_* f = r.mgr.make_uninterpreted_function(
      r.mgr.make_symbol("f", r.mgr.get_function_type({i}, r.at)), {x});
  const struct {
    const Term_* t;
    bool alien;
  } cases[] = {
      {r.mgr.make_equal(a, b), false},
      {r.mgr.make_equal(x, r.c("y", i)), true},
      {r.c("p", r.mgr.get_bool_type()), true},
      {r.c("bv", r.mgr.get_bv_type(8)), true},
      {x, false},
      {a, false},
      {r.mgr.make_array_read(a, j), false},
      {r.mgr.make_array_write(a, j, r.c("e", r.elem)), false},
      {f, true},
  };
  for (const auto& cs : cases) {
    EXPECT_EQ(r.arr->is_alien(cs.t), cs.alien) << cs.t->to_str();
  }
  EXPECT_STREQ(r.arr->get_name(), "arr");
  EXPECT_TRUE(r.arr->is_euf_extension());
}

TEST(ArrAdapter, TellAtomOwnsArrayEqualitiesAndHandlesArrayTerms) {
  Rig r(0);
  const Term_* a = r.c("a", r.at);
  const Term_* b = r.c("b", r.at);
  const Term_* e = r.c("e", r.elem);
  const Term_* f = r.c("f", r.elem);
  const Term_* j = r.c("j", r.idx);
  const struct {
    const Term_* atom;
    bool owned, handled;
  } cases[] = {
      {r.mgr.make_equal(a, b), true, true},
      {r.mgr.make_equal(r.mgr.make_array_read(a, j), e), false, true},
      {r.mgr.make_equal(e, f), false, false},
  };
  for (const auto& cs : cases) {
    const TellResult t = r.arr->tell_atom(cs.atom);
    EXPECT_EQ(t.owned, cs.owned) << cs.atom->to_str();
    EXPECT_EQ(t.interested, cs.handled) << cs.atom->to_str();
  }
  std::vector<TheoryLit> keep{TheoryLit(e, false)};
  r.arr->get_conflict(keep);
  EXPECT_EQ(keep.size(), 1u);
  EXPECT_EQ(r.arr->equal_in_model(a, a), l_True);
}

TEST(ArrAdapter, StatisticsAndProofRuleNames) {
  Rig r(0);
  expect_fresh_stats(r.arr->get_stats(),
                     {"write lemmas added", "row lemmas added",
                      "ext lemmas added", "const lemmas added"});
  const Term_* a = r.c("a", r.at);
  const Term_* b = r.c("b", r.at);
  const Term_* j = r.c("j", r.idx);
  const Term_* w = r.mgr.make_array_write(a, j, r.c("e", r.elem));
  const Term_* eq = r.mgr.make_equal(a, b);
  ProofManager pm;
  arr::WriteProof wp(w, j);
  arr::ConstProof cp(eq, eq);
  arr::ExtProof ep(a, b, j);
  arr::RoWProof rp({TheoryLit(eq, true), TheoryLit(eq, false)});
  arr::RoWProof empty({});
  const struct {
    proof::Proof* p;
    const char* rule;
    std::size_t kids;
  } cases[] = {{&wp, "arr-write", 2},
               {&cp, "arr-const", 2},
               {&ep, "arr-ext", 3},
               {&rp, "arr-row", 2},
               {&empty, "arr-row", 0}};
  for (const auto& c : cases) {
    ExternalProof* e = r.arr->get_external_proof(&pm, c.p);
    ASSERT_NE(e, nullptr) << c.rule;
    EXPECT_EQ(e->get_rule(), c.rule);
    EXPECT_EQ(e->get_children().size(), c.kids) << c.rule;
  }
  EXPECT_EQ(r.arr->get_external_proof(&pm, nullptr), nullptr);
}

// Lemma generation waits for the abstract model and stops after a
// cancel; the write lemma is queued as soon as the write is told.
TEST(ArrSolver, WriteLemmaAtRegistrationAndReadyProtocol) {
  Rig r(0);
  const Term_* a = r.c("a", r.at);
  const Term_* j = r.c("j", r.idx);
  const Term_* i = r.c("i", r.idx);
  const Term_* w = r.mgr.make_array_write(a, j, r.c("v", r.elem));
  const Term_* rd = r.mgr.make_array_read(a, i);
  const Term_* atom = r.mgr.make_equal(r.mgr.make_array_read(w, i), rd);
  r.tell(atom);
  ASSERT_TRUE(r.arr->has_lemmas());
  std::vector<TheoryLit> lits;
  r.arr->get_lemma(lits);
  ASSERT_EQ(lits.size(), 1u);  // (= (read w j) v)
  r.tell(lits[0].atom());
  r.assume(lits[0].atom(), true);
  r.assume(atom, false);
  r.assume(r.mgr.make_equal(i, j), false);
  EXPECT_TRUE(r.arr->check(false));
  EXPECT_FALSE(r.arr->has_lemmas()) << "lemmas before the abstract model";
  auto ls = r.lemmas();
  ASSERT_FALSE(ls.empty());
  // Each: (= (read w i) (read a i)) or (= i j), up to orientation.
  for (const auto& l : ls) {
    bool has_index_eq = false;
    for (TheoryLit x : l) {
      has_index_eq |= !x.negated() && x.atom() == r.mgr.make_equal(i, j);
    }
    EXPECT_TRUE(has_index_eq);
  }
  r.arr->cancel_until(0);
  EXPECT_TRUE(r.arr->check(false));
  EXPECT_FALSE(r.arr->has_lemmas()) << "lemmas after a cancel";
}

// Atoms over shared store chains told and retracted in stack order, one of
// them logged term by term: the registrations equal those of a solver told
// only the atoms still standing.
TEST(ArrSolver, RegistrationsFollowTheToldAtoms) {
  struct Pool {
    Rig r{0};
    std::vector<const Term_*> atoms;
    Pool() {
      TermManager& m = r.mgr;
      const Term_* a = r.c("a", r.at);
      const Term_* b = r.c("b", r.at);
      std::vector<const Term_*> is, vs;
      for (const char* n : {"i0", "i1", "i2", "i3"})
        is.push_back(r.c(n, r.idx));
      for (const char* n : {"v0", "v1", "v2", "v3"})
        vs.push_back(r.c(n, r.elem));
      const Term_* w = a;
      std::vector<const Term_*> chain;
      for (int k = 0; k < 4; ++k)
        chain.push_back(w = m.make_array_write(w, is[k], vs[k]));
      const Term_* u = m.make_array_write(b, is[2], vs[0]);
      // Terms without arrays, alone and under array atoms.
      const Term_* h = m.make_term(
          m.make_symbol("h", m.get_function_type({r.idx}, r.elem)), {is[0]});
      const Term_* k = m.make_term(
          m.make_symbol("k", m.get_function_type({r.idx}, r.idx)), {is[1]});
      atoms = {
          m.make_equal(h, vs[0]),
          m.make_equal(m.make_array_read(chain[0], k), h),
          m.make_equal(m.make_array_write(a, k, h), chain[2]),
          m.make_equal(m.make_array_read(chain[3], is[0]), vs[1]),
          m.make_equal(chain[1], u),
          m.make_equal(m.make_array_read(chain[2], is[3]),
                       m.make_array_read(u, is[1])),
          m.make_equal(is[0], is[1]),
          m.make_equal(chain[3], m.make_array_write(chain[1], is[3], vs[2])),
          m.make_equal(m.make_array_read(a, is[2]), vs[3])};
    }
    std::vector<std::string> dump() const {
      testing::internal::CaptureStdout();
      r.arr->get_axiom_solver()->debug_dump();
      std::istringstream in(testing::internal::GetCapturedStdout());
      std::vector<std::string> lines;
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      std::sort(lines.begin(), lines.end());
      return lines;
    }
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Pool live;
    Logger loud, quiet;
    std::ostringstream sink;
    loud.set_stream(&sink);
    loud.set_verbosity(5);
    std::vector<std::size_t> told;
    for (int step = 0; step < 12; ++step) {
      if (told.empty() || rng() % 3 != 0) {
        const std::size_t k = rng() % live.atoms.size();
        // Now and then an atom is told with the walk logged.
        const bool logged = rng() % 4 == 0;
        if (logged) live.r.arr->set_logger(&loud);
        live.r.tell(live.atoms[k]);
        if (logged) live.r.arr->set_logger(&quiet);
        told.push_back(k);
      } else {
        live.r.arr->retract_atom(live.atoms[told.back()]);
        told.pop_back();
      }
      Pool fresh;
      for (std::size_t k : told) fresh.r.tell(fresh.atoms[k]);
      ASSERT_EQ(live.dump(), fresh.dump())
          << "round " << round << " step " << step;
    }
  }
}

// The told atom's walk without logging registers the terms in the order of
// the logged walk: the same lemmas come, in the same order.
TEST(ArrSolver, QuietRegistrationKeepsTheLoggedOrder) {
  auto run = [](bool logged, unsigned seed) {
    Rig r(0);
    TermManager& m = r.mgr;
    Logger loud;
    std::ostringstream sink;
    loud.set_stream(&sink);
    loud.set_verbosity(5);
    if (logged) r.arr->set_logger(&loud);
    std::vector<const Term_*> is, vs, pool;
    for (const char* n : {"i0", "i1", "i2"}) is.push_back(r.c(n, r.idx));
    for (const char* n : {"v0", "v1", "v2"}) vs.push_back(r.c(n, r.elem));
    const Symbol* h = m.make_symbol("h", m.get_function_type({r.idx}, r.idx));
    const Term_* w = r.c("a", r.at);
    const Term_* b = r.c("b", r.at);
    for (int k = 0; k < 3; ++k) {
      const Term_* j = m.make_term(h, {is[k]});
      w = m.make_array_write(w, k % 2 == 0 ? j : is[k], vs[k]);
      pool.push_back(
          m.make_equal(m.make_array_read(w, is[(k + 1) % 3]), vs[k]));
      pool.push_back(m.make_equal(m.make_array_write(w, j, vs[0]), w));
      pool.push_back(m.make_equal(j, is[k]));
      // Two stores side by side: which comes first is the walk's order.
      pool.push_back(m.make_equal(m.make_array_write(b, is[k], vs[k]),
                                  m.make_array_write(w, j, vs[1])));
    }
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (int step = 0; step < 6; ++step) {
      r.tell(pool[rng() % pool.size()]);
      for (const auto& lemma : r.lemmas()) {
        std::string text;
        for (const TheoryLit& l : lemma)
          text += (l.negated() ? "~" : "") + l.atom()->to_str() + " ";
        out.push_back(text);
      }
    }
    return out;
  };
  for (unsigned seed = 1; seed <= 8; ++seed)
    EXPECT_EQ(run(false, seed), run(true, seed)) << "seed " << seed;
}

// a and its store w stand at the same argument of f: that makes the
// extensionality lemma between them. Two atoms hold (f a); retracting the
// later one leaves (f a) registered, and the lemma must still come.
TEST(ArrSolver, AFunctionArgumentOutlivesOneOfItsAtoms) {
  for (bool retract : {false, true}) {
    Rig r(0);
    TermManager& m = r.mgr;
    const Symbol* f = m.make_symbol("f", m.get_function_type({r.at}, r.elem));
    const Term_* a = r.c("a", r.at);
    const Term_* w = m.make_array_write(a, r.c("j", r.idx), r.c("v", r.elem));
    const Term_* fa = m.make_term(f, {a});
    const Term_* kept = m.make_equal(fa, r.c("e1", r.elem));
    const Term_* dropped = m.make_equal(fa, r.c("e2", r.elem));
    const Term_* fw = m.make_equal(m.make_term(f, {w}), r.c("e3", r.elem));
    for (const Term_* t : {fw, kept, dropped}) r.tell(t);
    if (retract) r.arr->retract_atom(dropped);
    std::vector<TheoryLit> lits;
    while (r.arr->has_lemmas()) r.arr->get_lemma(lits);  // the write lemma
    for (const Term_* t : {fw, kept}) r.assume(t, true);
    bool ext = false;
    for (const auto& l : r.lemmas()) {
      for (TheoryLit x : l)
        ext |= !x.negated() && x.atom() == m.make_equal(a, w);
    }
    EXPECT_TRUE(ext) << (retract ? "after the retraction" : "both atoms told");
  }
}

// Equal arrays over constant arrays need not have equal defaults when the
// writes can cover a finite index sort: (store (store (const 0) i 5) j 5)
// = (const 5) over 1-bit indices with i /= j is satisfiable.
TEST(ArrSolver, NoDefaultElementLemmaOverFiniteIndexSorts) {
  for (bool finite : {true, false}) {
    Rig r(0, finite ? nullptr : nullptr);
    TermManager& m = r.mgr;
    const Type* idx = finite ? m.get_bv_type(1) : m.get_simple_type("J", false);
    const Type* at = m.get_array_type(idx, r.elem);
    const Term_* zero = r.c("zero", r.elem);
    const Term_* five = r.c("five", r.elem);
    const Term_* i = r.c("i", idx);
    const Term_* j = r.c("j", idx);
    const Term_* lhs = m.make_array_write(
        m.make_array_write(m.make_array_const(at, zero), i, five), j, five);
    const Term_* eq = m.make_equal(lhs, m.make_array_const(at, five));
    r.tell(eq);
    r.tell(m.make_equal(zero, five));
    std::vector<TheoryLit> lits;
    while (r.arr->has_lemmas()) r.arr->get_lemma(lits);
    r.assume(eq, true);
    r.assume(m.make_equal(zero, five), false);
    bool default_lemma = false;
    for (const auto& l : r.lemmas()) {
      for (TheoryLit x : l) {
        if (!x.negated() && x.atom() == m.make_equal(zero, five)) {
          default_lemma = l.size() == 2;
        }
      }
    }
    EXPECT_EQ(default_lemma, !finite) << (finite ? "1-bit" : "infinite");
  }
}

// A user symbol spelled like an extensionality witness is not captured.
TEST(ArrSolver, ExtensionalityWitnessAvoidsUserNames) {
  Rig r(0);
  const Term_* a = r.c("a", r.at);
  const Term_* b = r.mgr.make_array_write(a, r.c("j", r.idx), r.c("e", r.elem));
  const Term_* eq = r.mgr.make_equal(a, b);
  const Term_* user = r.c((".idx" + std::to_string(eq->get_id())).c_str(),
                          r.elem);  // another sort: a clash if reused
  r.tell(eq);
  std::vector<TheoryLit> lits;
  while (r.arr->has_lemmas()) r.arr->get_lemma(lits);  // the write lemma
  r.assume(eq, false);
  const Term_* k = nullptr;
  for (const auto& l : r.lemmas()) {
    if (l.size() == 2 && l[0] == TheoryLit(eq, false)) {
      k = l[1].atom()->get_child(0)->get_child(1);
    }
  }
  ASSERT_NE(k, nullptr) << "no extensionality lemma";
  EXPECT_NE(k, user);
  EXPECT_EQ(k->get_type(), r.idx);
}

// Arrays of one bowtie class told apart by two reads at one index that EUF
// cannot merge need no extensionality lemma: the reads are the witness
// (neither holds the bowtie representative a). Without the witness search
// the lemma is made. Logged, the search compares every pair of reads and
// says so; unlogged, it merges the reads ordered by index class, with the
// same answer.
TEST(ArrSolver, UnmergeableReadsAreAWitnessAgainstExtensionality) {
  for (auto [witness, logged] :
       {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
    Rig r(0);
    r.cfg.theory.arr.enable_witness = witness;
    std::ostringstream text;
    Logger logger;
    logger.set_stream(&text);
    logger.set_verbosity(logged ? 5 : 0);
    logger.enable_section("ARR");
    r.arr->set_logger(&logger);
    TermManager& m = r.mgr;
    const Term_* a = r.c("a", r.at);
    const Term_* d = r.c("d", r.at);
    const Term_* b = r.c("b", r.at);
    const Term_* i = r.c("i", r.idx);
    const Term_* j = r.c("j", r.idx);
    const Term_* w = m.make_array_write(d, j, r.c("v", r.elem));
    const Term_* ij = m.make_equal(i, j);  // true: no read-over-write lemma
    const Term_* ad = m.make_equal(a, d);
    const Term_* bw = m.make_equal(b, w);
    const Term_* ab = m.make_equal(a, b);
    const Term_* reads =
        m.make_equal(m.make_array_read(d, i), m.make_array_read(b, i));
    for (const Term_* t : {ij, ad, bw, ab, reads}) r.tell(t);
    std::vector<TheoryLit> lits;
    while (r.arr->has_lemmas()) r.arr->get_lemma(lits);  // the write lemma
    r.assume(ij, true);
    r.assume(ad, true);
    r.assume(bw, true);
    r.assume(ab, false);
    r.assume(reads, false);
    bool ext = false;
    for (const auto& l : r.lemmas()) {
      for (TheoryLit x : l) ext |= !x.negated() && x.atom() == ab;
    }
    EXPECT_EQ(ext, !witness);
    if (!logged) continue;
    const std::string t = text.str();
    for (const char* s :
         {"unmergeable_indicies: Compare representatives:", " == ",
          "unmergeable_indicies: Check merging terms:", " <=merge=> ",
          "unmergeable indicies: cannot merge. ",
          "find_witness: Unmergeable indices prevented an instantiation."}) {
      EXPECT_EQ(t.find(s) != std::string::npos, witness) << s << "\n" << t;
    }
  }
}

// ---------------------------------------------------------------------------
// Generated formulas through the driver, in every mode, against z3.

using drvk::test::first_line;
using drvk::test::run;
using drvk::test::z3_accepts_models;

// Store chains, swaps, extensionality and constant arrays over
// uninterpreted index and element sorts.
std::string random_formula(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  auto idx = [&] { return "i" + std::to_string(pick(3)); };
  auto elem = [&] { return "e" + std::to_string(pick(3)); };
  std::function<std::string(int)> array = [&](int depth) -> std::string {
    const int k = depth == 0 ? pick(4) : pick(7);
    if (k < 3) return "a" + std::to_string(k);
    if (k == 3) return "((as const (Array I E)) " + elem() + ")";
    if (k == 6) {  // swap of two cells
      const std::string a = array(depth - 1), i = idx(), j = idx();
      return "(store (store " + a + " " + i + " (select " + a + " " + j +
             ")) " + j + " (select " + a + " " + i + "))";
    }
    return "(store " + array(depth - 1) + " " + idx() + " " +
           (pick(2) ? elem()
                    : "(select " + array(depth - 1) + " " + idx() + ")") +
           ")";
  };
  auto atom = [&]() -> std::string {
    switch (pick(4)) {
      case 0:
        return "(= " + array(2) + " " + array(2) + ")";
      case 1:
        return "(= (select " + array(2) + " " + idx() + ") " + elem() + ")";
      case 2:
        return "(= " + idx() + " " + idx() + ")";
      default:
        return "(= (select " + array(1) + " " + idx() + ") (select " +
               array(2) + " " + idx() + "))";
    }
  };
  std::ostringstream o;
  o << "(declare-sort I 0)\n(declare-sort E 0)\n";
  for (int k = 0; k < 3; ++k) {
    o << "(declare-fun a" << k << " () (Array I E))\n"
      << "(declare-fun i" << k << " () I)\n"
      << "(declare-fun e" << k << " () E)\n";
  }
  const int n = 3 + pick(4);
  for (int k = 0; k < n; ++k) {
    std::string lit = atom();
    if (pick(2)) lit = "(not " + lit + ")";
    if (pick(4) == 0) lit = "(or " + lit + " " + atom() + ")";
    o << "(assert " << lit << ")\n";
  }
  o << "(check-sat)\n";
  return o.str();
}

// The long sweep (ARR_SWEEP set) runs many more generated formulas.
bool sweep() { return std::getenv("ARR_SWEEP") != nullptr; }

std::string temp_dir() {
  char dir[] = "/tmp/arr_test_XXXXXX";
  return mkdtemp(dir) != nullptr ? std::string(dir) : std::string("/tmp");
}

TEST(ArrDriver, GeneratedFormulasAgreeWithZ3InEveryMode) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  const std::string dir = temp_dir();
  const std::string file = dir + "/f.smt2";
  int sat = 0, unsat = 0;
  const unsigned n = sweep() ? 400 : 20;
  for (unsigned seed = 1; seed <= n; ++seed) {
    std::ofstream(file) << random_formula(seed);
    const std::string want = first_line(run("z3 " + file));
    ASSERT_TRUE(want == "sat" || want == "unsat") << want;
    (want == "sat" ? sat : unsat)++;
    std::vector<std::string> models;
    for (int mode : {0, 1, 2}) {
      const std::string out = run(
          std::string("timeout 60 ") + SMT_DRIVER + " --check-model --model " +
          "-o theory.arr.mode=" + std::to_string(mode) + " " + file + " 2>&1");
      EXPECT_EQ(first_line(out), want)
          << "seed " << seed << " mode " << mode << "\n"
          << random_formula(seed);
      if (want == "sat" && first_line(out) == want) models.push_back(out);
    }
    const std::vector<bool> ok = z3_accepts_models(file, models);
    for (std::size_t k = 0; k < models.size(); ++k) {
      EXPECT_TRUE(ok[k]) << "seed " << seed << "\n"
                         << random_formula(seed) << models[k];
    }
  }
  EXPECT_GT(sat, 3);
  EXPECT_GT(unsat, 3);
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// Arrays as arguments of functions: a function may tell apart only arrays
// that differ, so the models must keep such arrays apart.
TEST(ArrDriver, ArraysAsFunctionArguments) {
  const std::string head =
      "(declare-fun g ((Array Int Int)) Int)"
      "(declare-fun f (Int) (Array Int Int))"
      "(declare-fun a () (Array Int Int))(declare-fun b () (Array Int Int))"
      "(declare-fun c () (Array Int Int))(declare-fun i () Int)"
      "(declare-fun j () Int)(declare-fun x () Int)(declare-fun y () Int)";
  const struct {
    const char* body;
    const char* status;
  } cases[] = {
      {"(assert (not (= (g a) (g b))))"
       "(assert (= (select a i) (select b i)))",
       "sat"},
      {"(assert (distinct (g a) (g b) (g c)))"
       "(assert (= (select a i) (select b i) (select c i)))"
       "(assert (= b (store c 0 (select b 0))))",
       "sat"},
      {"(assert (or (= a (store c i x)) (= a (store c j y))))"
       "(assert (= x (select c i)))(assert (= y (select c j)))"
       "(assert (not (= (g a) (g c))))",
       "unsat"},
      {"(assert (= x y))(assert (not (= i j)))"
       "(assert (not (= (select (store (f x) j y) i) (select (f y) i))))",
       "unsat"},
  };
  const std::string dir = temp_dir();
  const std::string file = dir + "/f.smt2";
  for (const auto& c : cases) {
    std::ofstream(file) << head << c.body << "(check-sat)\n";
    for (int mode : {0, 1, 2}) {
      for (const char* flag : {"", "--check-model "}) {
        const std::string got =
            run(std::string("timeout 60 ") + SMT_DRIVER + " " + flag +
                "-o theory.arr.mode=" + std::to_string(mode) + " " + file +
                " 2>&1");
        EXPECT_EQ(got, std::string(c.status) + "\n")
            << c.body << " mode " << mode << " " << flag;
      }
    }
  }
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// Small formulas whose models once needed values that one class of
// elements had under several names, or whose reads were left unchecked:
// the verdict in every mode, and every model read back by z3.
TEST(ArrDriver, ModelsHoldInZ3) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  const std::string head =
      "(set-logic ALL)(declare-sort I 0)(declare-sort E 0)"
      "(declare-fun a () (Array I E))(declare-fun i () I)"
      "(declare-fun e () E)(declare-fun x () E)(declare-fun p () Bool)"
      "(declare-fun b () (Array Int Int))(declare-fun c () (Array Int Int))"
      "(declare-fun d () (Array Int Int))(declare-fun j () Int)"
      "(declare-fun k () Int)(declare-fun v () Int)";
  // Each fact twice, under p and under (not p), so that preprocessing
  // keeps it for the solver.
  auto both = [](const std::string& f) {
    return "(assert (or p " + f + "))(assert (or (not p) " + f + "))";
  };
  const struct {
    std::string body;
    const char* status;
  } cases[] = {
      // a equals the constant array of e except at i.
      {both("(= ((as const (Array I E)) e) (store a i e))"), "sat"},
      // The constant array of a class stands for its element's value.
      {both("(= a ((as const (Array I E)) e))") + "(assert (= (select a i) x))",
       "sat"},
      // The read (select b k) is also the element of a constant array.
      {both("(= b (store d j v))") + "(assert (not (= k j)))" +
           "(assert (not (= (select b k) (select d k))))" +
           both("(= ((as const (Array Int Int)) (select b k)) c)"),
       "unsat"},
      // Arrays indexed by arrays: the witness index of two distinct ones
      // has an array value; two index arrays read apart (by reads, or by
      // a write's own read and a read) take different values.
      {"(declare-fun n () (Array (Array (_ BitVec 2) (_ BitVec 1)) "
       "(_ BitVec 1)))(declare-fun o () (Array (Array (_ BitVec 2) "
       "(_ BitVec 1)) (_ BitVec 1)))(assert (distinct n o))",
       "sat"},
      {"(declare-fun n () (Array (Array Int Int) Int))"
       "(assert (not (= (select n b) (select n c))))",
       "sat"},
      {"(declare-fun n () (Array (Array Int Int) Int))"
       "(assert (= (select (store n b v) c) (+ v 1)))",
       "sat"},
      // A function tells apart arrays whose disequality occurs only
      // positively.
      {"(declare-fun f ((Array Int Int)) Int)(assert (or (= b c) p))"
       "(assert (not (= (f b) (f c))))",
       "sat"},
  };
  const std::string dir = temp_dir();
  const std::string file = dir + "/f.smt2";
  for (const auto& c : cases) {
    std::ofstream(file) << head << c.body << "(check-sat)\n";
    ASSERT_EQ(first_line(run("z3 " + file)), c.status) << c.body;
    std::vector<std::string> models;
    for (int mode : {0, 1, 2}) {
      const std::string out = run(std::string("timeout 60 ") + SMT_DRIVER +
                                  " --check-model --model -o theory.arr.mode=" +
                                  std::to_string(mode) + " " + file + " 2>&1");
      EXPECT_EQ(first_line(out), c.status) << c.body << " mode " << mode;
      EXPECT_EQ(out.find("(error"), std::string::npos)
          << c.body << " mode " << mode << "\n"
          << out;
      if (first_line(out) == "sat") models.push_back(out);
    }
    const std::vector<bool> ok = z3_accepts_models(file, models);
    for (std::size_t k = 0; k < models.size(); ++k)
      EXPECT_TRUE(ok[k]) << c.body << "\n" << models[k];
  }
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// The corpus's array files in every mode: the manifest's verdict, with the
// model checked by the driver and read back by z3; files the front end
// refuses (Boolean array sorts) are skipped.
TEST(ArrDriver, CorpusFilesInEveryMode) {
  const std::string data = VESKO_SHARED_DATA "/smt2/";
  std::ifstream manifest(data + "manifest.tsv");
  std::string line;
  int checked = 0;
  const bool have_z3 = system("z3 -version >/dev/null 2>&1") == 0;
  while (std::getline(manifest, line)) {
    std::istringstream row(line);
    std::string file, logic, status;
    std::getline(row, file, '\t');
    std::getline(row, logic, '\t');
    std::getline(row, status, '\t');
    if (logic != "QF_AX" && logic != "QF_ALIA" && logic != "QF_AUFLIA")
      continue;
    std::vector<std::string> models;
    for (int mode : {0, 1, 2}) {
      const std::string got = run(
          std::string("timeout 60 ") + SMT_DRIVER +
          " --check-model --model -o theory.arr.mode=" + std::to_string(mode) +
          " " + data + file + " 2>&1");
      if (got.find("not supported") != std::string::npos) continue;
      ++checked;
      EXPECT_EQ(first_line(got), status) << file << " mode " << mode;
      if (status == "sat" && first_line(got) == status) models.push_back(got);
    }
    if (models.empty() || !have_z3) continue;
    const std::vector<bool> ok = z3_accepts_models(data + file, models);
    for (std::size_t k = 0; k < models.size(); ++k)
      EXPECT_TRUE(ok[k]) << file << "\n" << models[k];
  }
  EXPECT_GT(checked, 30);
}

// Every dumped lemma is valid (its negation unsat), except extensionality
// lemmas, which hold for their witness index only: that must be a symbol the
// input does not mention.
TEST(ArrDriver, DumpedLemmasAreValid) {
  if (system("z3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no z3";
  const std::regex witness(R"(\.(idx|array_witness)[0-9]+)");
  for (int mode : {0, 1, 2}) {
    int checked = 0;
    const unsigned n = sweep() ? 60 : 6;
    for (unsigned seed = 1; seed <= n; ++seed) {
      const std::string dir = temp_dir();
      const std::string input = random_formula(seed);
      std::ofstream(dir + "/f.smt2") << input;
      run("cd " + dir + " && timeout 60 " + SMT_DRIVER +
          " -o theory.arr.mode=" + std::to_string(mode) +
          " -o debug.dump_theory_lemmas=true f.smt2");
      DIR* d = opendir(dir.c_str());
      std::vector<std::string> names;
      while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        if (std::string(e->d_name).rfind("tlemma_", 0) == 0) {
          names.push_back(e->d_name);
        }
      }
      if (d != nullptr) closedir(d);
      for (const std::string& n : names) {
        const std::string path = dir + "/" + n;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (sweep() || checked < 15) {
          ++checked;
          const std::string ans = first_line(run("z3 " + path));
          std::smatch m;
          const std::string lemma = text.str();
          if (ans == "sat") {
            ASSERT_TRUE(std::regex_search(lemma, m, witness))
                << "an invalid lemma that is not an extensionality lemma\n"
                << lemma;
            EXPECT_EQ(input.find(m.str()), std::string::npos)
                << m.str() << " is not fresh";
          } else {
            EXPECT_EQ(ans, "unsat") << lemma;
          }
        }
        unlink(path.c_str());
      }
      unlink((dir + "/f.smt2").c_str());
      rmdir(dir.c_str());
    }
    EXPECT_GT(checked, 5) << "mode " << mode;
  }
}

}  // namespace
}  // namespace drvk
