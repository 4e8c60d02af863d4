// The PDDL front end end to end: declarations, the closed-world initial
// state, either types, the texts of its errors, and the IPC domains checked
// against counts taken by a separate reader in this file.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "planner/model/action.h"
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
using testing::parse_pddl;

// Parses PDDL text into a problem and checks its declarations, expressions and error texts.
// Expected expressions are built with the factory of the Environment that did the parsing and
// compared as Node pointers, which works because equal content yields the same node there. The
// second half holds a small reader of s-expressions that derives counts from the files alone; the
// last test compares them with the parsed problems of the shared domains.
const char* kDomain = R"(
(define (domain d)
  (:requirements :typing :durative-actions :fluents)
  (:types truck - vehicle vehicle place)
  (:predicates (at-place ?v - vehicle ?p - place) (handempty) (move))
  (:functions (fuel ?v - vehicle))
  (:durative-action move
    :parameters (?v - vehicle ?from ?to - place)
    :duration (= ?duration 5)
    :condition (and (at start (at-place ?v ?from)) (over all (handempty)))
    :effect (and (at start (not (at-place ?v ?from)))
                 (at end (at-place ?v ?to))
                 (at end (= (fuel ?v) (- (fuel ?v) 1))))))
)";

// Domain and problem are joined into one text, since a single parse reads both. Names change on
// the way in: an action gains the prefix action_, a parameter trades its question mark for
// _param_, and a hyphen becomes an underscore, so at-place is looked up as at_place.
TEST(PddlParser, DeclarationsAndNames) {
  Environment env;
  auto p = parse_pddl(env, std::string(kDomain) + R"(
(define (problem p) (:domain d)
  (:objects v1 - vehicle t1 - truck a b - place z)
  (:init (at-place v1 a) (= (fuel v1) 3))
  (:goal (and (at-place v1 b) (handempty)))
  (:metric minimize (total-time))))");
  // Predicate move and action move coexist.
  EXPECT_TRUE(p->fluents().count("move"));
  // The prefix keeps the action apart from the predicate of the same name. The check is an ASSERT
  // because the next line looks the action up.
  ASSERT_TRUE(p->actions().count("action_move"));
  auto move = p->actions().at("action_move");
  ASSERT_EQ(move->parameters().size(), 3u);
  EXPECT_EQ(move->parameters()[0]->name(), "_param_v");
  EXPECT_EQ(move->parameters()[1]->name(), "_param_from");
  EXPECT_EQ(move->parameters()[2]->name(), "_param_to");
  EXPECT_EQ(move->parameters()[2]->type(), p->user_types().at("place"));
  // Duration, two conditions and three effects.
  EXPECT_EQ(move->expressions().size(), 6u);
  EXPECT_TRUE(p->fluents().at("fuel")->type()->is_rational());
  EXPECT_TRUE(p->fluents().at("at_place")->type()->is_boolean());

  auto vehicle = p->user_types().at("vehicle");
  EXPECT_EQ(p->user_types().at("truck")->base_types().count(vehicle), 1u);
  // A type declared without a parent has no base at all; the root type is not added for it.
  EXPECT_TRUE(vehicle->base_types().empty());
  EXPECT_EQ(p->instances().at("t1")->type(), p->user_types().at("truck"));
  // The object z follows the last typed group without a type of its own, so it gets the object
  // type.
  EXPECT_EQ(p->instances().at("z")->type(),
            env.model_factory()->make_object_type());
  // The total-time metric is accepted by the grammar but adds nothing to the problem.
  EXPECT_TRUE(p->metrics().empty());
}

TEST(PddlParser, TypeSectionOrder) {
  const struct {
    const char* types;
    std::map<std::string, std::string> base;  // "" for none
  } cases[] = {
      {"car truck - vehicle vehicle - object",
       {{"car", "vehicle"},
        {"truck", "vehicle"},
        {"vehicle", "object"},
        {"object", ""}}},
      // A parent declared after its children keeps its own parent.
      {"vehicle - object car - vehicle",
       {{"vehicle", "object"}, {"car", "vehicle"}, {"object", ""}}},
      {"a b", {{"a", ""}, {"b", ""}}},
  };
  for (const auto& c : cases) {
    Environment env;
    auto p = parse_pddl(
        env, std::string("(define (domain d) (:types ") + c.types + "))");
    // The type object counts only where the section names it: the first case has four types with
    // it, the last just a and b.
    EXPECT_EQ(p->user_types().size(), c.base.size()) << c.types;
    for (const auto& [name, base] : c.base) {
      const auto& bases = p->user_types().at(name)->base_types();
      if (base.empty()) {
        EXPECT_TRUE(bases.empty()) << c.types << " " << name;
      } else {
        // This must stop the test on an empty set, since the next line dereferences begin().
        ASSERT_EQ(bases.size(), 1u) << c.types << " " << name;
        EXPECT_EQ((*bases.begin())->reference_name(), base);
      }
    }
  }
}

