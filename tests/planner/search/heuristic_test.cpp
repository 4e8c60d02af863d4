// The heuristics at the initial state against a small implementation of
// their relaxations written here: facts with additive or max costs, where
// a condition over numbers is fixed by its truth in the state, and value
// sets grown in layers by brute force over the values of each expression's
// fluents.

#include "planner/search/hadd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "planner/model/expression_free_vars.h"
#include "planner/model/types.h"
#include "planner/search/tsimple.h"
#include "tests/planner/search/search_fixture.h"

namespace vesko::testing {
namespace {

class Relaxation {
 public:
  Relaxation(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> p)
      : env_(env), f_(env.expression_factory()), checker_(p) {}

  // A literal that values alone make true: a boolean reference, its
  // negation, a reference equal to an object.
  bool simple(Node* p) const {
    if (f_.is_fluent_reference(p)) return true;
    if (f_.is_not(p)) return f_.is_fluent_reference(p->child(0));
    return f_.is_equals(p) && f_.is_fluent_reference(p->child(0)) &&
           f_.is_instance_reference(p->child(1));
  }
  std::vector<Node*> conjuncts(Node* e) const {
    if (!f_.is_and(e)) return {e};
    std::vector<Node*> out;
    for (Node* c : *e)
      for (Node* x : conjuncts(c)) out.push_back(x);
    return out;
  }
  std::vector<Node*> goals() const {
    std::vector<Node*> out;
    for (Node* g : checker_goals()) {
      auto c = conjuncts(g);
      out.insert(out.end(), c.begin(), c.end());
    }
    return out;
  }

  // Additive (sum) or max cost of the goals over facts; a condition over
  // numbers costs `complex` when it is false in the state.
  double fact_cost(bool sum, double complex = 1) const {
    WorldState s = checker_.initial();
    std::map<Node*, double> cost;
    for (auto& [ref, v] : s) {
      if (f_.is_boolean_constant(v))
        cost[f_.get_boolean_constant(v) ? ref : f_.make_not(ref)] = 0;
      else if (f_.is_instance_reference(v))
        cost[f_.make_equals(ref, v)] = 0;
    }
    auto fact = [&](Node* p) -> double {
      if (!simple(p)) return checker_.holds(s, p) ? 0 : complex;
      auto it = cost.find(p);
      return it == cost.end() ? -1 : it->second;
    };
    auto combine = [&](const std::vector<Node*>& ps) -> double {
      double total = 0;
      for (Node* p : ps) {
        double c = fact(p);
        if (c < 0) return -1;
        total = sum ? total + c : std::max(total, c);
      }
      return total;
    };
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& step : checker_.steps()) {
        std::vector<Node*> pre;
        for (Node* c : step.conditions)
          for (Node* x : conjuncts(c)) pre.push_back(x);
        double c = combine(pre);
        if (c < 0) continue;
        for (Node* p : adds(step)) {
          auto it = cost.find(p);
          if (it == cost.end() || it->second > c + 1) {
            cost[p] = c + 1;
            changed = true;
          }
        }
      }
    }
    return combine(goals());
  }

  // The layer at which every goal conjunct can be true over value sets.
  double layers() const {
    std::map<Node*, std::set<Node*>> sets;
    for (auto& [ref, v] : checker_.initial()) sets[ref] = {v};
    for (int h = 0; h < 100; ++h) {
      bool all = true;
      for (Node* g : goals()) all = all && can_be_true(sets, g);
      if (all) return h;
      auto next = sets;
      std::size_t before = count(sets);
      for (const auto& step : checker_.steps()) {
        bool ok = true;
        for (Node* c : step.conditions)
          for (Node* x : conjuncts(c)) ok = ok && can_be_true(sets, x);
        if (!ok) continue;
        for (const auto* list : {&step.start, &step.end})
          for (Node* e : *list)
            for (Node* v : values(sets, e->child(1)))
              if (in_type(v, e->child(0))) next[e->child(0)].insert(v);
      }
      sets = next;
      if (count(sets) == before) return -1;
    }
    return -1;
  }

  std::vector<Node*> checker_goals() const { return goals_of(checker_); }

