// The LTL term printer and the SMV model writer on small problems: exact
// texts where they are short, the naming of state variables, and the
// refusals with their texts. What the formulas mean is checked against z3
// by the Python tests.

#include "planner/writers/ltl_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/model_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/writers/ltl_expression.h"
#include "planner/writers/ltl_expression_factory.h"
#include "planner/writers/variable.h"

namespace vesko::testing {
namespace {

using ltl::LtlEncoder;
using ltl::LtlExpressionFactory;

std::shared_ptr<model::ProblemInstanceImpl> parse(Environment& env,
                                                  const std::string& text) {
  std::istringstream in(text);
  return AnmlParser(env).parse(in);
}

// Parsing, building the encoder and printing all happen in this call, and an exception from any of
// them reaches the caller. The refusal test depends on that, since it does not care which stage
// objects.
std::string smv(Environment& env, const std::string& anml) {
  LtlEncoder encoder(env, parse(env, anml));
  std::ostringstream out;
  encoder.print_smv_planning_model(out);
  return out.str();
}

std::string text(Node* e) {
  std::ostringstream out;
  out << print_ltl_expression(e);
  return out.str();
}

// The declaration lines, between "VAR" and "LTLSPEC".
std::vector<std::string> declarations(const std::string& model) {
  std::istringstream in(model);
  std::vector<std::string> lines;
  std::string line;
  bool in_var = false;
  while (std::getline(in, line)) {
    if (line == "LTLSPEC") break;
    // The flag is tested before it is set, so the VAR line itself is not collected, and the loop
    // stops before the LTLSPEC line is added. A model without a VAR line gives an empty list.
    if (in_var) lines.push_back(line);
    if (line == "VAR") in_var = true;
  }
  return lines;
}

TEST(LtlTerms, PrintedForms) {
  Environment env;
  LtlExpressionFactory f;
  auto* x = f.make_variable("x", env.model_factory()->make_integer_type());
  Node* v = f.make_variable_reference(x);
  Node* a = f.make_boolean_constant(true);
  Node* b = f.make_boolean_constant(false);
  // Empty operand lists print as the neutral element, TRUE for a conjunction and FALSE for a
  // disjunction, and a single operand prints without parentheses. Negation of a number becomes a
  // product with -1, and rationals keep their denominator even when whole, so -3 prints as f'-3/1.
  const struct {
    Node* term;
    const char* out;
  } cases[] = {
      {f.make_and(std::vector<Node*>{}), "TRUE"},
      {f.make_or(std::vector<Node*>{}), "FALSE"},
      {f.make_and(std::vector<Node*>{v}), "x"},
      {f.make_or({a, b, v}), "(TRUE | FALSE | x)"},
      {f.make_unary_minus(v), "(x * -1)"},
      {f.make_rational_constant(rational(1, 2)), "f'1/2"},
      {f.make_rational_constant(rational(-3)), "f'-3/1"},
      {f.make_not(f.make_lt(v, f.make_next(v))), "!(x < next(x))"},
      {f.make_u(f.make_x(a), f.make_g(f.make_f(b))),
       "((X TRUE) U (G (F FALSE)))"},
      {f.make_iff(a, f.make_imply(a, b)), "(TRUE = (TRUE -> FALSE))"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.term), c.out);
  // Constants and references are shared; variables never are.
  EXPECT_EQ(f.make_rational_constant(rational(1, 2)),
            f.make_rational_constant(rational(1, 2)));
  EXPECT_EQ(f.make_variable_reference(x), v);
  // A second variable with the same name and type is still another variable, so a reference to it
  // is a different node from v.
  EXPECT_NE(f.make_variable_reference(f.make_variable("x", x->type())), v);
  EXPECT_TRUE(f.is_zero(f.make_integer_constant(integer(0))));
  // The boolean constant false does not count as zero; only the numeric constant above does.
  EXPECT_FALSE(f.is_zero(b));
  EXPECT_THROW(f.get_boolean_constant(v), InvalidParameterError);
}

TEST(LtlEncoder, DeclaresEveryVariableOnce) {
  Environment env;
  auto empty = smv(env, "");
  // The prefix is 16 characters long: 12 for the MODULE line and 4 for the VAR line, newlines
  // included.
  EXPECT_EQ(empty.substr(0, 16), "MODULE main\nVAR\n");
  EXPECT_EQ(
      declarations(empty),
      (std::vector<std::string>{"  t__ : real;", "  end_of_time__ : real;"}));
  auto model = smv(env,
                   "type Loc;\n"
                   "instance Loc home, shop;\n"
                   "fluent Loc pos := home;\n"
                   "fluent float level := 0;\n"
                   "fluent boolean on := false;\n"
                   "action idle() { duration := 1; };\n");
  // Declarations come in groups: the time variables, the action flags, the start times, the
  // durations and then the fluents. Within a group the order is by name rather than by
  // declaration, so pos is written last although it was declared first. Its object type Loc turns
  // into integer.
  EXPECT_EQ(declarations(model),
            (std::vector<std::string>{
                "  t__ : real;", "  end_of_time__ : real;", "  idle : boolean;",
                "  start_idle__ : real;", "  duration_idle__ : real;",
                "  level : real;", "  on : boolean;", "  pos : integer;"}));
  // The last line is the negation of three conjuncts.
  auto last = model.substr(model.rfind("LTLSPEC\n") + 8);
  EXPECT_EQ(last.substr(0, 3), "!((");
  EXPECT_EQ(last.substr(last.size() - 3), ");\n");
}

TEST(LtlEncoder, NamesAvoidKeywordsAndEachOther) {
  Environment env;
  auto model = smv(env,
                   "fluent boolean next := false;\n"
                   "fluent boolean t__ := false;\n"
                   "fluent boolean start_a__ := false;\n"
                   "action a() { duration := 1; [end] next := true; };\n"
                   "action X() { duration := 1; [end] t__ := true; };\n");
  // Fluents keep t__ and start_a__, and the generated variables of those names step aside with a
  // suffix, as t___0 and start_a___0. The names next and X are operators in the output, so they
  // get a suffix as well. The start variable of X is built from the plain action name, giving
  // start_X__ and not start_X_0__.
  EXPECT_EQ(declarations(model),
            (std::vector<std::string>{
                "  t___0 : real;", "  end_of_time__ : real;",
                "  X_0 : boolean;", "  a : boolean;", "  start_X__ : real;",
                "  start_a___0 : real;", "  duration_X__ : real;",
                "  duration_a__ : real;", "  next_0 : boolean;",
                "  start_a__ : boolean;", "  t__ : boolean;"}));
  // The outer next is the operator and next_0 the renamed fluent; without the suffix the two could
  // not be told apart.
  EXPECT_NE(model.find("(next_0 = next(next_0))"), std::string::npos);
}

TEST(LtlEncoder, FrameOfAnUnassignedFluentReadsFalse) {
  Environment env;
  auto p = parse(env, "fluent boolean on := false;\n");
  LtlEncoder encoder(env, p);
  // With true, problem assignments are left out as causes. No action assigns on, so the list of
  // causes is empty and prints as FALSE, which makes the implication say that on never changes.
  EXPECT_EQ(text(encoder.encode_frame_condition(true)),
            "(G (!(on = next(on)) -> FALSE))");
  // The initial value is a cause at time 0 when problem assignments count.
  EXPECT_EQ(text(encoder.encode_frame_condition(false)),
            "(G (!(on = next(on)) -> (X (t__ = f'0/1))))");
}

TEST(LtlEncoder, UntimedGoalsHoldInitially) {
  Environment env;
  auto p = parse(env,
                 "fluent boolean on := false;\n"
                 "on;\n");
  LtlEncoder encoder(env, p);
  // The goal comes out with no temporal operator around it, and such an LTL formula speaks about
  // the first state only.
  EXPECT_EQ(text(encoder.encode_goals()), "on");
}

TEST(LtlEncoder, RefusesWhatTheModelCannotCarry) {
  // The word contains is refused both in an action's condition and in one of the problem itself,
  // with the same text.
  const struct {
    const char* anml;
    const char* error;
  } cases[] = {
      {"fluent boolean a := false;\n"
       "action go() { duration := 2; [all] contains a; "
       "[end] a := true; };\n",
       "LtlEncoderError: 'contains' is not supported."},
      {"fluent boolean a := false;\n[all] contains a;\n",
       "LtlEncoderError: 'contains' is not supported."},
      {"fluent boolean a := false;\nprocess tick() { [all] a; };\n",
       "InternalError: Processes are not supported!"},
      {"fluent integer x := 0;\n"
       "action up() { duration := 1; [end] x :+= 1; };\n",
       "InternalError: "},
  };
  for (const auto& c : cases) {
    Environment env;
    // The refusals come as different error classes, so the common base is caught and the class is
    // checked through the prefix of the message. If smv returns normally, the failure is recorded
    // and the remaining cases still run.
    try {
      smv(env, c.anml);
      ADD_FAILURE() << c.anml;
    } catch (const VeskoError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.anml;
    }
  }
}

}  // namespace
}  // namespace vesko::testing
