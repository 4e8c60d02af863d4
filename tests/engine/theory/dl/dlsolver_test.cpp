// The difference-logic solver beside the simplex, driven on terms through
// the arithmetic theory solver as the theory manager drives it: verdicts
// with the graph on and off, conflict cycles summed exactly, conflicts and
// lemmas checked by z3.

#include "engine/theory/dl/dlsolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/la/solver.h"
#include "engine/utils/logger.h"

namespace drvk {
namespace {

bool have_z3() { return std::system("z3 -version >/dev/null 2>&1") == 0; }

// The answers of z3 to a script, one word per check-sat.
std::vector<std::string> z3_answers(const std::string& script) {
  char path[] = "/tmp/dl_z3_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  {
    std::ofstream f(path);
    f << script;
  }
  std::vector<std::string> out;
  if (FILE* p = popen(("z3 -smt2 " + std::string(path)).c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
      std::string w(buf);
      while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
      out.push_back(w);
    }
    pclose(p);
  }
  std::remove(path);
  return out;
}

class DlTest : public ::testing::Test {
 protected:
  DlTest() {
    on.theory.la.dl_enabled = true;
    off.theory.la.dl_enabled = false;
    on.theory.la.laz_enabled = off.theory.la.laz_enabled = false;
  }

  const Term_* var(const std::string& n, bool is_int = false) {
    return m.make_constant(
        m.make_symbol(n, is_int ? m.get_int_type() : m.get_real_type()));
  }
  const Term_* num(long a) { return m.make_number(QNumber(a)); }
  const Term_* minus(const Term_* a, const Term_* b) {
    return m.make_plus(a, m.make_times(num(-1), b));
  }

  // The term in SMT-LIB 2, for z3.
  std::string smt(const Term_* t) {
    QNumber q;
    const Symbol* s = t->get_symbol();
    if (m.is_number(s, &q)) {
      const std::string n = q.get_num().to_str(), d = q.get_den().to_str();
      std::string a = n[0] == '-' ? "(- " + n.substr(1) + ")" : n;
      return q.is_integer() ? a : "(/ " + a + " " + d + ")";
    }
    if (t->get_arity() == 0) return s->get_name();
    std::string op;
    if (s == m.get_not_symbol()) {
      op = "not";
    } else if (s == m.get_or_symbol()) {
      op = "or";
    } else if (s == m.get_and_symbol()) {
      op = "and";
    } else if (s == m.get_leq_int_symbol() || s == m.get_leq_rat_symbol()) {
      op = "<=";
    } else if (s == m.get_plus_int_symbol() || s == m.get_plus_rat_symbol()) {
      op = "+";
    } else if (s == m.get_times_int_symbol() || s == m.get_times_rat_symbol()) {
      op = "*";
    } else if (m.is_equality(s)) {
      op = "=";
    } else {
      ADD_FAILURE() << "cannot print " << t->to_str();
      return "?";
    }
    std::string out = "(" + op;
    for (const Term_* c : *t) out += " " + smt(c);
    return out + ")";
  }
  std::string smt(TheoryLit l) {
    return l.negated() ? "(not " + smt(l.atom()) + ")" : smt(l.atom());
  }

