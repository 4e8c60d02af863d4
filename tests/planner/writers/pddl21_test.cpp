// The PDDL 2.1 writer on small problems: exact texts where the order is
// fixed, and the refusals with their texts.

#include "planner/writers/pddl21.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/numbers.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"

namespace vesko::testing {
namespace {

std::shared_ptr<model::ProblemInstanceImpl> parse_anml(
    Environment& env, const std::string& text) {
  std::istringstream in(text);
  return AnmlParser(env).parse(in);
}

// A new printer is built for each text, so the domain and the problem can be printed in either
// order and independently of each other.
std::string domain(const std::shared_ptr<model::ProblemInstanceImpl>& p) {
  PddlPrinter printer(p, "d", "q");
  std::ostringstream out;
  printer.print_domain(out);
  return out.str();
}

std::string problem(const std::shared_ptr<model::ProblemInstanceImpl>& p) {
  PddlPrinter printer(p, "d", "q");
  std::ostringstream out;
  printer.print_problem(out);
  return out.str();
}

// This line does not depend on the problem: the empty one prints it exactly like the one with
// types and actions, so a single constant serves both tests.
const char* kRequirements =
    "    (:requirements :equality :strips :typing :durative-actions "
    ":negative-preconditions)\n";

TEST(PddlWriter, EmptyProblem) {
  Environment env;
  auto p = parse_anml(env, "");
  // The leading std::string is needed because two character pointers cannot be added.
  EXPECT_EQ(domain(p), std::string("(define (domain d)\n") + kRequirements +
                           "    (:predicates)\n    (:functions)\n)\n");
  EXPECT_EQ(problem(p), "(define (problem q)\n    (:domain pddldomain)\n)\n");
}

TEST(PddlWriter, OneActionPerKindOfStatement) {
  Environment env;
  auto p =
      parse_anml(env,
                 "type Robot;\n"
                 "instance Robot r1;\n"
                 "fluent boolean at(Robot r);\n"
                 "fluent float [0.0, 10.0] fuel;\n"
                 "[start] { at(r1) := false; fuel := 5; };\n"
                 "action go(Robot r) { duration := 5; [start, end) fuel >= 1;"
                 " [end] at(r) := true; };\n"
                 "[end] at(r1);\n");
  // PDDL's over all leaves out both end points, so the half-open [start, end) becomes a pair: at
  // start for the first instant and over all for the rest. An interval closed at its end would
  // need more than this pair. The bounds 0 and 10 of fuel do not appear in the text.
  EXPECT_EQ(domain(p), std::string("(define (domain d)\n") + kRequirements +
                           "    (:types Robot)\n"
                           "    (:predicates\n        (at ?r - Robot))\n"
                           "    (:functions\n        (fuel))\n"
                           "\n    (:durative-action go\n"
                           "        :parameters (?r - Robot)\n"
                           "        :duration (= ?duration 5)\n"
                           "        :condition (and\n"
                           "            (and (at start (>= (fuel) 1))\n"
                           "                (over all (>= (fuel) 1)))\n"
                           "        )\n"
                           "        :effect (and\n"
                           "            (at end (at ?r))\n"
                           "        )\n"
                           "    )\n"
                           ")\n");
  // The false initial value of at(r1) is not written, since a PDDL atom missing from :init is
  // false already. The number has to be listed, because a function has no such default.
  EXPECT_EQ(problem(p),
            "(define (problem q)\n    (:domain pddldomain)\n"
            "    (:objects\n        r1 - Robot)\n"
            "\n    (:init\n        (= (fuel) 5)\n    )\n"
            "\n    (:goal\n        (and\n            (at r1))\n    )\n)\n");
}

// Numbers are written as PDDL reads them, and a written problem whose
// compilation made a fraction of a time unit reads back.
TEST(PddlWriter, NumbersReadBack) {
  Environment env;
  auto& ef = env.expression_factory();
  // A value with a finite decimal form is written as one, so 1/50 gives 0.02, while 1/3 has none
  // and stays a division. Negative values are subtracted from 0 instead of carrying a sign, for
  // integers and rationals alike.
  const struct {
    Node* value;
    const char* text;
  } cases[] = {
      {ef.make_rational_constant(rational(7)), "7"},
      {ef.make_rational_constant(rational(integer(5), integer(2))), "2.5"},
      {ef.make_rational_constant(rational(integer(1), integer(50))), "0.02"},
      {ef.make_rational_constant(rational(integer(-1), integer(4))),
       "(- 0 0.25)"},
      {ef.make_rational_constant(rational(integer(1), integer(3))), "(/ 1 3)"},
      {ef.make_integer_constant(integer(-3)), "(- 0 3)"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    out << print_pddl_expression(c.value);
    EXPECT_EQ(out.str(), c.text);
  }
  // The effect at start + 1 lies strictly inside an action of duration 2, where PDDL 2.1 has no
  // place for an effect; it knows only at start and at end. Writing the domain therefore spreads
  // the one action over three.
  auto p = parse_anml(env,
                      "fluent float [0.0, 5.0] x;\n[start] x := 0.0;\n"
                      "action a() { duration := 2; [start + 1] x := 1.5; };\n"
                      "[end] x >= 1.5;\n");
  // The parser takes the domain and the problem from one stream, one after the other.
  std::istringstream in(domain(p) + problem(p));
  auto back = PddlParser(env).parse(in);
  EXPECT_EQ(back->actions().size(), 3u);
}

// A type is written with its base, so an object of a subtype still fits a
// parameter of its base type when the text is read back.
TEST(PddlWriter, TypesKeepTheirBases) {
  Environment env;
  // The type (either ship place) becomes a type of its own, named either_place_ship with its
  // members sorted, and ship and place become its subtypes.
  std::istringstream in(
      "(define (domain h) (:requirements :typing :durative-actions)\n"
      " (:types truck - vehicle vehicle ship place)\n"
      " (:predicates (moved ?v - vehicle) (seen ?x - (either ship place)))\n"
      " (:durative-action move\n"
      "  :parameters (?v - vehicle ?x - (either ship place))\n"
      "  :duration (= ?duration 1) :condition (and)\n"
      "  :effect (and (at end (moved ?v)) (at end (seen ?x)))))\n"
      "(define (problem p) (:domain h) (:objects t1 - truck s1 - ship)\n"
      " (:init) (:goal (and (moved t1) (seen s1))))\n");
  auto p = PddlParser(env).parse(in);
  // Types without a base have to come last: in a PDDL typed list a dash applies to the bare names
  // before it, so vehicle placed ahead of truck - vehicle would be read as its own subtype.
  const std::string types =
      "    (:types place - either_place_ship ship - either_place_ship"
      " truck - vehicle either_place_ship vehicle)\n";
  std::string text = domain(p);
  EXPECT_NE(text.find(types), std::string::npos) << text;
  // Read back, the goal on t1 still type-checks and the types are the same.
  std::istringstream back(text + problem(p));
  // Writing, reading and writing again must give the same type list, so the generated either type
  // is not wrapped a second time.
  EXPECT_NE(domain(PddlParser(env).parse(back)).find(types),
            std::string::npos);
}

TEST(PddlWriter, Refusals) {
  // The flag in_problem tells which of the two texts must refuse. Fluent types, action effects and
  // the type hierarchy are met while printing the domain; goals and timed assignments are met
  // while printing the problem.
  const struct {
    const char* text;
    bool in_problem;
    const char* message;
  } cases[] = {
      {"fluent integer [0, 3] x;\n", false,
       "InternalError: The type of a fluent has to be boolean or rational "
       "only!"},
      {"fluent boolean a;\n[start] a := true;\n[start] a;\n", true,
       "InternalError: Not-end goals are forbidden!"},
      {"fluent boolean a;\n[5] a := true;\n", true,
       "InternalError: Not-start assigns are forbidden!"},
      {"fluent boolean a;\naction b() { duration := 1;"
       " [start, start + 1] a := true; };\n",
       false,
       "InternalError: Temporal expression of an effect must has only point "
       "interval!"},
      {"type A;\ntype B;\ntype C < A < B;\n", false,
       "InternalError: Found a type with more than one base type: C"},
  };
  for (const auto& c : cases) {
    Environment env;
    // Parsing stays outside the try block, so a text the parser rejects cannot pass for a refusal
    // by the writer.
    auto p = parse_anml(env, c.text);
    try {
      // The printed text is thrown away, as only the exception counts. Coming back from this line
      // without one is the failure recorded next.
      c.in_problem ? problem(p) : domain(p);
      ADD_FAILURE() << c.text;
    } catch (const InternalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace vesko::testing
