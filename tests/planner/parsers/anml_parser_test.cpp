// The ANML front end end to end: declarations, statements and expressions
// as nodes, metrics and costs, and the texts of its errors.

#include <gtest/gtest.h>

#include <algorithm>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "tests/planner/parsers/parse_helpers.h"

namespace vesko {
namespace {

using testing::ErrorCase;
using testing::parse_anml;

// Expressions are looked up by node pointer. A match needs the expected node to be built with the
// expression factory of the environment that was used for parsing; the same expression from
// another environment would not be found.
bool has_expression(const model::ProblemInstanceImpl& p, Node* e) {
  return p.expressions().count(e) == 1;
}

TEST(AnmlParser, EmptyInputsGiveEmptyProblems) {
  // A comment may be closed by the end of the input as well as by a newline, and blanks or line
  // breaks alone are a valid problem.
  for (const char* text : {"", "  \n\t\r\n", "// only a comment", "\n// a\n"}) {
    Environment env;
    auto p = parse_anml(env, text);
    EXPECT_TRUE(p->fluents().empty() && p->actions().empty() &&
                p->user_types().empty() && p->instances().empty())
        << text;
    EXPECT_TRUE(p->expressions().empty());
    EXPECT_TRUE(p->metrics().empty());
  }
}

TEST(AnmlParser, DeclarationsAndInitialValues) {
  Environment env;
  auto& ef = env.expression_factory();
  // T names A and B as its base types before either is declared, and the parse still succeeds, so
  // the order of type declarations does not matter.
  auto p =
      parse_anml(env,
                 "fluent integer [0, 10] x := 5;\n"
                 "constant float [0.0, 1.0] c := 0.5;\n"
                 "type T < A < B with { fluent boolean f; action a() {}; };\n"
                 "type A; type B;\n"
                 "instance T t1, t2, t3;\n"
                 "fluent boolean g(T p, integer [1, 3] n);\n");
  auto x = p->fluents().at("x");
  auto bounded = std::dynamic_pointer_cast<model::IntegerTypeBase>(x->type());
  // Stops the test if the cast failed, because the next lines dereference the pointer.
  ASSERT_TRUE(bounded);
  EXPECT_EQ(bounded->lower_bound(), integer(0));
  EXPECT_EQ(bounded->upper_bound(), integer(10));
  // The initial value of a fluent is stored as a statement, the same as writing [start] x := 5.
  EXPECT_TRUE(has_expression(
      *p, ef.make_temporal_expression(
              ef.make_point_interval(ef.make_start_anchor()),
              ef.make_assign(ef.make_fluent_reference(x, {}),
                             ef.make_integer_constant(integer(5))))));

  // The constant's initialisation becomes its value, not a statement.
  auto c = p->constants().at("c");
  // c has no parameters, so its single value is found under an empty argument list. The text 0.5
  // is read as the exact fraction 1/2.
  EXPECT_EQ(c->value()->assignment({}),
            ef.make_rational_constant(rational(1) / rational(2)));
  // The one expression is the start assignment of x; c adds none.
  EXPECT_EQ(p->expressions().size(), 1u);

  auto t = p->user_types().at("T");
  // "T < A < B" gives T two direct base types. It is not a chain in which A would derive from B.
  EXPECT_EQ(t->base_types().size(), 2u);
  EXPECT_EQ(t->base_types().count(p->user_types().at("A")), 1u);
  EXPECT_EQ(t->base_types().count(p->user_types().at("B")), 1u);
  EXPECT_TRUE(t->fluents().count("f") && t->actions().count("a"));
  // Members declared in a with block belong to the type alone and are not visible among the
  // problem's own fluents and actions.
  EXPECT_FALSE(p->fluents().count("f") || p->actions().count("a"));
  // The path names the enclosing type, which tells this f from an f declared elsewhere.
  EXPECT_EQ(t->fluents().at("f")->path(), std::vector<std::string>{"T"});

  EXPECT_EQ(p->instances().size(), 3u);
  EXPECT_EQ(p->instances().at("t2")->type(), t);
  // Parameters keep the order in which they were declared, so they can be checked by index.
  const auto& params = p->fluents().at("g")->parameters();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0]->name(), "p");
  EXPECT_EQ(params[0]->type(), t);
  EXPECT_TRUE(params[1]->type()->is_integer());
}

