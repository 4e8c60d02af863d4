/*
 * Tests the replacement of set-typed fluents and constants by Boolean ones that take the element
 * as an extra argument. The first part drives the expression walker alone, on chosen cases and
 * then on random ones whose results z3 compares with sets modelled as arrays. The second part runs
 * the whole compiler on problems: do_computation comes first, then output_problem and the mapping
 * of plans between input and output actions. Expected nodes are built with the same expression
 * factory as the results, which is why most checks compare pointers.
 */
#include "planner/compilers/set_compiler.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "planner/compilers/set_expressions.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/problem_instance.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/model/expression_fixture.h"
#include "tests/planner/model/smtlib_oracle.h"
#include "tests/planner/parsers/parse_helpers.h"

namespace vesko::model {
namespace {

// Returns the message of whatever standard exception the call throws. A call that returns normally
// gives "no error", so a missing exception shows up as a readable mismatch.
std::string error_text(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// Set fluents s and u over the instances a, b, c of type T (c through the
// subtype S), their Boolean replacements, and a walker over them.
class SetExpressionTest : public ExpressionTest {
 protected:
  // The order matters: the types and instances are needed for the problem, and the replacement
  // table is filled before the walker is created from it.
  SetExpressionTest() {
    auto sub = mf_.make_user_type("S");
    sub->add_base_type(object_type());
    keep_.push_back(sub);
    for (const char* n : {"a", "b"}) items_.push_back(instance(n));
    auto c = mf_.make_instance("c", sub);
    keep_.push_back(c);
    items_.push_back(f_.make_instance_reference(c));
    // The problem carries instances and types and nothing else, which is enough for the walker to
    // find out which elements a set of this type can hold.
    problem_ = mf_.make_problem_instance(
        {}, {}, {},
        {f_.get_instance_from_reference(items_[0]),
         f_.get_instance_from_reference(items_[1]), c},
        {object_type(), sub}, {}, {}, {});
    auto set_type = mf_.make_set_type(object_type());
    for (const char* n : {"s", "u"}) {
      auto set_fluent = fluent(n, 0, set_type);
      auto g = mf_.make_fluent(
          std::string("g_") + n, mf_.make_boolean_type(), {},
          {std::make_shared<ParameterImpl>("_st", object_type())});
      keep_.push_back(g);
      fluents_.emplace(set_fluent, g);
      // sets_ and replacements_ are filled in step, so index 0 means s and index 1 means u in
      // both; member() and ArrayPrinter rely on that.
      sets_.push_back(ref(set_fluent));
      replacements_.push_back(g);
    }
    walker_ = std::make_unique<ExpressionSetCompiler>(env_, fluents_,
                                                      constants_, *problem_);
  }

  // The reference g(e) that stands for membership of e in set fluent k.
  Node* member(int k, Node* e) {
    return f_.make_fluent_reference(replacements_[k], {e});
  }
  Node* set(const std::vector<Node*>& elements) {
    return f_.make_set_constant(elements);
  }
  // The result is null when the expression denotes a set and not a formula or value; the caller
  // below prints that case as "a set".
  Node* rewrite(Node* e) { return (*walker_)(e).expression; }

  std::vector<Node*> items_;
  std::vector<Node*> sets_;
  std::vector<std::shared_ptr<FluentImpl>> replacements_;
  // Leads from each set fluent to its Boolean replacement.
  FluentReplacements fluents_;
  // Stays empty, since the walker tests use no set-typed constants.
  ConstantReplacements constants_;
  std::shared_ptr<ProblemInstanceImpl> problem_;
  std::unique_ptr<ExpressionSetCompiler> walker_;
};

TEST_F(SetExpressionTest, RewritesSetOperationsPerElement) {
  Node *a = items_[0], *b = items_[1], *c = items_[2];
  Node *s = sets_[0], *u = sets_[1];
  Node* empty = set({});
  struct Case {
    Node* in;
    Node* out;
  };
  // Membership in a constant set is decided at once. Where elements have to be compared there is
  // one operand per element, so nothing to check, or nothing to change, gives the empty
  // conjunction: s := s union {a} assigns a alone and s := s assigns nothing. Expressions without
  // sets keep their meaning, but longer sums are regrouped in pairs, as 1 + x + 2 becomes (1 + x)
  // + 2, and a sum of one operand becomes that operand.
  const Case cases[] = {
      {f_.make_in(a, set({a, b})), t()},
      {f_.make_in(c, set({a, b})), fl()},
      // The subtype's instance is an element of the supertype's sets.
      {f_.make_in(c, s), member(0, c)},
      {f_.make_subset(empty, s), f_.make_and(std::vector<Node*>{})},
      {f_.make_equals(empty, s),
       f_.make_and({f_.make_not(member(0, a)), f_.make_not(member(0, b)),
                    f_.make_not(member(0, c))})},
      {f_.make_assign(s, s), f_.make_and(std::vector<Node*>{})},
      {f_.make_assign(s, f_.make_union(s, set({a}))),
       f_.make_and(std::vector<Node*>{f_.make_assign(member(0, a), t())})},
      {f_.make_equals(var("x"), i(3)), f_.make_equals(var("x"), i(3))},
      {f_.make_plus({i(1), var("x"), i(2)}),
       f_.make_plus(f_.make_plus(i(1), var("x")), i(2))},
      {f_.make_plus(std::vector<Node*>{var("x")}), var("x")},
      {f_.make_in(b, f_.make_intersection(s, u)),
       f_.make_and(member(0, b), member(1, b))},
  };
  for (const Case& k : cases) {
    Node* got = rewrite(k.in);
    // Conjunctions over elements come in the element table's order.
    auto same = [&](Node* x, Node* y) {
      // Equal pointers settle most cases. Conjunctions are otherwise compared as sets of operands,
      // and the arity check catches a repeated operand that the sets would hide.
      if (x == y) return true;
      if (x == nullptr || !f_.is_and(x) || !f_.is_and(y)) return false;
      return std::unordered_set<Node*>(x->begin(), x->end()) ==
                 std::unordered_set<Node*>(y->begin(), y->end()) &&
             x->arity() == y->arity();
    };
    EXPECT_TRUE(same(got, k.out))
        << print(k.in) << " gave " << (got ? print(got) : "a set");
  }
  // Assigning the empty set has to clear every possible element, so a, b and c each receive false.
  const auto& elements = (*walker_)(f_.make_assign(s, empty)).expression;
  ASSERT_EQ(elements->arity(), 3u);
  for (Node* assignment : *elements) EXPECT_EQ(assignment->child(1), fl());
}

TEST_F(SetExpressionTest, RefusesWhatItCannotRewrite) {
  // An object parameter has no known instance while the expression is rewritten, so membership
  // cannot be turned into a reference for one particular element.
  auto par = param("o");
  // A set-typed parameter has no Boolean replacement as the set fluents do, so an operation that
  // involves it cannot be taken apart.
  auto set_param =
      std::make_shared<ParameterImpl>("q", mf_.make_set_type(object_type()));
  keep_.push_back(set_param);
  Node* q = pref(set_param);
  Node* s = sets_[0];
  const std::string unable =
      "InternalError: Set compiler is not able to handle this expression: ";
  struct Case {
    Node* in;
    std::string error;
  };
  // The parameter is tried on either side of an equality, as an assigned value and inside a union.
  // The message quotes the expression that was refused, except for the increase of a set, where
  // nothing follows the prefix.
  const Case cases[] = {
      {f_.make_in(pref(par), s), unable + print(f_.make_in(pref(par), s))},
      {f_.make_in(items_[0], q), unable + print(f_.make_in(items_[0], q))},
      {f_.make_equals(q, s), unable + print(f_.make_equals(q, s))},
      {f_.make_equals(s, q), unable + print(f_.make_equals(s, q))},
      {f_.make_assign(s, q), unable + print(f_.make_assign(s, q))},
      {f_.make_union(s, q), unable + print(f_.make_union(s, q))},
      {set({var("x")}), unable + print(set({var("x")}))},
      {f_.make_increase(s, i(1)), "InternalError: "},
  };
  for (const Case& k : cases)
    EXPECT_EQ(error_text([&] { (*walker_)(k.in); }), k.error) << print(k.in);
}

// Prints a set expression as a z3 array over the datatype T, and a Boolean
// formula over members g(e) as selects from those arrays.
class ArrayPrinter {
 public:
  // Both lists are held by reference, so the printer must not outlive the vectors passed in.
  ArrayPrinter(ExpressionFactory& f, const std::vector<Node*>& sets,
               const std::vector<std::shared_ptr<FluentImpl>>& replacements)
      : f_(f), sets_(sets), replacements_(replacements) {}
  // Handles expressions from before and after the rewriting. A set fluent prints as S0 or S1, and
  // its replacement g(e) as a select from the same array, so z3 sees both forms as statements
  // about the same sets.
  std::string operator()(Node* e) const {
    if (f_.is_fluent_reference(e)) {
      auto fl = f_.get_fluent_from_reference(e);
      // The bound is the number of set fluents in the fixture. Any other fluent drops through to
      // the exception at the end.
      for (int k = 0; k < 2; ++k) {
        if (fl == replacements_[k])
          return "(select S" + std::to_string(k) + " " + (*this)(e->child(0)) +
                 ")";
        if (e == sets_[k]) return "S" + std::to_string(k);
      }
    }
    // The bare name works because the script declares a, b and c as the constructors of its
    // datatype T.
    if (f_.is_instance_reference(e))
      return f_.get_instance_from_reference(e)->name();
    if (f_.is_boolean_constant(e))
      return f_.get_boolean_constant(e) ? "true" : "false";
    if (f_.is_set_constant(e)) {
      // Starts from the array that is false everywhere and stores true for each element: {a, b}
      // becomes two nested stores, and {} stays the all-false array.
      std::string s = "((as const (Array T Bool)) false)";
      for (Node* x : *e) s = "(store " + s + " " + (*this)(x) + " true)";
      return s;
    }
    // Union and intersection apply "or" and "and" to the arrays position by position, which is
    // what the z3 map form does.
    const char* op = f_.is_and(e)            ? "and"
                     : f_.is_or(e)           ? "or"
                     : f_.is_not(e)          ? "not"
                     : f_.is_imply(e)        ? "=>"
                     : f_.is_iff(e)          ? "="
                     : f_.is_equals(e)       ? "="
                     : f_.is_union(e)        ? "(_ map or)"
                     : f_.is_intersection(e) ? "(_ map and)"
                                             : nullptr;
    // Empty conjunctions and disjunctions occur in rewritten formulas and are printed as their
    // values. This must come before apply, which would write an operator without operands.
    if (f_.is_and(e) && e->arity() == 0) return "true";
    if (f_.is_or(e) && e->arity() == 0) return "false";
    if (op != nullptr) return apply(op, e);
    // An element is in the difference if it is in the left set and not in the right one.
    if (f_.is_difference(e))
      return "((_ map and) " + (*this)(e->child(0)) + " ((_ map not) " +
             (*this)(e->child(1)) + "))";
    if (f_.is_in(e))
      return "(select " + (*this)(e->child(1)) + " " + (*this)(e->child(0)) +
             ")";
    // a is a subset of b exactly when intersecting the two gives a back. The text of a is kept
    // because it appears twice.
    if (f_.is_subset(e)) {
      const std::string a = (*this)(e->child(0));
      return "(= ((_ map and) " + a + " " + (*this)(e->child(1)) + ") " + a +
             ")";
    }
    // An unexpected kind of node stops the test here, so it cannot reach z3 in a wrong form.
    throw std::logic_error("no array form");
  }

 private:
  std::string apply(const char* op, Node* e) const {
    std::string s = std::string("(") + op;
    for (Node* c : *e) s += " " + (*this)(c);
    return s + ")";
  }
  ExpressionFactory& f_;
  const std::vector<Node*>& sets_;
  const std::vector<std::shared_ptr<FluentImpl>>& replacements_;
};

TEST_F(SetExpressionTest, RandomSetExpressionsMatchArraysInZ3) {
  // The fixed seed gives the same sequence of draws in each run.
  std::mt19937 rng(11);
  ArrayPrinter smt(f_, sets_, replacements_);
  // The lambda receives itself as its first argument, because a lambda cannot refer to itself by
  // name.
  auto random_set = [&](auto& self, int depth) -> Node* {
    // At depth 0 only the picks 0 to 2 are possible. They all give leaves, so the recursion ends
    // after at most the requested number of nested operations.
    const unsigned pick = rng() % (depth > 0 ? 6 : 3);
    if (pick == 0) return sets_[rng() % 2];
    // Picks 0 and 2 both return a set fluent and only pick 1 returns a constant set. Pick 2 still
    // draws for the elements, so removing that would shift the random sequence and change all
    // later cases.
    if (pick == 1 || pick == 2) {
      std::vector<Node*> elements;
      for (Node* x : items_)
        if (rng() % 2) elements.push_back(x);
      return pick == 1 ? set(elements) : sets_[rng() % 2];
    }
    // Two separate statements fix which side draws first. As arguments of one call their order
    // would be unspecified, and the same seed could give different cases.
    Node* l = self(self, depth - 1);
    Node* r = self(self, depth - 1);
    return pick == 3   ? f_.make_union(l, r)
           : pick == 4 ? f_.make_intersection(l, r)
                       : f_.make_difference(l, r);
  };
  std::ostringstream script;
  // T has exactly the three elements of the fixture's problem; with more of them, rewriting over
  // a, b and c would no longer match the arrays. N0 stands for s after an assignment.
  script << "(declare-datatypes () ((T a b c)))"
            "(declare-const S0 (Array T Bool))(declare-const S1 (Array T "
            "Bool))(declare-const N0 (Array T Bool))\n";
  const int kCases = 120;
  for (int n = 0; n < kCases; ++n) {
    Node* l = random_set(random_set, 3);
    Node* r = random_set(random_set, 2);
    std::string original;
    std::string compiled;
    // Of each eight cases, two test membership, one a subset, one an equality and four an
    // assignment, so half of the 120 are assignments.
    switch (n % 4) {
      case 0:
      case 1: {
        Node* e = n % 4 == 0 ? f_.make_in(items_[rng() % 3], l)
                             : (n % 8 == 1 ? f_.make_subset(l, r)
                                           : f_.make_equals(l, r));
        // With a constant set on the left the equality is swapped for a subset test, so the
        // equalities checked here have a fluent or an operation on their left.
        if (f_.is_set_constant(l) && f_.is_equals(e)) e = f_.make_subset(l, r);
        original = smt(e);
        compiled = smt(rewrite(e));
        break;
      }
      default: {
        // S0 := l, with N0 the value after the assignment.
        Node* e = rewrite(f_.make_assign(sets_[0], l));
        // Here l is read over the old S0, as the right side of an assignment is evaluated before s
        // changes.
        original = "(= N0 " + smt(l) + ")";
        compiled = "(and";
        for (Node* x : items_) {
          // An element without an assignment of its own keeps its old value, so that is the
          // starting point. For s := s union {a} this gives N0[a] = true, N0[b] = S0[b] and N0[c]
          // = S0[c].
          Node* value = member(0, x);
          for (Node* a : *e)
            if (a->child(0) == member(0, x)) value = a->child(1);
          compiled += " (= (select N0 " + smt(x) + ") " + smt(value) + ")";
        }
        compiled += ")";
      }
    }
    // The two forms are asserted to differ; unsat means that they agree for every content of S0,
    // S1 and N0. Each pair is popped again before the next.
    script << "(push)(assert (not (= " << original << " " << compiled
           << ")))(check-sat)(pop)\n";
  }
  std::string expected;
  // One unsat per case is expected, and the complete answer is compared, so a sat, an unknown or
  // an error line from z3 makes the test fail.
  for (int n = 0; n < kCases; ++n) expected += "unsat\n";
  EXPECT_EQ(run_z3(script.str()), expected);
}

}  // namespace
}  // namespace vesko::model

namespace vesko::model {
namespace {

class SetCompilerTest : public ::testing::Test {
 protected:
  // Leaves both problems in the fixture for later lookups. input_ is set before the compilation,
  // so if that throws, input_ is already the new problem while output_ still has its earlier
  // value.
  std::shared_ptr<SetCompiler> compile(const std::string& text) {
    input_ = testing::parse_anml(env_, text);
    auto c = std::make_shared<SetCompiler>(input_);
    c->do_computation();
    output_ = c->output_problem();
    return c;
  }
  std::string error_of(const std::string& text) {
    return error_text([&] { compile(text); });
  }
  // Looks the instance up in the input problem. The same node is used in expectations about the
  // output, whose expressions refer to the same instance objects.
  Node* inst(const char* name) {
    return f_.make_instance_reference(input_->instances().at(name));
  }