TEST(PddlParser, ClosedWorldInitialState) {
  Environment env;
  auto& ef = env.expression_factory();
  auto p = parse_pddl(env, R"(
(define (domain d) (:types t)
  (:predicates (p ?x - t) (q) (r) (s ?x - t)) (:functions (f ?x - t)))
(define (problem i) (:objects a b - t)
  (:init (p a) (not (s a)) (at 5 (p b)) (= (f a) 3) (at 10 (not (q)))))
)");
  // Builds a ground fluent reference from the parsed problem's own fluent, so that its node
  // matches the one the parser made.
  auto ref = [&](const char* name, std::vector<Node*> args) {
    return ef.make_fluent_reference(p->fluents().at(name), args);
  };
  Node* a = ef.make_instance_reference(p->instances().at("a"));
  Node* b = ef.make_instance_reference(p->instances().at("b"));
  Node* start = ef.make_point_interval(ef.make_start_anchor());
  auto at = [&](Node* interval, Node* target, Node* value) {
    return ef.make_temporal_expression(interval, ef.make_assign(target, value));
  };
  Node* yes = ef.make_boolean_constant(true);
  Node* no = ef.make_boolean_constant(false);
  Node* five = ef.make_point_interval(ef.make_rational_constant(rational(5)));
  Node* ten = ef.make_point_interval(ef.make_rational_constant(rational(10)));
  // Five facts and four defaults make nine expressions. A timed fact does not replace a default: p
  // of b is false at the start and true at 5, and q is false at the start and again at 10. The
  // function f has a value for a only, and b gets no default, because defaults are for predicates.
  const std::set<Node*> expected = {
      at(start, ref("p", {a}), yes),
      at(start, ref("s", {a}), no),
      at(five, ref("p", {b}), yes),
      at(start, ref("f", {a}), ef.make_rational_constant(rational(3))),
      at(ten, ref("q", {}), no),
      // The defaults: every predicate instance not set at the start.
      at(start, ref("p", {b}), no),
      at(start, ref("q", {}), no),
      at(start, ref("r", {}), no),
      at(start, ref("s", {b}), no),
  };
  const std::set<Node*> got(p->expressions().begin(), p->expressions().end());
  EXPECT_EQ(got, expected);
}

// An object of a subtype gets the defaults of predicates over its
// supertypes; a predicate over the root type covers every object.
TEST(PddlParser, ClosedWorldWithSubtypes) {
  Environment env;
  auto& ef = env.expression_factory();
  auto p = parse_pddl(env, R"(
(define (domain d) (:types truck - vehicle vehicle place)
  (:predicates (parked ?v - vehicle) (seen ?x - object)))
(define (problem i) (:objects v - vehicle t - truck a - place)
  (:init (parked v))))");
  Node* start = ef.make_point_interval(ef.make_start_anchor());
  Node* no = ef.make_boolean_constant(false);
  // Builds the expression a default would have, so that its presence can be tested by a lookup of
  // the node.
  auto default_of = [&](const char* fluent, const char* object) {
    return ef.make_temporal_expression(
        start, ef.make_assign(
                   ef.make_fluent_reference(
                       p->fluents().at(fluent),
                       {ef.make_instance_reference(p->instances().at(object))}),
                   no));
  };
  const auto& e = p->expressions();
  EXPECT_TRUE(e.count(default_of("parked", "t")));
  // The initial state sets this one to true, so a default would contradict it.
  EXPECT_FALSE(e.count(default_of("parked", "v")));
  // A place is not a vehicle, so the predicate has no instance for it.
  EXPECT_FALSE(e.count(default_of("parked", "a")));
  for (const char* o : {"v", "t", "a"})
    EXPECT_TRUE(e.count(default_of("seen", o)));
  // One fact, one default for parked and three for seen, which shows that nothing else was added.
  EXPECT_EQ(e.size(), 1u + 1u + 3u);
}

