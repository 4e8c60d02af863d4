/*
 * Parses small problem texts whose types own fluents, constants, actions and nested types, runs
 * Flattener on them, and compares the output problem in which those members are top-level and take
 * their owner as an extra first parameter. Names, expressions and constant tables are compared by
 * printed text or by shared expression nodes. Plans go through the Flattener object that built the
 * output problem, because its steps must refer to that problem's actions and instances. The last
 * test works through the C API and compares the printed form of whole problems before and after
 * flattening.
 */
#include "planner/compilers/flattener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/anml_printer.h"
#include "planner/model/constant.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_fixture.h"
#include "vesko/api/vesko"

namespace vesko::testing {
namespace {

using model::Flattener;
using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

// The tests below depend on the exact names and numbers here, so another member or instance also
// changes their expected lists and counts. Robot derives from Place, which is what allows at(r1)
// and d(r1) although both take a Place. The constant w is given once for a single argument (r1)
// and once as a default (r2), so both ways of filling a member constant are covered.
const char* kScoped =
    "type Place; type Robot < Place with {\n"
    "  fluent integer pos;\n"
    "  constant integer cap;\n"
    "  constant integer w(integer [1, 2] i);\n"
    "  action move(Place x) { duration := 2; [start] pos < 3;\n"
    "                          [end] pos := pos + 1; [start] at(x); };\n"
    "  type Arm with { fluent boolean up; };\n"
    "};\n"
    "instance Robot r1, r2; instance Place p;\n"
    "r1.cap := 3; r2.cap := 5; r1.w(1) := 7; r2.w(*) := 4;\n"
    "fluent boolean at(Place x);\n"
    "fluent set(Robot) crew;\n"
    "constant integer d(Place x); d(*) := 2; d(p) := 1;\n"
    "action go(Robot r) { [start] r.pos > 0; };\n"
    "action check() { [end] forall(Robot q) { at(q); }; };\n"
    "[start] at(r1);\n"
    "[end] r1.pos == 3;\n";

class Flattening : public CompilerTest {
 protected:
  std::string anml_text(const Problem& p) {
    std::ostringstream out;
    model::operator<<(out, p);
    return out.str();
  }
};

// Member names become an underscore, the path of owning types and the member name: up inside Arm
// inside Robot turns into _Robot_Arm_up. Members that were already top-level, such as at and go,
// keep their names; type names gain the underscore too.
TEST_F(Flattening, MembersBecomeTopLevelOverFlatTypes) {
  auto p = anml(kScoped);
  Flattener flattener(p);
  auto out = flattener.output_problem();
  // The names are collected in iteration order and compared as vectors, so the expected lists must
  // be in name order, where an underscore sorts before the lowercase letters.
  std::vector<std::string> types, fluents, constants, actions;
  for (const auto& [n, t] : out->user_types()) types.push_back(n);
  for (const auto& [n, f] : out->fluents()) fluents.push_back(n);
  for (const auto& [n, c] : out->constants()) constants.push_back(n);
  for (const auto& [n, a] : out->actions()) actions.push_back(n);
  EXPECT_EQ(types,
            (std::vector<std::string>{"_Place", "_Robot", "_Robot_Arm"}));
  EXPECT_EQ(fluents, (std::vector<std::string>{"_Robot_Arm_up", "_Robot_pos",
                                               "at", "crew"}));
  EXPECT_EQ(constants,
            (std::vector<std::string>{"_Robot_cap", "_Robot_w", "d"}));
  EXPECT_EQ(actions, (std::vector<std::string>{"_Robot_move", "check", "go"}));
  EXPECT_TRUE(model::is_flat(*out));

  // Flat types keep their (flat) base types; instances keep subtyping.
  auto robot = out->user_types().at("_Robot");
  auto place = out->user_types().at("_Place");
  EXPECT_TRUE(robot->is_derived_from(place, false));
  // Instances of derived types count too: r1 and r2 through _Robot, and p itself, make 3.
  EXPECT_EQ(out->instances(place).size(), 3u);

  // move(Place x) had one parameter and now has two. The receiver comes first under the name
  // object, and the unqualified pos in the body becomes _Robot_pos(object).
  auto move = out->actions().at("_Robot_move");
  ASSERT_EQ(move->parameters().size(), 2u);
  EXPECT_EQ(move->parameters()[0]->name(), "object");
  EXPECT_EQ(move->parameters()[0]->type(), robot);
  EXPECT_EQ(move->parameters()[1]->type(), place);
  // Collecting the printed expressions in a set keeps the check independent of the order in which
  // the action lists them.
  std::set<std::string> body;
  for (Node* e : move->expressions()) body.insert(text(e));
  EXPECT_EQ(body, (std::set<std::string>{
                      "(duration := 2)", "[start] (_Robot_pos(object) < 3)",
                      "[end] (_Robot_pos(object) := (_Robot_pos(object) + 1))",
                      "[start] at(x)"}));
  // A set type over a user type and a quantified variable use flat types.
  auto crew = std::static_pointer_cast<model::SetTypeBase>(
      out->fluents().at("crew")->type());
  EXPECT_EQ(crew->type(), robot);
  // The body of check is a single timed expression, so the first one is the one wanted. Its child
  // 1 is the forall under the [end] timing, and that forall's parameter q must have the flat type
  // as well.
  Node* all = *out->actions().at("check")->expressions().begin();
  ASSERT_TRUE(ef.is_temporal_expression(all));
  EXPECT_EQ(ef.get_parameters_from_forall(all->child(1))[0]->type(), robot);
  std::set<std::string> goals;
  for (Node* e : out->expressions()) goals.insert(text(e));
  // Outside an action there is no receiver parameter: the instance before the dot becomes the
  // argument, so r1.pos turns into _Robot_pos(r1).
  EXPECT_TRUE(goals.count("[end] (_Robot_pos(r1) == 3)")) << *goals.begin();
}

TEST_F(Flattening, ConstantsKeepTheirValuesAndDefaults) {
  auto p = anml(kScoped);
  auto out = Flattener(p).output_problem();
  // Instances are looked up in the output problem, since the flat constants are indexed by its
  // instances.
  auto obj = [&](const std::string& n) {
    return ef.make_instance_reference(out->instances().at(n));
  };
  auto num = [&](int v) { return ef.make_integer_constant(integer(v)); };
  // r1.cap := 3 becomes the entry 3 under the key (r1): the owner is the first index of the flat
  // constant.
  auto cap = out->constants().at("_Robot_cap")->value();
  EXPECT_EQ(cap->assignment({obj("r1")}), num(3));
  EXPECT_EQ(cap->assignment({obj("r2")}), num(5));
  // r2's default of w is expanded over w's parameter; r1 has no default.
  auto w = out->constants().at("_Robot_w")->value();
  // The range [1, 2] of i gives r2 two entries of 4, for (r2, 1) and (r2, 2). With r1.w(1) := 7
  // that makes 3; (r1, 2) has no value and must not get one from r2's default.
  EXPECT_EQ(w->assignments().size(), 3u);
  EXPECT_EQ(w->assignment({obj("r1"), num(1)}), num(7));
  EXPECT_EQ(w->assignment({obj("r2"), num(1)}), num(4));
  EXPECT_EQ(w->assignment({obj("r2"), num(2)}), num(4));
  // A top-level constant keeps its default.
  auto d = out->constants().at("d")->value();
  EXPECT_EQ(d->assignment({obj("p")}), num(1));
  // r1 has no entry of its own in d, so the lookup falls back to d(*) := 2, while p above finds
  // its explicit 1.
  EXPECT_EQ(d->assignment({obj("r1")}), num(2));
}

// An action may reach a member of a type that comes later in name order.
TEST_F(Flattening, ActionsReachMembersOfLaterTypes) {
  // A comes before B, yet the body of act needs B's fluent ok. Translating bodies type by type,
  // before the flat fluents of later types exist, would fail here.
  auto p = anml(
      "type A with { action act(B b) { [start] b.ok; }; };\n"
      "type B with { fluent boolean ok; };\n"
      "instance A a1; instance B b1;\n");
  auto out = Flattener(p).output_problem();
  std::set<std::string> body;
  for (Node* e : out->actions().at("_A_act")->expressions())
    body.insert(text(e));
  // The access goes through the parameter b, so b is the argument of _B_ok and not the receiver
  // object.
  EXPECT_EQ(body, std::set<std::string>{"[start] _B_ok(b)"});
}

TEST_F(Flattening, Errors) {
  auto& mf = *env.model_factory();
  // A simulated effect at the start of the action, with no fluents and nothing to compute, is
  // enough to have the problem refused.
  auto effect = std::make_shared<model::SimulatedEffectImpl>(
      model::SimulatedEffectImpl{ef.make_start_anchor(), {}, {}});
  auto top = mf.make_problem_instance(
      {mf.make_action("a", {}, false, {}, {}, {effect})}, {}, {}, {}, {}, {},
      {}, {});
  // This metric is created without any cost entries, so the action a in the problem below has none
  // to carry over.
  auto cost = std::make_shared<model::MinimizeActionCost>();
  auto costly =
      mf.make_problem_instance({mf.make_action("a", {}, false, {}, {}, {})}, {},
                               {}, {}, {}, {}, {}, {cost});
  // The problem with two cost metrics has no actions, so the missing-cost error cannot hide the
  // one about multiple metrics. In the last case the fluent's own parameter is called object,
  // which clashes with the receiver parameter that flattening puts in front.
  const struct {
    Problem problem;
    std::string error;
  } cases[] = {
      {top,
       "InternalError: Flattening cannot be applied to problem with "
       "simulated effects"},
      {costly, "InternalError: The following action does not have a cost: a"},
      {mf.make_problem_instance({}, {}, {}, {}, {}, {}, {}, {cost, cost}),
       "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
      {anml("type T with { fluent boolean f(integer object); };"),
       "RedefinitionError: Parameter 'object' already defined for this "
       "fluent"},
  };
  // Building the Flattener inside the lambda catches the error whether the constructor or
  // output_problem raises it.
  for (const auto& c : cases)
    EXPECT_EQ(error_text([&] { Flattener(c.problem).output_problem(); }),
              c.error);
}

TEST_F(Flattening, PlansMapBothWays) {
  auto p = anml(kScoped);
  Flattener flattener(p);
  auto out = flattener.output_problem();
  // The same name stands for a different instance object in the input and in the output problem.
  // Plan steps must hold those of the problem they belong to, hence the two lookups.
  auto in_obj = [&](const std::string& n) {
    return ef.make_instance_reference(p->instances().at(n));
  };
  auto out_obj = [&](const std::string& n) {
    return ef.make_instance_reference(out->instances().at(n));
  };
  // In the input problem move belongs to the type Robot and is not among the problem's top-level
  // actions, where go is found.
  auto move = p->user_types().at("Robot")->actions().at("move");
  auto go = p->actions().at("go");
  auto r1 = p->instances().at("r1");

  // Both steps start at time 2 and so share one list; index 0 is move and index 1 is go, and the
  // mappings must keep that order.
  auto plan = std::make_shared<TimeTriggeredPlan>(env);
  // The step for move carries its receiver r1 as the last argument, apart from the parameters. The
  // step for go has neither a duration nor a receiver.
  plan->steps[rational(2)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(2), move, std::vector<Node*>{in_obj("p")}, rational(2), nullptr,
      r1));
  plan->steps[rational(2)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(2), go, std::vector<Node*>{in_obj("r2")}, nullptr, nullptr));
  auto forward = flattener.map_forward(plan);
  const auto& f0 = *forward->steps.at(rational(2))[0];
  const auto& f1 = *forward->steps.at(rational(2))[1];
  EXPECT_EQ(f0.action, out->actions().at("_Robot_move"));
  // The receiver r1 moves to the front of the parameters and p follows; the instance field is then
  // empty. The vectors hold node pointers, so equality relies on the expression factory returning
  // the same node for the same expression.
  EXPECT_EQ(f0.parameters, (std::vector<Node*>{out_obj("r1"), out_obj("p")}));
  EXPECT_EQ(f0.instance, nullptr);
  EXPECT_EQ(f1.action, out->actions().at("go"));
  EXPECT_EQ(f1.parameters, std::vector<Node*>{out_obj("r2")});