  Environment env_;
  ExpressionFactory& f_ = env_.expression_factory();
  std::shared_ptr<ProblemInstanceImpl> input_;
  std::shared_ptr<ProblemInstanceImpl> output_;
};

// Puts a set fluent, a plain fluent, a set constant, a set effect, a goal over sets and two kinds
// of metric into one problem. c is in k through the subtype U. Nothing in add's body mentions x,
// so there the parameter only has to be carried over.
const char kProblem[] =
    "type T; type U < T; instance T a, b; instance U c;\n"
    "fluent set(T) s; fluent integer n;\n"
    "constant set(T) k := {a, c};\n"
    "action add(T x) {\n"
    "  duration := 2;\n"
    "  [start] a in s;\n"
    "  [end] s := s union {b};\n"
    "  [end] n := n + 1;\n"
    "};\n"
    "action wait() {};\n"
    "s := {a};\n"
    "[end] k subset s;\n"
    ":: (\"metric\", \"minimize-action-cost\", 1);\n"
    ":: (\"metric\", \"minimize-makespan\");\n";

TEST_F(SetCompilerTest, ReplacesSetsByElementObjects) {
  auto c = compile(kProblem);
  auto s = output_->fluents().at("s");
  // A set fluent without parameters becomes a Boolean fluent with one, the element. The fluent n
  // involves no set and is the same object in both problems.
  ASSERT_TRUE(s->type()->is_boolean());
  ASSERT_EQ(s->parameters().size(), 1u);
  EXPECT_EQ(s->parameters()[0]->name(), "_st");
  EXPECT_EQ(output_->fluents().at("n"), input_->fluents().at("n"));
  auto k = output_->constants().at("k");
  ASSERT_EQ(k->parameters().size(), 1u);
  EXPECT_EQ(k->parameters()[0]->name(), "st");
  // The entry under the empty key is the default, false, and covers all elements not listed. For
  // {a, c} that makes three entries, with none for b.
  const auto& table = k->all_values().at("")->assignments();
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at({}), f_.make_boolean_constant(false));
  EXPECT_EQ(table.at({inst("a")}), f_.make_boolean_constant(true));
  EXPECT_EQ(table.at({inst("c")}), f_.make_boolean_constant(true));