// Lists and nesting far deeper than a fixed parser stack would allow; an
// error met while the stack is deep (the parse frees the stack's blocks as
// it throws).
TEST(PddlParser, LongListsAndDeepNesting) {
  const std::string domain = "(define (domain d) (:predicates (p) (q)))";
  std::string facts = "(define (problem i) (:init";
  for (int i = 0; i < 20000; ++i) facts += i % 2 ? " (p)" : "\n(q)";
  std::string goal = "(:goal ";
  for (int i = 0; i < 20000; ++i) goal += "(and ";
  // Closes the 20000 conjunctions and then the goal section itself.
  goal += std::string(20000, ')') + ")";
  Environment env;
  auto p = parse_pddl(env, domain + facts + ")" + goal + ")");
  // Expressions form a set, so the 10000 copies of each fact collapse into one, and the nested
  // empty conjunctions end as a single goal.
  EXPECT_EQ(p->expressions().size(), 3u);  // p and q at the start, the goal
  EXPECT_EQ(testing::error_of(parse_pddl, domain + facts + " (or))"),
            "ParserError: Found a malformed effect at line 10001");
  EXPECT_EQ(testing::error_of(parse_pddl, domain + facts + ") (:goal" +
                                              std::string(20000, '(')),
            "ParserError: syntax error at line 10001");
}

TEST(PddlParser, EmptyInputsAndRepeatedParses) {
  Environment env;
  // One parser serves all three inputs, so nothing from an earlier parse may disturb the next.
  PddlParser parser(env);
  for (const char* text : {"", " ; only a comment\n", "\n\t"}) {
    std::istringstream in(text);
    auto p = parser.parse(in);
    // Text without any definition gives an empty problem rather than a null pointer or an error.
    EXPECT_TRUE(p->fluents().empty() && p->user_types().empty() &&
                p->expressions().empty())
        << text;
    // Once parse has returned, the parser holds no result of its own; the returned pointer is the
    // one to keep.
    EXPECT_FALSE(parser.result());
  }
}

// Two problems parsed in one environment keep their own types.
TEST(PddlParser, ParsesInOneEnvironmentShareNoTypes) {
  Environment env;
  auto first = parse_pddl(env, "(define (domain a) (:types truck - vehicle))");
  auto second = parse_pddl(env, "(define (domain b) (:types truck - car))");
  // Collects the parents of truck by name, since the two problems have distinct type objects.
  auto bases = [](const auto& p) {
    std::set<std::string> out;
    for (const auto& b : p->user_types().at("truck")->base_types())
      out.insert(b->reference_name());
    return out;
  };
  // Checked only after the second parse: had both problems shared one truck, it would now list car
  // as well.
  EXPECT_EQ(bases(first), std::set<std::string>{"vehicle"});
  EXPECT_EQ(bases(second), std::set<std::string>{"car"});
}

// The operands of or and + are kept last written first; numbers.
TEST(PddlParser, StoredOperandOrder) {
  Environment env;
  auto& ef = env.expression_factory();
  auto p = parse_pddl(env, R"(
(define (domain d) (:predicates (p) (q)) (:functions (f) (g)))
(define (problem i) (:init (= (f) 007) (= (g) 2.0))
  (:goal (and (or (p) (q)) (> (+ (f) (g)) 0)))))");
  // Goals are placed at the end anchor, and the outer conjunction is split, so each of its two
  // operands is looked up as an expression of its own.
  Node* end = ef.make_point_interval(ef.make_end_anchor());
  auto ref = [&](const char* n) {
    return ef.make_fluent_reference(p->fluents().at(n), {});
  };
  EXPECT_TRUE(p->expressions().count(
      ef.make_temporal_expression(end, ef.make_or(ref("q"), ref("p")))));
  // Numbers are rational constants; leading zeros do not make them octal.
  Node* start = ef.make_point_interval(ef.make_start_anchor());
  EXPECT_TRUE(p->expressions().count(ef.make_temporal_expression(
      start,
      ef.make_assign(ref("f"), ef.make_rational_constant(rational(7))))));
  EXPECT_TRUE(p->expressions().count(ef.make_temporal_expression(
      start,
      ef.make_assign(ref("g"), ef.make_rational_constant(rational(2))))));
  // Only the operands of + are swapped; the comparison keeps its left and right sides as written.
  EXPECT_TRUE(p->expressions().count(ef.make_temporal_expression(
      end, ef.make_gt(ef.make_plus(ref("g"), ref("f")),
                      ef.make_rational_constant(rational(0))))));
}