  // Back again, with post-conditions (a lone conjunct, and a leaf).
  Node* pos_r1 = ef.make_fluent_reference(out->fluents().at("_Robot_pos"),
                                          {out_obj("r1")});
  // The post-conditions are set on the flat plan and so use the flat fluent; mapping back has to
  // turn _Robot_pos(r1) into r1.pos again.
  forward->steps.at(rational(2))[0]->post_condition =
      ef.make_equals(pos_r1, ef.make_integer_constant(integer(3)));
  forward->steps.at(rational(2))[1]->post_condition =
      ef.make_and({ef.make_boolean_constant(true)});
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener.map_back(forward));
  // The result is handed back as a general plan, so a cast to another kind gives null; stopping
  // here avoids following a null pointer below.
  ASSERT_NE(back, nullptr);
  const auto& b0 = *back->steps.at(rational(2))[0];
  const auto& b1 = *back->steps.at(rational(2))[1];
  EXPECT_EQ(b0.action, move);
  EXPECT_EQ(b0.instance, r1);
  EXPECT_EQ(b0.parameters, std::vector<Node*>{in_obj("p")});
  EXPECT_TRUE(b0.has_duration);
  // A bare equality comes back inside a conjunction of one element, which explains the double
  // parentheses.
  EXPECT_EQ(text(b0.post_condition), "((r1.pos == 3))");
  EXPECT_EQ(b1.action, go);
  EXPECT_EQ(b1.parameters, std::vector<Node*>{in_obj("r2")});
  EXPECT_EQ(text(b1.post_condition), "(true)");
  // In 1 + pos < 5 the left side is a sum instead of a fluent reference, and the mapping back
  // refuses it.
  forward->steps.at(rational(2))[1]->post_condition =
      ef.make_and({ef.make_lt(ef.make_plus(ef.make_integer_constant(integer(1)),
                                           pos_r1),
                              ef.make_integer_constant(integer(5)))});
  EXPECT_EQ(error_text([&] { flattener.map_back(forward); }),
            "InvalidParameterError: A fluent reference was expected");

