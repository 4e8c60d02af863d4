/*
 * Checks the conversion of formulas to negation normal form by comparing nodes, not text: equal
 * expressions built apart come out as one node, so pointer equality settles a case. A table pins
 * single rewrites, a second test strains depth and sharing, and a third lets z3 judge random
 * formulas. The fixture's in_nnf walks a result looking for leftover connectives. It remembers
 * visited nodes in checked_ across calls, so a caller who wants a fresh verdict clears that set
 * first.
 */
#include "planner/compilers/to_nnf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/planner/model/expression_fixture.h"
#include "tests/planner/model/smtlib_oracle.h"

namespace vesko::model {
namespace {

class ToNNFTest : public ExpressionTest {
 protected:
  ToNNF nnf_{env_};
  Node* p_ = bvar("p");
  Node* q_ = bvar("q");
  Node* x_ = var("x");

  std::string conv(Node* e) { return print(nnf_(e)); }

  // True when negations stand only over atoms and no implication,
  // equivalence or Boolean equality is left.
  bool in_nnf(Node* e) {
    // A node seen before counts as fine even if its first visit returned false; the failure has
    // then already been passed up by that visit.
    if (!checked_.insert(e).second) return true;
    // A negation passes only over a non-connective: not (x < 3) is fine, while not (not p) and not
    // (p and q) fail.
    if (f_.is_not(e)) return !is_connective(e->child(0));
    if (f_.is_and(e) || f_.is_or(e)) {
      for (Node* c : *e)
        if (!in_nnf(c)) return false;
      return true;
    }
    return !is_connective(e);
  }
  std::unordered_set<Node*> checked_;
  bool is_connective(Node* e) {
    // An equality counts only when its left operand refers to a Boolean fluent: p == q does, o ==
    // a with a parameter on the left does not. The reference test comes first, so the type is
    // looked up only for fluent references.
    return f_.is_not(e) || f_.is_and(e) || f_.is_or(e) || f_.is_imply(e) ||
           f_.is_iff(e) ||
           (f_.is_equals(e) && f_.is_fluent_reference(e->child(0)) &&
            f_.get_fluent_from_reference(e->child(0))->type()->is_boolean());
  }
};

TEST_F(ToNNFTest, ConvertsEachConnective) {
  Node* lt = f_.make_lt(x_, i(3));
  // The converter has to treat this as an atom although it holds p: its negation stays outside the
  // interval.
  Node* temporal = f_.make_temporal_expression(
      f_.make_point_interval(f_.make_start_anchor()), p_);
  auto par = param("o");
  Node* peq = f_.make_equals(pref(par), instance("a"));
  struct Case {
    Node* in;
    Node* out;
  };
  const Case cases[] = {
      {f_.make_not(p_), f_.make_not(p_)},
      {f_.make_not(f_.make_not(p_)), p_},
      {f_.make_not(lt), f_.make_not(lt)},
      {f_.make_and(std::vector<Node*>{}), f_.make_and(std::vector<Node*>{})},
      {f_.make_not(f_.make_and(std::vector<Node*>{})),
       f_.make_or(std::vector<Node*>{})},
      {f_.make_and(std::vector<Node*>{p_}),
       f_.make_and(std::vector<Node*>{p_})},
      {f_.make_not(f_.make_imply(p_, q_)), f_.make_and(p_, f_.make_not(q_))},
      {f_.make_imply(p_, q_), f_.make_or(f_.make_not(p_), q_)},
      {f_.make_iff(p_, q_),
       f_.make_or(f_.make_and(p_, q_),
                  f_.make_and(f_.make_not(p_), f_.make_not(q_)))},
      {f_.make_not(f_.make_iff(p_, q_)),
       f_.make_or(f_.make_and(p_, f_.make_not(q_)),
                  f_.make_and(f_.make_not(p_), q_))},
      {f_.make_equals(p_, f_.make_not(q_)),
       f_.make_or(f_.make_and(p_, f_.make_not(q_)),
                  f_.make_and(f_.make_not(p_), q_))},
      {f_.make_not(f_.make_or(p_, lt)),
       f_.make_and(std::vector<Node*>{f_.make_not(p_), f_.make_not(lt)})},
      {peq, peq},
      {f_.make_not(peq), f_.make_not(peq)},
      {f_.make_not(temporal), f_.make_not(temporal)},
      {f_.make_not(t()), f_.make_not(t())},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nnf_(c.in), c.out) << print(c.in) << " gave " << conv(c.in);
}

TEST_F(ToNNFTest, DeepAndNestedFormulasConvertInLinearWork) {
  // A chain of 200000 negations would overflow a recursive converter.
  Node* deep = p_;
  // The count is even, so the negations cancel in pairs and leave p itself; an odd count would
  // leave not p.
  for (int k = 0; k < 200000; ++k) deep = f_.make_not(deep);
  EXPECT_EQ(nnf_(deep), p_);
  // Each level of nested equivalences would double a converter's work
  // without a memo; 80 levels finish at once with one.
  Node* e = p_;
  for (int k = 0; k < 80; ++k) e = f_.make_iff(e, k % 2 ? q_ : p_);
  const auto t0 = std::chrono::steady_clock::now();
  Node* out = nnf_(f_.make_not(e));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // Both signs of each level appear in the result, giving on the order of 2^80 paths to the
  // leaves. This walk ends only because checked_ visits a shared node once.
  EXPECT_TRUE(in_nnf(out));
}

// Random formulas over Boolean fluents and numeric comparisons, with shared
// subterms; z3 proves each conversion equivalent to its input.
TEST_F(ToNNFTest, RandomFormulasStayEquivalentInZ3) {
  std::mt19937 rng(7);
  std::vector<Node*> atoms = {p_, q_, bvar("r"), f_.make_lt(x_, i(2)),
                              f_.make_ge(var("y"), x_)};
  SmtPrinter smt(env_);
  std::ostringstream script;
  script << "(declare-const p Bool)(declare-const q Bool)(declare-const r Bool)"
            "(declare-const x Int)(declare-const y Int)\n";
  const int kFormulas = 150;
  for (int n = 0; n < kFormulas; ++n) {
    // Each round draws from the atoms and from what earlier rounds made, so later formulas share
    // subterms.
    std::vector<Node*> pool = atoms;
    for (int k = 0; k < 12; ++k) {
      Node* a = pool[rng() % pool.size()];
      Node* b = pool[rng() % pool.size()];
      Node* made;
      switch (rng() % 7) {
        case 0:
          made = f_.make_not(a);
          break;
        case 1:
          made =
              f_.make_and(std::vector<Node*>{a, b, pool[rng() % pool.size()]});
          break;
        case 2:
          made = f_.make_or(a, b);
          break;
        case 3:
          made = f_.make_imply(a, b);
          break;
        case 4:
          made = f_.make_iff(a, b);
          break;
        case 5:
          // The first three atoms are p, q and r, so this is a Boolean equality, which must be
          // expanded like an equivalence.
          made = f_.make_equals(atoms[rng() % 3], b);
          break;
        default:
          made = f_.make_not(f_.make_not(a));
          break;
      }
      pool.push_back(made);
    }
    Node* in = pool.back();
    Node* out = nnf_(in);
    ASSERT_TRUE(in_nnf(out)) << print(in) << " gave " << print(out);
    // A formula in normal form is its own, and converting it makes no node.
    const std::size_t made = f_.node_count();
    for (Node* x : pool) {
      // Without this, a node that failed in an earlier round would pass as already checked and be
      // wrongly expected to convert to itself.
      checked_.clear();
      if (in_nnf(x)) { EXPECT_EQ(nnf_(x), x) << print(x); }
    }
    EXPECT_EQ(nnf_(out), out) << print(out);
    EXPECT_EQ(f_.node_count(), made);
    // The assertion says the two formulas differ, so unsat means that no values of the constants
    // tell them apart. The push and pop keep it out of the next query.
    script << "(push)(assert (not (= " << smt(in).first << " " << smt(out).first
           << ")))(check-sat)(pop)\n";
  }
  const std::string answer = run_z3(script.str());
  std::string expected;
  for (int n = 0; n < kFormulas; ++n) expected += "unsat\n";
  EXPECT_EQ(answer, expected);
}

}  // namespace
}  // namespace vesko::model
