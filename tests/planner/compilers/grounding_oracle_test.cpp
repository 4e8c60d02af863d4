// z3 confirms that every ground action's conditions, per timing, are
// equivalent to the lifted action's conditions with the combination's
// values put in place of the parameters (no simplification on that side).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "planner/compilers/grounder.h"
#include "planner/model/action.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "tests/planner/compilers/compiler_fixture.h"
#include "tests/planner/model/smtlib_oracle.h"

namespace vesko::testing {
namespace {

// Fluents are named by their whole reference; an instance is the number of
// its place in the problem's name order.
class GroundPrinter : public model::SmtPrinter {
 public:
  // Distinct numbers make an equality between two instances hold in z3 exactly when they are the
  // same instance.
  GroundPrinter(Environment& env, const model::ProblemInstanceImpl& problem)
      : SmtPrinter(env) {
    int k = 0;
    for (const auto& [name, i] : problem.instances()) numbers_[i.get()] = k++;
  }
  // The bars make a quoted SMT-LIB symbol, so a reference with brackets and arguments, such as
  // h(o1), is a single name. Each call also records the name and sort, which is how declarations()
  // learns what to declare.
  model::SmtTerm walk_fluent_reference(Node* e) const override {
    auto f = env().expression_factory().get_fluent_from_reference(e);
    std::ostringstream name;
    name << "|" << print_expression(e) << "|";
    const char sort = f->type()->is_boolean()   ? 'B'
                      : f->type()->is_integer() ? 'I'
                                                : 'R';
    symbols_[name.str()] = sort;
    return {name.str(), sort};
  }
  model::SmtTerm walk_instance_reference(Node* e) const override {
    return {
        std::to_string(numbers_.at(
            env().expression_factory().get_instance_from_reference(e).get())),
        'I'};
  }
  std::string declarations() const {
    std::string out;
    for (const auto& [name, sort] : symbols_)
      out += "(declare-const " + name + " " +
             (sort == 'B'   ? "Bool"
              : sort == 'I' ? "Int"
                            : "Real") +
             ")\n";
    return out;
  }

 private:
  std::map<const model::InstanceImpl*, int> numbers_;
  // Mutable because the walk methods are const but still have to record the symbols they meet.
  mutable std::map<std::string, char> symbols_;
};

class GroundingOracle : public CompilerTest {};

TEST_F(GroundingOracle, GroundConditionsEqualSubstitutedLiftedOnes) {
  // For i = 3 the condition i * 3 + 1 <= 7 reads 10 <= 7, which is false in every state; for i = 2
  // it reads 7 <= 7 and holds in every state.
  auto p = anml(
      "type R; instance R o1, o2, o3;\n"
      "fluent integer x; fluent integer y; fluent boolean b;\n"
      "fluent integer h(R r);\n"
      "action a(integer [0, 3] i, boolean q, R r, R s) {\n"
      "  duration := 2;\n"
      "  [start] (x + i > y * 2) or q;\n"
      "  [start] r != s implies h(r) < i;\n"
      "  [end] not (q and i == 2) or x - i >= 1;\n"
      "  [start] i * 3 + 1 <= 7;\n"
      "  [all] b == (r == s);\n"
      "};\n");
  for (bool prune : {false, true}) {
    model::Grounder grounder(p, false, prune);
    auto out = grounder.output_problem();
    ASSERT_FALSE(out->actions().empty());
    GroundPrinter printer(env, *p);
    std::vector<std::string> checks;
    std::size_t checked_actions = 0;
    for (const auto& [name, g] : out->actions()) {
      // Gives the lifted action and the values, in parameter order, that this ground action was
      // made from.
      const auto& [lifted, values] = grounder.ground_to_lifted_action().at(g);
      model::ExpressionSubstituter put(
          env, parameter_values(*lifted, values), {}, false);
      // Conjunctions of the conditions per timing, on both sides.
      std::map<Node*, std::vector<Node*>> expected, got;
      auto collect = [&](Node* e, std::map<Node*, std::vector<Node*>>& into) {
        if (!ef.is_temporal_expression(e)) return;  // the duration
        into[e->child(0)].push_back(e->child(1));
      };
      for (Node* e : lifted->expressions()) collect(put(e), expected);
      for (Node* e : g->expressions()) collect(e, got);
      // If the ground action has nothing at a timing, got[timing] creates an empty list, whose
      // conjunction is true. The lifted side must then be valid by itself.
      for (auto& [timing, conds] : expected) {
        Node* lhs = ef.make_and(conds);
        Node* rhs = ef.make_and(got[timing]);
        // Asserts that the two sides differ, so unsat means that no state tells them apart. The
        // push and pop stop one check's assertion from constraining the next.
        checks.push_back("(push)(assert (not (= " + printer(lhs).first + " " +
                         printer(rhs).first + ")))(check-sat)(pop)\n");
      }
      ++checked_actions;
    }
    // Without pruning every combination is kept: 4 * 2 * 3 * 3.
    if (!prune) {
      EXPECT_EQ(checked_actions, 72u);
    }
    // Taken after the loop because printing the conditions fills the symbol table, yet placed
    // first in the script because z3 needs a name declared before use.
    std::string script = printer.declarations();
    for (const auto& c : checks) script += c;
    const std::string answer = model::run_z3(script);
    std::string expected;
    // Comparing the whole answer means that a sat, an unknown or an error message from z3 fails
    // the test too.
    for (std::size_t k = 0; k < checks.size(); ++k) expected += "unsat\n";
    EXPECT_EQ(answer, expected) << script;
  }
}

}  // namespace
}  // namespace vesko::testing
