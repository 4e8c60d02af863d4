/*
 * Checks a network of constraints a - b <= w, which reports whether they are consistent and gives
 * the earliest times, in a double and a rational instance. The numbering of time points lives in a
 * separate interpreter handed to each call, so several networks can share it. The random test
 * compares the two instances after each constraint and records the same sequence as an SMT script,
 * which z3 judges at the end if it is installed.
 */
#include "planner/temporal/temporal_network.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesko::tp {
namespace {

// Stand-ins for events: only their addresses are used as keys.
struct FakeEvents {
  // The alignment keeps the addresses fit for an Event pointer, but no Event lives there, so the
  // pointers must not be dereferenced. Valid indices are 0 to 15.
  alignas(8) char storage[16][8];
  Event* operator[](int i) { return reinterpret_cast<Event*>(storage[i]); }
};

// SMT-LIB has no negative literals, so the sign becomes an application: -3/2 is written (- (/ 3
// 2)).
std::string smt_rational(const rational& r) {
  if (r.sign() < 0) return "(- " + smt_rational(-r) + ")";
  if (r.denominator() == 1) return r.numerator().str();
  return "(/ " + r.numerator().str() + " " + r.denominator().str() + ")";
}

TEST(EventNetwork, ToleranceIsComputedExactlyBeforeConversion) {
  rational eps = rational_from_string("0.01");
  auto d = make_event_network<double>(eps);
  auto r = make_event_network<rational>(eps);
  EXPECT_EQ(d->epsilon, 0.01);
  // Expects the exact fraction rounded once, since arithmetic on doubles could end on a
  // neighbouring value and EXPECT_EQ allows no difference.
  EXPECT_EQ(d->threshold, static_cast<double>(rational(1, 10000)));
  EXPECT_EQ(r->threshold, rational(1, 10000));
  EXPECT_TRUE(d->consistent);
  EXPECT_TRUE(d->times().empty());
}

TEST(EventNetwork, OneNumberingServesBothInstances) {
  FakeEvents ev;
  TimePointInterpreter in;
  auto d = make_event_network<double>(rational(1, 100));
  auto r = make_event_network<rational>(rational(1, 100));
  TimePoint a{ev[0], 0}, b{ev[0], 3}, c{ev[1], 0};
  // Says b - a <= -0.01, so a comes at least 0.01 after b; with b at 0 that makes a's earliest
  // time 0.01.
  d->add_le(in, b, a, -0.01);
  r->add_le(in, c, b, rational(0));
  r->add_le(in, b, a, -rational(1, 100));
  EXPECT_EQ(in.ids.at(b), 0u);  // a new first key is numbered first
  EXPECT_EQ(in.ids.at(a), 1u);
  EXPECT_EQ(in.ids.at(c), 2u);
  EXPECT_EQ(in.next_id, 3u);
  EXPECT_EQ(r->get_min_makespan_solution(in).at(a), rational(1, 100));
  EXPECT_EQ(d->get_min_makespan_solution(in).at(a), 0.01);
  // A copy takes new constraints alone.
  EventNetwork<double> copy = *d;
  // Adding a - b <= 0 closes a cycle of total weight -0.01, which no times can satisfy.
  copy.add_le(in, a, b, 0.0);
  EXPECT_FALSE(copy.consistent);
  EXPECT_TRUE(d->consistent);
  EXPECT_EQ(d->get_min_makespan_solution(in).at(b), 0.0);
}

// Random constraint sequences whose weights are multiples of epsilon: the
// double and the rational network give the same verdict after every
// constraint and the same earliest times, and z3 agrees on consistency.
TEST(EventNetwork, DoubleAndRationalAgreeWithEachOtherAndZ3) {
  const rational eps = rational_from_string("0.01");
  std::mt19937 rng(18);
  FakeEvents ev;
  std::ostringstream script;
  std::vector<bool> verdicts;
  int inconsistent = 0;
  for (int k = 0; k < 150; ++k) {
    TimePointInterpreter in;
    auto d = make_event_network<double>(eps);
    auto r = make_event_network<rational>(eps);
    int points = 2 + rng() % 8;
    // Spreads the points over four events without repeats; point 5, for example, is index 1 of
    // event 1.
    auto key = [&](int p) { return TimePoint{ev[p % 4], p / 4}; };
    script << "(push 1)\n";
    for (int p = 0; p < points; ++p)
      script << "(declare-fun t" << p << " () Real)(assert (>= t" << p
             << " 0))\n";
    int m = 1 + rng() % 14;
    for (int i = 0; i < m; ++i) {
      // Both ends may be the same point; a negative weight is then unsatisfiable by itself.
      int a = rng() % points, b = rng() % points;
      int units = std::uniform_int_distribution<int>(-300, 500)(rng);
      rational w = eps * rational(units);
      d->add_le(in, key(a), key(b), static_cast<double>(w));
      r->add_le(in, key(a), key(b), w);
      ASSERT_EQ(d->consistent, r->consistent) << "sequence " << k;
      // One verdict per check-sat, in script order, because the answers are matched by position
      // later. The loop therefore goes on after an inconsistency.
      verdicts.push_back(r->consistent);
      script << "(assert (<= (- t" << a << " t" << b << ") " << smt_rational(w)
             << "))(check-sat)\n";
    }
    // Drops the declarations too, so the next sequence can declare t0 again.
    script << "(pop 1)\n";
    if (!r->consistent) {
      ++inconsistent;
      EXPECT_THROW(d->get_min_makespan_solution(in), TemporalNetworkIsUnsat);
      continue;
    }
    auto sr = r->get_min_makespan_solution(in);
    auto sd = d->get_min_makespan_solution(in);
    ASSERT_EQ(sr.size(), sd.size());
    for (const auto& [p, t] : sr)
      EXPECT_NEAR(sd.at(p), static_cast<double>(t), 1e-9) << "sequence " << k;
  }
  // Guards the sample itself: both outcomes must be well represented among the 150 sequences.
  EXPECT_GT(inconsistent, 10);
  EXPECT_LT(inconsistent, 140);

  if (std::system("/usr/bin/z3 -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "z3 not installed";
  std::string path =
      ::testing::TempDir() + "ftp_tn_z3_" + std::to_string(getpid()) + ".smt2";
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before z3 opens it.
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
  // An error line from z3 would change the count, and the loop below relies on equal sizes.
  ASSERT_EQ(answers.size(), verdicts.size());
  for (std::size_t i = 0; i < verdicts.size(); ++i)
    EXPECT_EQ(answers[i], verdicts[i] ? "sat" : "unsat") << "check " << i;
}

}  // namespace
}  // namespace vesko::tp
