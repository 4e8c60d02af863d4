/*
 * Checks three hand-written matchers, for plan step lines, comment lines and single parameters,
 * against fixed tables and against regular expressions that define the same language. The random
 * test feeds each generated line to both sides and compares the verdict and the captured fields.
 * It then takes the parameter text of an accepted step line and consumes it piece by piece with
 * the parameter matcher. Very long inputs go to the step and comment matchers alone, with
 * expectations written by hand.
 */
#include "planner/plans/ttp_line_matcher.h"

#include <random>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace vesko {
namespace {

// The line language as regular expressions (the duration is group 14);
// short lines are checked against them (the library matcher recurses per
// character, so only short lines are safe there).
const std::regex& step_regex() {
  // Group numbers used by the random test: 1 is the start time, 7 the object without its dot, 8
  // the action, 9 the whole parameter list. Adding a capturing group shifts them. An optional
  // group that took no part yields an empty string, which is what the matcher must report for a
  // missing object or duration.
  static const std::regex re(
      "^\\s*(\\d+((\\.\\d+)|(\\/\\d+))?)\\s*:\\s*(((\\w+)\\.)?(\\w+))\\s*\\(("
      "(\\w|\\/|\\.)+(\\,\\s*(\\w|\\/|\\.)+)*)?\\)(\\s*\\[\\s*(\\d+((\\.\\d+)|("
      "\\/\\d+))?)\\s*\\])?\\s*$");
  return re;
}
const std::regex& comment_regex() {
  static const std::regex re("^\\s*(;(.*))?$");
  return re;
}
const std::regex& parameter_regex() {
  // Alternatives are tried in order, so number and boolean prefixes win over a word: ",true1"
  // matches "true" and leaves "1". There is no end anchor because the pattern takes one parameter
  // off the front of a longer text. Group 2 is a number, 3 its fractional part, 6 true, 7 false, 8
  // a word.
  static const std::regex re(
      "^\\s*,\\s*((\\d+((\\.\\d+)|(\\/\\d+))?)|(true)|(false)|(\\w+))\\s*");
  return re;
}

TEST(TTPLineMatcher, StepLines) {
  const struct {
    const char* line;
    bool ok;
    // The defaults let rejected lines give only the text and false; their fields are not compared.
    const char *time = "", *object = "", *action = "", *params = "",
               *duration = "";
  } cases[] = {
      {"0: a() [0]", true, "0", "", "a", "", "0"},
      {"0: r1.move(a, 3/2) [2]", true, "0", "r1", "move", "a, 3/2", "2"},
      {" 1.50 :x_1.go_2(p,q,\t1.5)[ 3/4 ]\r", true, "1.50", "x_1", "go_2",
       "p,q,\t1.5", "3/4"},
      {"2:a(b)[1]   ", true, "2", "", "a", "b", "1"},
      {"1: a( b) [1]", false},        // space after "("
      {"1: a(b ) [1]", false},        // space before ")"
      {"1: a(b ,c) [1]", false},      // space before ","
      {"1: a(b,) [1]", false},        // trailing comma
      {"1: a(b)", true, "1", "", "a", "b", ""},  // no duration
      {"1: a() \r", true, "1", "", "a", "", ""},
      {"1: a() [", false},
      {"1: a() []", false},
      {"1: a() 1]", false},
      {"1: a(b) [1] ; note", false},  // comment after a step
      {"1: a.b.c() [1]", false},
      {"1.: a() [1]", false},
      {"-1: a() [1]", false},
      {"1e3: a() [1]", false},
      {"1: a() [1e3]", false},
      {"1: a() [1.2.3]", false},
      {"1 a() [1]", false},
      {"1: () [1]", false},
      {"1: a.() [1]", false},
      {"1: a(b)) [1]", false},
  };
  for (const auto& c : cases) {
    TTPStepLine got;
    ASSERT_EQ(match_ttp_step_line(c.line, got), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(got.start_time, c.time) << c.line;
    EXPECT_EQ(got.object, c.object) << c.line;
    EXPECT_EQ(got.action, c.action) << c.line;
    EXPECT_EQ(got.parameters, c.params) << c.line;
    EXPECT_EQ(got.duration, c.duration) << c.line;
  }
}

TEST(TTPLineMatcher, CommentLines) {
  const struct {
    const char* line;
    bool ok;
  } cases[] = {
      {"", true},
      {" \t\r", true},
      {";", true},
      {"  ; any (text)", true},
      {"; ends in CR\r", true},
      {"x", false},
      {" a ; b", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(match_ttp_comment_line(c.line), c.ok) << c.line;
}

TEST(TTPLineMatcher, Parameters) {
  using Kind = TTPParameter::Kind;
  const struct {
    const char* rest;
    bool ok;
    Kind kind = Kind::word;
    const char* text = "";
    // Counts everything consumed, including the leading comma and surrounding whitespace: ", 3/2
    // ,x" gives 6, which stops just before the next comma.
    std::size_t length = 0;
  } cases[] = {
      {",12", true, Kind::integer, "12", 3},
      {", 3/2 ,x", true, Kind::rational, "3/2", 6},
      {",3.0", true, Kind::rational, "3.0", 4},
      {",3.", true, Kind::integer, "3", 2},
      {",true1", true, Kind::boolean_true, "true", 5},
      {",falsey", true, Kind::boolean_false, "false", 6},
      {",tru", true, Kind::word, "tru", 4},
      {",12ab", true, Kind::integer, "12", 3},
      {",/x", false},
      {"x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TTPParameter got;
    ASSERT_EQ(match_ttp_parameter(c.rest, got), c.ok) << c.rest;
    if (!c.ok) continue;
    EXPECT_EQ(got.kind, c.kind) << c.rest;
    EXPECT_EQ(got.text, c.text) << c.rest;
    EXPECT_EQ(got.length, c.length) << c.rest;
  }
}

// Random near-valid lines: a valid step line with a few characters
// inserted, removed or replaced from the characters that matter.
std::string random_line(std::mt19937& rng) {
  // Includes the separators, several kinds of whitespace and the letters of "true" and "false", so
  // that one edit can break a token or turn it into another.
  static const std::string alphabet = " \t\r\v:;.,/()[]_aZ09tfrueals";
  auto pick = [&](const std::string& s) {
    return s[std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng)];
  };
  // True about once in n calls.
  auto coin = [&](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0;
  };
  auto number = [&] {
    std::string n(1 + rng() % 3, '0');
    for (char& ch : n) ch = pick("0123456789");
    if (coin(3)) n += std::string(1, pick("./")) + pick("0123456789");
    return n;
  };
  auto word = [&] {
    // "3" is a valid name because \w accepts digits, while "tr" is an unfinished "true" that must
    // be read as a word.
    static const char* words[] = {"a", "r1", "true", "false", "x_2", "3", "tr"};
    return std::string(words[rng() % 7]);
  };
  auto ws = [&] {
    return coin(2) ? std::string() : std::string(1, pick(" \t"));
  };
  std::string line = ws() + number() + ws() + ":" + ws();
  if (coin(2)) line += word() + ".";
  line += word() + ws() + "(";
  int params = rng() % 4;
  for (int i = 0; i < params; ++i) {
    if (i > 0) line += "," + ws();
    line += coin(2) ? number() : word();
  }
  line += ")";
  if (!coin(4)) line += ws() + "[" + ws() + number() + ws() + "]";
  line += ws();
  // About a quarter of the lines become a comment wrapping the step text, or just optional
  // whitespace.
  if (coin(4)) line = ws() + (coin(2) ? ";" + line : "");
  int edits = rng() % 3;
  // Erasing can empty the line, and the check then ends the loop before the modulo by its size.
  // With zero edits the line stays valid.
  for (int i = 0; i < edits && !line.empty(); ++i) {
    std::size_t at = rng() % line.size();
    switch (rng() % 3) {
      case 0:
        line.insert(line.begin() + at, pick(alphabet));
        break;
      case 1:
        line.erase(at, 1);
        break;
      default:
        line[at] = pick(alphabet);
    }
  }
  return line;
}

TEST(TTPLineMatcher, AgreesWithRegexOnRandomLines) {
  std::mt19937 rng(7);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line = random_line(rng);
    // The match refers into the line's own characters, so the line must stay unchanged until the
    // last group is read.
    std::smatch m;
    bool want = std::regex_match(line, m, step_regex());
    TTPStepLine got;
    ASSERT_EQ(match_ttp_step_line(line, got), want) << "[" << line << "]";
    if (want) {
      ++accepted;
      EXPECT_EQ(got.start_time, m.str(1)) << line;
      EXPECT_EQ(got.object, m.str(7)) << line;
      EXPECT_EQ(got.action, m.str(8)) << line;
      EXPECT_EQ(got.parameters, m.str(9)) << line;
      EXPECT_EQ(got.duration, m.str(14)) << line;
    }
    // The one difference: a comment may contain a carriage return.
    bool comment = std::regex_match(line, comment_regex());
    if (!comment) {
      // The dot in the regex does not match a carriage return, so "; x\r" fails there and is
      // accepted here, provided only whitespace precedes the first semicolon.
      auto semi = line.find(';');
      comment = semi != std::string::npos &&
                line.find_first_not_of(" \t\r\v\f") == semi &&
                line.find('\r', semi) != std::string::npos;
    }
    ASSERT_EQ(match_ttp_comment_line(line), comment) << "[" << line << "]";

    if (!want) continue;
    // Walk the parameter list as the reader does, on both matchers.
    std::string rest = "," + m.str(9);
    while (!rest.empty()) {
      std::smatch pm;
      bool pwant = std::regex_search(rest, pm, parameter_regex());
      TTPParameter p;
      ASSERT_EQ(match_ttp_parameter(rest, p), pwant) << rest;
      // Text may remain at this point: after ",12ab" yields 12, "ab" has no leading comma and ends
      // the walk.
      if (!pwant) break;
      ASSERT_EQ(p.length, static_cast<std::size_t>(pm.length(0))) << rest;
      // Each alternative needs at least one character, so a non-zero length tells which one
      // matched.
      if (pm.length(2) > 0) {
        EXPECT_EQ(p.text, pm.str(2));
        EXPECT_EQ(p.kind, pm.length(3) > 0 ? TTPParameter::Kind::rational
                                           : TTPParameter::Kind::integer);
      } else if (pm.length(6) > 0) {
        EXPECT_EQ(p.kind, TTPParameter::Kind::boolean_true);
      } else if (pm.length(7) > 0) {
        EXPECT_EQ(p.kind, TTPParameter::Kind::boolean_false);
      } else {
        EXPECT_EQ(p.kind, TTPParameter::Kind::word);
        EXPECT_EQ(p.text, pm.str(8));
      }
      rest = pm.suffix();
    }
  }
  // Guards against a generator that yields almost only rejected lines, which would leave the field
  // comparisons hardly exercised.
  EXPECT_GT(accepted, 2000);  // the generator reaches both outcomes
}

TEST(TTPLineMatcher, VeryLongLines) {
  std::string params;
  for (int i = 0; i < 200000; ++i) params += i ? ",p" : "p";
  std::string line = "0: a(" + params + ") [1]";
  TTPStepLine got;
  ASSERT_TRUE(match_ttp_step_line(line, got));
  EXPECT_EQ(got.parameters.size(), params.size());
  std::string spaces(1000000, ' ');
  EXPECT_TRUE(match_ttp_comment_line(spaces));
  // The step matcher has to cross a million spaces before it meets the character that makes it
  // fail.
  EXPECT_FALSE(match_ttp_step_line(spaces + "x", got));
}

}  // namespace
}  // namespace vesko
