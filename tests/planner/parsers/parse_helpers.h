#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"

namespace vesko::testing {

inline std::shared_ptr<model::ProblemInstanceImpl> parse_anml(
    Environment& env, const std::string& text) {
  std::istringstream in(text);
  return AnmlParser(env).parse(in);
}

inline std::shared_ptr<model::ProblemInstanceImpl> parse_pddl(
    Environment& env, const std::string& text) {
  std::istringstream in(text);
  return PddlParser(env).parse(in);
}

// The text of the error that parsing `text` raises, or "no error". The C
// interface reports every std::exception by its text.
template <class Parse>
std::string error_of(Parse parse, const std::string& text) {
  Environment env;
  try {
    parse(env, text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// An expected error text: the whole of it, or its start and its end around
// a printed expression.
struct ErrorCase {
  const char* in;
  const char* prefix;
  const char* suffix = "";
  bool exact = true;
};

template <class Parse>
void check_errors(Parse parse, const ErrorCase* begin, const ErrorCase* end) {
  for (auto c = begin; c != end; ++c) {
    const std::string what = error_of(parse, c->in);
    if (c->exact) {
      EXPECT_EQ(what, c->prefix) << c->in;
    } else {
      EXPECT_EQ(what.rfind(c->prefix, 0), 0u) << what << "\n" << c->in;
      const std::string suffix = c->suffix;
      EXPECT_TRUE(
          what.size() >= suffix.size() &&
          what.compare(what.size() - suffix.size(), suffix.size(), suffix) == 0)
          << what << "\n"
          << c->in;
    }
  }
}

}  // namespace vesko::testing
