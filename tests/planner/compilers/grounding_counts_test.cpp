// Grounds every shared PDDL instance through the C interface and compares
// the number of ground actions of each lifted action with the count
// computed from the instance's objects: the product of its parameters'
// domain sizes, less, when pruning, the combinations that the domain makes
// impossible (two parameters that must differ). The first instance of each
// domain runs by default; VESKO_ALL_INSTANCES=1 runs them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vesko/api/vesko"

namespace vesko::testing {
namespace {

namespace fs = std::filesystem;

// Parameters (by position) that a domain's action requires to differ, so
// that pruning removes the combinations where they are equal: a condition
// (not (= a b)), or two assignments of one fluent at one time point.
const std::map<std::string, std::map<std::string, std::pair<int, int>>>
    kDistinct = {
        {"satellite-time", {{"action_turn_to", {1, 2}}}},
        {"satellite-time-simple", {{"action_turn_to", {1, 2}}}},
        {"peg-solitaire-temporal", {{"action_jump", {0, 1}}}},
};

std::vector<vesko_action> actions_of(vesko_problem p) {
  std::vector<vesko_action> out;
  vesko_action_iter it = vesko_problem_get_actions(p);
  for (vesko_action a = vesko_action_iter_next(it); !vesko_action_is_error(a);
       a = vesko_action_iter_next(it))
    out.push_back(a);
  vesko_action_iter_destroy(it);
  return out;
}

std::size_t instance_count(vesko_problem p, vesko_type t) {
  std::size_t n = 0;
  vesko_instance_iter it = vesko_problem_get_user_type_instances(p, t);
  for (vesko_instance i = vesko_instance_iter_next(it);
       !vesko_instance_is_error(i); i = vesko_instance_iter_next(it)) {
    ++n;
    vesko_instance_destroy(i);
  }
  vesko_instance_iter_destroy(it);
  return n;
}

// Expected ground actions per lifted action name.
std::map<std::string, std::size_t> expected_counts(vesko_problem p,
                                                   const std::string& domain,
                                                   bool prune) {
  std::map<std::string, std::size_t> out;
  for (vesko_action a : actions_of(p)) {
    const std::string name = vesko_action_get_name(a);
    std::vector<std::size_t> sizes;
    vesko_param_iter it = vesko_action_get_parameters(a);
    for (vesko_param q = vesko_param_iter_next(it); !vesko_param_is_error(q);
         q = vesko_param_iter_next(it)) {
      vesko_type t = vesko_param_get_type(q);
      sizes.push_back(instance_count(p, t));
      vesko_type_destroy(t);
      vesko_parameter_destroy(q);
    }
    vesko_param_iter_destroy(it);
    std::size_t total = 1;
    for (std::size_t s : sizes) total *= s;
    auto rules = kDistinct.find(domain);
    if (prune && rules != kDistinct.end()) {
      auto rule = rules->second.find(name);
      if (rule != rules->second.end()) {
        // Both parameters have one type of n values: n of every n * n pairs
        // are equal.
        const std::size_t n = sizes[rule->second.first];
        total = total / n * (n - 1);
      }
    }
    out[name] = total;
    vesko_action_destroy(a);
  }
  return out;
}

// Ground actions per lifted name: the ground name is "<lifted>_<n>".
std::map<std::string, std::size_t> ground_counts(
    vesko_problem g, const std::map<std::string, std::size_t>& lifted) {
  std::map<std::string, std::size_t> out;
  for (const auto& [name, n] : lifted) out[name] = 0;
  for (vesko_action a : actions_of(g)) {
    std::string name = vesko_action_get_name(a);
    vesko_action_destroy(a);
    const auto cut = name.rfind('_');
    EXPECT_NE(cut, std::string::npos) << name;
    const std::string base = name.substr(0, cut);
    EXPECT_TRUE(lifted.count(base)) << name;
    ++out[base];
  }
  return out;
}

TEST(GroundingCounts, SharedPddlInstances) {
  const bool all = std::getenv("VESKO_ALL_INSTANCES") != nullptr;
  const fs::path root = fs::path(VESKO_SHARED_DATA) / "pddl";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  std::vector<fs::path> domains;
  for (const auto& d : fs::directory_iterator(root))
    domains.push_back(d.path());
  std::sort(domains.begin(), domains.end());
  int checked = 0;
  for (const auto& dir : domains) {
    std::vector<fs::path> instances;
    for (const auto& f : fs::directory_iterator(dir))
      if (f.path().filename().string().rfind("instance-", 0) == 0)
        instances.push_back(f.path());
    std::sort(instances.begin(), instances.end());
    if (!all && instances.size() > 1) instances.resize(1);
    const std::string domain = dir.filename().string();
    for (const auto& instance : instances) {
      SCOPED_TRACE(instance.string());
      vesko_env env = vesko_env_new();
      vesko_env_set_boolean_option(env, "pddl", 1);
      vesko_problem p = vesko_parse_pddl(env, (dir / "domain.pddl").c_str(),
                                         instance.c_str());
      ASSERT_FALSE(vesko_problem_is_error(p)) << vesko_get_last_error_message();
      for (auto [fluents, prune] : {std::pair{0, 1}, {0, 0}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(fluents) + std::to_string(prune));
        auto expected = expected_counts(p, domain, prune == 1);
        vesko_problem g = vesko_problem_ground(p, fluents, prune);
        ASSERT_FALSE(vesko_problem_is_error(g))
            << vesko_get_last_error_message();
        EXPECT_EQ(ground_counts(g, expected), expected);
        vesko_problem_destroy(g);
      }
      vesko_problem_destroy(p);
      vesko_env_destroy(env);
      ++checked;
    }
  }
  EXPECT_GE(checked, 9);
}

}  // namespace
}  // namespace vesko::testing