// Numeric types read back from the names that they print, and a fraction
// as the printer writes a rational constant reads as that constant.
TEST(AnmlParser, BoundsAndFractionsReadAsTheyPrint) {
  for (const char* name :
       {"float [0, 100]", "float [-1/3, infinity]", "float [-infinity, 5/2]",
        "float [1/2, 2]", "integer [3, infinity]", "integer [-infinity, -2]",
        "integer [-4, 7]"}) {
    Environment env;
    auto p = parse_anml(env, std::string("fluent ") + name + " x;");
    EXPECT_EQ(p->fluents().at("x")->type()->reference_name(), name);
  }
  // Two infinite bounds equal no bounds at all, so both texts print as plain "float".
  for (const char* text :
       {"fluent float [-infinity, infinity] x;", "fluent float x;"}) {
    Environment env;
    EXPECT_EQ(
        parse_anml(env, text)->fluents().at("x")->type()->reference_name(),
        "float");
  }

  Environment env;
  auto& ef = env.expression_factory();
  // Only -7/2 is written as the printer would write it, without blanks and in lowest terms, and it
  // becomes one rational constant. 7 / 2 has blanks and 6/4 is not in lowest terms; both stay
  // division nodes.
  auto p = parse_anml(env,
                      "fluent float x := -7/2;\n"
                      "fluent integer n := 7 / 2;\n"
                      "fluent integer m := 6/4;\n");
  // Tells whether the problem holds the start assignment of the given value to the named fluent.
  auto initial = [&](const char* fluent, Node* value) {
    return has_expression(
        *p,
        ef.make_temporal_expression(
            ef.make_point_interval(ef.make_start_anchor()),
            ef.make_assign(
                ef.make_fluent_reference(p->fluents().at(fluent), {}), value)));
  };
  EXPECT_TRUE(initial("x", ef.make_rational_constant(rational(-7) / 2)));
  // The factory keeps the operands as given, so div(6, 4) is a different node from div(3, 2) and
  // shows that the parser did not reduce the fraction.
  auto div = [&](int a, int b) {
    return ef.make_div(ef.make_integer_constant(integer(a)),
                       ef.make_integer_constant(integer(b)));
  };
  EXPECT_TRUE(initial("n", div(7, 2)));
  EXPECT_TRUE(initial("m", div(6, 4)));
}

