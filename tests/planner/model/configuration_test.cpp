#include "planner/model/configuration.h"

#include <gtest/gtest.h>

#include <CLI/Error.hpp>

#include <string>
#include <tuple>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/log.h"

namespace vesko {
namespace {

// The full text of an error raised by `f`, or "" when nothing is raised.
template <class F>
std::string error_text(F f) {
  try {
    f();
  } catch (const VeskoError& e) {
    return e.what();
  }
  return "";
}

TEST(Configuration, EnvironmentRegistersDefaults) {
  Environment env;
  const Configuration& c = env.configuration();
  EXPECT_EQ(c.get_integer_value("smt-max-horizon"), 100);
  EXPECT_EQ(c.get_float_value("weight"), 0.5);
  EXPECT_EQ(c.get_float_value("rlftp-gamma"), 0.99);
  EXPECT_EQ(c.get_integer_value("ftp-diamond"), -1);
  EXPECT_EQ(c.get_integer_value("rlftp-max-plan-size"), 1200);
  EXPECT_EQ(c.get_integer_value("subgoals-reward"), 1);
  EXPECT_EQ(c.get_integer_value("logging-level"), 0);
  EXPECT_EQ(c.get_string_value("algorithm"), "ftp");
  EXPECT_EQ(c.get_string_value("plan-epsilon"), "0.01");
  EXPECT_EQ(c.get_string_value("tsimple-heuristic"), "hmax");
  EXPECT_EQ(c.get_string_value("output-planner"), "./gplanner");
  EXPECT_EQ(c.get_string_value("output-simulator"), "./gsimulator");
  EXPECT_EQ(c.get_string_value("output"), "");
  EXPECT_EQ(c.get_vector_string_value("ftp-heuristic"),
            std::vector<std::string>{"hadd"});
  EXPECT_TRUE(c.get_vector_string_value("transformer").empty());
  EXPECT_FALSE(c.get_boolean_value("version"));
  EXPECT_EQ(c.get_string_value("function"), "");
  for (const char* flag :
       {"debug", "pddl", "showproblem", "disable-prune-actions", "smt-optimal",
        "simultaneity", "ftp-deordering", "weak-equality", "disable-shell",
        "iw-disable-tuple-computation-in-initial-states"})
    EXPECT_FALSE(c.get_boolean_value(flag)) << flag;
}

TEST(Configuration, ValuesAreTypedByName) {
  Environment env;
  Configuration& c = env.configuration();
  // A registered name asked for with another type fails like an unknown one.
  EXPECT_EQ(error_text([&] { c.get_boolean_value("weight"); }),
            "InvalidParameterError: Undefined option weight");
  EXPECT_EQ(error_text([&] { c.set_value("weight", std::int64_t{3}); }),
            "InvalidParameterError: Undefined option weight");
  EXPECT_EQ(error_text([&] { c.get_string_value("no-such-option"); }),
            "InvalidParameterError: Undefined option no-such-option");
  EXPECT_EQ(c.get_float_value("weight"), 0.5);

  // Allowed values are checked on the command line only.
  c.set_value("algorithm", "no-such-algorithm");
  EXPECT_EQ(c.get_string_value("algorithm"), "no-such-algorithm");
  c.set_value("smt-max-horizon", 7);
  EXPECT_EQ(c.get_integer_value("smt-max-horizon"), 7);
  const bool& simultaneity = c.get_boolean_reference("simultaneity");
  c.set_value("simultaneity", true);
  EXPECT_TRUE(c.get_boolean_value("simultaneity"));
  EXPECT_TRUE(simultaneity);
  c.set_value("simultaneity", false);
  EXPECT_FALSE(simultaneity);
  EXPECT_EQ(error_text([&] { c.get_boolean_reference("weight"); }),
            "InvalidParameterError: Undefined option weight");
  c.set_value("ftp-heuristic", std::vector<std::string>{"hff", "hmax"});
  EXPECT_EQ(c.get_vector_string_value("ftp-heuristic").size(), 2u);

  // Environments do not share their tables.
  Environment other;
  EXPECT_EQ(other.configuration().get_integer_value("smt-max-horizon"), 100);

  // The option does not drive the process-wide log threshold.
  const auto level = Log::reporting_level_;
  c.set_value("logging-level", 5);
  EXPECT_EQ(Log::reporting_level_, level);
}

// Runs parse_from_command_line on `args`, returning its code and what it
// wrote to standard output.
struct ParseResult {
  int code;
  std::string out;
  std::vector<std::string> files;
};

ParseResult parse(Configuration& c, std::vector<const char*> args) {
  args.insert(args.begin(), "vesko");
  ParseResult r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.code = c.parse_from_command_line(static_cast<int>(args.size()), args.data(),
                                     r.files);
  r.out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return r;
}

TEST(Configuration, CommandLine) {
  {
    Environment env;
    ParseResult r = parse(env.configuration(),
                          {"solve", "a.anml", "b.pddl", "-w", "0.25", "-H",
                           "12", "--ftp-heuristic", "hff", "hmax", "-s"});
    EXPECT_EQ(r.code, 0);
    const Configuration& c = env.configuration();
    EXPECT_EQ(c.get_string_value("function"), "solve");
    EXPECT_EQ(r.files, (std::vector<std::string>{"a.anml", "b.pddl"}));
    EXPECT_EQ(c.get_float_value("weight"), 0.25);
    EXPECT_EQ(c.get_integer_value("smt-max-horizon"), 12);
    EXPECT_TRUE(c.get_boolean_value("simultaneity"));
    EXPECT_EQ(c.get_vector_string_value("ftp-heuristic"),
              (std::vector<std::string>{"hff", "hmax"}));
  }
  const std::vector<std::vector<const char*>> failing = {
      {"plan"},                          // not an allowed function
      {"solve", "--no-such-option"},     // never declared
      {"solve", "--algorithm", "nope"},  // outside the allowed values
  };
  for (const auto& args : failing) {
    Environment env;
    ParseResult r = parse(env.configuration(), args);
    EXPECT_NE(r.code, 0) << args.back();
    EXPECT_NE(r.code, 1) << args.back();
  }
}

// A repeated option form or a malformed name is refused when it is
// registered, with the command-line library's error; the refused option's
// default is stored all the same. Names the library reads in its own way
// ("a.b") go to it at once, among the others in order.
TEST(Configuration, RegistrationRefusesRepeatedForms) {
  Configuration c;
  c.add_integer_option("width", "", "generic", 3, 'w');
  c.add_boolean_option("deep", "", "generic", 'd');
  c.add_string_option("a.b", "dotted", "generic", "", {}, 'q');
  c.add_boolean_option("last", "", "generic", 0);
  auto refusal = [](auto f) -> std::string {
    try {
      f();
    } catch (const CLI::OptionAlreadyAdded& e) {
      return std::string("already: ") + e.what();
    } catch (const CLI::BadNameString& e) {
      return std::string("bad name: ") + e.what();
    }
    return "";
  };
  const std::string taken =
      "already: added option matched existing option name: ";
  const std::vector<std::tuple<std::string, char, std::string>> cases = {
      {"depth", 'w', "w"},    // the short form of "width"
      {"width", 0, "width"},  // the long form
      {"deep", 'w', "w"},     // the earlier of two options is named
      {"width", 'd', "width"},
      {"version", 0, "version"},  // built in
      {"help", 0, "help"},
      {"hint", 'h', "h"},
      {"verbose", 'v', "v"},
      {"quick", 'q', "q"},  // a form the library declared
      {"a.b", 0, "a.b"},
      {"fresh", 0, ""},
  };
  for (const auto& [name, short_name, match] : cases) {
    EXPECT_EQ(refusal([&] {
                c.add_float_option(name, "", "generic", 1.5, short_name);
              }),
              match.empty() ? "" : taken + match + " is already added")
        << name;
    EXPECT_EQ(c.get_float_value(name), 1.5) << name;
  }
  EXPECT_EQ(refusal([&] { c.add_boolean_option("", "", "generic", 0); }),
            "bad name: Must have a name, not just dashes: --");
  EXPECT_EQ(refusal([&] { c.add_boolean_option("a b", "", "generic", 0); }),
            "bad name: Bad long name: a b");
  EXPECT_EQ(refusal([&] { c.add_boolean_option("ok", "", "generic", '!'); }),
            "bad name: Must have a name, not just dashes: -");

  ParseResult help = parse(c, {"-h"});
  std::size_t at = 0;
  for (const char* form :
       {"-w,--width", "-d,--deep", "-q,--a.b", "--last", "--fresh"}) {
    std::size_t found = help.out.find(form, at);
    ASSERT_NE(found, std::string::npos) << form << "\n" << help.out;
    at = found;
  }
  Configuration d;
  d.add_integer_option("width", "", "solve", 3, 'w');
  ParseResult r = parse(d, {"solve", "-w", "4", "x"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(d.get_integer_value("width"), 4);
  EXPECT_EQ(r.files, std::vector<std::string>{"x"});
  // A second parse declares the input files once more, and the library
  // refuses the command line.
  EXPECT_GT(parse(d, {"solve", "-w", "4", "x"}).code, 1);
}

TEST(Configuration, HelpListsOptionsByGroup) {
  Environment env;
  ParseResult r = parse(env.configuration(), {"-h"});
  EXPECT_EQ(r.code, 1);
  const std::string& h = r.out;
  // Generic options sit under the default heading, the others under
  // "<group> options", in registration order.
  const char* in_order[] = {
      "Options:",
      "-v,--version",
      "Print version",
      "-l,--logging-level",
      "The logging level in the range 0..5 with 0 being no-long and 5 being "
      "all log.",
      "-P,--pddl",
      "Expect a PDDL problem instead of an ANML one.",
      "-t,--transformer",
      "-u,--disable-prune-actions",
      "transform options:",
      "--output",
      "convert-to options:",
      "--target",
      "pddl,ltl,uppaal,smv",
      "trace-to-plan options:",
      "validate options:",
      "--plan",
      "code-generate options:",
      "-f,--problem-free",
      "solve options:",
      "-a,--algorithm",
      "smt,smt-incr,tsimple,ftp,rlftp,iw,ctp",
      "-w,--weight",
      "Weight parameter for weighted A*, between 0 and 1.",
      "-B,--ftp-heuristic",
      "-c,--iw-disable-tuple-computation-in-initial-states",
      "repl options:",
      "-x,--disable-shell",
  };
  std::size_t at = 0;
  for (const char* piece : in_order) {
    std::size_t found = h.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\n" << h;
    at = found;
  }
  EXPECT_NE(h.find("function TEXT:{code-generate,convert-to,solve,transform,"
                   "validate,trace-to-plan,repl}"),
            std::string::npos)
      << h;
}

}  // namespace
}  // namespace vesko
