#include "planner/plans/temporal_network.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "planner/model/numbers.h"

namespace vesko {
namespace {

using Net = TemporalNetwork<int, rational>;

template <typename T>
std::vector<std::pair<unsigned, T>> schedule(
    const TemporalNetwork<int, T>& tn) {
  std::vector<std::pair<unsigned, T>> out;
  for (const auto& [id, t] : tn.times()) out.emplace_back(id, t);
  return out;
}

TEST(TemporalNetwork, AddConstraintKeepsOnlyTighterBounds) {
  const struct {
    Bound<int> first, second;
    bool changed;
  } cases[] = {
      {{3, false}, {3, false}, false},  // same constraint
      {{3, false}, {5, false}, false},  // looser
      {{3, false}, {2, false}, true},   // tighter
      {{3, false}, {3, true}, true},    // strict after non-strict
      {{3, true}, {3, false}, false},   // non-strict after strict
      {{3, true}, {3, true}, false},
  };
  for (const auto& c : cases) {
    TemporalNetwork<int, int> tn(100);
    EXPECT_TRUE(tn.add_constraint(0, 1, c.first));
    EXPECT_EQ(tn.add_constraint(0, 1, c.second), c.changed)
        << c.first.value << c.first.strict << " then " << c.second.value
        << c.second.strict;
  }
  // A shadowed older node stays behind the new head.
  TemporalNetwork<int, int> tn(100);
  tn.add_constraint(0, 1, {3, false});
  tn.add_constraint(0, 2, {1, false});
  tn.add_constraint(0, 1, {2, false});
  auto head = tn.constraints_from(0);
  ASSERT_EQ(head->id, 1u);
  EXPECT_EQ(head->bound.value, 2);
  ASSERT_EQ(head->next->id, 2u);
  ASSERT_EQ(head->next->next->id, 1u);
  EXPECT_EQ(head->next->next->bound.value, 3);
  EXPECT_EQ(head->next->next->next, nullptr);
}

// Points past 64 slots share a bit of the list's summary: a bound is kept
// exactly when it is tighter than the tightest one recorded for its pair.
TEST(TemporalNetwork, TightestBoundPerPairAmongManyPoints) {
  constexpr unsigned kPoints = 200;
  std::mt19937 rng(7);
  std::uniform_int_distribution<unsigned> point(0, kPoints - 1);
  std::uniform_int_distribution<int> value(100, 120);
  TemporalNetwork<int, int> tn(1000);
  for (unsigned i = 0; i < kPoints; ++i) tn.add_time_point(i);
  std::map<std::pair<unsigned, unsigned>, Bound<int>> tightest;
  for (int step = 0; step < 5000; ++step) {
    // Few owners, so their lists name many slots.
    unsigned x = point(rng) % 3, y = point(rng);
    if (x == y) continue;
    Bound<int> b{value(rng), step % 3 == 0};
    auto it = tightest.find({x, y});
    bool tighter = it == tightest.end() || b.value < it->second.value ||
                   (b.value == it->second.value && b.strict &&
                    !it->second.strict);
    ASSERT_EQ(tn.add_constraint(x, y, b), tighter)
        << "step " << step << ": " << x << " -> " << y;
    if (tighter) tightest[{x, y}] = b;
  }
}

TEST(TemporalNetwork, EarliestScheduleOfAChain) {
  Net tn(rational(1, 100));
  Net::Interpreter in;
  tn.add_le(in, 'a', 'b', -3);
  tn.add_le(in, 'b', 'c', -2);
  tn.add_le(in, 'd', 'd', 0);  // a point without constraints on others
  auto s = tn.get_min_makespan_solution(in);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s.at('a'), 0);
  EXPECT_EQ(s.at('b'), 3);
  EXPECT_EQ(s.at('c'), 5);
  EXPECT_EQ(s.at('d'), 0);
  EXPECT_EQ(in.ids.at('a'), 0u);
  EXPECT_EQ(in.ids.at('c'), 2u);
}

TEST(TemporalNetwork, CycleMakesTheNetworkUnsat) {
  Net tn(rational(1, 100));
  Net::Interpreter in;
  tn.add_le(in, 'a', 'b', -1);
  EXPECT_TRUE(tn.consistent);
  tn.add_le(in, 'b', 'a', 0);
  EXPECT_FALSE(tn.consistent);
  tn.add_le(in, 'c', 'a', 100);  // ignored once inconsistent
  EXPECT_FALSE(tn.consistent);
  EXPECT_EQ(tn.constraints_from(in.ids.at('c')), nullptr);
  try {
    tn.get_min_makespan_solution(in);
    FAIL() << "no error";
  } catch (const TemporalNetworkIsUnsat& e) {
    EXPECT_STREQ(e.what(), "TemporalNetworkIsUnsat: ");
  }
}

TEST(TemporalNetwork, RisesWithinTheThresholdAreNotMade) {
  Net tn(rational(1, 100));
  EXPECT_EQ(tn.threshold, rational(1, 10000));
  Net::Interpreter in;
  tn.add_le(in, 'a', 'b', -rational(1, 20000));
  EXPECT_EQ(tn.get_min_makespan_solution(in).at('b'), 0);
  tn.add_le(in, 'a', 'b', -rational(1, 5000));
  EXPECT_EQ(tn.get_min_makespan_solution(in).at('b'), rational(1, 5000));
}

TEST(TemporalNetwork, CopiesShareNodesButNotConstraints) {
  Net tn(rational(1, 100));
  Net::Interpreter in;
  tn.add_le(in, 'a', 'b', -1);
  Net copy = tn;
  copy.add_le(in, 'a', 'b', -2);
  EXPECT_EQ(tn.get_min_makespan_solution(in).at('b'), 1);
  EXPECT_EQ(copy.get_min_makespan_solution(in).at('b'), 2);
  EXPECT_EQ(copy.constraints_from(0)->next, tn.constraints_from(0));
}

// Each network of a long line is a copy of the one before, which is gone
// by then, with a few tighter constraints (some steps more than a block
// holds): the last one still has every node, schedules like one network
// given all the constraints, and frees its long chain without recursion.
TEST(TemporalNetwork, CopiesOutliveTheirOriginals) {
  Net::Interpreter in;
  Net whole(rational(1, 100));
  auto line = std::make_unique<Net>(rational(1, 100));
  constexpr int kPoints = 12;
  int uses[kPoints][kPoints] = {};
  std::mt19937 rng(3);
  for (int step = 0; step < 1500; ++step) {
    auto next = std::make_unique<Net>(*line);
    int n = step % 50 == 0 ? 9 : 1 + rng() % 3;
    for (int i = 0; i < n; ++i) {
      // b follows a, by a little more at each use of the pair.
      int a = rng() % (kPoints - 1);
      int b = a + 1 + rng() % (kPoints - 1 - a);
      rational w(-++uses[a][b], 1000);
      next->add_le(in, a, b, w);
      whole.add_le(in, a, b, w);
    }
    line = std::move(next);
  }
  ASSERT_TRUE(line->consistent);
  EXPECT_EQ(schedule(*line), schedule(whole));
  line.reset();
}

// A network that meets the points of a shared numbering out of id order
// schedules them alike, lists them in ascending id and still recognises a
// repeated constraint.
TEST(TemporalNetwork, PointsMetOutOfIdOrder) {
  Net::Interpreter in;
  Net other(rational(1, 100));
  for (char k : std::string("abcde")) other.add_le(in, k, k, 0);
  Net tn(rational(1, 100));
  tn.add_le(in, 'e', 'c', -1);
  tn.add_le(in, 'c', 'a', -2);
  EXPECT_FALSE(tn.add_constraint(in.ids.at('c'), in.ids.at('a'), {-2, false}));
  EXPECT_TRUE(tn.add_constraint(in.ids.at('c'), in.ids.at('e'), {5, false}));
  auto want = std::vector<std::pair<unsigned, rational>>{
      {0, 3}, {2, 1}, {4, 0}};
  EXPECT_EQ(schedule(tn), want);
  EXPECT_EQ(*tn.time_of(in.ids.at('a')), 3);
  EXPECT_EQ(tn.time_of(in.ids.at('b')), nullptr);
  // A key new here but numbered before goes between the held ids; a copy,
  // which remembers no key, finds it through the index.
  unsigned b = tn.slot_of_new(in, 'b');
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(tn.id_at(b), in.ids.at('b'));
  EXPECT_EQ(*tn.time_of(in.ids.at('b')), 0);
  Net copy(tn);
  EXPECT_EQ(copy.slot_of(in, 'b'), b);
  EXPECT_EQ(copy.slot_of(in, 'c'), 1u);
  EXPECT_EQ(copy.slot_of_new(in, 'c'), 1u);  // held after all
  EXPECT_EQ(copy.slot_count(), 4u);
}

TEST(TemporalNetwork, UnknownIdIsAnInternalError) {
  Net tn(rational(1, 100));
  Net::Interpreter in;
  tn.add_time_point(7);
  EXPECT_THROW(tn.get_min_makespan_solution(in), InternalError);
}

TEST(TemporalNetwork, PairKeysHashByAddressAndFlag) {
  int x = 0;
  std::pair<int*, bool> key{&x, true};
  auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&x));
  std::uint64_t want = h ^ (1 + 0x9e3779b9ULL + (h << 6) + (h >> 2));
  using RawKey = std::pair<int*, bool>;
  EXPECT_EQ(TNKeyHash<RawKey>{}(key), static_cast<std::size_t>(want));
  auto sp = std::make_shared<int>(0);
  std::pair<std::shared_ptr<int>, bool> skey{sp, false};
  h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(sp.get()));
  want = h ^ (0x9e3779b9ULL + (h << 6) + (h >> 2));
  using SharedKey = std::pair<std::shared_ptr<int>, bool>;
  EXPECT_EQ(TNKeyHash<SharedKey>{}(skey), static_cast<std::size_t>(want));
}