 private:
  static std::vector<Node*> goals_of(const GroundChecker& c) {
    std::vector<Node*> out;
    for (Node* g : c.goal_expressions()) out.push_back(g);
    return out;
  }
  std::set<Node*> adds(const GroundChecker::Step& step) const {
    std::set<Node*> out;
    for (const auto* list : {&step.start, &step.end})
      for (Node* e : *list) {
        Node* ref = e->child(0);
        Node* v = e->child(1);
        auto type = f_.get_fluent_from_reference(ref)->type();
        if (type->is_boolean()) {
          if (!f_.is_boolean_constant(v) || f_.get_boolean_constant(v))
            out.insert(ref);
          if (!f_.is_boolean_constant(v) || !f_.get_boolean_constant(v))
            out.insert(f_.make_not(ref));
        } else if (type->is_user_defined() && f_.is_instance_reference(v)) {
          out.insert(f_.make_equals(ref, v));
        }
      }
    return out;
  }
  static std::size_t count(const std::map<Node*, std::set<Node*>>& sets) {
    std::size_t n = 0;
    for (auto& [k, s] : sets) n += s.size();
    return n;
  }
  bool in_type(Node* v, Node* ref) const {
    auto type = f_.get_fluent_from_reference(ref)->type();
    if (!type->is_integer() || !f_.is_integer_constant(v)) return true;
    const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
    const integer& x = f_.get_integer_constant(v);
    return !(t.has_lower_bound() && x < t.lower_bound()) &&
           !(t.has_upper_bound() && x > t.upper_bound());
  }
  // Every value of `e` over every choice of its fluents' values.
  std::set<Node*> values(const std::map<Node*, std::set<Node*>>& sets,
                         Node* e) const {
    model::ExpressionFreeVars free_vars(env_);
    std::vector<Node*> refs(free_vars(e).begin(), free_vars(e).end());
    std::set<Node*> out;
    WorldState choice;
    std::function<void(std::size_t)> pick = [&](std::size_t i) {
      if (i == refs.size()) {
        out.insert(checker_.eval(choice, e));
        return;
      }
      for (Node* v : sets.at(refs[i])) {
        choice[refs[i]] = v;
        pick(i + 1);
      }
    };
    pick(0);
    return out;
  }
  bool can_be_true(const std::map<Node*, std::set<Node*>>& sets,
                   Node* e) const {
    return values(sets, e).count(f_.make_boolean_constant(true)) != 0;
  }

  Environment& env_;
  model::ExpressionFactory& f_;
  GroundChecker checker_;
};

const char* kFixtures[] = {
    "chain",
    "fluent integer [0, 10] y := 0;\n"
    "fluent integer [0, 10] x := 0;\n"
    "action inc_y() { duration := 1; [end] y := y + 1; };\n"
    "action set_x() { duration := 1; [end] x := y + 1; };\n"
    "[end] x == 3;\n",
    "type Room;\ninstance Room r1, r2, r3;\n"
    "fluent Room at := r1;\nfluent boolean lit := false;\n"
    "fluent boolean open := false;\n"
    "action go12() { duration := 1; [start] at == r1; [end] at := r2; };\n"
    "action go23() { duration := 1; [start] at == r2 and open;\n"
    "  [end] at := r3; };\n"
    "action unlock() { duration := 1; [start] not lit; [end] open := true; };\n"
    "action light() { duration := 1; [start] at == r3; [end] lit := true; };\n"
    "[end] lit and at == r3 and not (at == r1);\n",
    "fluent boolean a := false;\nfluent boolean b := true;\n"
    "fluent integer [0, 4] n := 1;\n"
    "action f1() { duration := 1; [start] b; [end] a := true;\n"
    "  [end] b := false; };\n"
    "action f2() { duration := 1; [start] not b; [end] n := n * 2; };\n"
    "action f3() { duration := 1; [start] a; [end] b := true; };\n"
    "[end] a and not b and n > 3;\n",
    "fluent boolean a := true;\nfluent boolean b := true;\n"
    "fluent boolean g := false;\n"
    "action x() { duration := 1; [start] a; [end] a := false; };\n"
    "action y() { duration := 1; [start] not (a and b);\n"
    "  [end] g := true; };\n"
    "[end] g;\n",
};

class HeuristicValues : public ::testing::Test {
 protected:
  double value(const std::shared_ptr<model::ProblemInstanceImpl>& p,
               const char* name) {
    env_.configuration().set_value("tsimple-heuristic", name);
    tsimple::TSimplePlanner planner(env_, p, 0, nullptr);
    std::unique_ptr<tsimple::SearchState> s(planner.initial_state());
    return (*planner.heuristic())(*s);
  }
  // The relaxation gives `want` on the initial state, and so does every
  // way of evaluating it.
  void expect_every_evaluation(const std::string& text, double want) {
    auto p = parse_anml(env_, text);
    env_.configuration().set_value("tsimple-heuristic", "hadd");
    tsimple::TSimplePlanner planner(env_, p, 0, nullptr);
    std::unique_ptr<tsimple::SearchState> s(planner.initial_state());
    auto* h = dynamic_cast<HAdd*>(planner.heuristic().get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Relaxation(env_, p).fact_cost(true), want);
    EXPECT_EQ(h->evaluate_by_cost(*s, false), want);
    EXPECT_EQ(h->evaluate_by_cost(*s, true), want);
    EXPECT_EQ(h->evaluate_by_repair(*s), want);
    EXPECT_EQ(h->evaluate_in_passes(*s, false), want);
  }
  Environment env_;
};