  // The effect on s splits into one effect per changed element; the subtype
  // instance c counts as an element of set(T).
  auto add = output_->actions().at("add");
  ASSERT_EQ(add->parameters().size(), 1u);
  // The compiled action has a parameter of its own, not the input action's object.
  EXPECT_NE(add->parameters()[0], input_->actions().at("add")->parameters()[0]);
  // s := s union {b} changes b alone, so the action holds the single effect s(b) := true at its
  // end.
  Node* end = f_.make_point_interval(f_.make_end_anchor());
  EXPECT_TRUE(add->expressions().count(f_.make_temporal_expression(
      end, f_.make_assign(f_.make_fluent_reference(s, {inst("b")}),
                          f_.make_boolean_constant(true)))));
  std::size_t initial = 0;
  for (Node* e : output_->expressions())
    if (f_.is_assign(e)) ++initial;
  EXPECT_EQ(initial, 3u);  // s := {a} over a, b and c

  // Costs are rebuilt for the new actions; makespan is shared.
  ASSERT_EQ(output_->metrics().size(), 2u);
  // Metrics keep their positions, so entry m of the output is compared with entry m of the input,
  // whichever kind it is.
  for (std::size_t m = 0; m < 2; ++m) {
    if (input_->metrics()[m]->kind == MINIMIZE_MAKESPAN) {
      EXPECT_EQ(output_->metrics()[m], input_->metrics()[m]);
    } else {
      const auto& costs =
          static_cast<MinimizeActionCost&>(*output_->metrics()[m]).costs;
      // One cost each for add and wait, and the table is keyed by the output actions.
      EXPECT_EQ(costs.size(), 2u);
      EXPECT_TRUE(costs.count(add));
    }
  }
}

// Expressions and costs of a compiled action mention its own parameters.
TEST_F(SetCompilerTest, RebindsActionsToTheirParameterCopies) {
  compile(
      "type T; instance T a; fluent integer m(T y);\n"
      "action act(T x) :: (\"cost\", m(x)) { [end] m(x) := 1; };\n"
      ":: (\"metric\", \"minimize-action-cost\", 1);\n");
  auto act = output_->actions().at("act");
  // Built from the output action's own parameter. An effect or cost that still mentioned the
  // input's x would be a different node and would not be found.
  Node* x = f_.make_parameter_reference(act->parameters()[0]);
  Node* m_x = f_.make_fluent_reference(output_->fluents().at("m"), {x});
  EXPECT_TRUE(act->expressions().count(f_.make_temporal_expression(
      f_.make_point_interval(f_.make_end_anchor()),
      f_.make_assign(m_x, f_.make_integer_constant(1)))));
  EXPECT_EQ(
      static_cast<MinimizeActionCost&>(*output_->metrics()[0]).costs.at(act),
      m_x);
}

// A parameterised constant's default set stands for every tuple without a
// value of its own.
TEST_F(SetCompilerTest, ExpandsDefaultSetsOfParameterisedConstants) {
  Environment& env = env_;
  auto& mf = *env.model_factory();
  auto type = mf.make_user_type("T");
  auto a = mf.make_instance("a", type);
  auto b = mf.make_instance("b", type);
  auto values = std::make_shared<FunctionValueImpl>();
  Node* ra = f_.make_instance_reference(a);
  Node* rb = f_.make_instance_reference(b);
  // The empty key holds the default {a}, while b has an explicit value {b}.
  values->add_assignment({}, f_.make_set_constant({ra}));
  values->add_assignment({rb}, f_.make_set_constant({rb}));
  auto set_type = mf.make_set_type(type);
  // Compiled, d takes two arguments: its own x and then the element, so d(x) containing e is
  // looked up under (x, e).
  auto d = mf.make_constant("d", set_type, {},
                            {std::make_shared<ParameterImpl>("x", type)},
                            {{"", values}});
  input_ = mf.make_problem_instance({}, {}, {d}, {a, b}, {type}, {}, {}, {});
  auto c = std::make_shared<SetCompiler>(input_);
  c->do_computation();
  const auto& table = c->output_problem()
                          ->constants()
                          .at("d")
                          ->all_values()
                          .at("")
                          ->assignments();
  Node* yes = f_.make_boolean_constant(true);
  // Own values replace the default and do not add to it. If d(b) also took over a from the
  // default, the pair (b, a) would bring the table to four entries.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at({ra, ra}), yes);  // d(a) takes the default {a}
  EXPECT_EQ(table.at({rb, rb}), yes);  // d(b) = {b}, not the default
  EXPECT_FALSE(table.count({ra, rb}));

  // To expand the default, all values of the parameter have to be listed, which an integer type
  // without bounds does not allow. The values themselves are the same as before, so the parameter
  // type alone causes the error.
  auto open = mf.make_constant(
      "e", set_type, {},
      {std::make_shared<ParameterImpl>("x", mf.make_integer_type())},
      {{"", values}});
  input_ = mf.make_problem_instance({}, {}, {open}, {a, b}, {type}, {}, {}, {});
  EXPECT_EQ(error_text([&] {
              std::make_shared<SetCompiler>(input_)->do_computation();
            }),
            "InternalError: Found an undefined finite-domain type");
}

TEST_F(SetCompilerTest, ReportsUnsupportedProblems) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The first text fails because the integers cannot be listed as elements. In the second, x is a
  // parameter and not a particular instance, so "x in s" has no single Boolean reference to
  // become.
  const Case cases[] = {
      {"fluent set(integer) s;",
       "InternalError: Infinite sets are not supported: set(integer)"},
      {"type T; instance T a; fluent set(T) s; action a2(T x) { x in s; };",
       "InternalError: Set compiler is not able to handle this expression: "},
  };
  for (const Case& k : cases) {
    const std::string got = error_of(k.text);
    // Only the beginning is compared, because the message may continue with the refused
    // expression.
    EXPECT_EQ(got.substr(0, k.error.size()), k.error) << k.text;
  }
  input_ = testing::parse_anml(env_, "action a() {};");
  // Both metrics also lack a cost for a, yet the duplicate is what gets reported, so that check
  // comes before the one for missing costs.
  input_->add_metric(std::make_shared<MinimizeActionCost>());
  input_->add_metric(std::make_shared<MinimizeActionCost>());
  EXPECT_EQ(error_text([&] {
              std::make_shared<SetCompiler>(input_)->do_computation();
            }),
            "InternalError: Multiple MINIMIZE_ACTION_COST metrics");
  input_ = testing::parse_anml(env_, "action a() {};");
  // An empty cost table does not mean zero: each action needs an entry, and the first problem
  // reported is the missing one for a.
  input_->add_metric(std::make_shared<MinimizeActionCost>());
  EXPECT_EQ(error_text([&] {
              std::make_shared<SetCompiler>(input_)->do_computation();
            }),
            "InternalError: The following action does not have a cost: a");
}

TEST_F(SetCompilerTest, MapsPlansBothWays) {
  auto c = compile(kProblem);
  auto add = input_->actions().at("add");
  auto wait = input_->actions().at("wait");
  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  // One step has a duration and the other has none, since both kinds must survive the mapping.
  plan->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(0), add, std::vector<Node*>{inst("b")}, rational(2), nullptr,
      nullptr));
  plan->steps[rational(3)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(3), wait, std::vector<Node*>{}, nullptr, nullptr));
  auto forward = c->map_forward(plan);
  ASSERT_EQ(forward->size(), 2u);
  EXPECT_EQ(forward->steps.at(rational(0))[0]->action,
            output_->actions().at("add"));
  // The missing duration must stay missing and not turn into a duration of zero.
  EXPECT_FALSE(forward->steps.at(rational(3))[0]->has_duration);
  // map_back returns the general plan type, so the cast also checks that a time-triggered plan
  // stays one.
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(c->map_back(forward));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->steps.size(), 2u);
  for (const auto& [time, steps] : plan->steps) {
    const auto& mapped = back->steps.at(time);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(mapped[0]->action, steps[0]->action);
    EXPECT_EQ(mapped[0]->parameters, steps[0]->parameters);
    EXPECT_EQ(mapped[0]->duration, steps[0]->duration);
  }

  const std::string unknown =
      "InternalError: Found an action that is unknown to the set compiler!";
  // Each direction accepts actions of its own side only. The output's add is unknown when mapping
  // forward and the input's add when mapping back, although both have the same name.
  EXPECT_EQ(error_text([&] {
              c->map_forward(nullptr, output_->actions().at("add"), {});
            }),
            unknown);
  EXPECT_EQ(error_text([&] { c->map_back(nullptr, add, {}); }), unknown);
  // plan consists of input actions, so mapping it back as a whole is refused in the same way as a
  // single step.
  EXPECT_EQ(error_text([&] { c->map_back(plan); }), unknown);
  // Mapping a single action gives a list of tuples with the mapped action in second place.
  EXPECT_EQ(std::get<1>(c->map_forward(nullptr, add, {})[0]),
            output_->actions().at("add"));
  // A null pointer matches neither kind of plan and is reported as an unknown kind.
  EXPECT_EQ(error_text([&] { c->map_back(std::shared_ptr<Plan>()); }),
            "InternalError: Unknown plan kind to be converted by the set "
            "compiler");
}