// A condition that is a conjunction of timed conjunctions, as the PDDL
// writer gives a condition over a closed interval, becomes one expression
// per timed condition.
TEST(PddlParser, NestedTimedConditions) {
  Environment env;
  auto p = parse_pddl(env, R"(
(define (domain d) (:predicates (p) (q))
  (:durative-action a :parameters () :duration (= ?duration 1)
    :condition (and (and (at start (p)) (over all (p)) (at end (p)))
                    (at end (q)))
    :effect (and (at end (q)))))
(define (problem i) (:init (p)) (:goal (and (q)))))");
  auto& ef = env.expression_factory();
  const auto& body = p->actions().at("action_a")->expressions();
  // One duration, four timed conditions (p at the start, over all and at the end, then q at the
  // end) and one effect.
  EXPECT_EQ(body.size(), 6u);
  for (Node* e : body) {
    EXPECT_FALSE(ef.is_and(e)) << print_expression(e);
  }
}

TEST(PddlParser, ConditionToEffect) {
  Environment env;
  PddlParser parser(env);
  auto& ef = env.expression_factory();
  // The conversion works on names that are not yet resolved, so plain symbols are enough and no
  // problem has to be parsed.
  auto sym = [&](const char* n) { return ef.make_unresolved_symbol(n, {}); };
  Node* p = sym("p");
  Node* q = sym("q");
  Node* f = sym("f");
  Node* three = ef.make_rational_constant(rational(3));
  Node* yes = ef.make_boolean_constant(true);
  Node* no = ef.make_boolean_constant(false);
  // A bare atom becomes an assignment of true, a negated one an assignment of false, and an
  // equality an assignment of its right side. The results come out last operand first.
  EXPECT_EQ(parser.condition_to_effect(
                ef.make_and({p, ef.make_not(q), ef.make_equals(f, three)})),
            (std::vector<Node*>{ef.make_assign(f, three), ef.make_assign(q, no),
                                ef.make_assign(p, yes)}));
  Node* end = ef.make_point_interval(ef.make_end_anchor());
  // The interval around a conjunction is repeated on each resulting assignment, again in reverse
  // order.
  EXPECT_EQ(parser.condition_to_effect(
                ef.make_temporal_expression(end, ef.make_and(p, q))),
            (std::vector<Node*>{
                ef.make_temporal_expression(end, ef.make_assign(q, yes)),
                ef.make_temporal_expression(end, ef.make_assign(p, yes))}));
  // A disjunction, a plain number and a double negation have no reading as an assignment, so each
  // has to be rejected.
  for (Node* bad : {ef.make_or(p, q), three, ef.make_not(ef.make_not(p))}) {
    try {
      parser.condition_to_effect(bad);
      ADD_FAILURE() << print_expression(bad);
    } catch (const ParserError& e) {
      // Called directly, the conversion reports no line; the same error raised during a parse ends
      // in a line number, as in the Errors test.
      EXPECT_STREQ(e.what(), "ParserError: Found a malformed effect");
    }
  }
}

// One either type per member set; each member becomes its subtype.
TEST(PddlParser, EitherTypes) {
  Environment env;
  auto p = parse_pddl(env, R"(
(define (domain d) (:types a b)
  (:predicates (p ?x - (either a b)) (q ?x - (either b a)))
  (:durative-action act :parameters (?x - (either a b))
    :duration (= ?duration 1) :condition (at start (p ?x))
    :effect (at end (q ?x))))
(define (problem i) (:objects x - a y - b) (:init (p x)) (:goal (q y))))");
  // The member order does not matter: either a b and either b a share this one type.
  ASSERT_TRUE(p->user_types().count("either_b_a"));
  auto either = p->user_types().at("either_b_a");
  // The types a and b and the single either type; a second one for the other order would make
  // four.
  EXPECT_EQ(p->user_types().size(), 3u);
  EXPECT_EQ(p->fluents().at("q")->parameters()[0]->type(), either);
  EXPECT_EQ(p->user_types().at("a")->base_types().count(either), 1u);
  EXPECT_EQ(p->user_types().at("b")->base_types().count(either), 1u);
}