TEST_F(HeuristicValues, InitialStateValuesMatchTheRelaxations) {
  for (const char* text : kFixtures) {
    std::string source = std::string(text) == "chain"
                             ? read_file(VESKO_TEST_DATA "/search/chain.anml")
                             : text;
    auto p = parse_anml(env_, source);
    Relaxation r(env_, p);
    // The relaxed plan counts no action for a condition over numbers.
    double add = r.fact_cost(true), max = r.fact_cost(false, 0);
    double layers = r.layers();
    double hadd = value(p, "hadd"), hff = value(p, "hff");
    EXPECT_EQ(hadd, add) << source;
    EXPECT_LE(max, hff) << source;
    EXPECT_LE(hff, hadd) << source;
    // The max heuristic adds 100 per goal that does not hold (no landmarks
    // here), unless the goals can hold at once or never.
    GroundChecker c(p);
    WorldState s0 = c.initial();
    unsigned long false_goals = 0;
    for (Node* g : c.goal_expressions())
      if (!c.holds(s0, g)) ++false_goals;
    double expected = layers <= 0 ? layers : layers + 100.0 * false_goals;
    EXPECT_EQ(value(p, "hmax"), expected) << source;
  }
}

// Each level needs both facts of the level below, so the costs double at
// every level and outgrow what the walk sums in whole numbers; every way
// of evaluating still gives the relaxation's value.
TEST_F(HeuristicValues, DoublingCostsKeepTheirValueBeyondWholeNumbers) {
  constexpr int kLevels = 33;
  std::string text = "fluent boolean x0 := true;\nfluent boolean y0 := true;\n";
  for (int i = 1; i < kLevels; ++i) {
    const std::string below = std::to_string(i - 1), at = std::to_string(i);
    text += "fluent boolean x" + at + " := false;\nfluent boolean y" + at +
            " := false;\n";
    for (const char* f : {"x", "y"})
      text += std::string("action make_") + f + at +
              "() { duration := 1; [start] x" + below + " and y" + below +
              "; [end] " + f + at + " := true; };\n";
  }
  const std::string top = std::to_string(kLevels - 1);
  text += "[end] x" + top + " and y" + top + ";\n";
  expect_every_evaluation(text, 2 * (std::ldexp(1.0, kLevels - 1) - 1));
}

// A condition of more facts than a narrow record counts keeps the walk's
// records wide; the values are the same.
TEST_F(HeuristicValues, ConditionsOfManyFactsKeepTheirValue) {
  constexpr int kFacts = 300;
  std::string text = "fluent boolean g := false;\n";
  std::string all;
  for (int i = 0; i < kFacts; ++i) {
    const std::string b = "b" + std::to_string(i);
    text += "fluent boolean " + b + " := false;\naction make_" + b +
            "() { duration := 1; [end] " + b + " := true; };\n";
    all += (i == 0 ? "" : " and ") + b;
  }
  text += "action finish() { duration := 1; [start] " + all +
          "; [end] g := true; };\n[end] g;\n";
  expect_every_evaluation(text, kFacts + 1);
}

// Each step needs the last step's fact and e, so its record counts two
// facts, and the costs outgrow a byte: the walks go to the wide records,
// whose stamps wrap after 2^16 walks. Every walk past the wrap still gives
// the relaxation's value.
TEST_F(HeuristicValues, WideWalksPastTheStampsWrapKeepTheirValue) {
  constexpr int kSteps = 150;
  std::string text =
      "fluent boolean e := false;\nfluent boolean c0 := true;\n"
      "action make_e() { duration := 1; [end] e := true; };\n";
  for (int i = 1; i <= kSteps; ++i) {
    const std::string at = std::to_string(i), below = std::to_string(i - 1);
    text += "fluent boolean c" + at + " := false;\naction step" + at +
            "() { duration := 1; [start] c" + below + " and e; [end] c" + at +
            " := true; };\n";
  }
  text += "[end] c" + std::to_string(kSteps) + ";\n";
  auto p = parse_anml(env_, text);
  env_.configuration().set_value("tsimple-heuristic", "hadd");
  tsimple::TSimplePlanner planner(env_, p, 0, nullptr);
  std::unique_ptr<tsimple::SearchState> s(planner.initial_state());
  auto* h = dynamic_cast<HAdd*>(planner.heuristic().get());
  ASSERT_NE(h, nullptr);
  const double want = Relaxation(env_, p).fact_cost(true);
  EXPECT_EQ(want, 2 * kSteps);
  int wrong = 0;
  for (int i = 0; i < (1 << 16) + 64; ++i)
    wrong += h->evaluate_by_cost(*s, false) != want;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(h->evaluate_in_passes(*s, false), want);
}