  Configuration on;
  Configuration off;
  TermManager m;
};

// The sum of the weights of a cycle of graph edges, which must close.
la::DNumber cycle_weight(const dl::Graph& g, const std::vector<int>& cycle) {
  la::DNumber sum;
  for (size_t i = 0; i < cycle.size(); ++i) {
    const dl::Edge e = g.get_edge(cycle[i]);
    const dl::Edge next = g.get_edge(cycle[(i + 1) % cycle.size()]);
    EXPECT_EQ(e.to, next.from) << "the cycle breaks after " << e.to_str();
    sum += e.weight;
  }
  return sum;
}

TEST_F(DlTest, ACycleOfDifferencesIsAGraphConflict) {
  LaSolverInterface s(&on.theory.la, &m);
  ASSERT_NE(s.get_dl_solver(), nullptr);
  const Term_* x = var("x");
  const Term_* y = var("y");
  const Term_* z = var("z");
  // x - y <= -1, y <= z - 1 (the other shape), z - x <= 1, and x <= 4 on
  // one variable: the first three sum to -1 <= 0.
  const Term_* a1 = m.make_leq(minus(x, y), num(-1));
  const Term_* a2 = m.make_leq(y, m.make_plus(z, num(-1)));
  const Term_* a3 = m.make_leq(minus(z, x), num(1));
  const Term_* a4 = m.make_leq(x, num(4));
  for (const Term_* a : {a1, a2, a3, a4}) s.tell_atom(a);
  s.assume(TheoryLit(a4, false));
  s.assume(TheoryLit(a1, false));
  s.assume(TheoryLit(a2, false));
  ASSERT_TRUE(s.check(true));
  s.new_decision_level();
  s.assume(TheoryLit(a3, false));
  ASSERT_FALSE(s.check(true));
  EXPECT_TRUE(s.get_dl_solver()->is_unsat());
  std::vector<TheoryLit> conflict;
  s.get_conflict(conflict);
  EXPECT_EQ(conflict.size(), 3u);
  EXPECT_EQ(s.get_conflict_proof(), nullptr);
  const dl::Graph& g = s.get_dl_solver()->graph();
  EXPECT_TRUE(cycle_weight(g, g.cur_conflict()) < la::DNumber());
  bool counted = false;
  for (const auto& [k, v] : s.get_stats()) {
    if (k == "dl conflicts") counted = v == "1";
  }
  EXPECT_TRUE(counted);
  // Backtracking clears the unsat flag; the negation is consistent.
  s.cancel_until(0);
  EXPECT_FALSE(s.get_dl_solver()->is_unsat());
  s.new_decision_level();
  s.assume(TheoryLit(a3, true));
  EXPECT_TRUE(s.check(false));
}

TEST_F(DlTest, DisequalitiesStayWithTheSimplex) {
  // Without equality splitting the negation of x - y = 1 is a disequality;
  // its two strict edges alone would be a cycle of weight -2 delta.
  on.theory.la.split_rat_eq = false;
  LaSolverInterface s(&on.theory.la, &m);
  const Term_* x = var("x");
  const Term_* y = var("y");
  const Term_* eq = m.make_equal(minus(x, y), num(1));
  const Term_* le = m.make_leq(minus(x, y), num(1));
  const Term_* ge = m.make_leq(num(1), minus(x, y));
  for (const Term_* a : {eq, le, ge}) s.tell_atom(a);
  s.assume(TheoryLit(eq, true));
  EXPECT_TRUE(s.check(false));
  // With both bounds the simplex still refutes it.
  s.new_decision_level();
  s.assume(TheoryLit(le, false));
  s.assume(TheoryLit(ge, false));
  EXPECT_FALSE(s.check(false));
  EXPECT_FALSE(s.get_dl_solver()->is_unsat());
  std::vector<TheoryLit> conflict;
  s.get_conflict(conflict);
  EXPECT_EQ(conflict.size(), 3u);
}

// Random searches over difference atoms: the verdicts with the graph equal
// those of the simplex alone (over the reals), every graph cycle closes and
// sums exactly below 0, and z3 finds every conflict and every negated
// lemma unsatisfiable. Atoms are retracted and new ones told in their
// place, so constraint ids are reused.
TEST_F(DlTest, RandomSearchesAgreeAndLearnValidLemmas) {
  const bool z3 = have_z3();
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  std::ostringstream queries;
  int num_queries = 0, dl_conflicts = 0, lemmas = 0;
  for (bool is_int : {false, true}) {
    std::vector<const Term_*> xs;
    std::string decls;
    for (int i = 0; i < 5; ++i) {
      const std::string n = std::string(is_int ? "i" : "r") + std::to_string(i);
      xs.push_back(var(n, is_int));
      decls += "(declare-fun " + n + (is_int ? " () Int)\n" : " () Real)\n");
    }
    auto random_atom = [&]() {
      const int a = pick(5);
      const int b = (a + 1 + pick(4)) % 5;
      const Term_* c = num(pick(9) - 4);
      switch (pick(6)) {
        case 0:
          return m.make_leq(xs[a], c);
        case 1:
          return m.make_leq(c, xs[a]);
        case 2:
          return m.make_equal(minus(xs[a], xs[b]), c);
        case 3:
          return m.make_leq(xs[a], m.make_plus(xs[b], c));
        default:
          return m.make_leq(minus(xs[a], xs[b]), c);
      }
    };
    for (int round = 0; round < 30; ++round) {
      LaSolverInterface s(&on.theory.la, &m);
      LaSolverInterface plain(&off.theory.la, &m);
      std::vector<const Term_*> atoms;
      for (int k = 0; k < 14; ++k) atoms.push_back(random_atom());
      // Equal atoms would be told twice; keep the first of each.
      std::sort(atoms.begin(), atoms.end());
      atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
      std::shuffle(atoms.begin(), atoms.end(), rng);
      for (const Term_* a : atoms) {
        s.tell_atom(a);
        plain.tell_atom(a);
      }
      int level = 0;
      for (int step = 0; step < 40; ++step) {
        if (pick(10) == 0) {
          // Back to level 0; the last atoms leave and new ones take their
          // ids.
          s.cancel_until(0);
          plain.cancel_until(0);
          level = 0;
          for (int k = 0; k < 3 && atoms.size() > 4; ++k) {
            s.retract_atom(atoms.back());
            plain.retract_atom(atoms.back());
            atoms.pop_back();
          }
          while (atoms.size() < 14) {
            const Term_* a = random_atom();
            if (std::find(atoms.begin(), atoms.end(), a) != atoms.end()) break;
            atoms.push_back(a);
            s.tell_atom(a);
            plain.tell_atom(a);
          }
          continue;
        }
        s.new_decision_level();
        plain.new_decision_level();
        ++level;
        const TheoryLit l(atoms[pick(static_cast<int>(atoms.size()))],
                          pick(2) == 1);
        s.assume(l);
        plain.assume(l);
        // An approximate check over difference constraints alone is the
        // graph's; the simplex's repair waits for a complete one.
        const bool approx = pick(2) == 0;
        const bool sat = s.check(approx);
        const bool plain_sat = plain.check(approx);
        // Over the integers the graph tightens strict bounds, which the
        // simplex alone leaves to the integer layer.
        if (!is_int) {
          EXPECT_EQ(sat, plain_sat) << round << "/" << step;
        }
        if (!is_int || !sat) {
          // Lemmas wait in both alike; the graph's come first.
          while (s.has_lemmas()) {
            std::vector<TheoryLit> clause;
            const LemmaRecord rec = s.get_lemma(clause);
            if (rec.flags !=
                (lemma_keep | lemma_no_interface_terms | lemma_itp_groups)) {
              continue;
            }
            ++lemmas;
            std::string disj = "(or";
            for (TheoryLit x : clause) disj += " " + smt(x);
            queries << "(push 1)\n"
                    << decls << "(assert (not " << disj
                    << ")))\n(check-sat)\n(pop 1)\n";
            ++num_queries;
          }
          while (plain.has_lemmas()) {
            std::vector<TheoryLit> clause;
            plain.get_lemma(clause);
          }
        }
        if (sat) continue;
        const bool from_graph = s.get_dl_solver()->is_unsat();
        std::vector<TheoryLit> conflict;
        s.get_conflict(conflict);
        if (from_graph) {
          ++dl_conflicts;
          const dl::Graph& g = s.get_dl_solver()->graph();
          EXPECT_TRUE(cycle_weight(g, g.cur_conflict()) < la::DNumber())
              << round << "/" << step;
        }
        queries << "(push 1)\n" << decls;
        for (TheoryLit x : conflict) queries << "(assert " << smt(x) << ")\n";
        queries << "(check-sat)\n(pop 1)\n";
        ++num_queries;
        const int to = pick(level);
        s.cancel_until(to);
        plain.cancel_until(to);
        level = to;
      }
    }
  }
  EXPECT_GT(dl_conflicts, 50);
  EXPECT_GT(lemmas, 10);
  if (!z3) GTEST_SKIP() << "no z3";
  const std::vector<std::string> answers = z3_answers(queries.str());
  ASSERT_EQ(static_cast<int>(answers.size()), num_queries);
  for (int i = 0; i < num_queries; ++i) {
    EXPECT_EQ(answers[i], "unsat") << "query " << i;
  }
}

TEST_F(DlTest, SolverEdgesAndMessages) {
  la::LinearTermMapper mapper(&m);
  dl::Solver s(&on.theory.la, &mapper, &m);
  std::ostringstream text;
  Logger log;
  log.set_stream(&text);
  log.set_verbosity(3);
  log.enable_all_sections(true);
  s.set_logger(&log);
  std::ostringstream dump;
  s.dump_debug_status(dump);
  EXPECT_EQ(dump.str().rfind("DL - last status: sat\n", 0), 0u);

  la::Equation xy;  // x1 - x2
  xy.entries = {{1, QNumber(1)}, {2, QNumber(-1)}};
  const QNumber one(1);
  s.tell_upper_bound(1, 1, nullptr, la::DNumber(QNumber(5)));
  s.tell_lower_bound(2, 1, nullptr, la::DNumber(QNumber(3)));
  s.tell_upper_bound(3, 1, nullptr, la::DNumber(QNumber(5), one.neg()));
  s.tell_equal_bound(4, 9, &xy, la::DNumber(QNumber(0)));
  s.tell_diseq_bound(5, 9, &xy, la::DNumber(QNumber(1)));
  const struct {
    int edge;
    const char* text;
  } cases[] = {
      {2, "x0 -[5]-> x1 [id: 1]"},       {4, "x1 -[-3]-> x0 [id: 2]"},
      {6, "x0 -[5 - eps]-> x1 [id: 3]"}, {8, "x2 -[0]-> x1 [id: 4]"},
      {9, "x1 -[0]-> x2 [id: 4]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.graph().get_edge(c.edge).to_str(), c.text);
  }
  EXPECT_FALSE(s.has_constraint(5));  // the disequality is not recorded
  EXPECT_NE(text.str().find("DL - tell constraint: 4 -- x2 -[0]-> x1 [id: 4], "
                            "x1 -[0]-> x2 [id: 4]\n"),
            std::string::npos);

  // Pushes of unknown ids do nothing; the equality is consistent with
  // itself, the pushed disequality is ignored.
  for (int c : {4, 5, 77}) EXPECT_TRUE(s.push_constraint(c));
  EXPECT_TRUE(s.check(false));
  EXPECT_TRUE(s.push_constraint(1));
  EXPECT_TRUE(s.push_constraint(2));
  EXPECT_TRUE(s.check(false));
  // x < 5 and x >= 3 hold together; x <= 2 through a new bound does not.
  s.tell_upper_bound(6, 1, nullptr, la::DNumber(QNumber(2)));
  s.push_constraint(6);
  EXPECT_FALSE(s.check(false));
  EXPECT_TRUE(s.is_unsat());
  std::vector<int> ids;
  s.get_conflict_set(&ids);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{2, 6}));
  EXPECT_NE(text.str().find("DL - conflict set: { "), std::string::npos);
  // Pop and retract messages sit above and at the base level.
  log.set_verbosity(3);
  s.pop_constraint(6);
  EXPECT_FALSE(s.is_unsat());
  EXPECT_EQ(text.str().find("pop constraint"), std::string::npos);
  s.retract_bound(6);
  EXPECT_NE(text.str().find("DL - retract constraint: 6\n"), std::string::npos);
  EXPECT_FALSE(s.has_constraint(6));
  s.pop_constraint(77);
  EXPECT_TRUE(s.check(false));
}

}  // namespace
}  // namespace drvk
