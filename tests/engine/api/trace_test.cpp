// The SMT-LIB 2 trace of calls made through the C interface, line by line,
// with the date masked; in the expected text {name} stands for the label
// of a term and {#name} for its identifier.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/dravik"

namespace {

using Terms = std::map<std::string, drvk_term>;
using Ids = std::map<std::string, std::size_t>;

struct Case {
  const char* name;
  const char* mode;
  std::vector<std::pair<const char*, const char*>> options;
  std::function<void(drvk_env, Terms&)> calls;
  const char* expected;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The trace of the case's calls; `ids` gets the identifiers of the terms
// the calls name.
std::string run(const Case& c, Ids& ids) {
  Terms terms;
  const std::string path = ::testing::TempDir() + "drvk_trace_case_" +
                           std::to_string(getpid()) + ".smt2";
  drvk_config cfg = drvk_create_config();
  EXPECT_EQ(drvk_set_option(cfg, "debug.api_call_trace", c.mode), 0);
  EXPECT_EQ(drvk_set_option(cfg, "debug.api_call_trace_filename", path.c_str()),
            0);
  for (const auto& [k, v] : c.options)
    EXPECT_EQ(drvk_set_option(cfg, k, v), 0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  c.calls(env, terms);
  for (const auto& [name, t] : terms) ids[name] = drvk_term_id(t);
  drvk_destroy_env(env);
  std::string text = read_file(path);
  std::remove(path.c_str());
  return text;
}

// The expected text with every {name} replaced by the label of that term.
std::string expand(const std::string& templ, const Ids& ids,
                   const std::string& prefix) {
  std::string out;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != '{') {
      out += templ[i];
      continue;
    }
    const std::size_t end = templ.find('}', i);
    const std::string name = templ.substr(i + 1, end - i - 1);
    if (name[0] == '#')
      out += std::to_string(ids.at(name.substr(1)));
    else
      out += prefix + std::to_string(ids.at(name));
    i = end;
  }
  return out;
}

// The trace without its date line, which must be there.
std::string mask_date(const std::string& text) {
  const std::string head = ";; Dravik API call trace\n;; generated on ";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  const std::size_t eol = text.find('\n', head.size());
  return ";; Dravik API call trace\n" + text.substr(eol + 1);
}

drvk_term int_const(drvk_env env, const char* name, Terms& terms) {
  drvk_decl d =
      drvk_declare_function(env, name, drvk_get_integer_type(env));
  return terms[name] = drvk_make_constant(env, d);
}

drvk_term bool_const(drvk_env env, const char* name, Terms& terms) {
  drvk_decl d = drvk_declare_function(env, name, drvk_get_bool_type(env));
  return terms[name] = drvk_make_constant(env, d);
}

int keep_going(drvk_term*, int, void*) { return 1; }

const std::pair<const char*, const char*> kNoDump{
    "debug.api_call_trace_dump_config", "false"};

TEST(CInterfaceTrace, LinesOfEachCommand) {
  const Case cases[] = {
      {"a formula asserted twice is defined once",
       "1",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_term x = int_const(env, "x", t);
         drvk_term y = int_const(env, "y", t);
         drvk_term le = t["le"] = drvk_make_leq(env, x, y);
         drvk_assert_formula(env, le);
         drvk_assert_formula(env, le);
         drvk_solve(env);
       },
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(declare-fun x () Int)\n"
       "(declare-fun y () Int)\n"
       "(define-fun {x} () Int x)\n"
       "(define-fun {y} () Int y)\n"
       "(define-fun {le} () Bool (<= {x} {y}))\n"
       "(assert {le})\n"
       "(assert {le})\n"
       "(check-sat)\n"},
      {"assumptions, all-sat lists and model values",
       "1",
       {kNoDump, {"model_generation", "true"}},
       [](drvk_env env, Terms& t) {
         drvk_term p = bool_const(env, "p", t);
         drvk_term q = bool_const(env, "q", t);
         drvk_term nq = drvk_make_not(env, q);
         drvk_term as[] = {p, nq};
         drvk_solve_with_assumptions(env, as, 2);
         drvk_get_model_value(env, p);
         drvk_all_sat(env, nullptr, 0, keep_going, nullptr);
         drvk_term imp[] = {p, q};
         drvk_all_sat(env, imp, 2, keep_going, nullptr);
       },
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(declare-fun p () Bool)\n"
       "(declare-fun q () Bool)\n"
       "(define-fun {p} () Bool p)\n"
       "(define-fun {q} () Bool q)\n"
       "(check-sat-assuming ({p} (not {q}) ))\n"
       "(get-value ({p}))\n"
       "(check-allsat ())\n"
       "(check-allsat ({p} {q} ))\n"},
      {"interpolation groups are named when they are left",
       "1",
       {kNoDump, {"interpolation", "true"}},
       [](drvk_env env, Terms& t) {
         drvk_term p = bool_const(env, "p", t);
         drvk_term np = t["np"] = drvk_make_not(env, p);
         int a = drvk_create_itp_group(env);
         int b = drvk_create_itp_group(env);
         drvk_set_itp_group(env, a);
         drvk_set_itp_group(env, a);
         drvk_assert_formula(env, p);
         drvk_set_itp_group(env, b);
         drvk_assert_formula(env, np);
         drvk_solve(env);
         int groups[] = {a, b};
         drvk_get_interpolant(env, groups, 2);
         drvk_reset_env(env);
       },
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(declare-fun p () Bool)\n"
       "(define-fun {p} () Bool p)\n"
       "(assert (! {p} :interpolation-group .g0))\n"
       "(assert (! true :interpolation-group .g0))\n"
       "(define-fun {np} () Bool (not {p}))\n"
       "(assert (! {np} :interpolation-group .g1))\n"
       "(check-sat)\n"
       "(get-interpolant (.g0 .g1))\n"
       "(reset-assertions)\n"},
      {"a prefix of labels is followed by the identifier",
       "1",
       {kNoDump, {"printer.defines_prefix", "d_"}},
       [](drvk_env env, Terms& t) {
         drvk_term p = bool_const(env, "p", t);
         drvk_assert_formula(env, p);
       },
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(declare-fun p () Bool)\n"
       "(define-fun {p} () Bool p)\n"
       "(assert {p})\n"},
      {"scoped declarations are forgotten with their level",
       "3",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_term x = int_const(env, "x", t);
         drvk_push_backtrack_point(env);
         drvk_term z = int_const(env, "z", t);
         drvk_term le = t["le"] = drvk_make_leq(env, x, z);
         drvk_assert_formula(env, le);
         drvk_pop_backtrack_point(env);
         drvk_assert_formula(env, le);
         drvk_reset_env(env);
         drvk_assert_formula(env, le);
       },
       ";; Dravik API call trace\n"
       "(declare-fun x () Int)\n"
       "(push 1)\n"
       "(declare-fun z () Int)\n"
       "(assert (let ((.def_{#le} (<= x z)))\n.def_{#le}))\n"
       "(pop 1)\n"
       "(declare-fun z () Int)\n"
       "(assert (let ((.def_{#le} (<= x z)))\n.def_{#le}))\n"
       "(reset-assertions)\n"
       "(assert (let ((.def_{#le} (<= x z)))\n.def_{#le}))\n"},
      {"a sort inside an array sort is declared before its first use",
       "1",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_term f = drvk_from_smtlib2(
             env,
             "(declare-sort U 0)(declare-fun a () (Array U Int))"
             "(declare-fun b () (Array U Int))(assert (= a b))");
         t["a"] = drvk_term_get_arg(f, 0);
         t["b"] = drvk_term_get_arg(f, 1);
         t["f"] = f;
         drvk_assert_formula(env, f);
       },
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(declare-sort |U| 0)\n"
       "(declare-fun a () (Array |U| Int))\n"
       "(declare-fun b () (Array |U| Int))\n"
       "(define-fun {a} () (Array |U| Int) a)\n"
       "(define-fun {b} () (Array |U| Int) b)\n"
       "(define-fun {f} () Bool (= {a} {b}))\n"
       "(assert {f})\n"},
      {"global declarations are never written again",
       "1",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_push_backtrack_point(env);
         drvk_term z = int_const(env, "z", t);
         drvk_pop_backtrack_point(env);
         drvk_term one = t["one"] = drvk_make_number(env, "1");
         drvk_term le = t["le"] = drvk_make_leq(env, z, one);
         drvk_assert_formula(env, le);
       },
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(push 1)\n"
       "(declare-fun z () Int)\n"
       "(pop 1)\n"
       "(define-fun {z} () Int z)\n"
       "(define-fun {one} () Int 1)\n"
       "(define-fun {le} () Bool (<= {z} {one}))\n"
       "(assert {le})\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ids ids;
    const std::string got = mask_date(run(c, ids));
    std::string prefix = ".";
    for (const auto& [k, v] : c.options)
      if (std::string(k) == "printer.defines_prefix") prefix = v;
    EXPECT_EQ(got, expand(c.expected, ids, prefix));
  }
}