  // Partial-order plans keep their precedences.
  auto pot = std::make_shared<POTPlan>(env);
  // The steps reuse the flat action and parameters from the forward mapping, so this plan too
  // belongs to the output problem.
  auto s7 = pot->add_step(rational(0), f0.action, f0.parameters, rational(2),
                          nullptr, nullptr);
  auto s9 = pot->add_step(rational(1), f1.action, f1.parameters, rational(1),
                          nullptr, nullptr);
  pot->add_precedence(s7, s9);
  auto pot_back = std::dynamic_pointer_cast<POTPlan>(flattener.map_back(pot));
  ASSERT_NE(pot_back, nullptr);
  // The step for move was put before the one for go, so after mapping back go has one predecessor
  // and move none. Steps are recognised by their input action.
  for (const auto& s : pot_back->steps)
    EXPECT_EQ(pot_back->predecessors(s).size(), s->action == go ? 1u : 0u);

  // This overload maps a single action. A flat action has no receiver, so null is passed, and r1
  // is recovered from the first parameter.
  auto [instance, action, params] =
      flattener.map_back(nullptr, f0.action, f0.parameters);
  EXPECT_EQ(instance, r1);
  EXPECT_EQ(action, move);
  // The cases are a plan pointer that is null, an integer where the first parameter must be an
  // instance, and a flat action handed to the forward direction, which knows the input problem's
  // actions.
  const struct {
    std::function<void()> call;
    std::string error;
  } errors[] = {
      {[&] { flattener.map_back(std::shared_ptr<Plan>()); },
       "InternalError: Unknown plan kind to be converted by flattener"},
      {[&] {
         flattener.map_back(nullptr, f0.action,
                            {ef.make_integer_constant(integer(1))});
       },
       "InternalError: Invalid object parameter for action _Robot_move"},
      {[&] { flattener.map_forward(nullptr, f0.action, {}); },
       "InternalError: Found an action that is unknown to the flattener!"},
  };
  for (const auto& e : errors) EXPECT_EQ(error_text(e.call), e.error);
}

