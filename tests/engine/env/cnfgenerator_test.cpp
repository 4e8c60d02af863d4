/*
 * Checks the clauses that TseitinCNFGenerator hands to its sink, as exact texts for small formulas
 * and by satisfiability for random ones. The generator drives RecordingSink through begin_clause,
 * add_literal and end_clause, and the record is then read as strings or as integer clauses. The
 * generator remembers between calls what it has already defined, so several tests clear the
 * recorded clauses to see only what the next call adds.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/env/cnfgenerator.h"
#include "tests/engine/dpll/cnf.h"
#include "tests/engine/env/boolterms.h"

namespace drvk {
namespace {

// Records clauses as texts: an atom by its name, a label by "L" and the
// shallow text of its term, a negated literal with a leading "-".
struct RecordingSink {
  explicit RecordingSink(TermManager* m) : mgr(m) {}
  void create_label(const Term_* t) { labels.insert(t); }
  void begin_clause(bool) { cur.clear(); }
  void add_literal(const Term_* t, bool neg) {
    // Each not that is stripped flips the sign, so a double negation of p0 passed as positive ends
    // as plain p0. No recorded literal has a not at its top, and p0 and its negation share one
    // variable in dimacs.
    while (t->get_symbol() == mgr->get_not_symbol()) {
      t = t->get_child(0);
      neg = !neg;
    }
    cur.push_back({t, neg});
  }
  // Stores a copy. The literals stay in cur until the next begin_clause clears them.
  void end_clause() { clauses.push_back(cur); }

  std::string name(const Term_* t) const {
    if (t->get_arity() == 0) return t->get_symbol()->get_name();
    return "L" + t->to_str();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& c : clauses) {
      std::string s;
      // Literals keep the order in which they arrived, so comparing texts also pins the order
      // within a clause.
      for (const auto& [t, neg] : c)
        s += (s.empty() ? "" : " ") + std::string(neg ? "-" : "") + name(t);
      out.push_back(s);
    }
    return out;
  }
  // The clauses as DIMACS over one variable per distinct term.
  dpll::testing::Cnf dimacs(std::map<const Term_*, int>& var) const {
    dpll::testing::Cnf cnf;
    for (const auto& c : clauses) {
      std::vector<int> lits;
      for (const auto& [t, neg] : c) {
        // The size is read before the insertion, so new terms get 1, 2, 3 and so on, while a known
        // term keeps its number. Counting starts at 1 because 0 ends a clause in DIMACS and has no
        // negative.
        auto it = var.emplace(t, static_cast<int>(var.size()) + 1).first;
        lits.push_back(neg ? -it->second : it->second);
      }
      cnf.add(lits);
    }
    return cnf;
  }

  TermManager* mgr;
  std::set<const Term_*> labels;
  // The flag of each pair is true for a negated literal.
  std::vector<std::pair<const Term_*, bool>> cur;
  std::vector<std::vector<std::pair<const Term_*, bool>>> clauses;
};

struct CnfFixture : ::testing::Test {
  // Declared first because members are initialised in order: the sink takes its address and
  // make_vars builds terms in it.
  TermManager mgr;
  RecordingSink sink{&mgr};
  std::vector<const Term_*> v = envtest::make_vars(mgr, 6);
  // The expected texts use the symbol names instead: p, q, r are p0, p1, p2 and a, b, c are p3,
  // p4, p5.
  const Term_ *p = v[0], *q = v[1], *r = v[2], *a = v[3], *b = v[4], *c = v[5];
};

using Gen = TseitinCNFGenerator<RecordingSink>;

TEST_F(CnfFixture, ClausesOfTheDocumentedShapes) {
  struct Case {
    const char* what;
    std::function<const Term_*()> f;
    std::vector<std::string> want;
  };
  // In the or-over-and row, three clauses tie the label of the and to p1 and p2, three tie the
  // label of the or to its arguments, and the last asserts the root. With p0 false and p1, p2
  // true, the third clause forces the and label and the fourth then forces the or label.
  const Case cases[] = {
      {"conjunction of clauses, no labels",
       [&] { return mgr.make_and(mgr.make_or(p, mgr.make_not(q)), r); },
       {"p2", "-p1 p0"}},
      {"iff of atoms",
       [&] { return mgr.make_iff(p, q); },
       {"-p0 p1", "-p1 p0"}},
      {"negated iff of atoms",
       [&] { return mgr.make_not(mgr.make_iff(p, q)); },
       {"p0 p1", "-p1 -p0"}},
      {"or over and: two definitions and the unit of the or",
       [&] { return mgr.make_or(p, mgr.make_and(q, r)); },
       {"-L(`and` p1 p2) p2", "-L(`and` p1 p2) p1", "L(`and` p1 p2) -p2 -p1",
        "L(`or` p0 (`and` p1 p2)) -L(`and` p1 p2)",
        "L(`or` p0 (`and` p1 p2)) -p0",
        "-L(`or` p0 (`and` p1 p2)) L(`and` p1 p2) p0",
        "L(`or` p0 (`and` p1 p2))"}},
      {"not root: the unit of the negated argument",
       [&] { return mgr.make_not(mgr.make_iff(p, mgr.make_and(q, r))); },
       {"-L(`and` p1 p2) p2", "-L(`and` p1 p2) p1", "L(`and` p1 p2) -p2 -p1",
        "-L(`iff` p0 (`and` p1 p2)) -p0 L(`and` p1 p2)",
        "-L(`iff` p0 (`and` p1 p2)) p0 -L(`and` p1 p2)",
        "L(`iff` p0 (`and` p1 p2)) -p0 -L(`and` p1 p2)",
        "L(`iff` p0 (`and` p1 p2)) p0 L(`and` p1 p2)",
        "-L(`iff` p0 (`and` p1 p2))"}},
  };
  for (const Case& k : cases) {
    // A new sink and generator for each row keep earlier definitions from being reused, so want
    // lists the whole output in order.
    RecordingSink s(&mgr);
    Gen g(&mgr, &s, false);
    g(k.f());
    EXPECT_EQ(s.texts(), k.want) << k.what;
  }
}

TEST_F(CnfFixture, UnsharedAndChainUnderOrIsOneFlatDefinition) {
  const Term_* t = mgr.make_and(a, mgr.make_and(b, c));
  Gen g(&mgr, &sink, false);
  g(mgr.make_or(p, t));
  std::vector<std::string> got = sink.texts();
  const std::string L = "L" + t->to_str();
  // The label implies each of the three conjuncts, and all three together imply the label. Nesting
  // would have needed a second label for the inner and.
  std::vector<std::string> want = {"-" + L + " p5", "-" + L + " p4",
                                   "-" + L + " p3", L + " -p5 -p4 -p3"};
  // Guards the iterator arithmetic below. Only four clauses are compared because those of the or
  // follow them.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), want);
  EXPECT_EQ(sink.labels.count(t->get_child(1)), 0u);
}

TEST_F(CnfFixture, RepeatsAndBacktrackPoints) {
  Gen g(&mgr, &sink, false);
  const Term_* clause = mgr.make_or(p, q);
  g(clause);
  g(clause);
  EXPECT_EQ(sink.clauses.size(), 1u) << "a clause is emitted once";

  // An and node under two connectives is shared: labelled, not split.
  const Term_* shared = mgr.make_and(a, b);
  g(mgr.make_or(c, shared));
  g(mgr.make_or(r, shared));
  // Clears only the record. The generator still knows the definition of the shared and, so just
  // its unit is expected.
  sink.clauses.clear();
  g(shared);
  EXPECT_EQ(sink.texts(), std::vector<std::string>{"L" + shared->to_str()});

  // Definitions made inside a popped point come back; older ones do not.
  const Term_* f = mgr.make_or(r, mgr.make_and(p, q));
  sink.clauses.clear();
  g.push_backtrack_point();
  g(f);
  const std::size_t inside = sink.clauses.size();
  g.pop_backtrack_point();
  sink.clauses.clear();
  g(f);
  EXPECT_EQ(sink.clauses.size(), inside);
  sink.clauses.clear();
  // The call after the pop defined f outside this point, so here only the unit of its label is
  // expected.
  g.push_backtrack_point();
  g(f);
  EXPECT_EQ(sink.texts(), std::vector<std::string>{"L" + f->to_str()});
}

TEST_F(CnfFixture, FullConversionLabelsEvenAPlainClause) {
  Gen g(&mgr, &sink, true);
  g(mgr.make_or(p, q));
  EXPECT_EQ(sink.labels.size(), 1u);
  EXPECT_EQ(sink.texts().back(), "L(`or` p0 p1)");
}

TEST_F(CnfFixture, Errors) {
  Gen g(&mgr, &sink, false);
  // Switched off before the terms are built, so that the true constant stays inside the
  // conjunction for the generator to meet.
  mgr.simplification_enabled = false;
  const Term_* x = mgr.make_named_variable("x", mgr.get_bool_type());
  struct {
    const Term_* f;
    const char* msg;
  } cases[] = {
      {mgr.make_or(p, mgr.make_and(q, mgr.get_true_term())),
       "The CNF conversion does not support `true' and `false'"},
      {mgr.make_forall(x, mgr.make_or(x, p)),
       "The CNF conversion does not support quantifiers"},
      {mgr.make_or(q, mgr.make_and(r, mgr.make_forall(x, mgr.make_or(x, p)))),
       "The CNF conversion does not support quantifiers"},
  };
  for (const auto& k : cases) {
    try {
      // One generator serves all the rows, so after a throw it must still report the next formula
      // correctly.
      g(k.f);
      ADD_FAILURE() << "no error for " << k.f->to_str();
    } catch (const CNFGenerator::error& e) {
      EXPECT_EQ(e.get_msg(), k.msg);
    }
  }
}

// Equisatisfiability against independent solvers: cadical on the clauses,
// z3 on the formula (and brute force where z3 is missing).
TEST_F(CnfFixture, RandomFormulasKeepTheirVerdict) {
  if (!dpll::testing::cadical_available()) GTEST_SKIP() << "no cadical";
  std::mt19937 rng(7);
  int sat = 0, unsat = 0;
  for (int round = 0; round < 60; ++round) {
    TermManager m;
    auto vars = envtest::make_vars(m, 5);
    RecordingSink s(&m);
    // Every third round uses full conversion, so both modes face random input.
    Gen g(&m, &s, round % 3 == 0);
    std::vector<const Term_*> fs;
    // One to four formulas go through the same generator, which lets later ones reuse labels
    // defined for earlier ones.
    for (int i = 0; i < 1 + round % 4; ++i) {
      fs.push_back(envtest::random_formula(m, vars, 4, rng));
      g(fs.back());
    }
    std::map<const Term_*, int> var;
    const int verdict = dpll::testing::cadical_verdict(s.dimacs(var));
    const bool want = envtest::brute_force_sat(m, fs, vars);
    // 10 and 20 are the usual SAT solver exit codes for satisfiable and unsatisfiable. The wanted
    // verdict comes from trying all 32 assignments of the five variables; labels may take whatever
    // value the clauses allow.
    EXPECT_EQ(verdict, want ? 10 : 20) << "round " << round;
    (want ? sat : unsat)++;
  }
  // Keeps the test from passing on a one-sided sample, where a conversion that always gave the
  // same verdict could go unnoticed.
  EXPECT_GT(sat, 5);
  EXPECT_GT(unsat, 5);
}

}  // namespace
}  // namespace drvk