TEST(AnmlParser, ExpressionShapes) {
  Environment env;
  auto& ef = env.expression_factory();
  auto p = parse_anml(env,
                      "fluent integer n; fluent boolean a; fluent boolean b;\n"
                      "fluent boolean c; fluent set(T) s;\n"
                      "type T; instance T t1, t2, t3;\n"
                      "n == 10 - 3 - 2;\n"
                      "n == 8 / 4 / 2;\n"
                      "a and b or c;\n"
                      "a or b and c;\n"
                      "a != b;\n"
                      "a xor b;\n"
                      "n == -5;\n"
                      "n == -n;\n"
                      "s == {t1, t2, t3};\n"
                      "s == {};\n"
                      "not n == 1;\n"
                      "a implies b implies c;\n"
                      "n == 007;\n");
  // The expected trees need the fluent and instance objects that the parser created, so these
  // helpers look them up by name in the parsed problem.
  auto ref = [&](const char* name) {
    return ef.make_fluent_reference(p->fluents().at(name), {});
  };
  auto num = [&](int v) { return ef.make_integer_constant(integer(v)); };
  auto obj = [&](const char* name) {
    return ef.make_instance_reference(p->instances().at(name));
  };
  Node* n = ref("n");
  Node* a = ref("a");
  Node* b = ref("b");
  Node* c = ref("c");
  // "and" binds tighter than "or" on either side of it. "a != b" becomes a negated equality, and
  // "a xor b" becomes (a or b) and not (a and b). -5 is a single constant while -n is a unary
  // minus. "not n == 1" negates the whole equality, implications nest to the right, and 007 is
  // read as 7.
  Node* expected[] = {
      ef.make_equals(n, ef.make_minus(num(10), ef.make_minus(num(3), num(2)))),
      ef.make_equals(n, ef.make_div(num(8), ef.make_div(num(4), num(2)))),
      ef.make_or(ef.make_and(a, b), c),
      ef.make_or(a, ef.make_and(b, c)),
      ef.make_not(ef.make_equals(a, b)),
      ef.make_and(ef.make_or(a, b), ef.make_not(ef.make_and(a, b))),
      ef.make_equals(n, num(-5)),
      ef.make_equals(n, ef.make_unary_minus(n)),
      ef.make_equals(ref("s"),
                     ef.make_set_constant({obj("t1"), obj("t2"), obj("t3")})),
      ef.make_equals(ref("s"), ef.make_set_constant(std::vector<Node*>{})),
      ef.make_not(ef.make_equals(n, num(1))),
      ef.make_imply(a, ef.make_imply(b, c)),
      ef.make_equals(n, num(7)),
  };
  for (Node* e : expected)
    EXPECT_TRUE(has_expression(*p, e)) << print_expression(e);
  // The text has thirteen statements and there are thirteen expected trees. The equal count rules
  // out extra expressions as well as two statements falling together into one node.
  EXPECT_EQ(p->expressions().size(), std::size(expected));
}

TEST(AnmlParser, TimingGoalsAndBlocks) {
  Environment env;
  auto& ef = env.expression_factory();
  // An interval in front of a block applies to each statement inside it, so "[all] { a; b; }"
  // gives two temporal expressions. Inside a goal block the statements bring their own intervals.
  auto p = parse_anml(env,
                      "fluent integer x; fluent boolean a; fluent boolean b;\n"
                      "[start] x := 5;\n"
                      "goal [end] x == 5;\n"
                      "[end] x == 5;\n"
                      "[all] { a; b; };\n"
                      "goal { [end] a; [end] b; };\n"
                      "[all] contains [5] lbl: a;\n");
  Node* x = ef.make_fluent_reference(p->fluents().at("x"), {});
  Node* a = ef.make_fluent_reference(p->fluents().at("a"), {});
  Node* b = ef.make_fluent_reference(p->fluents().at("b"), {});
  Node* start = ef.make_point_interval(ef.make_start_anchor());
  Node* end = ef.make_point_interval(ef.make_end_anchor());
  // [all] stands for the closed interval from the start anchor to the end anchor.
  Node* all =
      ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor());
  Node* five = ef.make_integer_constant(integer(5));
  // The offset 5 and the label are both stored in the contains node, which takes the place of the
  // interval in the temporal expression.
  Node* labelled =
      ef.make_temporal_expression(ef.make_contains(all, five, "lbl"), a);
  for (Node* e : {ef.make_temporal_expression(start, ef.make_assign(x, five)),
                  ef.make_temporal_expression(end, ef.make_equals(x, five)),
                  ef.make_temporal_expression(all, a),
                  ef.make_temporal_expression(all, b),
                  ef.make_temporal_expression(end, a),
                  ef.make_temporal_expression(end, b), labelled})
    EXPECT_TRUE(has_expression(*p, e)) << print_expression(e);
  // A goal gives the same node as the plain statement, so the two forms of "[end] x == 5" count
  // once: eight timed statements leave seven expressions.
  EXPECT_EQ(p->expressions().size(), 7u);
  // A label refers to the whole temporal expression, not to the contains node or to its body.
  EXPECT_EQ(p->labels().at("lbl"), labelled);
}