TEST(PddlParser, Errors) {
  // The composed inputs are kept in named strings because ErrorCase stores bare pointers, which
  // must stay valid until check_errors has run. Line breaks inside them are placed to fix the line
  // number expected in the message.
  const std::string d =
      "(define (domain d) (:types t) (:predicates (p ?x - t)))";
  const std::string e1 =
      d +
      "(define (problem i) (:objects a - t)\n(:metric maximize (total-time)))";
  const std::string e2 =
      d + "(define (problem i) (:objects a - t) (:init (p b)))";
  const std::string e3 =
      d + "(define (problem i) (:objects a - t) (:init\n\n (or (p a))))";
  const std::string e4 = d + "(define (problem i) (:objects a - t a - t))";
  const ErrorCase cases[] = {
      {e1.c_str(), "ParserError: syntax error at line 2"},
      {"(define (domain d)\n(:requirements :duration-inequalities))",
       "ParserError: syntax error at line 2"},
      {"(define (domain d) (:requirements :adl))",
       "ParserError: Unknown character ':' at line1"},
      {"(define (domain d) (:constants a))",
       "ParserError: Unknown character ':' at line1"},
      {"(define (domain d) (:predicates (at ?x - t)))",
       "ParserError: syntax error at line 1"},
      {"(define (domain d) (:predicates (p ?x ?y)))",
       "ParserError: syntax error at line 1"},
      {"(define (domain d) (:functions (f) - number))",
       "ParserError: syntax error at line 1"},
      {e3.c_str(), "ParserError: Found a malformed effect at line 3"},
      {e4.c_str(), "RedefinitionError: Instance 'a' already defined"},
      {"(define (domain d) (:types t) (:predicates (t)))",
       "RedefinitionError: Name 't' already defined in this scope"},
      {"(define (domain d) (:predicates (p ?x - u)))",
       "UnresolvedSymbolError: u: type unknown"},
      {"(define (domain d) (:types t - u) (:predicates (p ?x - (either t w))))",
       "UnresolvedSymbolError: w: type unknown"},
      {e2.c_str(), "InternalError: Not implemented", "", false},
  };
  // Each case is parsed in an Environment of its own, so a redefinition error can only come from
  // within one input.
  testing::check_errors(parse_pddl, std::begin(cases), std::end(cases));
}

// A plain reader of the s-expressions of a PDDL file, independent of the
// front end, for the counts the parsed problems are checked against.
struct SExpr {
  std::string atom;  // empty for a list
  std::vector<SExpr> list;
  bool is(const std::string& a) const { return atom == a; }
  // Gives an empty string when the first item is itself a list, and throws on an empty list, so
  // callers test for that first.
  const std::string& head() const { return list.at(0).atom; }
};

// Returns a list holding the top-level forms of the file. Open lists wait on a stack whose bottom
// entry gathers these forms; a closing parenthesis moves the finished list into the one below it.
// The parentheses have to balance. A file that cannot be opened reads as empty text and gives an
// empty list.
SExpr read_sexprs(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::vector<SExpr> stack(1);
  std::string atom;
  // Stores the atom collected so far, if any; every delimiter calls it first, so that an atom ends
  // up in the list it was written in.
  auto flush = [&] {
    if (!atom.empty()) stack.back().list.push_back(SExpr{atom, {}});
    atom.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Skips to the line break, which the loop's own increment then passes.
    if (c == ';') {
      flush();
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '(') {
      flush();
      stack.emplace_back();
    } else if (c == ')') {
      flush();
      // The list has to be moved out before the pop destroys its slot; only then is the enclosing
      // list at the back.
      SExpr done = std::move(stack.back());
      stack.pop_back();
      stack.back().list.push_back(std::move(done));
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      flush();
    } else {
      // A hyphen within an atom becomes an underscore, as in the parser's names, while one that
      // starts an atom stays. So at-place reads as at_place, and the lone hyphen before a type is
      // still recognisable.
      atom += c == '-' && !atom.empty() ? '_' : c;
    }
  }
  flush();
  return stack.at(0);
}

