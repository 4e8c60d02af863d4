/*
 * Checks the conversion of formulas to disjunctive normal form, given as a list of conjunctions
 * that are each a set of literal nodes. Fixed cases pin exact results and rejected inputs, and the
 * last test asks z3 whether input and output are equivalent for random formulas.
 */
#include "planner/model/to_dnf.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "planner/model/errors.h"
#include "tests/planner/model/expression_fixture.h"
#include "tests/planner/model/smtlib_oracle.h"

namespace vesko::model {
namespace {

using DnfTest = ExpressionTest;
using Conj = std::unordered_set<Node*>;

TEST_F(DnfTest, Distribution) {
  Node* a = bvar("a");
  Node* b = bvar("b");
  Node* c = bvar("c");
  Node* d = bvar("d");
  Node* e = bvar("e");
  auto v = [](std::initializer_list<Node*> l) { return std::vector<Node*>(l); };
  Node* or_ab = f_.make_or(a, b);
  // The empty cases follow from the neutral elements: an empty disjunction is false and gives no
  // conjunction at all, an empty conjunction is true and gives one empty set, written Conj{}.
  // Joining a with the empty disjunction therefore leaves nothing.
  const struct {
    Node* in;
    // Literals merge within a conjunction, so "a and a" gives {a}, but equal conjunctions are both
    // kept, so "a or a" gives {a} twice.
    DnfForm out;
  } cases[] = {
      {f_.make_and(a, f_.make_or(b, c)), {{a, b}, {a, c}}},
      {f_.make_or(a, f_.make_and(b, c)), {{a}, {b, c}}},
      {f_.make_and(or_ab, f_.make_or(c, d)), {{a, c}, {a, d}, {b, c}, {b, d}}},
      {f_.make_and(v({a, f_.make_or(b, c), f_.make_or(d, e)})),
       {{a, b, d}, {a, b, e}, {a, c, d}, {a, c, e}}},
      {f_.make_and(a, a), {{a}}},
      {f_.make_or(a, a), {{a}, {a}}},
      {f_.make_and(v({a})), {{a}}},
      {f_.make_or(v({})), {}},
      {f_.make_and(a, f_.make_or(v({}))), {}},
      {f_.make_and(v({})), {Conj{}}},
      {f_.make_or(a, f_.make_and(v({}))), {{a}, Conj{}}},
      {f_.make_not(or_ab), {{f_.make_not(or_ab)}}},
      {t(), {{t()}}},
      {f_.make_and(fl(), a), {{fl(), a}}},
  };
  for (const auto& c : cases) {
    ToDNF dnf(env_);
    EXPECT_EQ(dnf(c.in), c.out) << print(c.in);
  }
}

TEST_F(DnfTest, EqualityPutsTheFluentFirst) {
  Node* o = instance("o");
  Node* fv = var("f", object_type());
  ToDNF dnf(env_);
  EXPECT_EQ(dnf(f_.make_equals(o, fv)), (DnfForm{{f_.make_equals(fv, o)}}));
  EXPECT_EQ(dnf(f_.make_equals(fv, o)), (DnfForm{{f_.make_equals(fv, o)}}));
}

TEST_F(DnfTest, RejectsNonNormalForms) {
  Node* a = bvar("a");
  Node* b = bvar("b");
  // A refused operator is found at the root and below and, or and not. A negated disjunction
  // passes as a literal in the table above, while a negated implication does not.
  for (Node* e : {f_.make_imply(a, b), f_.make_not(f_.make_imply(a, b)),
                  f_.make_and(a, f_.make_iff(a, b)),
                  f_.make_or(a, f_.make_forall({param("x")}, {b})),
                  f_.make_contains(a, nullptr, ""),
                  f_.make_temporal_expression(
                      f_.make_point_interval(f_.make_start_anchor()), a)}) {
    ToDNF dnf(env_);
    try {
      dnf(e);
      ADD_FAILURE() << print(e);
    } catch (const InternalError& err) {
      EXPECT_EQ(std::string(err.what()), "InternalError: Not supported!");
    }
  }
}

// z3 must find the disjunctive form equivalent to random formulas in
// negation normal form.
TEST_F(DnfTest, AgreesWithZ3OnRandomFormulas) {
  std::vector<Node*> literals;
  for (const char* name : {"p", "q", "r", "s"}) {
    Node* x = bvar(name);
    literals.push_back(x);
    literals.push_back(f_.make_not(x));
  }
  Node* n = var("n");
  literals.push_back(f_.make_lt(n, i(3)));
  literals.push_back(f_.make_ge(n, i(1)));
  literals.push_back(t());
  literals.push_back(fl());
  std::mt19937 rng(11);
  // Negation enters only through the literals, so the formulas are in negation normal form
  // already. Depth falls by one per level and ends in a literal.
  std::function<Node*(int)> nnf = [&](int depth) -> Node* {
    if (depth <= 0 || rng() % 4 == 0) return literals[rng() % literals.size()];
    std::vector<Node*> ops;
    for (int k = static_cast<int>(rng() % 4); k > 0; --k)
      ops.push_back(nnf(depth - 1));
    if (rng() % 2) return f_.make_or(ops);
    if (ops.empty()) ops.push_back(nnf(0));
    return f_.make_and(ops);
  };
  SmtPrinter smt(env_);
  std::ostringstream script;
  script << "(declare-const p Bool)(declare-const q Bool)"
            "(declare-const r Bool)(declare-const s Bool)"
            "(declare-const n Int)\n";
  const int count = 300;
  for (int k = 0; k < count; ++k) {
    Node* in = nnf(4);
    ToDNF dnf(env_);
    // The leading false and true keep the text valid when there are no conjunctions or no
    // literals.
    std::string out = "(or false";
    for (const auto& conj : dnf(in)) {
      out += " (and true";
      for (Node* lit : conj) out += " " + smt(lit).first;
      out += ")";
    }
    out += ")";
    // Asks whether the two forms can differ; unsat proves them equivalent. push and pop discard
    // each assertion before the next one.
    script << "(push)(assert (not (= " << smt(in).first << " " << out
           << ")))(check-sat)(pop)\n";
  }
  std::istringstream lines(run_z3(script.str()));
  std::string line;
  int unsat = 0;
  while (std::getline(lines, line)) {
    if (line == "unsat")
      ++unsat;
    else
      ADD_FAILURE() << "z3 said: " << line;
  }
  // Comparing the count also catches answers that never arrived.
  EXPECT_EQ(unsat, count);
}

}  // namespace
}  // namespace vesko::model
