/*
 * Exercises OptionParser by itself: options are registered with a type, given text by parse_option
 * or parse_args, read back through typed getters and listed by print_help. Registration has to
 * come before parsing, as an unregistered key is an error. Many tests run a table of inputs with
 * expected results, and the tables that parse or print in different styles build a new parser per
 * row. Variables passed to getters often start with a value that differs from the expected one,
 * which shows whether the getter wrote to them.
 */
#include "engine/config/optparse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace drvk {
namespace {

// Catches the parser's own error type and nothing else, so another exception fails the test
// instead of being taken for a message.
std::string parse_error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const OptionParser::error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(OptionParser, RegistrationIndicesAndGroups) {
  OptionParser p(BOOL_STYLE_VALUE);
  // Added before a group is named, so it lands in group 0.
  EXPECT_TRUE(p.add_option("early", OPT_BOOL, "h0"));
  p.set_cur_help_group("First:");
  EXPECT_TRUE(p.add_option("a", OPT_UINT, "ha"));
  // A key can be registered once. The refused call takes no index either: "b" gets 3, right after
  // the 2 of "a".
  EXPECT_FALSE(p.add_option("a", OPT_STR, "other"));
  p.set_cur_help_group("Second:");
  EXPECT_TRUE(p.add_option("b", OPT_FLOAT, "hb"));
  // Naming a known group again returns to its number, so "c" joins group 1 and no third group
  // appears.
  p.set_cur_help_group("First:");
  EXPECT_TRUE(p.add_option("c", OPT_STR, "hc"));

  const struct {
    const char* key;
    OptionType type;
    int group;
    int index;
  } expected[] = {
      {"early", OPT_BOOL, 0, 1},
      {"a", OPT_UINT, 1, 2},
      {"b", OPT_FLOAT, 2, 3},
      {"c", OPT_STR, 1, 4},
  };
  for (const auto& e : expected) {
    Option* o = p.get_option(e.key);
    ASSERT_NE(o, nullptr) << e.key;
    EXPECT_EQ(o->type, e.type) << e.key;
    EXPECT_EQ(o->group, e.group) << e.key;
    EXPECT_EQ(o->index, e.index) << e.key;
    EXPECT_FALSE(o->is_set);
  }
  EXPECT_EQ(p.get_option_help("a"), "ha");
  EXPECT_EQ(p.get_option_help("missing"), "");
  // Starts as a type that "b" does not have, so that the write by has_option can be seen.
  OptionType t = OPT_FLAG;
  EXPECT_TRUE(p.has_option("b", &t));
  EXPECT_EQ(t, OPT_FLOAT);
  EXPECT_FALSE(p.has_option("missing", &t));
  EXPECT_TRUE(p.set_option_help("a", "new"));
  EXPECT_EQ(p.get_option_help("a"), "new");
  EXPECT_FALSE(p.set_option_help("missing", "x"));

  EXPECT_TRUE(p.del_option("a"));
  EXPECT_FALSE(p.del_option("a"));
  EXPECT_TRUE(p.add_option("d", OPT_INT, ""));
  // Deleting "a" does not free its index 2; the count simply goes on to 5.
  EXPECT_EQ(p.get_option("d")->index, 5);

  // Drops the options and starts both counts again, so the next group and the next index are 1.
  p.reset();
  EXPECT_EQ(p.get_option("b"), nullptr);
  p.set_cur_help_group("Again:");
  EXPECT_TRUE(p.add_option("x", OPT_BOOL, ""));
  EXPECT_EQ(p.get_option("x")->index, 1);
  EXPECT_EQ(p.get_option("x")->group, 1);
}

TEST(OptionParser, ValueTextsByType) {
  // OPT_UINT takes digits alone and stops at 2147483647, the largest int, since its value is read
  // through get_int_option. 4294967298 would turn into 2 if it were cut to 32 bits. OPT_FLOAT
  // needs at least one digit and allows one point, but no sign and no exponent.
  const struct {
    OptionType type;
    const char* text;
    bool accepted;
  } cases[] = {
      {OPT_BOOL, "true", true},
      {OPT_BOOL, "false", true},
      {OPT_BOOL, "True", false},
      {OPT_BOOL, "TRUE", false},
      {OPT_BOOL, "1", false},
      {OPT_BOOL, "", false},
      {OPT_UINT, "007", true},
      {OPT_UINT, "-1", false},
      {OPT_UINT, "", false},
      {OPT_UINT, "+1", false},
      {OPT_UINT, " 1", false},
      {OPT_UINT, "0x10", false},
      {OPT_UINT, "2147483647", true},
      {OPT_UINT, "2147483648", false},
      {OPT_UINT, "4294967298", false},
      {OPT_UINT, "4294967295", false},
      {OPT_INT, "-12", true},
      {OPT_INT, "-", false},
      {OPT_INT, "--1", false},
      {OPT_INT, "-2147483648", true},
      {OPT_INT, "-2147483649", false},
      {OPT_INT, "1-", false},
      {OPT_FLOAT, "0.5", true},
      {OPT_FLOAT, "5", true},
      {OPT_FLOAT, "5.", true},
      {OPT_FLOAT, ".5", true},
      {OPT_FLOAT, "1e3", false},
      {OPT_FLOAT, "1e-3", false},
      {OPT_FLOAT, "-0.5", false},
      {OPT_FLOAT, "1.2.3", false},
      {OPT_FLOAT, ".", false},
      {OPT_FLOAT, "", false},
      {OPT_STR, "", true},
      {OPT_STR, "any text = #", true},
      {OPT_FLAG, "", true},
      {OPT_FLAG, "x", false},
  };
  for (const auto& c : cases) {
    OptionParser p(BOOL_STYLE_VALUE);
    p.add_option("k", c.type, "");
    bool accepted = true;
    try {
      p.parse_option("k", c.text, 0);
    } catch (const OptionParser::error& e) {
      accepted = false;
      EXPECT_EQ(std::string(e.what()),
                std::string("bad value for option: k, value: ") + c.text);
      // A refused text must leave the option unset, not half written.
      EXPECT_FALSE(p.get_option("k")->is_set) << c.text;
    }
    EXPECT_EQ(accepted, c.accepted) << c.type << " '" << c.text << "'";
  }
}

TEST(OptionParser, FloatsOutsideTheFloatRange) {
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("f", OPT_FLOAT, "");
  // Far below the smallest double. Such a value is accepted and becomes 0, while values that are
  // too large are refused.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  p.parse_option("f", tiny, 0);
  double d = 1;
  p.get_double_option("f", d);
  EXPECT_EQ(d, 0.0);
  // 400 nines overflow even a double. A 1 with 39 zeros fits a double but exceeds the float limit
  // of about 3.4e38, so the float range is what counts.
  for (const std::string& huge :
       {std::string(400, '9'), "1" + std::string(39, '0')})
    EXPECT_THROW(p.parse_option("f", huge, 0), OptionParser::error);
  // 3e38 is just under that limit and must pass.
  p.parse_option("f", "3" + std::string(38, '0'), 0);
  float f = 0;
  p.get_float_option("f", f);
  EXPECT_EQ(f, 3e38f);
}

TEST(OptionParser, StoredValues) {
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("u", OPT_UINT, "");
  p.add_option("i", OPT_INT, "");
  p.add_option("f", OPT_FLOAT, "");
  p.add_option("s", OPT_STR, "");
  p.add_option("g", OPT_FLAG, "");
  p.add_option("b", OPT_BOOL, "");
  // Leading zeros do not make the number octal: "007" is read as decimal 7.
  p.parse_option("u", "007", 0);
  p.parse_option("i", "-12", 0);
  p.parse_option("f", ".5", 0);
  p.parse_option("s", "", 0);
  p.parse_option("g", "", 0);
  p.parse_option("b", "false", 0);

  int i = 0;
  EXPECT_TRUE(p.get_int_option("u", i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(p.get_int_option("i", i));
  EXPECT_EQ(i, -12);
  float f = 0;
  EXPECT_TRUE(p.get_float_option("f", f));
  EXPECT_EQ(f, 0.5f);
  // Holds other text first, to show that an empty string is a real value and overwrites it.
  std::string s = "old";
  EXPECT_TRUE(p.get_str_option("s", s));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(p.get_flag_option("g"));
  bool b = true;
  EXPECT_TRUE(p.get_bool_option("b", b));
  EXPECT_FALSE(b);

  hsh::HashSet<std::string> set;
  // Already in the set before the call, and found once in the result.
  set.insert("u");
  // Registered without a value, so it must be missing from the keys compared below.
  p.add_option("unset", OPT_BOOL, "");
  p.get_options_set(set);
  std::vector<std::string> keys(set.begin(), set.end());
  // A hash set has no fixed order, so the keys are sorted before they are compared.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "f", "g", "i", "s", "u"}));
}

TEST(OptionParser, DoubleValueKeepsEveryDigit) {
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("f", OPT_FLOAT, "");
  p.parse_option("f", "0.1", 0);
  double d = 0;
  float f = 0;
  EXPECT_TRUE(p.get_double_option("f", d));
  EXPECT_TRUE(p.get_float_option("f", f));
  // The double getter must return the nearest double to 0.1. A value kept as a float would come
  // back as about 0.1000000015 and fail here.
  EXPECT_EQ(d, 0.1);
  EXPECT_EQ(f, 0.1f);
}

TEST(OptionParser, GettersAnswerFalseForAnotherType) {
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("b", OPT_BOOL, "");
  p.add_option("u", OPT_UINT, "");
  p.add_option("f", OPT_FLOAT, "");
  p.add_option("s", OPT_STR, "");
  p.parse_option("b", "true", 0);
  p.parse_option("u", "3", 0);
  p.parse_option("f", "0.5", 0);
  p.parse_option("s", "x", 0);
  bool b = false;
  // These start values are compared again at the end: a getter that answers false must leave its
  // argument alone. An int is not converted to a float, nor a bool to an int.
  int i = 42;
  float f = 4.2f;
  double d = 4.2;
  std::string s = "keep";
  EXPECT_FALSE(p.get_int_option("b", i));
  EXPECT_FALSE(p.get_int_option("f", i));
  EXPECT_FALSE(p.get_int_option("s", i));
  EXPECT_FALSE(p.get_bool_option("u", b));
  EXPECT_FALSE(p.get_float_option("u", f));
  EXPECT_FALSE(p.get_double_option("s", d));
  EXPECT_FALSE(p.get_str_option("b", s));
  EXPECT_FALSE(p.get_str_option("missing", s));
  EXPECT_EQ(i, 42);
  EXPECT_EQ(f, 4.2f);
  EXPECT_EQ(d, 4.2);
  EXPECT_EQ(s, "keep");
  EXPECT_FALSE(b);
}

TEST(OptionParser, PrioritiesDecideWhichSettingWins) {
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("k", OPT_UINT, "");
  int v = 0;
  p.parse_option("k", "7", 0);
  // Priority 2 is weaker than 0, so the 5 is dropped without an error and the 7 stays.
  p.parse_option("k", "5", 2);
  EXPECT_TRUE(p.get_int_option("k", v));
  EXPECT_EQ(v, 7);
  // The text is checked first, so a bad value is reported even when its priority would have kept
  // it from being stored.
  EXPECT_EQ(parse_error_text([&] { p.parse_option("k", "x", 2); }),
            "bad value for option: k, value: x");
  p.get_int_option("k", v);
  EXPECT_EQ(v, 7);
  // Neither the dropped value nor the refused one may change the stored priority; otherwise a
  // later weak setting could win.
  EXPECT_EQ(p.get_option("k")->priority, 0);
  p.parse_option("k", "9", 0);
  p.get_int_option("k", v);
  EXPECT_EQ(v, 9);

  // Equal priority: the later setting wins; a stronger one replaces.
  p.add_option("m", OPT_UINT, "");
  p.parse_option("m", "1", 2);
  p.parse_option("m", "2", 2);
  p.get_int_option("m", v);
  EXPECT_EQ(v, 2);
  p.parse_option("m", "3", 1);
  p.get_int_option("m", v);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(p.get_option("m")->priority, 1);
}

TEST(OptionParser, ErrorTexts) {
  OptionParser p(BOOL_STYLE_VALUE);
  EXPECT_EQ(parse_error_text([&] { p.parse_option("foo", "1", 0); }),
            "unknown option: foo, value: 1");
  // The fourth argument adds the ", command-line:" part, which messages from parse_option do not
  // have.
  OptionParser::error e("bad option format", "x", "yes", "-x=Yes");
  EXPECT_EQ(std::string(e.what()),
            "bad option format: x, value: yes, command-line: -x=Yes");
  EXPECT_EQ(e.get_option(), "x");
  EXPECT_EQ(e.get_value(), "yes");
  // The copy must give the same text and parts as its source, as a thrown exception may be copied
  // on its way to the handler.
  OptionParser::error copy(e);
  EXPECT_EQ(std::string(copy.what()), e.what());
  EXPECT_EQ(copy.get_command_line(), "-x=Yes");
}

TEST(OptionParser, EnumValues) {
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("mode", OPT_ENUM, "Mode.");
  p.add_option("n", OPT_UINT, "");
  // An enum option without registered values refuses every text.
  EXPECT_EQ(parse_error_text([&] { p.parse_option("mode", "a", 0); }),
            "bad value for option: mode, value: a");
  EXPECT_TRUE(p.add_enum_value("mode", "b", 2, "second"));
  EXPECT_TRUE(p.add_enum_value("mode", "a", 1, "first"));
  // The name is taken, and a different code does not make it a new value.
  EXPECT_FALSE(p.add_enum_value("mode", "a", 5, "again"));
  EXPECT_FALSE(p.add_enum_value("n", "a", 1, ""));
  EXPECT_FALSE(p.add_enum_value("missing", "a", 1, ""));
  p.parse_option("mode", "b", 0);
  // Enum options are read as integers: the getter yields the registered code, here 2 for "b".
  int code = 0;
  EXPECT_TRUE(p.get_int_option("mode", code));
  EXPECT_EQ(code, 2);
  // Value names are case-sensitive, so "B" does not match "b".
  EXPECT_EQ(parse_error_text([&] { p.parse_option("mode", "B", 0); }),
            "bad value for option: mode, value: B");

  // An Option copy owns its list of values: "c" is added to the parser's option afterwards, and
  // the copy still holds two.
  Option copy = *p.get_option("mode");
  p.add_enum_value("mode", "c", 3, "");
  EXPECT_EQ(copy.enum_values->size(), 2u);
  EXPECT_EQ(copy.value.i, 2);
}

// Makes a decimal-comma locale current for LC_NUMERIC, compiling one into
// the folder `dir` when none is installed. Answers false when neither
// works.
bool use_decimal_comma_locale(const std::string& dir) {
  const char* name = "de_DE.UTF-8";
  if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
  std::filesystem::create_directories(dir);
  // The folder stands in single quotes for the shell, so its path must not contain one.
  std::string cmd =
      "localedef -i de_DE -f UTF-8 '" + dir + "/" + name + "' >/dev/null 2>&1";
  // Catches just the case that no child process could be started. Whether localedef succeeded
  // shows in the last setlocale call.
  if (std::system(cmd.c_str()) == -1) return false;
  // Makes the C library look for locales in the new folder, so it has to be set before setlocale
  // is tried again.
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_NUMERIC, name) != nullptr;
}

TEST(OptionParser, FloatsIgnoreTheProcessLocale) {
  // Copied into a string, because later setlocale calls may overwrite the returned buffer.
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  // The process id keeps test runs that happen at the same time out of each other's folder.
  std::string dir =
      testing::TempDir() + "drvk_config_locale_" + std::to_string(getpid());
  bool have_locale = use_decimal_comma_locale(dir);
  if (!have_locale) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no decimal-comma locale available";
  }
  // The C library now stops at the point.
  EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("f", OPT_FLOAT, "");
  p.parse_option("f", "0.5", 0);
  p.add_option("g", OPT_FLOAT, "");
  std::string err;
  // Caught here and kept as text, so that the locale is restored before the result is judged.
  try {
    p.parse_option("g", "0,5", 0);
  } catch (const OptionParser::error& e) {
    err = e.what();
  }
  // The locale belongs to the whole process, so leaving it changed would affect the tests that run
  // later.
  std::setlocale(LC_NUMERIC, old.c_str());
  std::filesystem::remove_all(dir);
  float f = 0;
  p.get_float_option("f", f);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(err, "bad value for option: g, value: 0,5");
}

// Builds an argument list in the form of main's, with a program name first. The pointers in argv
// lead into text, so text must not change after construction, and a copy would still point at the
// strings of its source.
struct Args {
  std::vector<std::string> text;
  std::vector<const char*> argv;
  explicit Args(std::vector<std::string> t) : text(std::move(t)) {
    argv.push_back("prog");
    // Runs over the member and not over t, which is empty or unspecified after the move.
    for (const auto& s : text) argv.push_back(s.c_str());
  }
};

TEST(OptionParser, CommandLineStyles) {
  // The command line lowers the case of bool values: "-x=TRUE" is accepted and "Yes" is reported
  // as "yes", while the command-line part keeps the original spelling. With the plus and minus
  // style the sign is the value of a bool, and other options must use "+". "-no_" works for bools
  // alone and is cut from the reported name.
  const struct {
    OptionBoolStyle style;
    const char* arg;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {BOOL_STYLE_VALUE, "-x=TRUE", nullptr},
      {BOOL_STYLE_VALUE, "-x",
       "bad option format: x, value: , command-line: -x"},
      {BOOL_STYLE_VALUE, "-x=Yes",
       "bad option format: x, value: yes, command-line: -x=Yes"},
      {BOOL_STYLE_VALUE, "-count=3", nullptr},
      {BOOL_STYLE_VALUE, "-count=a",
       "bad option format: count, value: a, command-line: -count=a"},
      {BOOL_STYLE_VALUE, "-", "unknown option: , value: , command-line: -"},
      {BOOL_STYLE_VALUE, "--", "unknown option: -, value: , command-line: --"},
      {BOOL_STYLE_PLUS_MINUS, "+x", nullptr},
      {BOOL_STYLE_PLUS_MINUS, "-x", nullptr},
      {BOOL_STYLE_PLUS_MINUS, "+count=3", nullptr},
      {BOOL_STYLE_PLUS_MINUS, "-count=3",
       "bad option format: count, value: 3, command-line: -count=3"},
      {BOOL_STYLE_PLUS_MINUS, "+x=1",
       "bad option format: x, value: 1, command-line: +x=1"},
      {BOOL_STYLE_NO_PREFIX, "-x", nullptr},
      {BOOL_STYLE_NO_PREFIX, "-no_x", nullptr},
      {BOOL_STYLE_NO_PREFIX, "-no_x=1",
       "bad option format: x, value: 1, command-line: -no_x=1"},
      {BOOL_STYLE_NO_PREFIX, "-no_count",
       "bad option format: count, value: , command-line: -no_count"},
      {BOOL_STYLE_NO_PREFIX, "-count=4", nullptr},
  };
  for (const auto& c : cases) {
    OptionParser p(c.style);
    p.add_option("x", OPT_BOOL, "");
    p.add_option("count", OPT_UINT, "");
    Args args({c.arg});
    std::vector<std::string> rest;
    std::string err = parse_error_text([&] {
      p.parse_args(static_cast<int>(args.argv.size()), args.argv.data(), rest,
                   0);
    });
    if (c.error == nullptr)
      EXPECT_EQ(err, "<no error>") << c.arg;
    else
      EXPECT_EQ(err, c.error) << c.arg;
  }

  OptionParser p(BOOL_STYLE_NO_PREFIX);
  p.add_option("x", OPT_BOOL, "");
  p.add_option("count", OPT_UINT, "");
  Args args({"in.smt2", "-no_x", "+y", "-count=12", "out"});
  std::vector<std::string> rest;
  p.parse_args(static_cast<int>(args.argv.size()), args.argv.data(), rest, 0);
  // Words that are not options are collected in their order. "+y" is one of them, as this style
  // gives "+" no meaning, and the program name is not passed on.
  EXPECT_EQ(rest, (std::vector<std::string>{"in.smt2", "+y", "out"}));
  bool x = true;
  int count = 0;
  EXPECT_TRUE(p.get_bool_option("x", x));
  EXPECT_FALSE(x);
  EXPECT_TRUE(p.get_int_option("count", count));
  EXPECT_EQ(count, 12);
}

TEST(OptionParser, HelpColumns) {
  OptionParser p(BOOL_STYLE_VALUE);
  // The longer head " -long_name=FLOAT" has 17 characters, so help starts in column 18. 18 + 62 =
  // 80, which fills the line exactly and must not wrap.
  std::string exact(62, 'w');
  p.add_option("a", OPT_UINT, exact);
  p.add_option("long_name", OPT_FLOAT, "Short help.");
  std::ostringstream out;
  p.print_help(out, "Options:", PRINT_ORDER_INDEX, PRINT_STYLE_COLUMNS);
  // " -a=INT" has 7 characters, and 11 blanks bring it to the shared column at 18.
  EXPECT_EQ(out.str(), "Options:\n -a=INT" + std::string(11, ' ') + exact +
                           "\n -long_name=FLOAT Short help.\n");
}

TEST(OptionParser, HelpWrapsLongParagraphs) {
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("k", OPT_BOOL,
               "one two three four five six seven eight nine ten eleven "
               "twelve thirteen fourteen fifteen sixteen seventeen\nshort");
  std::ostringstream cols;
  p.print_help(cols, "", PRINT_ORDER_INDEX, PRINT_STYLE_COLUMNS);
  // The head " -k=BOOL" is 8 long: the column starts at 9, lines are 71.
  std::string pad(9, ' ');
  // The words up to "twelve" take 63 characters with their blanks; "thirteen" and its blank would
  // reach 72, one over the 71 available, so it wraps. A newline in the help starts a new line at
  // the same indent.
  EXPECT_EQ(cols.str(),
            " -k=BOOL one two three four five six seven eight nine ten eleven "
            "twelve \n" +
                pad + "thirteen fourteen fifteen sixteen seventeen \n" + pad +
                "short\n");
  std::ostringstream block;
  p.print_help(block, "", PRINT_ORDER_INDEX, PRINT_STYLE_BLOCK);
  // In block style the text begins on its own line with a fixed indent of 10, whatever the length
  // of the head.
  std::string ind(10, ' ');
  EXPECT_EQ(block.str(),
            " -k=BOOL\n" + ind +
                "one two three four five six seven eight nine ten eleven "
                "twelve \n" +
                ind + "thirteen fourteen fifteen sixteen seventeen \n" + ind +
                "short\n");
}

TEST(OptionParser, HelpHeadsEnumsAndDeprecated) {
  const struct {
    OptionBoolStyle style;
    const char* expected;
  } cases[] = {
      {BOOL_STYLE_VALUE,
       " -b=BOOL\tflag\n -mode=ENUM\tMode.\nPossible values:\n- a : first\n- "
       "b : second\n -old=INT\n -name=STR\tText.\n"},
      {BOOL_STYLE_NO_PREFIX,
       " -[no_]b\tflag\n -mode=ENUM\tMode.\nPossible values:\n- a : first\n- "
       "b : second\n -old=INT\n -name=STR\tText.\n"},
      {BOOL_STYLE_PLUS_MINUS,
       " (+|-)b\tflag\n -mode=ENUM\tMode.\nPossible values:\n- a : first\n- "
       "b : second\n -old=INT\n -name=STR\tText.\n"},
  };
  for (const auto& c : cases) {
    OptionParser p(c.style);
    p.add_option("b", OPT_BOOL, "flag");
    p.add_option("mode", OPT_ENUM, "Mode.");
    // Added before "a", yet listed after it: values are printed by name, not in order of
    // registration.
    p.add_enum_value("mode", "b", 0, "second");
    p.add_enum_value("mode", "a", 1, "first");
    // The help text "deprecated" is special: the head is printed without the tab and the text.
    p.add_option("old", OPT_UINT, "deprecated");
    p.add_option("name", OPT_STR, "Text.");
    std::ostringstream out;
    p.print_help(out, "", PRINT_ORDER_INDEX, PRINT_STYLE_TAB);
    EXPECT_EQ(out.str(), c.expected) << c.style;
  }
}

TEST(OptionParser, HelpOrders) {
  // Within the groups the names run against the order of registration, so sorting by index and by
  // name gives different results.
  OptionParser p(BOOL_STYLE_VALUE);
  p.add_option("zero", OPT_STR, "z");
  p.set_cur_help_group("G1:");
  p.add_option("d", OPT_BOOL, "1");
  p.add_option("c", OPT_UINT, "2");
  p.set_cur_help_group("G2:");
  p.add_option("b", OPT_BOOL, "3");
  p.add_option("a", OPT_FLOAT, "4");
  // The orders by type put BOOL first, then INT, FLOAT and STR. The order by group sorts by name
  // inside a group, so "c" comes before "d", and ungrouped options come first under an empty
  // title.
  const struct {
    OptionPrintOrder order;
    const char* expected;
  } cases[] = {
      {PRINT_ORDER_INDEX,
       " -zero=STR\tz\n -d=BOOL\t1\n -c=INT\t2\n -b=BOOL\t3\n -a=FLOAT\t4\n"},
      {PRINT_ORDER_NAME,
       " -a=FLOAT\t4\n -b=BOOL\t3\n -c=INT\t2\n -d=BOOL\t1\n -zero=STR\tz\n"},
      {PRINT_ORDER_TYPE_INDEX,
       " -d=BOOL\t1\n -b=BOOL\t3\n -c=INT\t2\n -a=FLOAT\t4\n -zero=STR\tz\n"},
      {PRINT_ORDER_TYPE_NAME,
       " -b=BOOL\t3\n -d=BOOL\t1\n -c=INT\t2\n -a=FLOAT\t4\n -zero=STR\tz\n"},
      {PRINT_ORDER_GROUP,
       "\n -zero=STR\tz\n\nG1:\n -c=INT\t2\n -d=BOOL\t1\n\nG2:\n -a=FLOAT\t4\n "
       "-b=BOOL\t3\n"},
  };
  // One parser serves all the rows, so printing in one order must not disturb the next.
  for (const auto& c : cases) {
    std::ostringstream out;
    p.print_help(out, "", c.order, PRINT_STYLE_TAB);
    EXPECT_EQ(out.str(), c.expected) << c.order;
  }
}

}  // namespace
}  // namespace drvk