// The configuration heads the trace, as SMT-LIB strings (a quote doubled),
// without the tracing options, and ends with an empty line.
TEST(CInterfaceTrace, ConfigurationDump) {
  Ids ids;
  const Case c{"dump", "1", {{"printer.defines_prefix", "a\"b"}},
               [](drvk_env, Terms&) {}, ""};
  const std::string got = mask_date(run(c, ids));
  EXPECT_NE(got.find("(set-option :config \"printer.defines_prefix=a\"\"b\")\n"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("(set-option :config \"verbosity=0\")\n"),
            std::string::npos)
      << got;
  EXPECT_EQ(got.find("api_call_trace"), std::string::npos) << got;
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.substr(got.size() - 3), ")\n\n");
}

}  // namespace

namespace {

// An error inside the tracer leaves the traced call alone: the trace ends
// with a comment saying so and records nothing more.
TEST(CInterfaceTrace, ErrorInsideTheTracerStopsTracingOnly) {
  Ids ids;
  const Case c{
      "quantifier in scoped mode",
      "3",
      {kNoDump},
      [](drvk_env env, Terms& t) {
        drvk_term y = int_const(env, "y", t);
        drvk_term x = drvk_make_variable(env, "x", drvk_get_integer_type(env));
        drvk_term all = drvk_make_forall(env, x, drvk_make_leq(env, x, y));
        EXPECT_EQ(drvk_assert_formula(env, all), 0)
            << drvk_last_error_message(env);
        EXPECT_EQ(drvk_push_backtrack_point(env), 0);
        EXPECT_EQ(drvk_pop_backtrack_point(env), 0);
      },
      ""};
  const std::string got = mask_date(run(c, ids));
  EXPECT_EQ(got,
            ";; Dravik API call trace\n"
            "(declare-fun y () Int)\n"
            "; API call tracing disabled after an error: printing without "
            "use-defines is not supported for quantified formulas\n");
}

// A trace file that cannot be opened leaves the environment untraced and
// working.
TEST(CInterfaceTrace, UnopenableFileDisablesTracing) {
  drvk_config cfg = drvk_create_config();
  ASSERT_EQ(drvk_set_option(cfg, "debug.api_call_trace", "1"), 0);
  ASSERT_EQ(drvk_set_option(cfg, "debug.api_call_trace_filename",
                            "/nonexistent-dir/trace.smt2"),
            0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  ASSERT_FALSE(DRVK_ERROR_ENV(env));
  Terms t;
  EXPECT_EQ(drvk_assert_formula(env, bool_const(env, "p", t)), 0);
  EXPECT_EQ(drvk_solve(env), DRVK_SAT);
  drvk_destroy_env(env);
}

}  // namespace