// The first state walked holds a, which remake alone adds; remake's
// condition c holds in no state the first walk reaches, so its adds are
// first listed in the walk of a state where a is false and c true. That
// walk must still offer a, or it finds no way to the goal.
TEST_F(HeuristicValues, AddsFoundLateReachTheFirstStatesFacts) {
  auto p = parse_anml(env_,
                      "fluent boolean a := true;\n"
                      "fluent boolean c := false;\n"
                      "fluent boolean g := false;\n"
                      "action remake() { duration := 1; [start] c;\n"
                      "  [end] a := true; };\n"
                      "action finish() { duration := 1; [start] a;\n"
                      "  [end] g := true; };\n"
                      "[end] g and a;\n");
  env_.configuration().set_value("tsimple-heuristic", "hadd");
  tsimple::TSimplePlanner planner(env_, p, 0, nullptr);
  std::unique_ptr<tsimple::SearchState> first(planner.initial_state());
  auto* h = dynamic_cast<HAdd*>(planner.heuristic().get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->evaluate_by_cost(*first, false), 1.0);
  tsimple::SearchState later(*first);
  model::ExpressionFactory& f = env_.expression_factory();
  for (const auto& [fluent, slot] : planner.interpretation()) {
    std::ostringstream name;
    name << print_expression(fluent);
    if (name.str() == "a" || name.str() == "c")
      later.override_value(planner.interpretation(), fluent,
                           f.make_boolean_constant(name.str() == "c"));
  }
  EXPECT_EQ(h->evaluate_in_passes(later, false), 3.0);
  EXPECT_EQ(h->evaluate_by_cost(later, false), 3.0);
  EXPECT_EQ(h->evaluate_by_cost(*first, false), 1.0);
}

// The passes keep the seeds' counts from one evaluation to the next; over
// a run of random states, one heuristic that evaluated every state before
// gives what a new one gives on each.
TEST_F(HeuristicValues, PassesOverManyStatesGiveWhatAFreshHeuristicGives) {
  std::mt19937 random(3);
  constexpr int kFluents = 10;
  auto b = [&] { return "b" + std::to_string(random() % kFluents); };
  std::string text;
  for (int i = 0; i < kFluents; ++i)
    text += "fluent boolean b" + std::to_string(i) +
            " := " + (random() % 2 ? "true" : "false") + ";\n";
  for (int j = 0; j < 16; ++j) {
    const unsigned made = random() % kFluents;
    const unsigned lost = (made + 1 + random() % (kFluents - 1)) % kFluents;
    text += "action a" + std::to_string(j) + "() { duration := 1; [start] " +
            b() + " and not (" + b() + " and " + b() + "); [end] b" +
            std::to_string(made) + " := true; [end] b" + std::to_string(lost) +
            " := false; };\n";
  }
  text += "[end] b0 and b1 and not b2;\n";
  auto p = parse_anml(env_, text);
  model::ExpressionFactory& f = env_.expression_factory();
  for (const char* name : {"hadd", "hff"}) {
    env_.configuration().set_value("tsimple-heuristic", name);
    tsimple::TSimplePlanner kept(env_, p, 0, nullptr);
    std::unique_ptr<tsimple::SearchState> s(kept.initial_state());
    int wrong = 0;
    for (int q = 0; q < 150; ++q) {
      for (int w = random() % 4; w >= 0; --w)
        s->override_slot(random() % s->size(),
                         f.make_boolean_constant(random() % 2 == 0));
      tsimple::TSimplePlanner fresh(env_, p, 0, nullptr);
      const double want = (*fresh.heuristic())(*s);
      wrong += (*kept.heuristic())(*s) != want;
      if (std::string(name) == "hadd")
        wrong += dynamic_cast<HAdd&>(*kept.heuristic())
                     .evaluate_in_passes(*s, false) != want;
    }
    EXPECT_EQ(wrong, 0) << name;
  }
}

}  // namespace
}  // namespace vesko::testing