TEST(AnmlParser, ActionsQuantifiersAndScoping) {
  Environment env;
  auto& ef = env.expression_factory();
  // The parameter x of the action has the same name as the constant x, and the last statement uses
  // x outside the action. Together they show which of the two each scope sees.
  auto p = parse_anml(env,
                      "type Robot with { fluent integer pos; };\n"
                      "instance Robot r1, r2;\n"
                      "constant integer x := 7;\n"
                      "action move(Robot r, integer x) {\n"
                      "  duration :in [5, 10];\n"
                      "  [start] r.pos == x;\n"
                      "  [end] r.pos := x + 1;\n"
                      "};\n"
                      "process p() { forall(Robot q) { q == r1; }; };\n"
                      "r1.pos == x;\n");
  auto move = p->actions().at("move");
  // Guards the two index accesses below.
  ASSERT_EQ(move->parameters().size(), 2u);
  auto robot = p->user_types().at("Robot");
  auto pos = robot->fluents().at("pos");
  // Parameter references are built from the parsed action's own parameter objects; new parameters
  // with the same names would be other objects.
  Node* r = ef.make_parameter_reference(move->parameters()[0]);
  Node* px = ef.make_parameter_reference(move->parameters()[1]);
  // r.pos is a scoping node, with the owner on the left and the fluent declared in the type on the
  // right.
  Node* r_pos = ef.make_scoping(r, ef.make_fluent_reference(pos, {}));
  const auto& exprs = move->expressions();
  EXPECT_EQ(exprs.size(), 3u);
  EXPECT_TRUE(exprs.count(ef.make_in_assign(
      ef.make_duration_anchor(),
      ef.make_closed_interval(ef.make_integer_constant(integer(5)),
                              ef.make_integer_constant(integer(10))))));
  // Inside the action x is the parameter, outside it is the constant.
  EXPECT_TRUE(exprs.count(ef.make_temporal_expression(
      ef.make_point_interval(ef.make_start_anchor()),
      ef.make_equals(r_pos, px))));
  Node* r1 = ef.make_instance_reference(p->instances().at("r1"));
  Node* cx = ef.make_constant_reference(p->constants().at("x"), {});
  EXPECT_TRUE(has_expression(
      *p, ef.make_equals(ef.make_scoping(r1, ef.make_fluent_reference(pos, {})),
                         cx)));

  auto proc = p->actions().at("p");
  // A process is kept among the actions under its name and is told apart by this flag.
  EXPECT_TRUE(proc->is_process());
  // Exactly one expression must exist before begin() is dereferenced.
  ASSERT_EQ(proc->expressions().size(), 1u);
  Node* forall = *proc->expressions().begin();
  ASSERT_TRUE(ef.is_forall(forall));
  // The quantified variable is a parameter object that the parser made, and the body refers to it.
  // The expected body is therefore built from the variable taken out of the forall node.
  const auto& q = ef.get_parameters_from_forall(forall);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->type(), robot);
  EXPECT_EQ(forall->child(0),
            ef.make_equals(ef.make_parameter_reference(q[0]), r1));
}

// A nested type and a problem-level type of one name are two types; so are
// the types of two parses of one text.
TEST(AnmlParser, NestedTypesShadowOuterOnes) {
  Environment env;
  auto p = parse_anml(env,
                      "type U;\n"
                      "type T with { type U with { fluent boolean inner; };\n"
                      "              fluent U mine; };\n"
                      "fluent U theirs;\n");
  auto outer_u = p->user_types().at("U");
  auto t = p->user_types().at("T");
  auto inner_u = t->user_types().at("U");
  // The two types share the name U, so comparing printed names could not separate them; the
  // objects are compared instead.
  EXPECT_NE(outer_u, inner_u);
  EXPECT_EQ(t->fluents().at("mine")->type(), inner_u);
  EXPECT_EQ(p->fluents().at("theirs")->type(), outer_u);
  // The path runs from the outermost enclosing type inward: T first, then U.
  EXPECT_EQ(inner_u->fluents().at("inner")->path(),
            (std::vector<std::string>{"T", "U"}));
}