// Random difference-constraint sets, checked against z3: after every
// constraint the network is consistent exactly when the constraints with
// all times >= 0 are satisfiable, and while consistent its times satisfy
// every constraint and no time can be lower.
struct Constraint {
  int a, b, w;  // t(a) - t(b) <= w
};

std::string smt_rational(const rational& r) {
  if (r.sign() < 0) return "(- " + smt_rational(-r) + ")";
  if (r.denominator() == 1) return r.numerator().str();
  return "(/ " + r.numerator().str() + " " + r.denominator().str() + ")";
}

TEST(TemporalNetwork, AgreesWithZ3OnRandomConstraints) {
  if (std::system("/usr/bin/z3 -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "z3 not installed";
  std::mt19937 rng(11);
  struct Instance {
    int points;
    std::vector<Constraint> constraints;
    std::vector<bool> consistent;  // after each constraint
    std::vector<rational> times;   // final, when consistent
  };
  std::vector<Instance> instances;
  std::ostringstream script;
  int checks = 0;
  for (int k = 0; k < 120; ++k) {
    Instance inst;
    inst.points = 2 + rng() % 7;
    int m = 1 + rng() % 16;
    int low = (k % 2 == 0) ? -4 : -2;  // two mixes of weights
    for (int i = 0; i < m; ++i)
      inst.constraints.push_back(
          {static_cast<int>(rng() % inst.points),
           static_cast<int>(rng() % inst.points),
           std::uniform_int_distribution<int>(low, 6)(rng)});
    TemporalNetwork<int, rational> tn(rational(1, 100));
    TemporalNetwork<int, rational>::Interpreter in;
    for (int p = 0; p < inst.points; ++p) tn.add_le(in, p, p, 0);
    script << "(push 1)\n";
    for (int p = 0; p < inst.points; ++p)
      script << "(declare-fun t" << p << " () Real)(assert (>= t" << p
             << " 0))\n";
    for (const auto& c : inst.constraints) {
      tn.add_le(in, c.a, c.b, c.w);
      inst.consistent.push_back(tn.consistent);
      script << "(assert (<= (- t" << c.a << " t" << c.b << ") "
             << smt_rational(c.w) << "))(check-sat)\n";
      ++checks;
    }
    if (tn.consistent) {
      auto s = tn.get_min_makespan_solution(in);
      for (int p = 0; p < inst.points; ++p) {
        inst.times.push_back(s.at(p));
        script << "(push 1)(assert (< t" << p << " " << smt_rational(s.at(p))
               << "))(check-sat)(pop 1)\n";
        ++checks;
      }
      for (const auto& c : inst.constraints)
        EXPECT_LE(s.at(c.a) - s.at(c.b), rational(c.w)) << "instance " << k;
    }
    script << "(pop 1)\n";
    instances.push_back(inst);
  }
  std::string path =
      ::testing::TempDir() + "tn_z3_" + std::to_string(getpid()) + ".smt2";
  std::ofstream(path) << script.str();
  FILE* pipe = popen(("/usr/bin/z3 -smt2 " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> answers;
  char buf[64];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
    answers.push_back(line);
  }
  pclose(pipe);
  std::remove(path.c_str());
  ASSERT_EQ(static_cast<int>(answers.size()), checks);
  std::size_t next = 0;
  int consistent_instances = 0;
  for (std::size_t k = 0; k < instances.size(); ++k) {
    const auto& inst = instances[k];
    for (std::size_t i = 0; i < inst.consistent.size(); ++i)
      EXPECT_EQ(answers[next++], inst.consistent[i] ? "sat" : "unsat")
          << "instance " << k << " after constraint " << i;
    if (!inst.consistent.back()) continue;
    ++consistent_instances;
    for (int p = 0; p < inst.points; ++p)
      EXPECT_EQ(answers[next++], "unsat")
          << "instance " << k << ": point " << p << " could be earlier";
  }
  EXPECT_GT(consistent_instances, 20);
  EXPECT_LT(consistent_instances, 110);
}

// A trial constraint gets the verdict that adding it to a copy would give,
// including near the threshold, and leaves the network as it was.
TEST(TemporalNetwork, TrialConstraintMatchesACopy) {
  std::mt19937 rng(17);
  int refused = 0;
  for (int k = 0; k < 300; ++k) {
    TemporalNetwork<int, double> tn(0.01);
    TemporalNetwork<int, double>::Interpreter in;
    int n = 2 + rng() % 6;
    // Weights in hundredths, with some a twentieth of the threshold off.
    auto weight = [&] {
      double w = std::uniform_int_distribution<int>(-300, 600)(rng) / 100.0;
      return rng() % 4 == 0 ? w + 0.00005 : w;
    };
    for (int i = 0; i < 10 && tn.consistent; ++i)
      tn.add_le(in, rng() % n, rng() % n, weight());
    if (!tn.consistent) continue;
    auto before = schedule(tn);
    for (int t = 0; t < 6; ++t) {
      int a = rng() % n, b = rng() % n;
      double w = weight();
      TemporalNetwork<int, double> copy(tn);
      copy.add_le(in, a, b, w);
      EXPECT_EQ(tn.admits_le(in, a, b, w), copy.consistent)
          << "instance " << k << ": t" << a << " - t" << b << " <= " << w;
      refused += copy.consistent ? 0 : 1;
      EXPECT_EQ(schedule(tn), before);
    }
  }
  EXPECT_GT(refused, 50);
}

// When a trial rise reports that it lifts a watched point past its level,
// the two constraints that close the cycle (from the watched point to a new
// one, and from that one back to the risen point) make a copy inconsistent,
// in either order; the trial leaves the network as it was.
TEST(TemporalNetwork, RisePastAWatchedPointClosesACycle) {
  using Net = TemporalNetwork<int, double>;
  std::mt19937 rng(23);
  int passed = 0, held = 0;
  for (int k = 0; k < 400; ++k) {
    Net tn(0.01);
    Net::Interpreter in;
    int n = 2 + rng() % 6;
    // Weights in hundredths, some off by a fraction of the threshold.
    auto weight = [&](int lo, int hi) {
      double w = std::uniform_int_distribution<int>(lo, hi)(rng) / 100.0;
      return rng() % 3 == 0 ? w + (rng() % 5) * 0.00003 : w;
    };
    for (int i = 0; i < 12 && tn.consistent; ++i)
      tn.add_le(in, rng() % n, rng() % n, weight(-300, 600));
    if (!tn.consistent) continue;
    auto before = schedule(tn);
    for (int t = 0; t < 6; ++t) {
      int y = rng() % n, w = rng() % n;
      unsigned sy = tn.slot_of(in, y), sw = tn.slot_of(in, w);
      double to = tn.time_at(sy) + weight(1, 400);
      double s0 = tn.time_at(sw) + weight(0, 200);
      // Where the rise takes w: the level is put a few thresholds below it,
      // where the tolerance decides.
      Net risen(tn);
      risen.add_le(in, 100, y, -to);
      const double below[] = {-1e-4, 5e-5, 2e-4, 4e-4, 6e-4, 1e-3, 0.5};
      Net::Watch watch{sw, risen.time_at(risen.slot_of(in, w)) -
                               below[rng() % std::size(below)]};
      bool passes = tn.rise_passes(sy, to, &watch, 1, 2);
      EXPECT_EQ(schedule(tn), before);
      (passes ? passed : held) += 1;
      if (!passes) continue;
      for (bool order : {false, true}) {
        Net copy(tn);
        int s = 101;  // the new point
        if (order) copy.add_le(in, s, y, s0 - to);
        copy.add_le(in, w, s, watch.level - s0);
        if (!order) copy.add_le(in, s, y, s0 - to);
        EXPECT_FALSE(copy.consistent)
            << "instance " << k << ": y " << y << " to " << to << ", w " << w
            << " level " << watch.level << ", s0 " << s0;
      }
    }
  }
  EXPECT_GT(passed, 50) << held;
  EXPECT_GT(held, 100) << passed;
}

// The double instance schedules integer constraints like the exact one.
TEST(TemporalNetwork, DoubleInstanceMatchesExactOne) {
  std::mt19937 rng(5);
  for (int k = 0; k < 200; ++k) {
    TemporalNetwork<int, rational> exact(rational(1, 100));
    TemporalNetwork<int, double> approx(0.01);
    TemporalNetwork<int, rational>::Interpreter ie;
    TemporalNetwork<int, double>::Interpreter ia;
    int n = 2 + rng() % 6;
    for (int i = 0; i < 12; ++i) {
      int a = rng() % n, b = rng() % n;
      int w = std::uniform_int_distribution<int>(-3, 6)(rng);
      exact.add_le(ie, a, b, w);
      approx.add_le(ia, a, b, w);
      ASSERT_EQ(exact.consistent, approx.consistent);
    }
    if (!exact.consistent) continue;
    auto se = exact.get_min_makespan_solution(ie);
    auto sa = approx.get_min_makespan_solution(ia);
    for (const auto& [key, t] : se)
      EXPECT_EQ(static_cast<double>(t), sa.at(key));
  }
}

}  // namespace
}  // namespace vesko
