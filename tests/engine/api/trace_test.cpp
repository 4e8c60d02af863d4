// The SMT-LIB 2 trace of calls made through the C interface, line by line,
// with the date masked; in the expected text {name} stands for the label
// of a term, {#name} for its identifier and {@name} for the identifier of
// its head symbol.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/dravik"
#include "engine/api/sorvane"
#include "engine/config/configuration.h"
#include "engine/smtlib/optcapitracer.h"
#include "engine/smtlib/optsmtlib2apitracer.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/api/replay.h"

namespace {

using Terms = std::map<std::string, drvk_term>;
using Ids = std::map<std::string, std::size_t>;

// One traced scenario. run applies mode and options to a configuration, makes the calls and
// returns the trace text; the test then compares it with expected after expand has put in the real
// identifiers. Mode "1" gives SMT-LIB 2 with a labelled define-fun for the terms, "2" gives a C
// program and "3" gives SMT-LIB 2 with scoped declarations and let terms. Tests that examine the
// text themselves leave expected empty. optimising comes last with a default, so that plain cases
// can omit it.
struct Case {
  const char* name;
  const char* mode;
  std::vector<std::pair<const char*, const char*>> options;
  // Receives the live environment and a map to fill. A term that expected refers to by name has to
  // be stored in that map, because run derives the identifiers from it and expand looks them up
  // there.
  std::function<void(drvk_env, Terms&)> calls;
  const char* expected;
  bool optimising = false;
};

// A file that cannot be opened yields an empty string, not an error; the heading checks in
// mask_date and c_body then fail on it.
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
  // The process id keeps test processes that run at the same time from sharing a file. Cases
  // within one process reuse the path, which works because run removes the file before it returns.
  const std::string path = ::testing::TempDir() + "drvk_trace_case_" +
                           std::to_string(getpid()) + ".smt2";
  drvk_config cfg = drvk_create_config();
  EXPECT_EQ(drvk_set_option(cfg, "debug.api_call_trace", c.mode), 0);
  EXPECT_EQ(drvk_set_option(cfg, "debug.api_call_trace_filename", path.c_str()),
            0);
  // The case's own options go in after the two tracing options, and each must be accepted: a
  // mistyped option name fails here and not as a puzzling difference in the trace.
  for (const auto& [k, v] : c.options) EXPECT_EQ(drvk_set_option(cfg, k, v), 0);
  drvk_env env = c.optimising ? drvk_create_opt_env(cfg) : drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  c.calls(env, terms);
  // Identifiers are read while the environment still exists, since the handles mean nothing once
  // it is destroyed. Each term gives two entries: "x" holds the identifier of the term and "@x"
  // that of its head symbol. The two numbers are independent, so expected texts must pick the
  // right one.
  for (const auto& [name, t] : terms) {
    ids[name] = drvk_term_id(t);
    ids["@" + name] = drvk_decl_id(drvk_term_get_decl(t));
  }
  // The environment is destroyed before the file is read, so that the trace is complete by then;
  // for a C program this includes the closing lines that c_body insists on.
  drvk_destroy_env(env);
  std::string text = read_file(path);
  std::remove(path.c_str());
  return text;
}

// The expected text with every {name} replaced by the label of that term;
// other braces (a name is lower case) are themselves.
std::string expand(const std::string& templ, const Ids& ids,
                   const std::string& prefix) {
  // Scans the template once from left to right and copies whatever is not a placeholder. Inserted
  // numbers go straight to the output and are not scanned again.
  std::string out;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    const std::size_t end = templ.find('}', i);
    // Steps over an optional # or @ marker, so that the test below looks at the bare name only.
    std::size_t from = i + 1;
    if (from < templ.size() && (templ[from] == '#' || templ[from] == '@'))
      ++from;
    // A brace opens a placeholder only if a non-empty run of lower-case letters, digits and
    // underscores reaches exactly to the next closing brace. For "{#le}" at i = 0, end is 4, from
    // is 2 and the first character outside the set is at 4, so it matches. The C text "{NULL}"
    // stops at N and "{\n" stops at the newline, so both are copied as they are.
    const bool placeholder =
        templ[i] == '{' && end != std::string::npos && end > from &&
        templ.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_",
                                from) == end;
    if (!placeholder) {
      out += templ[i];
      continue;
    }
    // The name still carries its marker here. The # is cut off before the lookup, while the @
    // stays because run stored head symbols under keys that begin with it. If x has identifier 12,
    // {#x} becomes 12 and {x} with the prefix "." becomes .12. A name that the case did not record
    // makes at throw, which fails the test.
    const std::string name = templ.substr(i + 1, end - i - 1);
    if (name[0] == '#')
      out += std::to_string(ids.at(name.substr(1)));
    else if (name[0] == '@')
      out += std::to_string(ids.at(name));
    else
      out += prefix + std::to_string(ids.at(name));
    // Continues at the closing brace; the loop's own increment then moves past it.
    i = end;
  }
  return out;
}

// The trace without its date line, which must be there.
std::string mask_date(const std::string& text) {
  // The date itself is not compared, only the text in front of it. The first heading line is put
  // back below, so expected texts begin with that line and have no date line.
  const std::string head = ";; Dravik API call trace\n;; generated on ";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  // Should no newline follow the heading, eol + 1 wraps round to 0 and the whole text is returned,
  // so the caller's comparison shows what was really written.
  const std::size_t eol = text.find('\n', head.size());
  return ";; Dravik API call trace\n" + text.substr(eol + 1);
}

// Declares a symbol of integer type, makes its constant and records the constant under the
// symbol's own name. Expected texts can therefore write {x}, {#x} or {@x} without further
// bookkeeping in the case. Calling it twice with one name overwrites the entry.
drvk_term int_const(drvk_env env, const char* name, Terms& terms) {
  drvk_decl d = drvk_declare_function(env, name, drvk_get_integer_type(env));
  return terms[name] = drvk_make_constant(env, d);
}

// The Boolean counterpart of int_const, with the same recording under the symbol's name.
drvk_term bool_const(drvk_env env, const char* name, Terms& terms) {
  drvk_decl d = drvk_declare_function(env, name, drvk_get_bool_type(env));
  return terms[name] = drvk_make_constant(env, d);
}

// Callback for the all-sat calls. It ignores the model and returns 1, the same value that
// allsat_callback in the generated C program returns.
int keep_going(drvk_term*, int, void*) { return 1; }

// Suppresses the configuration dump. Without it an expected text would have to list the engine's
// option values, and in a C trace the body of set_config would no longer match kCHead.
const std::pair<const char*, const char*> kNoDump{
    "debug.api_call_trace_dump_config", "false"};