// Finds the first list in a definition that starts with the given key, or returns null. The
// pointer refers into the argument, so the definition must outlive it.
const SExpr* section(const SExpr& define, const std::string& key) {
  for (const auto& e : define.list)
    if (e.atom.empty() && !e.list.empty() && e.head() == key) return &e;
  return nullptr;
}

// Typed names "x y - t z": name -> type ("object" when untyped).
std::map<std::string, std::string> typed_names(const SExpr& s,
                                               std::size_t from) {
  std::map<std::string, std::string> out;
  std::vector<std::string> pending;
  for (std::size_t i = from; i < s.list.size(); ++i) {
    // A hyphen gives the type after it to all names waiting since the last group; the extra
    // increment steps over that type. Types have to be plain names, since only the atom is read.
    if (s.list[i].is("-")) {
      for (const auto& n : pending) out[n] = s.list[i + 1].atom;
      pending.clear();
      ++i;
    } else {
      pending.push_back(s.list[i].atom);
    }
  }
  for (const auto& n : pending) out[n] = "object";
  return out;
}

// Writes a space after every item, the last one included, so r without arguments prints as "(r )".
// The prefix search in count relies on the space that follows the name.
std::string print(const SExpr& e) {
  if (!e.atom.empty()) return e.atom;
  std::string out = "(";
  for (const auto& x : e.list) out += print(x) + " ";
  return out + ")";
}

// What the last test compares; defaults is also contained in expressions.
struct Counts {
  std::size_t types = 0, instances = 0, fluents = 0, actions = 0;
  std::size_t expressions = 0, defaults = 0;
};

// Works out the expected sizes of a parsed problem from the two files alone, without the parser
// under test. The problem must have objects, init and goal sections, as their pointers are used
// directly.
Counts count(const std::string& domain_path, const std::string& problem_path) {
  SExpr domain = read_sexprs(domain_path).list.at(0);
  SExpr problem = read_sexprs(problem_path).list.at(0);
  Counts c;
  std::set<std::string> types;
  std::map<std::string, std::string> super;  // type -> its supertype
  if (auto t = section(domain, ":types")) {
    // Parents count as types even if they are never declared on their own, as the parser does it.
    for (std::size_t i = 1; i < t->list.size(); ++i)
      if (!t->list[i].is("-")) types.insert(t->list[i].atom);
    super = typed_names(*t, 1);
  }
  c.types = types.size();
  // An object of type `t` is an object of `want`: its type or a supertype
  // of it, or the root type.
  auto is_a = [&](std::string t, const std::string& want) {
    if (want == "object") return true;
    // The bound ends the walk if the declared parents form a cycle. For truck under vehicle,
    // asking for vehicle fails on the first round, steps to the parent and succeeds on the second.
    for (std::size_t guard = 0; guard < 100; ++guard) {
      if (t == want) return true;
      auto it = super.find(t);
      if (it == super.end() || it->second == t) return false;
      t = it->second;
    }
    return false;
  };
  // Maps each predicate to its parameter types in written order; functions are counted as fluents
  // but left out here, since they get no defaults.
  std::map<std::string, std::vector<std::string>> predicates;
  for (const char* key : {":predicates", ":functions"}) {
    if (auto s = section(domain, key)) {
      for (std::size_t i = 1; i < s->list.size(); ++i) {
        ++c.fluents;
        if (std::string(key) == ":predicates") {
          auto params = typed_names(s->list[i], 1);
          std::vector<std::string> in_order;
          for (std::size_t j = 1; j < s->list[i].list.size(); ++j) {
            const auto& a = s->list[i].list[j].atom;
            // Keeps the variables and passes over hyphens and type names, so (at_place ?v -
            // vehicle ?p - place) yields vehicle, place.
            if (a[0] == '?') in_order.push_back(params.at(a));
          }
          predicates[s->list[i].head()] = in_order;
        }
      }
    }
  }
  // The key is spelled with an underscore because the reader has already replaced the inner
  // hyphen.
  for (const auto& e : domain.list)
    if (e.atom.empty() && !e.list.empty() && e.head() == ":durative_action")
      ++c.actions;
  auto objects = typed_names(*section(problem, ":objects"), 1);
  c.instances = objects.size();

  // A set, so that a repeated fact counts once, just as equal expressions do in the parsed
  // problem.
  std::set<std::string> init;      // every fact, timed or not
  std::set<std::string> at_start;  // the ground atoms set at the start
  for (std::size_t i = 1; i < section(problem, ":init")->list.size(); ++i) {
    const SExpr& f = section(problem, ":init")->list[i];
    init.insert(print(f));
    // A timed fact such as (at 5 (p b)) has three items and a digit first in the second. It says
    // nothing about the start and so must not reduce the defaults.
    if (f.head() == "at" && f.list.size() == 3 && f.list[1].atom.size() &&
        std::isdigit(static_cast<unsigned char>(f.list[1].atom[0])))
      continue;
    // For a negation or an equality the atom is the second item: (not (p a)) marks p of a as set
    // at the start.
    const SExpr& atom = f.head() == "not" || f.head() == "=" ? f.list[1] : f;
    at_start.insert(print(atom));
  }
  const SExpr& goal = section(problem, ":goal")->list.at(1);
  std::set<std::string> goals;
  // A conjunction gives one expression per operand, any other goal just one, matching how the
  // parser splits goals.
  if (goal.atom.empty() && goal.head() == "and")
    for (std::size_t i = 1; i < goal.list.size(); ++i)
      goals.insert(print(goal.list[i]));
  else
    goals.insert(print(goal));
  for (const auto& [name, params] : predicates) {
    // The number of ground instances is the product of the matching objects per parameter. It
    // stays 1 for a predicate without parameters and becomes 0 if a type has no object.
    std::size_t ground = 1;
    for (const auto& t : params) {
      std::size_t n = 0;
      for (const auto& [o, ot] : objects) n += is_a(ot, t);
      ground *= n;
    }
    std::size_t set = 0;
    // The space after the name keeps a predicate from matching a longer name that begins the same
    // way.
    for (const auto& a : at_start) set += a.rfind("(" + name + " ", 0) == 0;
    // With two objects of type t and one fact (p a), p has 2 - 1 = 1 default; a predicate without
    // parameters that is never set has 1 - 0 = 1.
    c.defaults += ground - set;
  }
  c.expressions = init.size() + goals.size() + c.defaults;
  return c;
}

