// Problem text in and out through the C interface: the readers' file
// errors, the concatenating stream under the PDDL reader, and dumps that
// leave existing files alone when they fail.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "planner/api/concat_stream.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

namespace fs = std::filesystem;

// Moves whole problems through text: it parses ANML and PDDL files, dumps problems and compares
// what comes back. Each test works in a folder of its own, filled with `write` and inspected with
// `read`. Round trips run through `expect_reads_back`, which dumps a problem, parses the file in a
// second environment and compares the `canonical` lines of both texts. Failed dumps are judged by
// the return code, the last message and the unchanged state of the targets. Some tests finish by
// counting the folder's entries, so a file added to them changes the expected number.
const std::string kData = VESKO_TEST_DATA;
const std::string kShared = VESKO_SHARED_DATA;

// The lines of a problem's text with the statements of each block sorted:
// a problem lists its expressions in the order in which they were made,
// which a reader of its text need not repeat.
std::vector<std::string> canonical(const std::string& text) {
  // Statements collect in `block` until a structural line arrives; the sorted block is then
  // written out, followed by that line. The lines `b;`, `a;`, `};` thus become `a;`, `b;`, `};`. A
  // statement may change its place inside a block, but one that moves to another block still shows
  // as a difference.
  std::istringstream in(text);
  std::vector<std::string> lines, block;
  // Clearing at the end matters: otherwise the statements would be written again with the next
  // block.
  auto flush = [&] {
    std::sort(block.begin(), block.end());
    lines.insert(lines.end(), block.begin(), block.end());
    block.clear();
  };
  for (std::string line; std::getline(in, line);) {
    // These lines are boundaries and keep their places. rfind with position 0 tests for a prefix,
    // so a line that merely contains "action " further on is sorted like any statement.
    if (line.empty() || line == "};" || line == "}" ||
        line.rfind("action ", 0) == 0 || line.rfind("type ", 0) == 0) {
      flush();
      lines.push_back(line);
    } else {
      block.push_back(line);
    }
  }
  // The text may end without a boundary line, and the last block would then be lost.
  flush();
  return lines;
}

// Expects equal lines; names the first difference instead of printing
// both texts whole.
void expect_same_lines(const std::vector<std::string>& printed,
                       const std::vector<std::string>& read,
                       const std::string& what) {
  // Giving both end iterators lets the texts differ in length: the search stops at the end of the
  // shorter one. The form with three iterators would read past the end of a shorter `read`.
  auto [p, r] =
      std::mismatch(printed.begin(), printed.end(), read.begin(), read.end());
  // Both iterators must have reached their ends; if only one has, the other text has additional
  // lines. The message checks for the end before it dereferences.
  EXPECT_TRUE(p == printed.end() && r == read.end())
      << what << ", first difference:\n  printed:   "
      << (p == printed.end() ? "<end>" : *p)
      << "\n  read back: " << (r == read.end() ? "<end>" : *r);
}