TEST(CInterfaceTrace, LinesOfEachCommand) {
  // Each expected text is the complete trace apart from the date line, so an extra line fails a
  // case just as a lost one does. The order matters as well: sorts come before symbols, and
  // symbols and subterms before the definitions that use them.
  const Case cases[] = {
      {"a formula asserted twice is defined once",
       "1",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_term x = int_const(env, "x", t);
         drvk_term y = int_const(env, "y", t);
         drvk_term le = t["le"] = drvk_make_leq(env, x, y);
         drvk_assert_formula(env, le);
         // The second assertion reuses the label: the expected text has one define-fun for the
         // formula and two assert lines that name it.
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
         // The negated assumption is not recorded in the map because it gets no label: in the list
         // it is written in place as (not {q}). Compare the interpolation case below, where an
         // asserted negation is defined like other formulas.
         drvk_term nq = drvk_make_not(env, q);
         drvk_term as[] = {p, nq};
         drvk_solve_with_assumptions(env, as, 2);
         drvk_get_model_value(env, p);
         // A null list with count 0 has to come out as an empty pair of parentheses, so that the
         // command keeps its argument.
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
         // Creating groups and entering the first one write nothing, and neither does setting the
         // group that is already current. The group appears only as an annotation on the
         // assertions made in it.
         drvk_set_itp_group(env, a);
         drvk_assert_formula(env, p);
         // Moving from a to b writes (assert (! true :interpolation-group .g0)). That line
         // therefore stands between the assertion of p and the definition of np, and later
         // assertions carry .g1.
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
         // The printed label is the option's value followed directly by the identifier: with
         // identifier 12 the constant is d_12 instead of .12. The loop at the end of this test
         // passes the same prefix to expand.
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
         // z was declared inside the level that ends here, so the trace must forget it. The next
         // assertion of le then declares z again, but not x, which was declared before the push.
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
         // The symbols come from a parsed script and not from declare calls. Their sort U occurs
         // only as the index of an array sort, so the tracer has to look inside the array sort to
         // find what to declare first.
         drvk_term f = drvk_from_smtlib2(
             env,
             "(declare-sort U 0)(declare-fun a () (Array U Int))"
             "(declare-fun b () (Array U Int))(assert (= a b))");
         // The parsed formula is the equality (= a b), so its arguments 0 and 1 are the constants
         // a and b. Their handles are fetched this way because the script, not the case, created
         // them.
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
      {"a declared symbol comes after the sorts of its type",
       "1",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_type u = drvk_get_simple_type(env, "U");
         drvk_type args[] = {u};
         // f is never applied to anything, yet its declaration is expected in the trace. It is
         // also the first symbol that needs U, so the sort is declared ahead of f, and c then
         // relies on that one declaration.
         drvk_declare_function(
             env, "f",
             drvk_get_function_type(env, args, 1, drvk_get_integer_type(env)));
         drvk_decl c = drvk_declare_function(env, "c", u);
         t["c"] = drvk_make_constant(env, c);
         drvk_get_model_value(env, t["c"]);
       },
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(declare-sort |U| 0)\n"
       "(declare-fun f (|U|) Int)\n"
       "(declare-fun c () |U|)\n"
       "(define-fun {c} () |U| c)\n"
       "(get-value ({c}))\n"},
      {"global declarations are never written again",
       "1",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_push_backtrack_point(env);
         drvk_term z = int_const(env, "z", t);
         // With global declarations z outlives the level it was declared in, so no second
         // declare-fun follows the pop. The label of z is defined only after the pop, when the
         // assertion first needs it; making the constant did not write it.
         drvk_pop_backtrack_point(env);
         // Numerals get a label of their own in this mode, hence the entry for "one" and its
         // define-fun line.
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
    // The default label prefix is a dot. A case that sets printer.defines_prefix replaces it, so
    // the placeholders follow the option that the case itself chose.
    std::string prefix = ".";
    for (const auto& [k, v] : c.options)
      if (std::string(k) == "printer.defines_prefix") prefix = v;
    EXPECT_EQ(got, expand(c.expected, ids, prefix));
  }
}

// The trace refers to each term it defined for its whole life: a collection
// while tracing frees none, so no later term takes an identifier (and a
// label) of the trace.
TEST(CInterfaceTrace, CollectionFreesNoTracedTerm) {
  // The case builds one term before a collection and another after it. If the collection freed the
  // first, the second could be given its identifier, and one label would stand for two different
  // terms. The test inspects the text itself, so expected is empty.
  const Case c{"", "1", {kNoDump}, [](drvk_env env, Terms& t) {
                 drvk_term x = int_const(env, "x", t);
                 drvk_assert_formula(
                     env, drvk_make_leq(env, x, drvk_make_number(env, "3")));
                 EXPECT_EQ(drvk_solve(env), DRVK_SAT);
                 drvk_term a = t["a"] =
                     drvk_make_plus(env, x, drvk_make_number(env, "7"));
                 // This query is here to make the tracer define a label for a, which no assertion
                 // mentions. From then on the trace refers to the term; the value returned is not
                 // used.
                 drvk_get_model_value(env, a);
                 // Passing no terms to protect (null and 0) means that nothing on the caller's
                 // side asks for a to survive the collection.
                 EXPECT_EQ(drvk_gc_env(env, nullptr, 0), 0);
                 drvk_term b = t["b"] =
                     drvk_make_leq(env, x, drvk_make_number(env, "5"));
                 drvk_assert_formula(env, b);
               },
               ""};
  Ids ids;
  const std::string text = run(c, ids);
  EXPECT_NE(ids.at("a"), ids.at("b"));
  // The blank after the identifier keeps a short number from matching the start of a longer one:
  // ".12 " is not found in ".123 ".
  EXPECT_NE(text.find("(define-fun ." + std::to_string(ids.at("a")) + " "),
            std::string::npos)
      << text;
  // Equal first and last positions mean that the label of b is not defined twice, as it would be
  // if b had taken over the label of an earlier term.
  EXPECT_EQ(text.find("(define-fun ." + std::to_string(ids.at("b")) + " "),
            text.rfind("(define-fun ." + std::to_string(ids.at("b")) + " "))
      << text;
}

// The configuration heads the trace, as SMT-LIB strings (a quote doubled),
// without the tracing options, and ends with an empty line.
TEST(CInterfaceTrace, ConfigurationDump) {
  Ids ids;
  // kNoDump is left out on purpose, so the dump is written. No calls are made, so the
  // configuration is all that follows the heading.
  const Case c{"dump",
               "1",
               {{"printer.defines_prefix", "a\"b"}},
               [](drvk_env, Terms&) {},
               ""};
  const std::string got = mask_date(run(c, ids));
  // The value is the three characters a"b. Inside an SMT-LIB string the quote is doubled, which
  // gives a""b; the backslashes here belong to the C++ literal alone.
  EXPECT_NE(
      got.find("(set-option :config \"printer.defines_prefix=a\"\"b\")\n"),
      std::string::npos)
      << got;
  // The case never sets verbosity, so finding it shows that the dump also lists options left at
  // their defaults.
  EXPECT_NE(got.find("(set-option :config \"verbosity=0\")\n"),
            std::string::npos)
      << got;
  // This substring is common to the names of the tracing options set in run, so one search covers
  // both the mode and the file name.
  EXPECT_EQ(got.find("api_call_trace"), std::string::npos) << got;
  // Guards the next line: with fewer than three characters, size() - 3 would wrap round and substr
  // would throw.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.substr(got.size() - 3), ")\n\n");
}

// In a C trace the options are C strings, set in set_config.
TEST(CInterfaceTrace, ConfigurationOfACProgram) {
  Ids ids;
  // The value ends in a backslash and contains a quote, the two characters that need escaping in a
  // C string literal. c_body cannot be used on this trace, because kCHead expects set_config to be
  // empty.
  const Case c{"dump",
               "2",
               {{"printer.defines_prefix", "a\"b\\"}},
               [](drvk_env, Terms&) {},
               ""};
  const std::string got = run(c, ids);
  const std::size_t from = got.find("static void set_config(drvk_config cfg)");
  const std::size_t to = got.find("static void get_model");
  // If set_config is not found, from is npos and cannot be below to, so the test stops here
  // instead of calling substr with an impossible position.
  ASSERT_LT(from, to) << got;
  const std::string set = got.substr(from, to - from);
  EXPECT_NE(set.find("    drvk_set_option(cfg, \"printer.defines_prefix\", "
                     "\"a\\\"b\\\\\");\n"),
            std::string::npos)
      << set;
  EXPECT_NE(set.find("    drvk_set_option(cfg, \"verbosity\", \"0\");\n"),
            std::string::npos)
      << set;
  EXPECT_EQ(set.find("api_call_trace"), std::string::npos) << set;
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
        // y is declared before the failure. Its declaration is expected ahead of the closing
        // comment, so lines already written stay in the trace.
        drvk_term y = int_const(env, "y", t);
        drvk_term x = drvk_make_variable(env, "x", drvk_get_integer_type(env));
        // Mode "3" prints terms without define-fun labels, and the tracer reports that it cannot
        // do this for quantified formulas. Asserting this formula is therefore a dependable way to
        // raise an error inside the tracer.
        drvk_term all = drvk_make_forall(env, x, drvk_make_leq(env, x, y));
        EXPECT_EQ(drvk_assert_formula(env, all), 0)
            << drvk_last_error_message(env);
        // These calls must succeed, yet the expected text has no (push 1) or (pop 1), which shows
        // that tracing has really stopped.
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
  // Setting the file name must succeed although the directory is not expected to exist. The
  // trouble with the path must not show as an error of the environment created below either.
  ASSERT_EQ(drvk_set_option(cfg, "debug.api_call_trace_filename",
                            "/nonexistent-dir/trace.smt2"),
            0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  ASSERT_FALSE(DRVK_ERROR_ENV(env));
  Terms t;
  // A lone Boolean constant can be made true, so DRVK_SAT is the only right answer, and getting it
  // shows that the untraced environment still solves.
  EXPECT_EQ(drvk_assert_formula(env, bool_const(env, "p", t)), 0);
  EXPECT_EQ(drvk_solve(env), DRVK_SAT);
  drvk_destroy_env(env);
}

}  // namespace

namespace {

// The text that every C trace must begin with after its two heading comments, compared character
// by character in c_body. It includes an empty set_config, so the cases that use it switch the
// configuration dump off. The program creates an optimising environment even when the traced one
// was plain. tps, args and important start as NULL because the generated lines free the previous
// array before allocating the next.
const char kCHead[] =
    "#include <stdio.h>\n"
    "#include <stdlib.h>\n"
    "#include <assert.h>\n"
    "#include <gmp.h>\n"
    "#include \"engine/api/dravik\"\n"
    "#include \"engine/api/sorvane\"\n"
    "\n"
    "static int allsat_callback(drvk_term *model, int size, void *user_data)\n"
    "{\n"
    "    static int numcalls = 0;\n"
    "    int i;\n"
    "    FILE *out = (FILE *)user_data;\n"
    "    fprintf(out, \"allsat_callback(%d): \", ++numcalls);\n"
    "    for (i = 0; i < size; ++i) {\n"
    "        fprintf(out, \"%lu \", (unsigned long)drvk_term_id(model[i]));\n"
    "    }\n"
    "    fprintf(out, \"\\n\");\n"
    "    fflush(out);\n"
    "    return 1;\n"
    "}\n"
    "\n"
    "static void set_config(drvk_config cfg)\n"
    "{\n"
    "    /* set config settings here */\n"
    "}\n"
    "\n"
    "static void get_model(drvk_env env)\n"
    "{\n"
    "    drvk_model_iterator it = drvk_create_model_iterator(env);\n"
    "    assert(!DRVK_ERROR_MODEL_ITERATOR(it));\n"
    "    while (drvk_model_iterator_has_next(it)) {\n"
    "        drvk_term t, v;\n"
    "        int res;\n"
    "        res = drvk_model_iterator_next(it, &t, &v);\n"
    "        assert(res == 0);\n"
    "    }\n"
    "    drvk_destroy_model_iterator(it);\n"
    "}\n"
    "\n"
    "static void print_result(FILE *out, drvk_result res)\n"
    "{\n"
    "    switch (res) {\n"
    "    case DRVK_SAT: fprintf(out, \"sat\\n\"); break;\n"
    "    case DRVK_UNSAT: fprintf(out, \"unsat\\n\"); break;\n"
    "    default: fprintf(out, \"unknown\\n\"); break;\n"
    "    }\n"
    "    fflush(out);\n"
    "}\n"
    "\n"
    "int main(int argc, const char **argv)\n"
    "{\n"
    "    int res;\n"
    "    drvk_result status;\n"
    "    FILE *out;\n"
    "    mpz_t num;\n"
    "    drvk_type *tps;\n"
    "    drvk_term *args;\n"
    "    drvk_term *important;\n"
    "    drvk_config cfg;\n"
    "    drvk_env env;\n"
    "    drvk_term formula;\n"
    "    drvk_term val;\n"
    "\n"
    "    out = stdout;\n"
    "    mpz_init(num);\n"
    "    tps = NULL;\n"
    "    args = NULL;\n"
    "    important = NULL;\n"
    "\n"
    "    cfg = drvk_create_config();\n"
    "    set_config(cfg);\n"
    "    env = drvk_create_opt_env(cfg);\n"
    "    drvk_destroy_config(cfg);\n"
    "\n";

// The closing text of a C trace. The three tests for NULL cover programs that never allocated an
// array. It must also follow a trace that broke off after an error, so that the file remains a
// whole program.
const char kCFoot[] =
    "    if (tps) { free(tps); }\n"
    "    if (args) { free(args); }\n"
    "    if (important) { free(important); }\n"
    "    drvk_destroy_env(env);\n"
    "    mpz_clear(num);\n"
    "    return 0;\n"
    "}\n";

// The body of `main` between the creation and the destruction of the
// environment; the date line must be there, the rest of the program is
// the fixed head and end (without configuration).
std::string c_body(const std::string& text) {
  // The generation date stands in the second comment, so the comparison ends just before it, and
  // the next line drops everything up to the end of that line. The checks here are EXPECT and not
  // ASSERT because gtest allows fatal assertions only in functions that return void.
  const std::string first = "/* C API trace generated by Dravik */\n/* on ";
  EXPECT_EQ(text.compare(0, first.size(), first), 0) << text;
  std::string rest = text.substr(text.find('\n', first.size()) + 1);
  const std::string head = kCHead, foot = kCFoot;
  EXPECT_EQ(rest.compare(0, head.size(), head), 0) << rest;
  // Requires room for the head and the foot side by side. Otherwise one stretch of text could
  // satisfy both comparisons while nothing was left for a body.
  EXPECT_GE(rest.size(), head.size() + foot.size());
  EXPECT_EQ(rest.substr(rest.size() - foot.size()), foot) << rest;
  return rest.substr(head.size(), rest.size() - head.size() - foot.size());
}

// The five lines and the blank line that asserting an already built term adds to a C trace. The
// argument must be a string literal, since it is joined to its neighbours at compile time:
// ASSERT_LINES("le") begins with formula = t{#le}; and still has to pass through expand.
#define ASSERT_LINES(v)                            \
  "    formula = t{#" v                            \
  "};\n"                                           \
  "    assert(!DRVK_ERROR_TERM(formula));\n"       \
  "    res = drvk_assert_formula(env, formula);\n" \
  "    assert(res == 0);\n"                        \
  "\n"

// The C counterpart of the SMT-LIB 2 table above. Terms and declarations are numbered with real
// identifiers and use placeholders, whereas the tp numbers of types are written out. A change in
// the order or number of types that the tracer names therefore shows up as a difference.
TEST(CInterfaceTrace, CProgramLinesOfEachCall) {
  const Case cases[] = {
      {"a Boolean constant asserted and checked",
       "2",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_assert_formula(env, bool_const(env, "a", t));
         drvk_solve(env);
       },
       "    drvk_type tp1 = drvk_get_bool_type(env);\n"
       "    drvk_decl d{@a} = drvk_declare_function(env, \"a\", tp1);\n"
       "    drvk_term t{#a} = drvk_make_constant(env, d{@a});\n" ASSERT_LINES(
           "a") "    status = drvk_solve(env);\n"
                "    print_result(out, status);\n"
                "\n"},
      {"numbers; a formula asserted twice is built once",
       "2",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_term x = int_const(env, "x", t);
         drvk_term n = t["n"] = drvk_make_number(env, "-3");
         drvk_term le = t["le"] = drvk_make_leq(env, x, n);
         drvk_assert_formula(env, le);
         // The second assertion repeats the lines of ASSERT_LINES but not the statements that
         // build x, n and le, since those variables already exist in main.
         drvk_assert_formula(env, le);
         // The terms are recorded inside the call because the expected text needs their
         // identifiers. Together with -3 above, the two queries cover a negative, a fractional and
         // a bit-vector numeral, the last with its width 8 and base 10.
         drvk_get_model_value(env, t["h"] = drvk_make_number(env, "1/2"));
         drvk_get_model_value(env,
                              t["b"] = drvk_make_bv_number(env, "5", 8, 10));
       },
       "    drvk_type tp1 = drvk_get_integer_type(env);\n"
       "    drvk_decl d{@x} = drvk_declare_function(env, \"x\", tp1);\n"
       "    drvk_term t{#x} = drvk_make_constant(env, d{@x});\n"
       "    drvk_term t{#n} = drvk_make_number(env, \"-3\");\n"
       "    drvk_term t{#le} = drvk_make_leq(env, t{#x}, "
       "t{#n});\n" ASSERT_LINES("le") ASSERT_LINES(
           "le") "    drvk_term t{#h} = drvk_make_number(env, \"1/2\");\n"
                 "    val = drvk_get_model_value(env, t{#h});\n"
                 "    assert(!DRVK_ERROR_TERM(val));\n"
                 "\n"
                 "    drvk_term t{#b} = drvk_make_bv_number(env, \"5\", 8, "
                 "10);\n"
                 "    val = drvk_get_model_value(env, t{#b});\n"
                 "    assert(!DRVK_ERROR_TERM(val));\n"
                 "\n"},
      {"array and function types name their components first",
       "2",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_type i = drvk_get_integer_type(env);
         drvk_type arr =
             drvk_get_array_type(env, i, drvk_get_rational_type(env));
         // The element and index types are expected first, as tp2 (rational) and tp3 (integer),
         // and then tp4, which is built from both.
         t["a"] = drvk_make_constant(env, drvk_declare_function(env, "a", arr));
         // Integer already has the name tp3 from the array type, so the function type uses tp3 as
         // its argument and its result, and no further line names it.
         drvk_type ii = drvk_get_function_type(env, &i, 1, i);
         drvk_term x = drvk_make_number(env, "7");
         t["f"] =
             drvk_make_uf(env, drvk_declare_function(env, "q\"\\", ii), &x);
       },
       "    drvk_type tp2 = drvk_get_rational_type(env);\n"
       "    drvk_type tp3 = drvk_get_integer_type(env);\n"
       "    drvk_type tp4 = drvk_get_array_type(env, tp3, tp2);\n"
       "    drvk_decl d{@a} = drvk_declare_function(env, \"a\", tp4);\n"
       "    if (tps) { free(tps); }\n"
       "    tps = (drvk_type *)malloc(sizeof(drvk_type) * 1);\n"
       "    tps[0] = tp3;\n"
       "    drvk_type tp5 = drvk_get_function_type(env, tps, 1, tp3);\n"
       "    drvk_decl d{@f} = drvk_declare_function(env, \"q\\\"\\\\\", "
       "tp5);\n"},
      {"a function type over an unnamed type names it once",
       "2",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_type i = drvk_get_integer_type(env);
         // Integer has no name yet and occurs twice in this type, as argument and as result. A
         // tracer that named each occurrence would write two lines; the expected text has the one
         // for tp2.
         drvk_type ii = drvk_get_function_type(env, &i, 1, i);
         drvk_term x = t["x"] = drvk_make_number(env, "7");
         drvk_term fx = t["fx"] =
             drvk_make_uf(env, drvk_declare_function(env, "f", ii), &x);
         // x is both the argument of f and the right side of the equality, yet it is built once,
         // before the args array that refers to it.
         drvk_assert_formula(env, t["eq"] = drvk_make_equal(env, fx, x));
       },
       "    drvk_type tp2 = drvk_get_integer_type(env);\n"
       "    if (tps) { free(tps); }\n"
       "    tps = (drvk_type *)malloc(sizeof(drvk_type) * 1);\n"
       "    tps[0] = tp2;\n"
       "    drvk_type tp3 = drvk_get_function_type(env, tps, 1, tp2);\n"
       "    drvk_decl d{@fx} = drvk_declare_function(env, \"f\", tp3);\n"
       "    drvk_term t{#x} = drvk_make_number(env, \"7\");\n"
       "    if (args) { free(args); }\n"
       "    args = (drvk_term *)malloc(sizeof(drvk_term) * 1);\n"
       "    args[0] = t{#x};\n"
       "    drvk_term t{#fx} = drvk_make_uf(env, d{@fx}, args);\n"
       "    drvk_term t{#eq} = drvk_make_equal(env, t{#fx}, "
       "t{#x});\n" ASSERT_LINES("eq")},
      {"backtracking, groups, cores, assumptions, models and all-sat",
       "2",
       {kNoDump, {"model_generation", "true"}, {"interpolation", "true"}},
       [](drvk_env env, Terms& t) {
         drvk_term p = bool_const(env, "p", t);
         drvk_term q = bool_const(env, "q", t);
         drvk_push_backtrack_point(env);
         drvk_pop_backtrack_point(env);
         int a = drvk_create_itp_group(env);
         drvk_set_itp_group(env, a);
         // The expected program writes groups as plain numbers: a is 0 and a + 1 is 1, an
         // identifier that no create call in this case returned. The trace records the call with
         // the numbers it was given, and the result is not examined.
         int groups[] = {a, a + 1};
         // A count of 0 still gives a complete block with an empty array; the entries of groups
         // must not leak into it.
         drvk_get_interpolant(env, groups, 0);
         drvk_get_interpolant(env, groups, 2);
         size_t n = 0;
         // Neither the core nor the assumptions are looked at here, only the lines that the
         // queries add. The returned arrays are released with drvk_free, just as in the generated
         // blocks.
         drvk_free(drvk_get_unsat_core(env, &n));
         drvk_free(drvk_get_unsat_assumptions(env, &n));
         drvk_term as[] = {p, drvk_make_not(env, q)};
         // With a count of 0 the terms in the array are ignored, so t{#p} and t{#q} are not built
         // yet. They appear ahead of the next call, the first to use them, although p and q were
         // declared at the very start.
         drvk_solve_with_assumptions(env, as, 0);
         drvk_solve_with_assumptions(env, as, 2);
         // Creating the iterator is what the trace records, as a call of the fixed helper
         // get_model. Destroying it adds no line, because the helper destroys its own iterator.
         drvk_destroy_model_iterator(drvk_create_model_iterator(env));
         // A count of 1 takes p alone from the array. The caller's callback cannot be carried over
         // into another program, so the trace passes allsat_callback and the output stream in
         // place of keep_going and the null pointer.
         drvk_all_sat(env, as, 1, keep_going, nullptr);
         drvk_reset_env(env);
       },
       "    drvk_type tp1 = drvk_get_bool_type(env);\n"
       "    drvk_decl d{@p} = drvk_declare_function(env, \"p\", tp1);\n"
       "    drvk_decl d{@q} = drvk_declare_function(env, \"q\", tp1);\n"
       "    res = drvk_push_backtrack_point(env);\n"
       "    assert(res == 0);\n"
       "\n"
       "    res = drvk_pop_backtrack_point(env);\n"
       "    assert(res == 0);\n"
       "\n"
       "    res = drvk_create_itp_group(env);\n"
       "    assert(res >= 0);\n"
       "\n"
       "    res = drvk_set_itp_group(env, 0);\n"
       "    assert(res == 0);\n"
       "\n"
       "    {\n"
       "        int groups_of_a[0] = {\n"
       "        };\n"
       "        drvk_term itp = drvk_get_interpolant(env, groups_of_a, 0);\n"
       "        assert(!DRVK_ERROR_TERM(itp));\n"
       "    }\n"
       "\n"
       "    {\n"
       "        int groups_of_a[2] = {\n"
       "            0,\n"
       "            1\n"
       "        };\n"
       "        drvk_term itp = drvk_get_interpolant(env, groups_of_a, 2);\n"
       "        assert(!DRVK_ERROR_TERM(itp));\n"
       "    }\n"
       "\n"
       "    {\n"
       "        drvk_term *unsatcore;\n"
       "        size_t core_size;\n"
       "        unsatcore = drvk_get_unsat_core(env, &core_size);\n"
       "        assert(unsatcore != NULL);\n"
       "        drvk_free(unsatcore);\n"
       "    }\n"
       "\n"
       "    {\n"
       "        drvk_term *unsat_assumptions;\n"
       "        size_t assumps_size;\n"
       "        unsat_assumptions = drvk_get_unsat_assumptions(env, "
       "&assumps_size);\n"
       "        assert(unsat_assumptions != NULL);\n"
       "        drvk_free(unsat_assumptions);\n"
       "    }\n"
       "\n"
       "    if (important) { free(important); }\n"
       "    important = (drvk_term *)malloc(sizeof(drvk_term) * 0);\n"
       "    status = drvk_solve_with_assumptions(env, important, 0);\n"
       "    print_result(out, status);\n"
       "\n"
       "    drvk_term t{#p} = drvk_make_constant(env, d{@p});\n"
       "    drvk_term t{#q} = drvk_make_constant(env, d{@q});\n"
       "    if (important) { free(important); }\n"
       "    important = (drvk_term *)malloc(sizeof(drvk_term) * 2);\n"
       "    important[0] = t{#p};\n"
       "    important[1] = drvk_make_not(env, t{#q});\n"
       "    status = drvk_solve_with_assumptions(env, important, 2);\n"
       "    print_result(out, status);\n"
       "\n"
       "    get_model(env);\n"
       "\n"
       "    if (important) { free(important); }\n"
       "    important = (drvk_term *)malloc(sizeof(drvk_term) * 1);\n"
       "    important[0] = t{#p};\n"
       "    res = drvk_all_sat(env, important, 1, "
       "(drvk_all_sat_model_callback)allsat_callback, out);\n"
       "    assert(res != -1);\n"
       "    if (res == 0) {\n"
       "        fprintf(out, \"unsat\\n\");\n"
       "    } else {\n"
       "        fprintf(out, \"sat\\n\");\n"
       "    }\n"
       "    fflush(out);\n"
       "\n"
       "    res = drvk_reset_env(env);\n"
       "    assert(res == 0);\n"
       "\n"},
      {"quantifiers, transcendental functions and floating point",
       "2",
       {kNoDump},
       [](drvk_env env, Terms& t) {
         drvk_term y = int_const(env, "y", t);
         // x is a variable for the quantifier and not a declared constant, so it is written with
         // drvk_make_variable and has no declaration line.
         drvk_term x = t["x"] =
             drvk_make_variable(env, "x", drvk_get_integer_type(env));
         drvk_term le = t["le"] = drvk_make_leq(env, x, y);
         drvk_assert_formula(env, t["all"] = drvk_make_forall(env, x, le));
         drvk_decl r =
             drvk_declare_function(env, "r", drvk_get_rational_type(env));
         drvk_term rt = t["r"] = drvk_make_constant(env, r);
         drvk_term pi = t["pi"] = drvk_make_pi(env);
         drvk_term e = t["e"] = drvk_make_exp(env, rt);
         drvk_assert_formula(env, t["lp"] = drvk_make_leq(env, e, pi));
         drvk_decl u =
             drvk_declare_function(env, "u", drvk_get_fp_type(env, 8, 23));
         drvk_term ut = t["u"] = drvk_make_constant(env, u);
         drvk_term rm = t["rm"] = drvk_make_fp_roundingmode_zero(env);
         drvk_term sum = t["sum"] = drvk_make_fp_plus(env, rm, ut, ut);
         // Infinity is expected as a numeral of its bit pattern: 8 exponent bits all set above 23
         // zero bits give 255 * 8388608 = 2139095040. The expected text therefore has
         // drvk_make_fp_bits_number where this code calls drvk_make_fp_plus_inf.
         drvk_term inf = t["inf"] = drvk_make_fp_plus_inf(env, 8, 23);
         // w is made before the comparison but needed only by the model query at the end. Its line
         // is expected after the assertion of lt, which shows that terms are written when a traced
         // call first uses them and not when they are created.
         drvk_term w = t["w"] = drvk_make_fp_to_sbv(env, 16, rm, sum);
         drvk_assert_formula(env, t["lt"] = drvk_make_fp_lt(env, sum, inf));
         drvk_get_model_value(env, w);
       },
       "    drvk_type tp1 = drvk_get_integer_type(env);\n"
       "    drvk_decl d{@y} = drvk_declare_function(env, \"y\", tp1);\n"
       "    drvk_term t{#y} = drvk_make_constant(env, d{@y});\n"
       "    drvk_term t{#x} = drvk_make_variable(env, \"x\", tp1);\n"
       "    drvk_term t{#le} = drvk_make_leq(env, t{#x}, t{#y});\n"
       "    drvk_term t{#all} = drvk_make_forall(env, t{#x}, "
       "t{#le});\n" ASSERT_LINES(
           "all") "    drvk_type tp2 = drvk_get_rational_type(env);\n"
                  "    drvk_decl d{@r} = drvk_declare_function(env, \"r\", "
                  "tp2);\n"
                  "    drvk_term t{#r} = drvk_make_constant(env, d{@r});\n"
                  "    drvk_term t{#pi} = drvk_make_pi(env);\n"
                  "    drvk_term t{#e} = drvk_make_exp(env, t{#r});\n"
                  "    drvk_term t{#lp} = drvk_make_leq(env, t{#e}, "
                  "t{#pi});\n" ASSERT_LINES(
                      "lp") "    drvk_type tp3 = drvk_get_fp_type(env, 8, "
                            "23);\n"
                            "    drvk_decl d{@u} = drvk_declare_function(env, "
                            "\"u\", tp3);\n"
                            "    drvk_term t{#u} = drvk_make_constant(env, "
                            "d{@u});\n"
                            "    drvk_term t{#rm} = "
                            "drvk_make_fp_roundingmode_zero(env);\n"
                            "    drvk_term t{#sum} = drvk_make_fp_plus(env, "
                            "t{#rm}, t{#u}, "
                            "t{#u});\n"
                            "    drvk_term t{#inf} = "
                            "drvk_make_fp_bits_number(env, \"2139095040\", "
                            "8, 23);\n"
                            "    drvk_term t{#lt} = drvk_make_fp_lt(env, "
                            "t{#sum}, t{#inf});\n" ASSERT_LINES(
                                "lt") "    drvk_term t{#w} = "
                                      "drvk_make_fp_to_sbv(env, 16, t{#rm}, "
                                      "t{#sum});\n"
                                      "    val = drvk_get_model_value(env, "
                                      "t{#w});\n"
                                      "    assert(!DRVK_ERROR_TERM(val));\n"
                                      "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ids ids;
    const std::string got = c_body(run(c, ids));
    // The C templates use only the {#name} and {@name} forms, so the label prefix plays no part
    // and is passed empty.
    EXPECT_EQ(got, expand(c.expected, ids, ""));
  }
}

