// Exact-fraction oracle for the placement of conditions on the parts of a
// split action: for random condition intervals and cut points, the union of
// the spans over which the parts require the condition is the condition's
// own interval.
// Membership is compared at every bound, cut point and midpoint between
// them, which decides equality of two finite unions of intervals.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner/compilers/intermediate_effects_compiler.h"
#include "planner/model/action.h"
#include "planner/model/fluent.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

struct Span {
  rational lower, upper;
  bool lower_open, upper_open;
  bool contains(const rational& x) const {
    if (x < lower || x > upper) return false;
    if (x == lower && lower_open) return false;
    if (x == upper && upper_open) return false;
    return true;
  }
};

class SplitCoverage : public CompilerTest {};

TEST_F(SplitCoverage, PartsCoverRandomConditionIntervals) {
  std::mt19937 rng(3);
  const int duration = 12;
  for (int trial = 0; trial < 150; ++trial) {
    Environment local;
    int l = static_cast<int>(rng() % (duration + 1));
    int u = static_cast<int>(rng() % (duration + 1));
    if (l > u) std::swap(l, u);
    const bool lo = rng() % 2, uo = rng() % 2;
    std::ostringstream text;
    text << "fluent boolean g; fluent integer x;\n"
         << "action a() { duration := " << duration << ";\n";
    std::string lower =
        l == 0 && rng() % 2 ? "start" : "start + " + std::to_string(l);
    std::string upper =
        u == duration && rng() % 2 ? "end" : "start + " + std::to_string(u);
    if (l == u) {
      lower = upper = "start + " + std::to_string(l);
      text << "[" << lower << "] g;\n";
    } else
      text << (lo ? "(" : "[") << lower << ", " << upper << (uo ? ")" : "]")
           << " g;\n";
    std::set<int> cuts;
    for (int c = rng() % 3; c > 0; --c) cuts.insert(1 + rng() % (duration - 1));
    for (int c : cuts) text << "[start + " << c << "] x := " << c << ";\n";
    text << "};\n";
    SCOPED_TRACE(text.str());
    std::istringstream in(text.str());
    auto p = AnmlParser(local).parse(in);
    auto& lef = local.expression_factory();
    model::IntermediateEffectsCompiler compiler(p, rational(1) / rational(10));
    auto out = compiler.output_problem();

    // Time points: every cut and every bound that is not an anchor.
    std::set<int> points = cuts;
    if (lower != "start") points.insert(l);
    if (upper != "end") points.insert(u);
    std::vector<rational> starts{rational(0)};
    for (int t : points) starts.push_back(rational(t));
    std::vector<std::string> names;
    if (points.empty()) {
      names = {"a"};
    } else {
      names = {"a_s", "a_e"};
      for (std::size_t k = 1; k < points.size(); ++k)
        names.push_back("a_e" + std::to_string(k));
    }
    Node* g = lef.make_fluent_reference(p->fluents().at("g"), {});
    std::vector<Span> placed;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const rational a = starts[k];
      const rational b =
          k + 1 < starts.size() ? starts[k + 1] : rational(duration);
      for (Node* e : out->actions().at(names[k])->expressions()) {
        if (!lef.is_temporal_expression(e) || e->child(1) != g) continue;
        Node* i = e->child(0);
        if (lef.is_point_interval(i)) {
          const rational at = lef.is_start_anchor(i->child(0)) ? a : b;
          placed.push_back({at, at, false, false});
          continue;
        }
        placed.push_back(
            {a, b, lef.is_open_interval(i) || lef.is_left_open_interval(i),
             lef.is_open_interval(i) || lef.is_right_open_interval(i)});
      }
    }
    const Span original{rational(l), rational(u), l != u && lo, l != u && uo};
    std::vector<rational> samples(starts.begin(), starts.end());
    samples.push_back(rational(duration));
    samples.push_back(rational(l));
    samples.push_back(rational(u));
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    for (std::size_t k = 0; k + 1 < n; ++k)
      samples.push_back((samples[k] + samples[k + 1]) / rational(2));
    for (const rational& s : samples) {
      bool covered = false;
      for (const auto& span : placed) covered = covered || span.contains(s);
      EXPECT_EQ(covered, original.contains(s)) << "at " << s;
    }
  }
}

}  // namespace
}  // namespace vesko::testing