TEST(PddlParser, IpcDomainsMatchIndependentCounts) {
  const char* domains[] = {
      "crew-planning-temporal", "floor-tile-temporal", "match-cellar-2014",
      "match-cellar-temporal",  "parking-2014",        "parking-temporal",
      "peg-solitaire-temporal", "satellite-time",      "satellite-time-simple",
  };
  for (const char* name : domains) {
    const std::string dir = std::string(VESKO_SHARED_DATA) + "/pddl/" + name;
    std::ifstream domain(dir + "/domain.pddl");
    std::ifstream instance(dir + "/instance-1.pddl");
    std::stringstream text;
    // The line break keeps a comment at the end of the domain file from swallowing the start of
    // the problem.
    text << domain.rdbuf() << "\n" << instance.rdbuf();
    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> p;
    try {
      p = parse_pddl(env, text.str());
    } catch (const VeskoError& e) {
      // Records the failure and goes on, so that one unreadable domain does not hide the results
      // of the others.
      ADD_FAILURE() << name << ": " << e.what();
      continue;
    }
    Counts c = count(dir + "/domain.pddl", dir + "/instance-1.pddl");
    EXPECT_EQ(p->user_types().size(), c.types) << name;
    EXPECT_EQ(p->instances().size(), c.instances) << name;
    EXPECT_EQ(p->fluents().size(), c.fluents) << name;
    EXPECT_EQ(p->actions().size(), c.actions) << name;
    EXPECT_EQ(p->expressions().size(), c.expressions) << name;
    // Every default is an assignment of false at the start.
    auto& ef = env.expression_factory();
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    std::size_t defaults = 0;
    // Child 0 is the interval and child 1 the assignment, whose own child 1 is the value. Both
    // constants can be compared as pointers because they come from the environment of this parse.
    for (Node* e : p->expressions())
      defaults += e->child(0) == start && ef.is_assign(e->child(1)) &&
                  e->child(1)->child(1) == ef.make_boolean_constant(false);
    EXPECT_EQ(defaults, c.defaults) << name;  // no instance sets a negation
    // Keeps the comparison from passing on zeros, as it would if neither side found an action.
    EXPECT_GT(c.actions, 0u) << name;
  }
}

}  // namespace
}  // namespace vesko