TEST(AnmlParser, MetricsAndCosts) {
  {
    Environment env;
    auto p = parse_anml(env,
                        ":: (\"metric\", \"minimize-action-cost\", 1);\n"
                        "action a() :: (\"cost\", 5) {};\n"
                        "action b() {};\n"
                        ":: (\"metric\", \"minimize-makespan\");\n");
    auto& ef = env.expression_factory();
    ASSERT_EQ(p->metrics().size(), 2u);
    // The makespan metric comes first although its annotation stands last. The action cost metric
    // needs a cost for each action, including those declared after its annotation, so it cannot be
    // complete when its own line is read.
    EXPECT_EQ(p->metrics()[0]->kind, model::MINIMIZE_MAKESPAN);
    ASSERT_EQ(p->metrics()[1]->kind, model::MINIMIZE_ACTION_COST);
    const auto& costs =
        static_cast<model::MinimizeActionCost&>(*p->metrics()[1]).costs;
    // Action a keeps its annotated cost of 5, and b, which has no annotation, receives the default
    // 1 given with the metric.
    EXPECT_EQ(costs.size(), 2u);
    EXPECT_EQ(costs.at(p->actions().at("a")),
              ef.make_integer_constant(integer(5)));
    EXPECT_EQ(costs.at(p->actions().at("b")),
              ef.make_integer_constant(integer(1)));
  }
  {
    // Costs without the metric, or annotations of another shape, do nothing.
    Environment env;
    auto p = parse_anml(env,
                        "action a() :: (\"cost\", 5) {};\n"
                        "action b() :: (\"cost\", 5, 6) {};\n"
                        ":: (\"metric\", \"minimize-makespan\", 3);\n"
                        ":: (\"metric\", \"other\");\n");
    EXPECT_TRUE(p->metrics().empty());
    // These annotations are dropped silently, in contrast to the last annotation in the next
    // block.
    EXPECT_TRUE(env.warning_manager().warnings().empty());
  }
  {
    Environment env;
    auto p = parse_anml(env,
                        "fluent integer x;\n"
                        ":: (\"metric\", \"minimize\", x + 1);\n"
                        ":: (\"metric\", \"maximize\", x);\n"
                        ":: (1);\n");
    ASSERT_EQ(p->metrics().size(), 2u);
    // The two expression metrics keep the order of their annotations.
    EXPECT_EQ(p->metrics()[0]->kind, model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE);
    EXPECT_EQ(p->metrics()[1]->kind, model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE);
    auto& ef = env.expression_factory();
    EXPECT_EQ(
        static_cast<model::MaximizeExpressionOnFinalValue&>(*p->metrics()[1])
            .expression,
        ef.make_fluent_reference(p->fluents().at("x"), {}));
    // Of the three annotations only ":: (1)" does not start with a string, and it is the only one
    // that draws a warning.
    EXPECT_EQ(env.warning_manager().warnings(),
              std::vector<std::string>{"Unsupported annotation found."});
  }
}

// Actions of user types keep the costs they were annotated with.
TEST(AnmlParser, CostsOfUserTypeActions) {
  Environment env;
  auto p = parse_anml(env,
                      ":: (\"metric\", \"minimize-action-cost\", 1);\n"
                      "type T with { action a() :: (\"cost\", 2) {}; };\n"
                      "action b() {};\n");
  const auto& costs =
      static_cast<model::MinimizeActionCost&>(*p->metrics().at(0)).costs;
  auto& ef = env.expression_factory();
  // One table covers the action of T and the top-level action b. The keys are action objects, so
  // actions with equal names in different types would not collide.
  EXPECT_EQ(costs.size(), 2u);
  EXPECT_EQ(costs.at(p->user_types().at("T")->actions().at("a")),
            ef.make_integer_constant(integer(2)));
}

