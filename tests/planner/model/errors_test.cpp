/*
 * Checks the text produced by the error classes and by the log. The error tests stream values into
 * exceptions, copy and throw them, and read what() along the way. The log tests run in a fixture
 * that points the static log stream at a string and afterwards restores both stream and level, so
 * that one test's settings do not reach the next.
 */
#include "planner/model/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "planner/model/log.h"

namespace vesko {
namespace {

TEST(Errors, TextIsKindMessageAndStreamedPieces) {
  EXPECT_EQ(std::string(InvalidParameterError("m").what()),
            "InvalidParameterError: m");
  EXPECT_EQ(std::string(InternalError("").what()), "InternalError: ");
  // Streaming extends the message even after what() has been read: "m" plus "a" and 5 gives "ma5",
  // and a later "!" gives "ma5!".
  InternalError e("m");
  e << "a" << 5;
  EXPECT_EQ(std::string(e.what()), "InternalError: ma5");
  e << "!";
  EXPECT_EQ(std::string(e.what()), "InternalError: ma5!");

  // Storing each error as a plain VeskoError slices off its subclass part, so the checks below
  // hold only if kind and text are kept in the base.
  const struct {
    VeskoError err;
    const char* kind;
  } kinds[] = {
      {InvalidParameterError(), "InvalidParameterError"},
      {InternalError(), "InternalError"},
      {TypeCheckingError(), "TypeCheckingError"},
      {RedefinitionError(), "RedefinitionError"},
      {GroundingFailedError(), "GroundingFailedError"},
      {UndefinedConstantError(), "UndefinedConstantError"},
      {ParserError(), "ParserError"},
      {OutOfBoundsValue(), "OutOfBoundsValue"},
      {TemporalNetworkIsUnsat(), "TemporalNetworkIsUnsat"},
      {LtlEncoderError(), "LtlEncoderError"},
      {UnresolvedSymbolError(), "UnresolvedSymbolError"},
      {SmtSolverError(), "SmtSolverError"},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(std::string(k.err.what()), std::string(k.kind) + ": ");
    EXPECT_EQ(k.err.kind(), k.kind);
  }
}

TEST(Errors, CopiesCarryTextAndThrowKeepsSubclass) {
  TypeCheckingError src("x");
  src << "y";
  // The copy takes the text as it stands now. With a shared buffer, the "z" streamed into src next
  // would appear in both.
  TypeCheckingError copy(src);
  src << "z";
  EXPECT_EQ(std::string(copy.what()), "TypeCheckingError: xy");
  EXPECT_EQ(std::string(src.what()), "TypeCheckingError: xyz");

  try {
    RedefinitionError err;
    err << "name '"
        << "a"
        << "' defined " << 2 << " times";
    throw err;
  } catch (const RedefinitionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "RedefinitionError: name 'a' defined 2 times");
  }
  try {
    // A throw uses the static type of its operand. If << returned a VeskoError reference here, the
    // thrown object would be sliced and the InternalError handler would not match.
    throw InternalError("") << "inline " << 1.5;
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()), "InternalError: inline 1.5");
  }
  EXPECT_THROW(throw InvalidParameterError(), VeskoError);
  try {
    string_from_c(nullptr);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "basic_string::_M_construct null not valid");
  }
  EXPECT_EQ(string_from_c("abc"), "abc");
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_stream_ = Log::stream_;
    saved_level_ = Log::reporting_level_;
    Log::stream_ = &out_;
  }
  // The stream pointer has to be put back because out_ dies with the fixture, and Log would
  // otherwise keep a dangling pointer.
  void TearDown() override {
    Log::stream_ = saved_stream_;
    Log::reporting_level_ = saved_level_;
  }
  std::ostringstream out_;
  std::ostream* saved_stream_ = nullptr;
  int32_t saved_level_ = 0;
};

TEST_F(LogTest, LevelNames) {
  const char* names[] = {"NONE", "ERROR", "WARNING", "INFO", "DEBUG", "TRACE"};
  for (int i = 0; i <= 5; ++i)
    EXPECT_EQ(Log::to_string(static_cast<LogLevel>(i)), names[i]);
  // SetUp leaves the level alone, so this reads the starting value; it relies on TearDown undoing
  // changes made by other tests.
  EXPECT_EQ(Log::reporting_level_, 1);
}

TEST_F(LogTest, LineFormat) {
  // With the zone set to UTC, local time and gmtime_r agree; tzset makes the C library read the
  // variable again.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t before = std::time(nullptr);
  {
    // The block ends the life of line before the text is read. Nothing in the block streams the
    // final newline that the pattern demands, so it has to come from the destructor.
    Log line(INFO);
    *Log::stream_ << "hello " << 3;
  }
  const std::string text = out_.str();
  const std::regex format(
      R"(- (\d+)/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d) INFO: hello 3\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, format)) << text;
  std::tm t{};
  gmtime_r(&before, &t);
  // tm_year counts from 1900 and tm_mon from 0. The time of day is checked for its shape only,
  // since the clock may move on after before was read.
  EXPECT_EQ(std::stoi(m[1]), t.tm_year + 1900);
  EXPECT_EQ(std::stoi(m[2]), t.tm_mon + 1);
  EXPECT_EQ(std::stoi(m[3]), t.tm_mday);
}

TEST_F(LogTest, WarningsAreKeptAndLoggedByLevel) {
  WarningManager w;
  Log::reporting_level_ = ERROR;
  // Below the threshold a warning is not written, yet it is stored: both texts are found in
  // warnings() at the end.
  w.warn("quiet");
  EXPECT_EQ(out_.str(), "");
  Log::reporting_level_ = WARNING;
  w.warn("loud");
  EXPECT_NE(out_.str().find(" WARNING: loud\n"), std::string::npos);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(out_.str().rfind("- ", 0), 0U);
  ASSERT_EQ(w.warnings().size(), 2U);
  EXPECT_EQ(w.warnings()[0], "quiet");
  EXPECT_EQ(w.warnings()[1], "loud");
}

}  // namespace
}  // namespace vesko
