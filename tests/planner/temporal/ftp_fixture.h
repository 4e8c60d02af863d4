#pragma once

// Problems for the ftp planner's tests: ANML text or shared PDDL instances,
// and the validator's verdict on a plan.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/writers/tt_validation.h"

namespace vesko::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::shared_ptr<model::ProblemInstanceImpl> parse_anml(
    Environment& env, const std::string& text) {
  std::istringstream in(text);
  in.unsetf(std::ios::skipws);
  AnmlParser parser(env);
  return parser.parse(in);
}

// A PDDL domain and problem given as one text.
inline std::shared_ptr<model::ProblemInstanceImpl> parse_pddl(
    Environment& env, const std::string& text) {
  std::istringstream in(text);
  in.unsetf(std::ios::skipws);
  PddlParser parser(env);
  return parser.parse(in);
}

// The instance `n` of a domain of the shared PDDL corpus.
inline std::shared_ptr<model::ProblemInstanceImpl> parse_pddl_instance(
    Environment& env, const std::string& domain, int n) {
  std::string dir = std::string(VESKO_SHARED_DATA) + "/pddl/" + domain + "/";
  return parse_pddl(
      env, read_file(dir + "domain.pddl") + "\n" +
               read_file(dir + "instance-" + std::to_string(n) + ".pddl"));
}

inline bool validates(Environment& env,
                      const std::shared_ptr<model::ProblemInstanceImpl>& p,
                      const std::shared_ptr<Plan>& plan) {
  auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
  if (!tt) return false;
  return TTValidator(env, p).check_validity(tt);
}

}  // namespace vesko::testing