// A fresh folder under the system's temporary folder, removed at the end.
class ApiProblemText : public ApiTest {
 protected:
  // The process id and the test's name keep the folders apart, even when several processes run
  // these tests at once.
  ApiProblemText()
      : dir_(
            fs::temp_directory_path() /
            ("vesko-api-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
  }
  // Clears away whatever the test left behind. remove_all deletes a symbolic link itself and does
  // not follow it to its target.
  ~ApiProblemText() override { fs::remove_all(dir_); }

  // With an empty name this gives the folder itself, which the tests that count entries make use
  // of.
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }
  void write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before a reader opens it.
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, so only a comparison with non-empty
  // text also proves that the file exists.
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Dumps `p` as ANML, reads the file into a new environment and expects
  // the problem that `p` prints.
  void expect_reads_back(vesko_problem p, const std::string& what) {
    const std::string text = take(vesko_problem_get_anml(p));
    // ASSERT leaves just this helper, not the calling test, which goes on with its next line after
    // a failure.
    ASSERT_EQ(vesko_dump_anml(p, path("back.anml").c_str()), 0)
        << what << ": " << last_error();
    // The second environment has seen nothing of `p`, so whatever `back` contains must come from
    // the file.
    vesko_env other = vesko_env_new();
    vesko_problem back = vesko_parse_anml(other, path("back.anml").c_str());
    // ADD_FAILURE does not return, unlike ASSERT, so the cleanup below also runs when parsing
    // fails.
    if (vesko_problem_is_error(back))
      ADD_FAILURE() << what << ": " << last_error() << "\n" << text;
    else
      expect_same_lines(canonical(text),
                        canonical(take(vesko_problem_get_anml(back))), what);
    // The problem lives in `other`, so it is destroyed before its environment.
    vesko_problem_destroy(back);
    vesko_env_destroy(other);
  }
  vesko_problem parse_robot() {
    return keep(vesko_parse_anml(env, (kData + "/api/robot.anml").c_str()),
                vesko_problem_destroy);
  }

 private:
  fs::path dir_;
};

TEST_F(ApiProblemText, MissingFilesAreNamed) {
  vesko_problem p = vesko_parse_anml(env, path("nothing.anml").c_str());
  EXPECT_TRUE(vesko_problem_is_error(p));
  EXPECT_EQ(last_error(),
            "File '" + path("nothing.anml") + "' does not exist!");

  // This file has to exist but need not be a usable problem, since the readers look for both files
  // before they parse.
  write("domain.pddl", "(define (domain d))");
  // Each input is absent once while the other exists. When both are absent the domain is named, so
  // it is checked first.
  const struct {
    std::string domain, problem, named;
  } cases[] = {
      {path("none.pddl"), path("domain.pddl"), path("none.pddl")},
      {path("domain.pddl"), path("none.pddl"), path("none.pddl")},
      {path("none1.pddl"), path("none2.pddl"), path("none1.pddl")},
  };
  for (const auto& c : cases) {
    vesko_reset_error_message();
    EXPECT_TRUE(vesko_problem_is_error(
        vesko_parse_pddl(env, c.domain.c_str(), c.problem.c_str())));
    // The PDDL reader's message has an error class in front and a line break at the end; the ANML
    // reader's message above has neither.
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + c.named +
                                "' does not exist!\n");
  }
  // The declaration lacks a name, so the file is found but cannot be parsed. Just the error class
  // is compared, and the parser's wording stays open.
  write("broken.anml", "fluent boolean;");
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_problem_is_error(
      vesko_parse_anml(env, path("broken.anml").c_str())));
  EXPECT_EQ(last_error().rfind("ParserError: ", 0), 0u) << last_error();
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_problem_is_error(
      vesko_parse_pddl(env, nullptr, path("domain.pddl").c_str())));
  EXPECT_EQ(last_error(), "basic_string::_M_construct null not valid");
}