#undef ASSERT_LINES

}  // namespace

namespace {

// Formulas over every kind of term, each checked in a level of its own:
// the C trace compiles against the header, links with the engine and
// prints the answers the traced environment gave.
TEST(CInterfaceTrace, CProgramOfEveryTermKindReplays) {
  // The process id keeps concurrent runs apart. The source and the binary share this base, which
  // leaves two files to remove at the end.
  const std::string base =
      ::testing::TempDir() + "drvk_ctrace_kinds_" + std::to_string(getpid());
  const std::string src = base + ".c", bin = base + ".bin";
  drvk_config cfg = drvk_create_config();
  ASSERT_EQ(drvk_set_option(cfg, "debug.api_call_trace", "2"), 0);
  ASSERT_EQ(drvk_set_option(cfg, "debug.api_call_trace_filename", src.c_str()),
            0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  // Symbols first met inside the formulas, the later term of f handled
  // first; a sort of the script's own.
  const char* scripts[] = {
      "(declare-fun f (Int) Int)(declare-fun a () Int)(declare-fun b () Int)"
      "(assert (and (< (f a) (f b)) (= a (f (f b))) (distinct a b)))",
      "(declare-sort U 0)(declare-fun g (U) U)(declare-fun c () U)"
      "(assert (not (= (g (g c)) c)))",
      "(declare-fun x () (_ BitVec 8))(declare-fun y () (_ BitVec 8))"
      "(assert (and (bvult ((_ extract 3 0) x) #x7)"
      " (= ((_ rotate_left 3) x) ((_ rotate_right 5) y))"
      " (bvule (bvsub x (bvneg y)) (bvxor (bvshl x #x01) (bvashr y #x02)))"
      " (bvsle (bvsdiv x #x02) (bvurem y #x05))"
      " (= ((_ zero_extend 8) (bvadd x y)) ((_ sign_extend 8) (bvmul x #x03)))"
      " (bvslt (bvudiv x y) (bvsrem x (bvnot y))) (= (bvcomp x y) #b0)"
      " (= (concat x y) (bvor (bvlshr (concat y x) #x0001) #xff00))))",
      "(declare-fun m () (Array Int Int))(declare-fun i () Int)"
      "(assert (and (= (select (store m i 3) (+ i 1)) 4)"
      " (= ((as const (Array Int Int)) 5) (store m 0 5))))",
      "(declare-fun p () Int)(declare-fun q () Real)"
      "(assert (and (<= (* 3 p) (- q 1.5)) (= (ite (> p 2) p (- p)) 7)"
      " (< (/ q 2) (to_real p)) (= (mod p 5) 1)))",
      "(declare-fun r () Int)(assert (forall ((z Int)) (=> (> z r) (> z 3))))",
      "(declare-fun u () (_ FloatingPoint 8 24))"
      "(declare-fun v () (_ FloatingPoint 8 24))"
      "(assert (and (fp.lt (fp.add RNE u v) (fp.mul RTZ u v))"
      " (not (fp.isNaN u)) (fp.isNormal v) (fp.eq (fp.abs u) (fp.neg v))"
      " (= ((_ fp.to_sbv 16) RTP u) #x0003)"
      " (fp.leq ((_ to_fp 11 53) RTN u) ((_ to_fp 11 53) RNE 2.5))))",
  };
  std::vector<int> want;
  for (const char* text : scripts) {
    SCOPED_TRACE(text);
    // Parsing failures stop the test at once with the engine's message, because an invalid term
    // would spoil the calls that follow.
    drvk_term f = drvk_from_smtlib2(env, text);
    ASSERT_FALSE(DRVK_ERROR_TERM(f)) << drvk_last_error_message(env);
    // The level keeps one script's constraints from affecting the next answer. Its push and pop
    // are traced too, so the C program isolates the formulas in the same way.
    ASSERT_EQ(drvk_push_backtrack_point(env), 0);
    ASSERT_EQ(drvk_assert_formula(env, f), 0);
    want.push_back(drvk_solve(env));
    ASSERT_EQ(drvk_pop_backtrack_point(env), 0);
  }
  // Built through the interface: congruences, conversions and
  // transcendental functions.
  drvk_term k = drvk_make_constant(
      env, drvk_declare_function(env, "k", drvk_get_integer_type(env)));
  mpz_t seven;
  mpz_init_set_ui(seven, 7);
  // Relates k to 3 modulo 7. The modulus is a GMP number owned by this test; it is cleared as soon
  // as the term is built, before the term is asserted.
  drvk_term congr = drvk_make_int_modular_congruence(
      env, seven, k, drvk_make_number(env, "3"));
  mpz_clear(seven);
  drvk_term s = drvk_make_constant(
      env, drvk_declare_function(env, "s", drvk_get_rational_type(env)));
  drvk_term trans =
      drvk_make_leq(env, drvk_make_exp(env, s), drvk_make_pi(env));
  // Sets the signed reading of k cut to 8 bits against the unsigned reading of hexadecimal ff,
  // which is 255, so that conversions in both directions and a numeral in base 16 reach the trace.
  drvk_term conv = drvk_make_equal(
      env, drvk_make_int_from_sbv(env, drvk_make_int_to_bv(env, 8, k)),
      drvk_make_int_from_ubv(env, drvk_make_bv_number(env, "ff", 8, 16)));
  // No levels are used here, so the assertions add up: the check of conv includes congr, and that
  // of trans includes both. The replay has to keep them in the same way to give the same answers.
  for (drvk_term f : {congr, conv, trans}) {
    ASSERT_FALSE(DRVK_ERROR_TERM(f)) << drvk_last_error_message(env);
    ASSERT_EQ(drvk_assert_formula(env, f), 0);
    want.push_back(drvk_solve(env));
  }
  // Destroying the environment finishes the trace, and this must happen before the file is handed
  // to the compiler.
  drvk_destroy_env(env);
  std::vector<std::string> answers;
  // Uses the words that print_result prints in the generated program, with "unknown" for whatever
  // is neither DRVK_SAT nor DRVK_UNSAT, so the two lists can be compared directly.
  for (int r : want)
    answers.push_back(r == DRVK_SAT     ? "sat"
                      : r == DRVK_UNSAT ? "unsat"
                                        : "unknown");
  // An empty string means success; otherwise the comparison prints the compiler's diagnostics. It
  // has to be an ASSERT because there is no program to run after a failure.
  ASSERT_EQ(drvk::test::compile_c_trace(src, bin), "");
  // answers_of keeps only answer lines and lines that begin with "(error". The lists must agree in
  // length and order, so a program that aborts halfway fails through its absent answers.
  EXPECT_EQ(drvk::test::answers_of(bin + " 2>&1"), answers);
  // Setting KEEP_TRACE to any value, even an empty one, leaves the generated files for inspection.
  // They also stay after a failed ASSERT above, which returns before this point.
  if (std::getenv("KEEP_TRACE") == nullptr) {
    std::remove(src.c_str());
    std::remove(bin.c_str());
  }
}

}  // namespace

namespace {

// A type the C program cannot name stops the C trace with a comment and
// the end of the program; the traced calls work on.
TEST(CInterfaceTrace, CProgramEndsAtAnErrorInsideTheTracer) {
  Ids ids;
  const Case c{"a sort of a sort constructor",
               "2",
               {kNoDump},
               [](drvk_env env, Terms&) {
                 // S takes a parameter, so the type of c and e is (S Int) and not a plain named
                 // sort. The tracer meets it when the assertion makes it declare the symbols.
                 drvk_term f = drvk_from_smtlib2(
                     env,
                     "(declare-sort S 1)(declare-fun c () (S Int))"
                     "(declare-fun e () (S Int))(assert (= c e))");
                 // A failure here leaves the lambda but not run, which still destroys the
                 // environment and removes the file.
                 ASSERT_FALSE(DRVK_ERROR_TERM(f))
                     << drvk_last_error_message(env);
                 EXPECT_EQ(drvk_assert_formula(env, f), 0);
                 EXPECT_EQ(drvk_solve(env), DRVK_SAT);
               },
               ""};
  // c_body also checks the closing text, so the program must be ended properly even though tracing
  // broke off. The assertion and the solve succeed in the environment but leave no lines in the
  // body.
  const std::string got = c_body(run(c, ids));
  EXPECT_EQ(got,
            "    // API call tracing disabled after an error: Not a simple "
            "type!\n");
}

}  // namespace

namespace {

// Objectives and soft formulas: the optimising environment's own calls stay
// out of the trace, which shows one check.
TEST(CInterfaceTrace, ObjectiveCommands) {
  // One sequence of calls serves both cases below, so the two formats are compared on identical
  // input. It covers each objective constructor pair once, signed or unsigned, and then the soft
  // formulas.
  const auto objectives = [](drvk_env env, Terms& t) {
    drvk_term x = int_const(env, "x", t);
    drvk_term y = int_const(env, "y", t);
    drvk_assert_formula(env, t["ge"] = drvk_make_leq(env, y, x));
    drvk_objective o1 = drvk_make_minimize(env, x);
    drvk_objective o2 = drvk_make_maximize_signed(env, x);
    drvk_term xy[] = {x, y};
    drvk_objective o3 = drvk_make_minmax(env, 2, xy);
    // The count of 1 takes x alone from the array, so the traces must show a single term here
    // although xy holds two.
    drvk_objective o4 = drvk_make_maxmin_signed(env, 1, xy);
    // The C trace has a line for this call and for loading and destroying objectives, whereas the
    // expected SMT-LIB 2 text has none. There the objectives appear only as their minimize,
    // maximize, minmax and maxmin commands.
    drvk_assert_objective(env, o1);
    drvk_solve(env);
    drvk_load_objective_model(env, o1);
    for (drvk_objective o : {o1, o2, o3, o4}) drvk_destroy_objective(env, o);
    drvk_term p = bool_const(env, "p", t);
    drvk_term w = t["w"] = drvk_make_plus(env, x, y);
    drvk_assert_soft_formula(env, p, w, "g1");
    // Neither a weight nor a group is given. In SMT-LIB 2 both attributes are left out, while the
    // C trace writes a comment about the null weight and passes (drvk_term){NULL} and NULL.
    drvk_assert_soft_formula(env, p, drvk_term{nullptr}, nullptr);
  };
  const Case cases[] = {
      {"as SMT-LIB 2",
       "1",
       {kNoDump, {"model_generation", "true"}},
       objectives,
       ";; Dravik API call trace\n"
       "(set-option :global-declarations true)\n"
       "(declare-fun x () Int)\n"
       "(declare-fun y () Int)\n"
       "(define-fun {x} () Int x)\n"
       "(define-fun {y} () Int y)\n"
       "(define-fun {ge} () Bool (<= {y} {x}))\n"
       "(assert {ge})\n"
       "(minimize {x})\n"
       "(maximize {x} :signed)\n"
       "(minmax {x} {y} )\n"
       "(maxmin {x}  :signed)\n"
       "(check-sat)\n"
       "(declare-fun p () Bool)\n"
       "(define-fun {p} () Bool p)\n"
       "(define-fun {w} () Int (+ {x} {y}))\n"
       "(assert-soft {p} :weight {w} :id g1)\n"
       "(assert-soft {p})\n",
       true},
      {"as a C program",
       "2",
       {kNoDump, {"model_generation", "true"}},
       objectives,
       "    drvk_term *terms;\n"
       "\n"
       "    drvk_type tp1 = drvk_get_integer_type(env);\n"
       "    drvk_decl d{@x} = drvk_declare_function(env, \"x\", tp1);\n"
       "    drvk_decl d{@y} = drvk_declare_function(env, \"y\", tp1);\n"
       "    drvk_term t{#x} = drvk_make_constant(env, d{@x});\n"
       "    drvk_term t{#y} = drvk_make_constant(env, d{@y});\n"
       "    drvk_term t{#ge} = drvk_make_leq(env, t{#y}, t{#x});\n"
       "    formula = t{#ge};\n"
       "    assert(!DRVK_ERROR_TERM(formula));\n"
       "    res = drvk_assert_formula(env, formula);\n"
       "    assert(res == 0);\n"
       "\n"
       "    drvk_objective objective0 = drvk_make_minimize(env, t{#x});\n"
       "    assert(!DRVK_ERROR_OBJECTIVE(objective0));\n"
       "    drvk_objective objective1 = drvk_make_maximize_signed(env, "
       "t{#x});\n"
       "    assert(!DRVK_ERROR_OBJECTIVE(objective1));\n"
       "    terms = (drvk_term*) malloc(sizeof(drvk_term) * 2);\n"
       "    assert(terms);\n"
       "    terms[0] = t{#x};\n"
       "    terms[1] = t{#y};\n"
       "    drvk_objective objective2 = drvk_make_minmax(env, 2, terms);\n"
       "    assert(!DRVK_ERROR_OBJECTIVE(objective2));\n"
       "    free(terms);\n"
       "    terms = (drvk_term*) malloc(sizeof(drvk_term) * 1);\n"
       "    assert(terms);\n"
       "    terms[0] = t{#x};\n"
       "    drvk_objective objective3 = drvk_make_maxmin_signed(env, 1, "
       "terms);\n"
       "    assert(!DRVK_ERROR_OBJECTIVE(objective3));\n"
       "    free(terms);\n"
       "    drvk_assert_objective(env, objective0);\n"
       "    status = drvk_solve(env);\n"
       "    print_result(out, status);\n"
       "\n"
       "    res = drvk_load_objective_model(env, objective0);\n"
       "    assert(res == 0);\n"
       "    drvk_destroy_objective(env, objective0);\n"
       "    drvk_destroy_objective(env, objective1);\n"
       "    drvk_destroy_objective(env, objective2);\n"
       "    drvk_destroy_objective(env, objective3);\n"
       "    drvk_type tp2 = drvk_get_bool_type(env);\n"
       "    drvk_decl d{@p} = drvk_declare_function(env, \"p\", tp2);\n"
       "    drvk_term t{#p} = drvk_make_constant(env, d{@p});\n"
       "    drvk_term t{#w} = drvk_make_plus(env, t{#x}, t{#y});\n"
       "    res = drvk_assert_soft_formula(env, t{#p}, t{#w}, \"g1\");\n"
       "    assert(res == 0);\n"
       "// trace_assert_soft_formula: input weight is null\n"
       "    res = drvk_assert_soft_formula(env, t{#p}, (drvk_term){NULL}, "
       "NULL);\n"
       "    assert(res == 0);\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ids ids;
    const std::string text = run(c, ids);
    std::string got;
    std::string prefix = ".";
    // The mode decides how the text is unwrapped: a C program loses its fixed head and foot, and
    // an SMT-LIB 2 trace only its date line. Labels with a dot exist only in the latter.
    if (std::string(c.mode) == "2") {
      got = c_body(text);
      prefix = "";
    } else {
      got = mask_date(text);
    }
    EXPECT_EQ(got, expand(c.expected, ids, prefix));
  }
}

}  // namespace

namespace {

// Objectives in levels of their own, solved through the optimising
// environment: z3 replays the SMT-LIB 2 trace and the C trace runs, both
// with the answers the environment gave.
TEST(CInterfaceTrace, ObjectiveTracesReplay) {
  const std::string base =
      ::testing::TempDir() + "drvk_opt_trace_" + std::to_string(getpid());
  // Modes "1" and "3" produce scripts for z3 and mode "2" a program to compile. Each pass builds
  // its environment from scratch, so no state carries over between the formats.
  for (const char* mode : {"1", "3", "2"}) {
    SCOPED_TRACE(mode);
    const bool c = std::string(mode) == "2";
    const std::string src = base + (c ? ".c" : ".smt2"), bin = base + ".bin";
    drvk_config cfg = drvk_create_config();
    ASSERT_EQ(drvk_set_option(cfg, "debug.api_call_trace", mode), 0);
    ASSERT_EQ(
        drvk_set_option(cfg, "debug.api_call_trace_filename", src.c_str()), 0);
    ASSERT_EQ(drvk_set_option(cfg, "model_generation", "true"), 0);
    // The scripts go without the dump because answers_of would count any "(error" line that z3
    // printed about the engine's own options. The C program keeps it: there set_config passes on
    // model_generation, which the program needs to load the objective models itself.
    if (!c) {
      ASSERT_EQ(
          drvk_set_option(cfg, "debug.api_call_trace_dump_config", "false"), 0);
    }
    drvk_env env = drvk_create_opt_env(cfg);
    drvk_destroy_config(cfg);
    Terms t;
    drvk_term x = int_const(env, "x", t);
    drvk_term y = int_const(env, "y", t);
    drvk_term ten = drvk_make_number(env, "10");
    drvk_assert_formula(env, drvk_make_leq(env, y, x));
    drvk_assert_formula(env, drvk_make_leq(env, x, ten));
    // The constraints y <= x <= 10 bound the first objective, y, by 10 from above, but leave the
    // second, x + y, without a lower bound. Both kinds of optimum are thus replayed.
    std::vector<drvk_objective> objs{
        drvk_make_maximize(env, y),
        drvk_make_minimize(env, drvk_make_plus(env, x, y))};
    drvk_term xy[] = {x, y};
    // Only the C trace gets this objective, since its SMT-LIB 2 form is a minmax command, which z3
    // does not offer.
    if (c) objs.push_back(drvk_make_minmax(env, 2, xy));
    std::vector<int> want;
    for (drvk_objective o : objs) {
      ASSERT_FALSE(DRVK_ERROR_OBJECTIVE(o));
      ASSERT_EQ(drvk_push_backtrack_point(env), 0);
      ASSERT_EQ(drvk_assert_objective(env, o), 0);
      want.push_back(drvk_solve(env));
      // A model exists only after a satisfiable answer, so loading is tied to it. The generated
      // program asserts that its own load succeeds, which makes the C replay check this step too.
      if (want.back() == DRVK_SAT) {
        EXPECT_EQ(drvk_load_objective_model(env, o), 0)
            << drvk_last_error_message(env);
      }
      ASSERT_EQ(drvk_pop_backtrack_point(env), 0);
    }
    // Contradicts y <= x <= 10. It is asserted outside any level and after the loop, so it affects
    // the last check alone.
    drvk_assert_formula(env, drvk_make_not(env, drvk_make_leq(env, y, ten)));
    // The first objective is asserted again after its earlier level was popped. The C program
    // refers to the same objective variable a second time, so objectives must not be destroyed
    // before this point.
    ASSERT_EQ(drvk_assert_objective(env, objs[0]), 0);
    want.push_back(drvk_solve(env));
    for (drvk_objective o : objs) drvk_destroy_objective(env, o);
    drvk_destroy_env(env);
    std::vector<std::string> answers;
    for (int r : want)
      answers.push_back(r == DRVK_SAT     ? "sat"
                        : r == DRVK_UNSAT ? "unsat"
                                          : "unknown");
    // Pins the last answer itself, and not merely the agreement of the two sides. The scripts give
    // three answers, two objectives and this final check, and the C program gives four.
    EXPECT_EQ(answers.back(), "unsat");
    if (c) {
      ASSERT_EQ(drvk::test::compile_c_trace(src, bin), "");
      EXPECT_EQ(drvk::test::answers_of(bin + " 2>&1"), answers);
    } else {
      // z3 is started through the shell and must be on the search path, and -T:60 ends it after 60
      // seconds. If it cannot run or is cut short, answers are absent and the comparison fails.
      EXPECT_EQ(drvk::test::answers_of("z3 -T:60 " + src + " 2>&1"), answers);
    }
    if (std::getenv("KEEP_TRACE") == nullptr) {
      std::remove(src.c_str());
      std::remove(bin.c_str());
    }
  }
}

}  // namespace

namespace {

// While the optimising environment hides its own calls the plain calls
// write nothing, the objective queries still write theirs, and a symbol
// hidden from the C trace is declared where an objective first uses it.
TEST(OptimisingTracers, HiddenCallsAndObjectiveQueries) {
  // Drives the tracer classes directly, without an environment, because the switch that hides
  // calls has to be set by hand. The configuration and the term manager are declared first and so
  // outlive both tracers, which hold their addresses.
  drvk::Configuration config;
  drvk::TermManager mgr;
  const drvk::Term_* p =
      mgr.make_constant(mgr.make_symbol("p", mgr.get_bool_type()));
  const drvk::Term_* k =
      mgr.make_constant(mgr.make_symbol("k", mgr.get_int_type()));
  std::ostringstream smt2;
  {
    // The inner block destroys the tracer before the stream is read, so the text compared is
    // final.
    drvk::OptSmtLib2ApiTracer t(&config, &mgr, smt2, true, false);
    t.trace_ignore(true);
    // These three calls are the kind that must vanish: the expected text has no push, no
    // assertion, no declaration of p, and no check from this stretch.
    t.trace_push_backtrack_point();
    t.trace_assert_formula(p);
    t.trace_check();
    t.trace_load_objective_model(-1);
    t.trace_get_objectives();
    t.trace_ignore(false);
    // With hiding switched off, this call gives the single (check-sat) expected, placed after the
    // two objective queries.
    t.trace_check();
  }
  const std::string s = smt2.str();
  // Skips the first two lines, the title and the date, by finding the second newline and starting
  // one character after it.
  EXPECT_EQ(s.substr(s.find('\n', s.find('\n') + 1) + 1),
            "(set-option :global-declarations true)\n"
            "(load-objective-model -1)\n"
            "(get-objectives)\n"
            "(check-sat)\n")
      << s;
  std::ostringstream c;
  {
    drvk::OptCApiTracer t(&config, &mgr, c, false);
    t.trace_ignore(true);
    // The declaration of k arrives while calls are hidden and must not be written. The tracer
    // still has to know that k lacks a declaration when the soft formula below uses it as a
    // weight.
    t.trace_symbol_declaration(k->get_symbol());
    // Objective calls are written even while plain ones are hidden; with a null objective, what
    // they write is a comment line.
    t.trace_assert_optsearch(nullptr);
    t.trace_ignore(false);
    t.trace_assert_soft_formula(p, k, "");
  }
  const std::string body = c.str();
  // A continuous stretch of the program, from the terms variable to the constant of p. Because it
  // is unbroken, a declaration of k slipping in between the comment and the lines of p would spoil
  // the match.
  const std::string want =
      "    drvk_term *terms;\n"
      "\n"
      "// trace_assert_optsearch: input objective is null\n"
      "    drvk_type tp1 = drvk_get_bool_type(env);\n"
      "    drvk_decl d" +
      std::to_string(p->get_symbol()->get_id()) +
      " = drvk_declare_function(env, \"p\", tp1);\n"
      "    drvk_term t" +
      std::to_string(p->get_id()) + " = drvk_make_constant(env, d" +
      std::to_string(p->get_symbol()->get_id()) + ");\n";
  // The tracer also writes the fixed parts of the program, so the stretch is searched for inside
  // the whole text and not compared with it.
  EXPECT_NE(body.find(want), std::string::npos) << body;
  const std::string decl_k = "drvk_declare_function(env, \"k\", ";
  // Equal first and last positions rule out a second declaration of k, one from the hidden call
  // and another from its first use. The text searched for ends after the name, so the number of
  // its type does not matter.
  EXPECT_EQ(body.find(decl_k), body.rfind(decl_k)) << body;
  // The declaration of k must come after the lines of p: it is written when the weight is reached,
  // not when the hidden call was made.
  EXPECT_LT(body.find(want), body.find(decl_k)) << body;
}

}  // namespace