TEST(AnmlParser, LabelOrderings) {
  Environment env;
  auto& ef = env.expression_factory();
  auto p = parse_anml(env,
                      "fluent boolean a; fluent boolean b;\n"
                      "[all] contains l1: a;\n"
                      "[all] contains l2: b;\n"
                      "start(l1) < start(l2);\n");
  // A comparison between the starts of two labels is stored as an ordering and not as an
  // expression.
  ASSERT_EQ(p->labels_orderings().size(), 1u);
  // The pair is ordered: the expression under the label on the left of "<" comes first. Both
  // members are the labelled expressions themselves, not label names.
  auto [first, second] = *p->labels_orderings().begin();
  EXPECT_EQ(first, p->labels().at("l1"));
  EXPECT_EQ(second, p->labels().at("l2"));
  // The two labelled statements are all that remains here; counting the comparison as well would
  // give three.
  EXPECT_EQ(p->expressions().size(), 2u);
  EXPECT_FALSE(ef.is_lt(*p->expressions().begin()));
}

TEST(AnmlParser, ConstantInitialisations) {
  Environment env;
  auto& ef = env.expression_factory();
  // Assignments to constants are consumed as values. A [start] or [0] in front of them is
  // accepted, values may be given per argument or per instance, and simple arithmetic is worked
  // out.
  auto p = parse_anml(env,
                      "type T with { constant integer k; };\n"
                      "instance T o1, o2;\n"
                      "constant integer d(T x);\n"
                      "constant float r;\n"
                      "constant integer e;\n"
                      "d(*) := 0; d(o1) := 1; [start] r := 2; [0] e := 2 + 3;\n"
                      "k := 5; o1.k := 1; o2.k := 2;\n");
  auto num = [&](int v) { return ef.make_integer_constant(integer(v)); };
  auto d = p->constants().at("d");
  Node* o1 = ef.make_instance_reference(p->instances().at("o1"));
  // "d(*) := 0" sets the value stored without arguments, and "d(o1) := 1" adds an entry for that
  // one argument list without replacing the first.
  EXPECT_EQ(d->value()->assignment({}), num(0));
  EXPECT_EQ(d->value()->assignment({o1}), num(1));
  // r is a float, yet the stored value is the integer constant 2 as written; it is not turned into
  // a rational constant.
  EXPECT_EQ(p->constants().at("r")->value()->assignment({}), num(2));
  // 2 + 3 is evaluated while parsing, so the constant holds 5 and not a sum node.
  EXPECT_EQ(p->constants().at("e")->value()->assignment({}), num(5));
  auto k = p->user_types().at("T")->constants().at("k");
  // "k := 5" gives a value for the type as a whole, while o1.k and o2.k set their own, looked up
  // by instance name.
  EXPECT_EQ(k->value("")->assignment({}), num(5));
  EXPECT_EQ(k->value("o1")->assignment({}), num(1));
  EXPECT_EQ(k->value("o2")->assignment({}), num(2));
  // None of the assignments is left behind as a statement, whichever way it was written.
  EXPECT_TRUE(p->expressions().empty());
}

TEST(AnmlParser, SameTextTwiceWhileTheFirstLives) {
  Environment env;
  const char* text = "type T with { fluent boolean f; }; instance T a;";
  auto first = parse_anml(env, text);
  // The first problem is still alive and shares the environment, so a lookup by name alone could
  // return its type T here.
  auto second = parse_anml(env, text);
  EXPECT_NE(first->user_types().at("T"), second->user_types().at("T"));
  // If the second parse had reused the first T, it would have tried to declare f in it again. The
  // first type still has just its own fluent.
  EXPECT_EQ(first->user_types().at("T")->fluents().size(), 1u);
}

// A scoping over a fluent at top level, and a scope that binds "object"
// twice (its nested type, then the root type): leaving it restores the
// outer binding.
TEST(AnmlParser, ScopingOverFluentsAndRestoredBindings) {
  Environment env;
  auto& ef = env.expression_factory();
  auto p = parse_anml(env,
                      "type R with { fluent integer pos; };\n"
                      "fluent R current;\n"
                      "current.pos == 3;\n"
                      "type T with { type object; };\n"
                      "type U with { fluent object f; };\n");
  // pos belongs to R, while current is a top-level fluent whose value is an R. This lets a fluent
  // reference, and not only an instance or parameter, stand to the left of the dot.
  auto pos = p->user_types().at("R")->fluents().at("pos");
  EXPECT_TRUE(p->expressions().count(ef.make_equals(
      ef.make_scoping(ef.make_fluent_reference(p->fluents().at("current"), {}),
                      ef.make_fluent_reference(pos, {})),
      ef.make_integer_constant(integer(3)))));
  // U is declared after the scope of T has closed, so "object" in it means the root type again and
  // not the type nested in T. The comparison is by pointer, which requires the factory to return
  // one root type per environment.
  EXPECT_EQ(p->user_types().at("U")->fluents().at("f")->type(),
            env.model_factory()->make_object_type());
}