// A directory would read as empty text (an empty problem, an empty plan)
// and a FIFO would block the reader: only regular files are opened.
TEST_F(ApiProblemText, ReadersRefuseWhatIsNotARegularFile) {
  fs::create_directory(path("folder"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The link leads to the folder, so the reader must judge what a link points to and not the link
  // itself.
  fs::create_directory_symlink(path("folder"), path("link"));
  write("domain.pddl", "(define (domain d))");
  vesko_problem robot = parse_robot();
  ASSERT_FALSE(vesko_problem_is_error(robot)) << last_error();
  // /dev/null is a device, so it is not enough for the readers to refuse folders and FIFOs by
  // name: whatever is not a regular file must fail.
  for (const std::string& name :
       {path("folder"), path("fifo"), path("link"), std::string("/dev/null")}) {
    const std::string why = "'" + name + "' is not a regular file!";
    vesko_reset_error_message();
    EXPECT_TRUE(vesko_problem_is_error(vesko_parse_anml(env, name.c_str())));
    EXPECT_EQ(last_error(), "File " + why);
    vesko_reset_error_message();
    EXPECT_TRUE(vesko_ttplan_is_error(vesko_parse_ttplan(robot, name.c_str())));
    EXPECT_EQ(last_error(), "File " + why);
    // The bad path is tried as the domain and as the problem, each time beside a regular file, so
    // a check on one input alone would not pass.
    for (const auto& [domain, problem] :
         {std::pair{name, path("domain.pddl")},
          std::pair{path("domain.pddl"), name}}) {
      vesko_reset_error_message();
      EXPECT_TRUE(vesko_problem_is_error(
          vesko_parse_pddl(env, domain.c_str(), problem.c_str())));
      EXPECT_EQ(last_error(),
                "InvalidParameterError: Input file " + why + "\n");
    }
  }
}

TEST_F(ApiProblemText, ConcatenatedFilesReadAsOneText) {
  std::string big;
  // Counting upwards gives text without a short repeating pattern, so a block that is lost,
  // doubled or out of place changes the result. The loop ends once at least 3000 characters are
  // there.
  for (int i = 0; big.size() < 3000; ++i) big += std::to_string(i) + ",";
  // The parts must join with nothing between them: "(a)" and "(b)" give "(a)(b)". An empty file
  // must not end the whole stream early, and a file that ends exactly where a block ends must
  // still lead on to the next one, "z".
  const struct {
    const char* what;
    std::vector<std::string> parts;
  } cases[] = {
      {"no separator", {"(a)", "(b)"}},
      {"empty first file", {"", "(b)"}},
      {"empty middle file", {"x", "", "y"}},
      {"refills", {big, "|", big}},
      {"exactly one block", {std::string(1024, 'k'), "z"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    std::string expected;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      names.push_back(path("part" + std::to_string(i)));
      write("part" + std::to_string(i), c.parts[i]);
      expected += c.parts[i];
    }
    ConcatIfStream in(names);
    // With skipping left on, a blank or line break inserted between two files would vanish here,
    // and the check for no separator would pass by mistake.
    in.get_stream().unsetf(std::ios::skipws);
    std::string got;
    char ch;
    while (in.get_stream() >> ch) got += ch;
    EXPECT_EQ(got, expected) << c.what;
  }
}

TEST_F(ApiProblemText, PddlFilesParseIntoAProblem) {
  const std::string dir = kShared + "/pddl/match-cellar-2014/";
  vesko_problem p = keep(vesko_parse_pddl(env, (dir + "domain.pddl").c_str(),
                                          (dir + "instance-1.pddl").c_str()),
                         vesko_problem_destroy);
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  vesko_action_iter it = vesko_problem_get_actions(p);
  // One action is enough to show that the content of the domain reached the problem and that the
  // files were not merely accepted.
  vesko_action a = vesko_action_iter_next(it);
  EXPECT_FALSE(vesko_action_is_error(a));
  vesko_action_destroy(a);
  vesko_action_iter_destroy(it);
}

TEST_F(ApiProblemText, DumpedAnmlReadsBackToTheSameProblemText) {
  vesko_problem p = parse_robot();
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  const std::string text = take(vesko_problem_get_anml(p));
  // A fixed piece of the expected text guards against two empty or truncated texts that agree with
  // each other.
  EXPECT_NE(text.find("action go(Robot r)"), std::string::npos) << text;
  ASSERT_EQ(vesko_dump_anml(p, path("out.anml").c_str()), 0);
  // The dump is the printed text plus one line break.
  EXPECT_EQ(read(path("out.anml")), text + "\n");

  // The printer's text is ANML the reader accepts, and prints the same.
  vesko_env other = vesko_env_new();
  vesko_problem back = vesko_parse_anml(other, path("out.anml").c_str());
  ASSERT_FALSE(vesko_problem_is_error(back)) << last_error();
  // The raw texts are compared, without `canonical`, so for this problem the order of the
  // statements must survive too.
  EXPECT_EQ(take(vesko_problem_get_anml(back)), text);
  vesko_problem_destroy(back);
  vesko_env_destroy(other);
}

TEST_F(ApiProblemText, HalfOpenIntervalsAndUncertainDurationsReadBack) {
  // The input combines both half-open forms, an uncertain duration and a bounded integer fluent.
  write("in.anml",
        "fluent boolean g := false;\n"
        "fluent integer [0, 9] n := 0;\n"
        "action a() { duration :in [2, 5]; (start, end] n < 5;"
        " [start, end) not g; [end] g := true; };\n"
        "goal [end] g;\n");
  vesko_problem p = vesko_parse_anml(env, path("in.anml").c_str());
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  const std::string text = take(vesko_problem_get_anml(p));
  // The line breaks around each piece demand a whole line, so an interval printed with the wrong
  // bracket or with additional text does not match. The printer adds parentheses: `n < 5` becomes
  // `(n < 5)`.
  for (const char* line :
       {"\nduration :in [2, 5];\n", "\n(start, end] (n < 5);\n",
        "\n[start, end) (not g);\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  expect_reads_back(p, "half-open intervals");
  vesko_problem_destroy(p);
}

TEST_F(ApiProblemText, FailedDumpsLeaveFilesAlone) {
  write("keep.anml", "precious");
  // The target exists already, so opening it for writing before looking at the problem would have
  // emptied it.
  EXPECT_EQ(vesko_dump_anml(vesko_problem{nullptr}, path("keep.anml").c_str()),
            -1);
  EXPECT_EQ(last_error(), kDeref);
  EXPECT_EQ(read(path("keep.anml")), "precious");

  // A problem whose text cannot be rendered: its fluent's type is gone.
  vesko_type gone = vesko_user_type_new(env, "gone");
  vesko_fluent f = fluent("f", gone);
  // The problem is built while the type still exists, so building succeeds and the later failure
  // belongs to printing.
  vesko_problem p = problem({}, {f});
  // This drops the type's last owner; the fluent refers to it weakly and cannot name it any more.
  vesko_type_destroy(gone);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_dump_anml(p, path("keep.anml").c_str()), -1);
  EXPECT_EQ(last_error(), "InternalError: Trying to lock an expired weak_ptr!");
  EXPECT_EQ(read(path("keep.anml")), "precious");
  // Printing directly fails in the same way and returns a null pointer, not an empty string.
  EXPECT_EQ(vesko_problem_get_anml(p), nullptr);

  // An unwritable place: nothing is created and the file is named.
  vesko_problem robot = parse_robot();
  // The parent folder does not exist, and the dump must neither create it nor fall back to another
  // place.
  const std::string nowhere = path("no-such-dir/out.anml");
  vesko_reset_error_message();
  EXPECT_EQ(vesko_dump_anml(robot, nowhere.c_str()), -1);
  EXPECT_EQ(last_error(), "Unable to open file '" + nowhere + "' for writing!");
  EXPECT_FALSE(fs::exists(path("no-such-dir")));
  // A link is written through, and an existing file keeps its permissions.
  write("real.anml", "old");
  // Access for the owner alone differs from what a new file usually gets, so a replacement that
  // did not carry the permissions over would be noticed.
  fs::permissions(path("real.anml"),
                  fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(path("real.anml"), path("link.anml"));
  ASSERT_EQ(vesko_dump_anml(robot, path("link.anml").c_str()), 0);
  // A dump that renamed a new file onto the link's path would leave a regular file here and the
  // old text in real.anml.
  EXPECT_TRUE(fs::is_symlink(path("link.anml")));
  EXPECT_EQ(read(path("real.anml")),
            take(vesko_problem_get_anml(robot)) + "\n");
  EXPECT_EQ(fs::status(path("real.anml")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The link and its target go, so that keep.anml is the one entry the final count may find.
  fs::remove(path("link.anml"));
  fs::remove(path("real.anml"));
  // No temporary file stays behind after a success either.
  ASSERT_EQ(vesko_dump_anml(robot, path("keep.anml").c_str()), 0);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(path("")), fs::directory_iterator()),
      1);
}

// Every shared PDDL problem printed as ANML reads back as the problem it
// printed (all of them take a few seconds).
TEST_F(ApiProblemText, SharedPddlProblemsReadBackFromTheirAnml) {
  std::vector<fs::path> domains;
  for (const auto& entry :
       fs::directory_iterator(std::string(VESKO_SHARED_DATA) + "/pddl"))
    if (fs::exists(entry.path() / "domain.pddl"))
      domains.push_back(entry.path());
  // The order of a directory iterator is unspecified; sorting makes the problems run, and fail, in
  // the same order each time.
  std::sort(domains.begin(), domains.end());
  int checked = 0;
  for (const fs::path& dir : domains) {
    std::vector<fs::path> instances;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("instance-", 0) == 0)
        instances.push_back(entry.path());
    std::sort(instances.begin(), instances.end());
    for (const fs::path& instance : instances) {
      vesko_problem p = vesko_parse_pddl(env, (dir / "domain.pddl").c_str(),
                                         instance.c_str());
      // A problem that cannot be parsed ends the whole test here, whereas a difference found by
      // the helper is recorded and the loop goes on.
      ASSERT_FALSE(vesko_problem_is_error(p)) << instance << last_error();
      expect_reads_back(p, instance.string());
      // The problems are destroyed one by one instead of being given to `keep`, so they do not
      // pile up while the loop runs.
      vesko_problem_destroy(p);
      ++checked;
    }
  }
  // The fixed count stops the test from passing on an empty or incomplete folder. It has to change
  // whenever shared problems are added or removed.
  EXPECT_EQ(checked, 39);
}

// Built through the interface: bounds on one side only, bounds and
// constants that are fractions (also the exact value of a float), whole
// rationals, integer division and members of user types.
TEST_F(ApiProblemText, ProblemsBuiltThroughTheInterfaceReadBack) {
  vesko_type thing = user_type("Thing");
  vesko_type robot = user_type("Robot");
  // Robot derives from Thing, so the printed type must carry its base type along.
  ASSERT_EQ(vesko_user_type_add_base_type(robot, thing), 0);
  // The position in this array is the number in the fluent's name: types[0] belongs to f0,
  // types[6] to f6. 0.1f is not 1/10 but 13421773/134217728, and that exact fraction has to
  // survive as a bound.
  vesko_type types[] = {vesko_integer_type_lub(env, 0, 100),
                        vesko_integer_type_lb(env, 3),
                        vesko_integer_type_ub(env, -2),
                        vesko_rational_type_lub(env, 0, 100),
                        vesko_rational_type_lb(env, 0.1f),
                        vesko_rational_type_ub(env, -0.25f),
                        vesko_rational_type_lub(env, -1.5f, 2.0f)};
  std::vector<vesko_fluent> fluents;
  for (vesko_type t : types) {
    keep(t, vesko_type_destroy);
    // The name is built from the size before the new fluent is added, so the numbering starts at
    // f0.
    fluents.push_back(
        fluent(("f" + std::to_string(fluents.size())).c_str(), t));
  }
  vesko_fluent at = fluent("at", boolean(), {param("r", robot)});
  vesko_fluent charge = fluent("charge", types[3]);
  // `at` and `charge` go behind f0 to f6, which keeps the indices used further down valid.
  fluents.push_back(at);
  fluents.push_back(charge);
  // `battery` belongs to the type and is not in `fluents`, so it can reach the text only through
  // Robot.
  ASSERT_EQ(vesko_user_type_add_fluent(robot, fluent("battery", types[6])), 0);
  vesko_instance r1 = instance("r1", robot);

  auto rational = [&](long n, long d) {
    return vesko_expr_make_rational_constant(env, n, d);
  };
  auto at_start = [&](vesko_expr e) {
    return vesko_expr_make_temporal_expression(
        env,
        vesko_expr_make_point_interval(env, vesko_expr_make_start_anchor(env)),
        e);
  };
  auto at_end = [&](vesko_expr e) {
    return vesko_expr_make_temporal_expression(
        env,
        vesko_expr_make_point_interval(env, vesko_expr_make_end_anchor(env)),
        e);
  };
  vesko_param r = param("r", robot);
  vesko_expr r_ref = vesko_expr_make_parameter_reference(env, r);
  // In ANML terms: the duration equals 5/2, at(r) holds at the start, `charge` grows by 1/3 at the
  // end, and f5 becomes -3/4 at the start. That value respects f5's upper bound of -1/4.
  vesko_action go = action(
      "go",
      {vesko_expr_make_equals(env, vesko_expr_make_duration_anchor(env),
                              rational(5, 2)),
       at_start(ref(at, {r_ref})),
       at_end(vesko_expr_make_assign(
           env, ref(charge),
           vesko_expr_make_plus(env, ref(charge), rational(1, 3)))),
       at_start(vesko_expr_make_assign(env, ref(fluents[5]), rational(-3, 4)))},
      {r});
  vesko_expr r1_ref = vesko_expr_make_instance_reference(env, r1);
  // Constants: one with a value, one with a value per robot.
  vesko_function_value third =
      keep(vesko_function_value_new_default_value(rational(1, 3)),
           vesko_function_value_destroy);
  // This table gets one entry, for r1, and no default, so `d` is printed as the single line `d(r1)
  // := -4;`.
  vesko_function_value per_robot =
      keep(vesko_function_value_new(), vesko_function_value_destroy);
  ASSERT_EQ(
      vesko_function_value_add_assignment(per_robot, &r1_ref, 1, integer(-4)),
      0);
  vesko_param q = param("q", robot);
  vesko_constant constants[] = {
      keep(
          vesko_constant_new(env, "k", types[3], nullptr, 0, nullptr, 0, third),
          vesko_constant_destroy),
      keep(vesko_constant_new(env, "d",
                              keep(vesko_integer_type(env), vesko_type_destroy),
                              nullptr, 0, &q, 1, per_robot),
           vesko_constant_destroy)};
  vesko_type user_types[] = {thing, robot};
  // The values probe edges of the bounds and of the notation. 200/3 is about 66.7 and fits the
  // range 0 to 100 of `charge`; 3 lies exactly on the lower bound of f1. 7/1 must print as 7.0 to
  // stay a rational, and 7 divided by 2 must remain a division and not become a number.
  vesko_expr expressions[] = {
      at_start(vesko_expr_make_assign(env, ref(at, {r1_ref}),
                                      vesko_expr_make_true(env))),
      at_start(vesko_expr_make_assign(env, ref(charge), rational(200, 3))),
      at_start(vesko_expr_make_assign(env, ref(fluents[4]), rational(7, 1))),
      at_start(vesko_expr_make_assign(
          env, ref(fluents[0]),
          vesko_expr_make_div(env, integer(7), integer(2)))),
      at_start(vesko_expr_make_assign(env, ref(fluents[1]), integer(3))),
      at_end(vesko_expr_make_ge(env, ref(charge), rational(1, 1000)))};
  // The counts for constants, types and expressions are written by hand (2, 2 and 6) and must
  // follow any change to the arrays above.
  vesko_problem p =
      keep(vesko_problem_new(env, &go, 1, fluents.data(),
                             static_cast<int>(fluents.size()), constants, 2,
                             &r1, 1, user_types, 2, expressions, 6),
           vesko_problem_destroy);
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  const std::string text = take(vesko_problem_get_anml(p));
  // The pieces show the notation the reader must understand: the bound -1.5 printed as -3/2, and
  // an absent lower bound printed as -infinity.
  for (const char* piece :
       {"float [-3/2, 2]", "[-infinity, -1/4]", "200/3", "(7 / 2)", "7.0",
        "battery", "k := 1/3;", "d(r1) := -4;"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  expect_reads_back(p, "built problem");
}

// What a FIFO holds now, read without waiting; the FIFO is open for reading
// through `fd`.
std::string drain(int fd) {
  std::string text;
  char block[4096];
  // An empty FIFO opened without blocking gives -1 while a writer has it open, and 0 when there is
  // none. Both end the loop, so a real read error also looks like the end of the data.
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(n));
  return text;
}

// A FIFO (or a device) target cannot be replaced by a new file without
// destroying it: it is written in place, and only when every regular target
// can be written too.
TEST_F(ApiProblemText, DumpsWriteIntoAFifoInPlace) {
  vesko_problem robot = parse_robot();
  ASSERT_FALSE(vesko_problem_is_error(robot)) << last_error();
  const std::string text = take(vesko_problem_get_anml(robot));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The link checks that a FIFO is also recognised, and left in place, when it is reached
  // indirectly.
  fs::create_symlink(path("fifo"), path("link"));
  // Open for reading and writing, so that neither side waits.
  const int fd = ::open(path("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  for (const char* name : {"fifo", "link"}) {
    // Nobody reads until the dump has returned, so the text has to fit into the FIFO's buffer; a
    // much larger problem could block here.
    ASSERT_EQ(vesko_dump_anml(robot, path(name).c_str()), 0) << last_error();
    // Comparing the whole content also shows that the previous round left nothing behind.
    EXPECT_EQ(drain(fd), text + "\n") << name;
    // A dump that replaced its target would have turned the path into a regular file.
    EXPECT_TRUE(fs::is_fifo(path("fifo"))) << name;
  }
  const std::string cellar = kShared + "/pddl/match-cellar-2014/";
  vesko_problem p = keep(vesko_parse_pddl(env, (cellar + "domain.pddl").c_str(),
                                          (cellar + "instance-1.pddl").c_str()),
                         vesko_problem_destroy);
  // A mixed pair of targets: the domain goes into the FIFO and the problem into a new regular
  // file.
  ASSERT_EQ(vesko_dump_pddl(p, path("fifo").c_str(), path("p.pddl").c_str()), 0)
      << last_error();
  EXPECT_NE(drain(fd).find("(define (domain pddldomain)"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(path("fifo")));

  // A failure anywhere writes nothing into the FIFO and leaves files alone.
  const std::string nowhere = path("no-such-dir/p.pddl");
  EXPECT_EQ(vesko_dump_pddl(p, path("fifo").c_str(), nowhere.c_str()), -1);
  EXPECT_EQ(last_error(), "Unable to open file '" + nowhere + "' for writing!");
  // The FIFO is the first target and could be written, yet it stays empty: the second target is
  // tried before any text goes out, because what is written to a FIFO cannot be taken back.
  EXPECT_EQ(drain(fd), "");
  write("d.pddl", "old");
  // The folder is the fifth entry in the final count, after fifo, link, p.pddl and d.pddl.
  fs::create_directory(path("folder"));
  vesko_reset_error_message();
  // Here the first target is an ordinary file and the second a folder, which cannot be opened for
  // writing. The old domain text must survive the failure of its partner.
  EXPECT_EQ(vesko_dump_pddl(p, path("d.pddl").c_str(), path("folder").c_str()),
            -1);
  EXPECT_EQ(last_error(),
            "Unable to open file '" + path("folder") + "' for writing!");
  EXPECT_EQ(read(path("d.pddl")), "old");
  EXPECT_TRUE(fs::is_directory(path("folder")));
  ::close(fd);
  // No temporary file stays behind.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(path("")), fs::directory_iterator()),
      5);
}

}  // namespace
}  // namespace vesko::api::testing
