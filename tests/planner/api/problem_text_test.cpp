// Problem text in and out through the C interface: the readers' file
// errors, the concatenating stream under the PDDL reader, and dumps that
// leave existing files alone when they fail.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "planner/api/concat_stream.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

namespace fs = std::filesystem;

const std::string kData = VESKO_TEST_DATA;

// A fresh folder under the system's temporary folder, removed at the end.
class ApiProblemText : public ApiTest {
 protected:
  ApiProblemText()
      : dir_(
            fs::temp_directory_path() /
            ("vesko-api-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
  }
  ~ApiProblemText() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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

  write("domain.pddl", "(define (domain d))");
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
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + c.named +
                                "' does not exist!\n");
  }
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
  fs::create_directory_symlink(path("folder"), path("link"));
  write("domain.pddl", "(define (domain d))");
  vesko_problem robot = parse_robot();
  ASSERT_FALSE(vesko_problem_is_error(robot)) << last_error();
  for (const std::string& name :
       {path("folder"), path("fifo"), path("link"), std::string("/dev/null")}) {
    const std::string why = "'" + name + "' is not a regular file!";
    vesko_reset_error_message();
    EXPECT_TRUE(vesko_problem_is_error(vesko_parse_anml(env, name.c_str())));
    EXPECT_EQ(last_error(), "File " + why);
    vesko_reset_error_message();
    EXPECT_TRUE(vesko_ttplan_is_error(vesko_parse_ttplan(robot, name.c_str())));
    EXPECT_EQ(last_error(), "File " + why);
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
  for (int i = 0; big.size() < 3000; ++i) big += std::to_string(i) + ",";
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
    in.get_stream().unsetf(std::ios::skipws);
    std::string got;
    char ch;
    while (in.get_stream() >> ch) got += ch;
    EXPECT_EQ(got, expected) << c.what;
  }
}

TEST_F(ApiProblemText, PddlFilesParseIntoAProblem) {
  const std::string dir = kData + "/pddl/match-cellar-2014/";
  vesko_problem p = keep(vesko_parse_pddl(env, (dir + "domain.pddl").c_str(),
                                          (dir + "instance-1.pddl").c_str()),
                         vesko_problem_destroy);
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  vesko_action_iter it = vesko_problem_get_actions(p);
  vesko_action a = vesko_action_iter_next(it);
  EXPECT_FALSE(vesko_action_is_error(a));
  vesko_action_destroy(a);
  vesko_action_iter_destroy(it);
}

TEST_F(ApiProblemText, DumpedAnmlReadsBackToTheSameProblemText) {
  vesko_problem p = parse_robot();
  ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
  const std::string text = take(vesko_problem_get_anml(p));
  EXPECT_NE(text.find("action go(Robot r)"), std::string::npos) << text;
  ASSERT_EQ(vesko_dump_anml(p, path("out.anml").c_str()), 0);
  EXPECT_EQ(read(path("out.anml")), text + "\n");

  // The printer's text is ANML the reader accepts, and prints the same.
  vesko_env other = vesko_env_new();
  vesko_problem back = vesko_parse_anml(other, path("out.anml").c_str());
  ASSERT_FALSE(vesko_problem_is_error(back)) << last_error();
  EXPECT_EQ(take(vesko_problem_get_anml(back)), text);
  vesko_problem_destroy(back);
  vesko_env_destroy(other);
}

TEST_F(ApiProblemText, FailedDumpsLeaveFilesAlone) {
  write("keep.anml", "precious");
  EXPECT_EQ(vesko_dump_anml(vesko_problem{nullptr}, path("keep.anml").c_str()),
            -1);
  EXPECT_EQ(last_error(), kDeref);
  EXPECT_EQ(read(path("keep.anml")), "precious");

  // A problem whose text cannot be rendered: its fluent's type is gone.
  vesko_type gone = vesko_user_type_new(env, "gone");
  vesko_fluent f = fluent("f", gone);
  vesko_problem p = problem({}, {f});
  vesko_type_destroy(gone);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_dump_anml(p, path("keep.anml").c_str()), -1);
  EXPECT_EQ(last_error(), "InternalError: Trying to lock an expired weak_ptr!");
  EXPECT_EQ(read(path("keep.anml")), "precious");
  EXPECT_EQ(vesko_problem_get_anml(p), nullptr);

  // An unwritable place: nothing is created and the file is named.
  vesko_problem robot = parse_robot();
  const std::string nowhere = path("no-such-dir/out.anml");
  vesko_reset_error_message();
  EXPECT_EQ(vesko_dump_anml(robot, nowhere.c_str()), -1);
  EXPECT_EQ(last_error(), "Unable to open file '" + nowhere + "' for writing!");
  EXPECT_FALSE(fs::exists(path("no-such-dir")));
  // A link is written through, and an existing file keeps its permissions.
  write("real.anml", "old");
  fs::permissions(path("real.anml"),
                  fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(path("real.anml"), path("link.anml"));
  ASSERT_EQ(vesko_dump_anml(robot, path("link.anml").c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(path("link.anml")));
  EXPECT_EQ(read(path("real.anml")),
            take(vesko_problem_get_anml(robot)) + "\n");
  EXPECT_EQ(fs::status(path("real.anml")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(path("link.anml"));
  fs::remove(path("real.anml"));
  // No temporary file stays behind after a success either.
  ASSERT_EQ(vesko_dump_anml(robot, path("keep.anml").c_str()), 0);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(path("")), fs::directory_iterator()),
      1);
}

// What a FIFO holds now, read without waiting; the FIFO is open for reading
// through `fd`.
std::string drain(int fd) {
  std::string text;
  char block[4096];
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
  fs::create_symlink(path("fifo"), path("link"));
  // Open for reading and writing, so that neither side waits.
  const int fd = ::open(path("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  for (const char* name : {"fifo", "link"}) {
    ASSERT_EQ(vesko_dump_anml(robot, path(name).c_str()), 0) << last_error();
    EXPECT_EQ(drain(fd), text + "\n") << name;
    EXPECT_TRUE(fs::is_fifo(path("fifo"))) << name;
  }
  const std::string cellar = kData + "/pddl/match-cellar-2014/";
  vesko_problem p = keep(vesko_parse_pddl(env, (cellar + "domain.pddl").c_str(),
                                          (cellar + "instance-1.pddl").c_str()),
                         vesko_problem_destroy);
  ASSERT_EQ(vesko_dump_pddl(p, path("fifo").c_str(), path("p.pddl").c_str()), 0)
      << last_error();
  EXPECT_NE(drain(fd).find("(define (domain pddldomain)"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(path("fifo")));

  // A failure anywhere writes nothing into the FIFO and leaves files alone.
  const std::string nowhere = path("no-such-dir/p.pddl");
  EXPECT_EQ(vesko_dump_pddl(p, path("fifo").c_str(), nowhere.c_str()), -1);
  EXPECT_EQ(last_error(), "Unable to open file '" + nowhere + "' for writing!");
  EXPECT_EQ(drain(fd), "");
  write("d.pddl", "old");
  fs::create_directory(path("folder"));
  vesko_reset_error_message();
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