TEST_F(SetCompilerTest, MapsPartialOrderPlansAndPostConditionsBack) {
  auto c = compile(kProblem);
  auto s = output_->fluents().at("s");
  auto n = output_->fluents().at("n");
  // Builds the fact that element e is, or is not, in s, in the form it has in the compiled
  // problem: s(e) == v.
  auto member = [&](const char* e, bool v) {
    return f_.make_equals(f_.make_fluent_reference(s, {inst(e)}),
                          f_.make_boolean_constant(v));
  };
  // A fact about a fluent that is no set. It has to come through the mapping unchanged next to the
  // facts that are gathered into sets.
  Node* n3 = f_.make_equals(f_.make_fluent_reference(n, {}),
                            f_.make_integer_constant(3));
  auto pot = std::make_shared<POTPlan>(env_);
  auto add = output_->actions().at("add");
  // The facts say a is in, b is out and c is in, so they have to come back as the single fact s ==
  // {a, c}.
  auto s7 = pot->add_step(0, add, {inst("a")}, 2,
                          f_.make_and({n3, member("a", true),
                                       member("b", false), member("c", true)}),
                          nullptr);
  // The only fact about s says that a is not in it, which gathers into an empty set.
  auto s8 = pot->add_step(1, add, {inst("b")}, 2,
                          f_.make_and({n3, member("a", false)}), nullptr);
  pot->add_precedence(s7, s8);
  auto back = std::dynamic_pointer_cast<POTPlan>(c->map_back(pot));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->size(), 2u);
  Node* s_ref = f_.make_fluent_reference(input_->fluents().at("s"), {});
  // Both steps use the same action, so the parameter tells them apart.
  for (const auto& step : back->ordered_steps()) {
    EXPECT_EQ(step->action, input_->actions().at("add"));
    if (step->parameters[0] == inst("a")) {
      EXPECT_EQ(step->post_condition,
                f_.make_and(
                    {n3, f_.make_equals(s_ref, f_.make_set_constant(
                                                   {inst("a"), inst("c")}))}));
      EXPECT_TRUE(back->predecessors(step).empty());
    } else {
      // The empty set value is not stated.
      EXPECT_EQ(step->post_condition, f_.make_and(std::vector<Node*>{n3}));
      // The precedence between the two steps is carried over to the steps that replace them.
      EXPECT_EQ(back->predecessors(step).size(), 1u);
    }
  }
  // A post-condition that is one fact, not a conjunction.
  auto tt = std::make_shared<TimeTriggeredPlan>(env_);
  // Even a lone fact comes back wrapped in a conjunction, here with the one operand s == {b}.
  tt->steps[0].push_back(std::make_shared<TimeTriggeredStep>(
      0, add, std::vector<Node*>{inst("a")}, 2, member("b", true), nullptr));
  auto tt_back = std::dynamic_pointer_cast<TimeTriggeredPlan>(c->map_back(tt));
  EXPECT_EQ(tt_back->steps.at(0)[0]->post_condition,
            f_.make_and(std::vector<Node*>{
                f_.make_equals(s_ref, f_.make_set_constant({inst("b")}))}));
}

}  // namespace
}  // namespace vesko::model