// Lists and nesting far deeper than a fixed parser stack would allow.
TEST(AnmlParser, LongListsAndDeepNesting) {
  Environment env;
  std::string text = "fluent boolean a;\n";
  // The 20000 statements are all the single node a. The parentheses of the last statement leave no
  // node of their own, so it is a as well, and one expression remains in the set.
  for (int i = 0; i < 20000; ++i) text += "a;\n";
  text += std::string(20000, '(') + "a" + std::string(20000, ')') + ";";
  auto p = parse_anml(env, text);
  EXPECT_EQ(p->expressions().size(), 1u);
}

TEST(AnmlParser, TwoParsesAreIndependent) {
  Environment env;
  // One parser object reads both texts. The metric and the default cost from the first must not
  // carry over, although both texts declare an action of the same name.
  AnmlParser parser(env);
  std::istringstream first(
      ":: (\"metric\", \"minimize-action-cost\", 1); action a() {};");
  std::istringstream second("action a() {};");
  auto p1 = parser.parse(first);
  auto p2 = parser.parse(second);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(p1->metrics().size(), 1u);
  EXPECT_TRUE(p2->metrics().empty());
  // After a parse the parser keeps no result, so the problem belongs to the caller alone.
  EXPECT_FALSE(parser.result());
}

TEST(AnmlParser, RaiseErrorOutsideAParseHasNoLine) {
  Environment env;
  AnmlParser parser(env);
  try {
    // No input is being read here, so the message lacks the "at line" ending that errors raised
    // during a parse have.
    parser.raise_error("x");
    FAIL();
  } catch (const ParserError& e) {
    EXPECT_STREQ(e.what(), "ParserError: x");
  }
}