// The type names of a problem text, as whole words not after a dot, with
// an underscore in front.
std::string rename_types(const std::string& text) {
  // The first pass gathers the names declared on lines that start with "type "; the second copies
  // the text and renames. Two passes are needed since a name may be used before its declaration is
  // printed.
  std::set<std::string> types;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("type ", 0) == 0) {
      // The name starts at column 5 and ends at a space or semicolon: "type T < U;" gives T. With
      // neither present, substr takes the rest of the line.
      auto end = line.find_first_of(" ;", 5);
      types.insert(line.substr(5, end - 5));
    }
  std::string out;
  std::size_t i = 0;
  auto word = [](char c) {
    // The cast matters because isalnum is undefined for negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  while (i < text.size()) {
    if (!word(text[i])) {
      out += text[i++];
      continue;
    }
    // Taking the longest run of word characters prevents a match inside a longer name: with a type
    // T, the word Tx stays as it is, while f(T x) becomes f(_T x).
    std::size_t j = i;
    while (j < text.size() && word(text[j])) ++j;
    std::string w = text.substr(i, j - i);
    if (types.count(w) && (i == 0 || text[i - 1] != '.')) out += '_';
    out += w;
    i = j;
  }
  return out;
}

// Sorting removes the influence of line order but keeps repeated lines, so a line that is lost or
// printed twice still shows up as a difference.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The flat problem of each shared instance prints as the problem with its
// types renamed (expressions may be listed in another order).
TEST(FlatteningApi, SharedPddlInstancesPrintWithRenamedTypes) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(VESKO_SHARED_DATA) / "pddl";
  int checked = 0;
  for (const auto& d : fs::directory_iterator(root)) {
    const fs::path instance = d.path() / "instance-1.pddl";
    // Directories without a first instance are skipped and do not count towards the minimum at the
    // end.
    if (!fs::exists(instance)) continue;
    SCOPED_TRACE(instance.string());
    vesko_env env = vesko_env_new();
    vesko_problem p = vesko_parse_pddl(env, (d.path() / "domain.pddl").c_str(),
                                       instance.c_str());
    ASSERT_FALSE(vesko_problem_is_error(p));
    vesko_problem flat = vesko_problem_flatten(p);
    ASSERT_FALSE(vesko_problem_is_error(flat))
        << vesko_get_last_error_message();
    // The caller owns both strings and releases them with free, after the comparison has copied
    // their contents.
    char* before = vesko_problem_get_anml(p);
    char* after = vesko_problem_get_anml(flat);
    // PDDL types have no members of their own, so flattening should change nothing but type names
    // here.
    EXPECT_EQ(sorted_lines(after), sorted_lines(rename_types(before)));
    free(before);
    free(after);
    // Both problems are released before the environment they were created in.
    vesko_problem_destroy(flat);
    vesko_problem_destroy(p);
    vesko_env_destroy(env);
    ++checked;
  }
  // Without this minimum the test would pass even if no directory held an instance.
  EXPECT_GE(checked, 9);
}

}  // namespace
}  // namespace vesko::testing