TEST(AnmlParser, Errors) {
  const ErrorCase cases[] = {
      // Scanner and grammar.
      {"action a() {}", "ParserError: syntax error at line 1"},
      {"fluent boolean a;\n\nfoo bar;", "ParserError: syntax error at line 3"},
      {"x := 1;\ny := 2;\nz = 3;",
       "ParserError: Unknown character '=' at line3"},
      {"fluent integer x;\nx == sqrt(x);",
       "ParserError: syntax error at line 2"},
      {"duration :in [5, 10];", "ParserError: syntax error at line 1"},
      {"fluent integer x; x < 1 < 2;", "ParserError: syntax error at line 1"},
      {"fluent integer x; - (x) == 1;", "ParserError: syntax error at line 1"},
      {"fluent boolean f(integer a); f(*, 1);",
       "ParserError: syntax error at line 1"},
      {"action a() :: (\"cost\", \"x\") {};",
       "ParserError: Expected expression as const of an action in "
       "annotation! at line 1"},
      {"\n:: (\"metric\", \"minimize\", \"x\");",
       "ParserError: Expected expression as minimization objective at line 2"},
      {":: (\"metric\", \"maximize\", \"x\");",
       "ParserError: Expected expression as maximization objective at line 1"},
      {":: (\"metric\", \"minimize-action-cost\", \"x\");",
       "ParserError: Expected expression as default value for "
       "'minimize-action-cost' metric at line 1"},
      {"instance integer a;",
       "ParserError: Instances can only be declared of a user type, not of "
       "integer at line 1"},
      {"fluent boolean a;\n[start] l: a;",
       "ParserError: Only a contains interval can carry a label at line 2"},
      // Model.
      {"fluent float [0, oo] y;",
       "ParserError: A bound was expected, got 'oo' at line 1"},
      {"fluent integer [-1, 2.5] y;", "ParserError: syntax error at line 1"},
      {"fluent boolean a; fluent integer a;",
       "RedefinitionError: Name 'a' already defined in this scope"},
      {"type T with { fluent boolean a; action a() {}; };",
       "RedefinitionError: Name 'a' already defined in this scope"},
      // Types.
      {"fluent Z f;", "UnresolvedSymbolError: Z: type unknown"},
      {"fluent set(Z) f;", "UnresolvedSymbolError: Z: type unknown"},
      {"action a(Z p) {};", "UnresolvedSymbolError: Z: type unknown"},
      {"instance Z z;", "UnresolvedSymbolError: Z: type unknown"},
      {"type T < A;",
       "UnresolvedSymbolError: A: unknown type used in inheritance statement"},
      {"forall(Z x) { x; };", "UnresolvedSymbolError: Z: type unknown"},
      // Constants.
      {"constant integer c;",
       "InternalError: Found an uninitialized constant: c"},
      {"type T with { constant integer k; };",
       "InternalError: Found an uninitialized constant: k"},
      {"constant integer c := 2 / 0;", "Integer Division by zero."},
      {"constant integer c := 1; c := 2;",
       "InternalError: It is forbidden to assign a value to a constant more "
       "than one time"},
      {"type T; instance T a; constant integer d(T x); d(a) := 1; d(a) := 5;",
       "InternalError: It is forbidden to assign a value to a constant more "
       "than one time"},
      {"constant integer c := 1.5;",
       "TypeCheckingError: Found an constant assign having non-compatible "
       "operands: ",
       "", false},
      {"type T; instance T a; constant integer d(T x); d(a, a) := 1;",
       "TypeCheckingError: Found constant assignment having non-compatible "
       "parameters: ",
       "", false},
      {"constant integer d(integer x); d(true) := 1;",
       "TypeCheckingError: Found constant assignment having non-compatible "
       "parameters: ",
       "", false},
      {"constant integer c(integer x); c(zz) := 1;",
       "InvalidParameterError: Found an invalid initializationof constant: ",
       "", false},
      {"type T with { constant integer c; }; instance T x; x.c := 0;\n"
       "action a(T o) { o.c := 1; };",
       "InvalidParameterError: Found an invalid initializationof constant: ",
       "", false},
      {"constant integer c := 0; action a() { c := 5; };",
       "InternalError: It is allowed to assign a value to a constant only in "
       "the top level scope"},
      // Statements and names.
      {"fluent integer x; x + 1;", "TypeCheckingError: The expression '",
       "' should be boolean or void, "
       "but it is integer",
       false},
      {"action a() { zz; };", "InternalError: Not implemented", "", false},
      {"type T with { fluent boolean b; }; instance T a; a.c;",
       "UnresolvedSymbolError: c in expression ", "", false},
      {"fluent integer n; n.b;", "InvalidParameterError: Invalid expression: ",
       ". Invalid type of left-hand side", false},
      {"fluent boolean a; [all] contains l: a; start(l).b;",
       "InvalidParameterError: Invalid expression: ",
       ". Invalid left-hand side of scoping", false},
      {"type T; instance T a; a.a;",
       "InvalidParameterError: Invalid expression: ",
       ". Invalid right-hand side of scoping", false},
      {"type B with { fluent boolean f; }; type T < B; instance T a; a.f;",
       "UnresolvedSymbolError: f in expression ", "", false},
      {"zz.f;", "UnresolvedSymbolError: zz in expression ", "", false},
      {"fluent boolean a; [all] contains l1: a; start(l1) < start(l3);",
       "map::at"},
      {":: (\"metric\", \"minimize-action-cost\", 1);\n"
       "type T with { action a() {}; };",
       "InternalError: The following action does not have a cost: a"},
  };
  // The cases for constants together state their rules: a constant needs a value, gets at most one
  // per argument list, and can be assigned at the top level only. The text expected for the
  // undeclared label l3 is the standard library's own message for a failed map lookup, so it
  // depends on the library in use.
  testing::check_errors(parse_anml, std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace vesko
