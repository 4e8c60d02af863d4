/*
 * Checks the way of an option from text to record and back: set_option or load takes the text,
 * update_config writes it to a Configuration, and dump prints the record again. The rows of
 * kOptionCases drive the broad tests, which loop over the table and compare dumps, while smaller
 * tables pin range edges, section rules and error messages. Text is judged in two steps: its form
 * when an option is set, its range when the options are applied. Engine bundles an initialised
 * setter with one record, and most tests build a fresh one per case so that settings cannot leak
 * between cases.
 */
#include "engine/config/configurationsetter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/config/configuration.h"

namespace drvk {
namespace {

// Tells random_value how to make a text: kInt and kFloat draw between lo and hi, kCodes picks from
// the option's row of kDumpCodes, and kRational builds a fraction.
enum Kind { kBool, kInt, kFloat, kString, kCodes, kRational };

// One row of the option table, as the tests see it.
struct OptionCase {
  const char* key;
  OptionType type;
  // Counts from 1, so the tests subtract 1 before using it as an array index.
  int group;
  int index;
  // A row with false here must take free text, because EveryOptionReachesItsField sets it to "some
  // text" and expects an unchanged dump.
  bool applied;              // some field is written when the option is applied
  int apply_pos;             // position in the apply order, -1 if not applied
  // Counts from 0 in a dump without a section header; a header would shift each line by one.
  int dump_pos;              // position in the dump, -1 if not dumped
  const char* default_text;  // dump text of a fresh record
  Kind kind;
  // For kInt both ends can be drawn. For kFloat the ends are left out, so hi must exceed lo by at
  // least two thousandths.
  double lo, hi;          // valid int and float values for the random test
  const char* good;       // a valid value other than the default
  const char* good_dump;  // its dump text
  // Must still have the right form for its type: OutOfRangeValuesAreRejected calls set outside
  // error_text, so an error there would end the test. The message must also echo it unchanged.
  const char* bad;        // a value refused when applied, or nullptr
  // Number of usable texts in the option's row of kDumpCodes; at least 1 for a kCodes row, since
  // random_value draws an index from 0 to ncodes - 1.
  int ncodes;
};

#include "optioncases.inc"

const int kOptionCount = sizeof(kOptionCases) / sizeof(kOptionCases[0]);

// Works on a setter without registered options, as dumping reads the record and not the parser. An
// empty section name gives a dump without a header line.
std::string dump_text(const Configuration& c, const std::string& section) {
  ConfigurationSetter s;
  std::ostringstream out;
  s.dump(&c, out, section);
  return out.str();
}

// key -> value of every "key = value" line of a dump.
std::map<std::string, std::string> dump_map(const Configuration& c) {
  std::map<std::string, std::string> m;
  std::istringstream in(dump_text(c, ""));
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first " = ", so a value that contains the same characters stays whole, and an
    // empty value gives an empty string. The empty section name above matters here: a header line
    // has no separator to split at.
    std::size_t eq = line.find(" = ");
    m[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return m;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Turns the outcome of a call into text, so that success and failure are compared in the same way.
// Exceptions not derived from Exception pass through and fail the test.
std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no error>";
}

struct Engine {
  ConfigurationSetter setter;
  Configuration config;
  // Registration has to come first: without it even a known key such as "verbosity" is reported as
  // unknown.
  Engine() { setter.initialize_options(); }
  // Sets at priority 0, which beats the 2 that load uses by default, because the lower number is
  // the stronger one. A key set here therefore wins over the loaded text, whichever comes first.
  void set(const std::string& key, const std::string& value) {
    setter.set_option(key, value, 0);
  }
  void load(const std::string& text, int priority = 2) {
    std::istringstream in(text);
    setter.load(in, priority);
  }
  // The record is kept between calls, so a second apply starts from the fields that the first one
  // left.
  void apply() { setter.update_config(&config); }
};

TEST(OptionTable, RegistersEveryOptionInItsGroup) {
  ASSERT_EQ(kOptionCount, 176);
  ASSERT_EQ(kGroupCount, 13);
  // The sizes add up to 176, the number of options, so moving an option to another group changes
  // two entries and adding one changes the total too.
  const int sizes[] = {8, 5, 4, 9, 25, 93, 5, 3, 1, 3, 4, 6, 10};
  int counted[13] = {};
  Engine e;
  e.setter.initialize_options();  // a second run changes nothing
  OptionParser& p = e.setter.get_option_parser();
  for (const OptionCase& c : kOptionCases) {
    Option* o = p.get_option(c.key);
    ASSERT_NE(o, nullptr) << c.key;
    EXPECT_EQ(o->type, c.type) << c.key;
    EXPECT_EQ(o->group, c.group) << c.key;
    EXPECT_EQ(o->index, c.index) << c.key;
    ++counted[c.group - 1];
  }
  for (int g = 0; g < 13; ++g) EXPECT_EQ(counted[g], sizes[g]) << g;
  EXPECT_EQ(p.get_option("verbosity")->index, 1);
  EXPECT_EQ(p.get_option("opt.theory.fp.engine")->index, 176);

  // Indexed by the OptionType value itself. The four counts checked below, 93 + 60 + 7 + 16, make
  // up the full 176, so no option has another type.
  int types[7] = {};
  for (const OptionCase& c : kOptionCases) ++types[c.type];
  EXPECT_EQ(types[OPT_BOOL], 93);
  EXPECT_EQ(types[OPT_UINT], 60);
  EXPECT_EQ(types[OPT_FLOAT], 7);
  EXPECT_EQ(types[OPT_STR], 16);

  int applied = 0;
  // Adds one for each true comparison. 174 of 176 means that two options are accepted and parsed
  // but write no field.
  for (const OptionCase& c : kOptionCases) applied += c.apply_pos >= 0;
  EXPECT_EQ(applied, 174);
}

TEST(OptionTable, HelpListsTheGroupsInOrder) {
  Engine e;
  std::ostringstream out;
  e.setter.get_option_parser().print_help(out, "", PRINT_ORDER_GROUP,
                                          PRINT_STYLE_TAB);
  std::string text = out.str();
  std::size_t at = 0;
  for (const char* title : kGroupTitles) {
    // The search starts at the previous title, so a title printed ahead of its predecessor is not
    // found and the order is checked along with the presence.
    std::size_t found = text.find(std::string(title) + "\n", at);
    ASSERT_NE(found, std::string::npos) << title;
    at = found;
  }
  EXPECT_NE(text.find("\n -verbosity=INT\tSet the vebosity level, between 0 "
                      "and 2.\n"),
            std::string::npos);
  EXPECT_NE(text.find(" -theory.bv.lazydpll.ghost_filtering=BOOL\t"
                      "\"dpll.ghost_filtering\" option for the inner DPLL "
                      "solver used by BV in lazy mode.\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"interesting\""), std::string::npos);
}

TEST(OptionTable, UnregisteredKeysAreUnknown) {
  Engine e;
  for (const char* key :
       {"debug.log_sections", "debug.term_simplifications",
        "preprocessor.free_input_propagation", "shallow_incrementality"}) {
    EXPECT_EQ(error_text([&] { e.set(key, "true"); }),
              std::string("unknown option: ") + key + ", value: true");
  }
  EXPECT_EQ(error_text([&] { e.set("foo", "1"); }),
            "unknown option: foo, value: 1");
  // No initialize_options call here, so the parser is empty and a key that is otherwise valid gets
  // the same message.
  ConfigurationSetter bare;
  EXPECT_EQ(error_text([&] { bare.set_option("verbosity", "1", 0); }),
            "unknown option: verbosity, value: 1");
}

TEST(OptionTable, ValueTextsFollowTheOptionType) {
  // These rows cover the form of the text, not its meaning for the option. 4294967298 is 2^32 + 2:
  // cut to 32 bits it would become 2, a valid verbosity, so its refusal shows that large numbers
  // do not wrap.
  const struct {
    const char* key;
    const char* value;
    bool accepted;
  } cases[] = {
      {"verbosity", "-1", false},
      {"verbosity", "", false},
      {"verbosity", "+1", false},
      {"verbosity", "5", true},  // range is checked when applied
      {"verbosity", "4294967298", false},
      {"theory.arr.mode", "4294967295", false},
      {"dpll.restart_geometric_factor", "0.5", true},
      {"dpll.restart_geometric_factor", "5", true},
      {"dpll.restart_geometric_factor", "1e-3", false},
      {"dpll.restart_geometric_factor", "-0.5", false},
      {"dpll.restart_geometric_factor", "0.5.1", false},
      {"model_generation", "TRUE", false},
      {"model_generation", "1", false},
      {"opt.output_format", "anything", true},
      {"opt.theory.la.laz_mode", "", true},
  };
  for (const auto& c : cases) {
    Engine e;
    std::string err = error_text([&] { e.set(c.key, c.value); });
    if (c.accepted)
      EXPECT_EQ(err, "<no error>") << c.key << "=" << c.value;
    else
      EXPECT_EQ(err, std::string("bad value for option: ") + c.key +
                         ", value: " + c.value);
  }
}

TEST(OptionTable, PrioritiesBetweenKeysAndText) {
  Engine e;
  // The 1 set at priority 0 stays, although the 2 arrives later, since priority 2 is weaker.
  e.setter.set_option("theory.arr.mode", "1", 0);
  e.setter.set_option("theory.arr.mode", "2", 2);
  e.apply();
  EXPECT_EQ(e.config.theory.arr.mode, 1);
  // Text is checked before priorities are compared: "x" is refused for theory.arr.mode even though
  // a stronger value is in place and it would not have been stored.
  for (const char* key :
       {"model_generation", "theory.arr.mode", "dpll.restart_geometric_factor"})
    EXPECT_NE(error_text([&] { e.setter.set_option(key, "x", 2); }),
              "<no error>")
        << key;
  // Equal priority lets the later call win, so 0 replaces 1.
  e.setter.set_option("theory.arr.mode", "0", 0);
  e.apply();
  EXPECT_EQ(e.config.theory.arr.mode, 0);
}

TEST(Dump, FreshRecordMatchesTheTable) {
  Configuration c;
  std::vector<std::string> lines = lines_of(dump_text(c, ""));
  ASSERT_EQ(lines.size(), 170u);
  for (const OptionCase& oc : kOptionCases) {
    if (oc.dump_pos < 0) continue;
    // Looks each line up by position, which checks the order of the dump as well as its contents.
    EXPECT_EQ(lines[oc.dump_pos],
              std::string(oc.key) + " = " + oc.default_text);
  }
}

TEST(Apply, EveryOptionReachesItsField) {
  const std::map<std::string, std::string> defaults = dump_map(Configuration());
  // Options that also write other fields.
  const std::set<std::string> implying = {
      "interpolation", "bool_model_generation", "unsat_core_generation",
      "opt.maxsmt_engine"};
  for (const OptionCase& oc : kOptionCases) {
    // A new record per option, so that a change in the dump can be traced to the one key that was
    // set.
    Engine e;
    if (!oc.applied) {
      e.set(oc.key, "some text");
      e.apply();
      EXPECT_EQ(dump_map(e.config), defaults) << oc.key;
      continue;
    }
    e.set(oc.key, oc.good);
    e.apply();
    std::map<std::string, std::string> m = dump_map(e.config);
    // Options left out of the dump cannot be seen this way; OptionsThatTheDumpLeavesOut reads such
    // fields directly.
    if (oc.dump_pos >= 0) {
      EXPECT_EQ(m[oc.key], oc.good_dump) << oc.key;
    }
    // These keys change other fields on purpose, which the comparison below would report.
    // ImpliedSettingsWinOverExplicitKeys covers their effects.
    if (implying.count(oc.key) != 0) continue;
    for (const auto& [k, v] : defaults)
      if (k != oc.key) {
        // If the line for k has vanished, m[k] yields an empty string, which differs from a
        // non-empty default and so still shows up.
        EXPECT_EQ(m[k], v) << oc.key << " changed " << k;
      }
  }
}

TEST(Apply, OptionsThatTheDumpLeavesOut) {
  Engine e;
  e.set("allow_bool_function_args", "true");
  e.set("maxdpll.share_learnt_clauses", "true");
  e.set("theory.la.interpolation_laz_split_mixed_eq", "false");
  e.set("theory.na.div_by_zero_mode", "0");
  e.apply();
  EXPECT_TRUE(e.config.allow_bool_function_args);
  EXPECT_TRUE(e.config.maxdpll.share_learnt_clauses);
  EXPECT_FALSE(e.config.theory.la.interpolation_laz_split_mixed_eq);
  EXPECT_EQ(e.config.theory.na.div_by_zero_mode, 0);
  // Replaces the 0 from before, being of equal priority. The text has the right form, so the
  // refusal comes from apply. The key appears twice in the message: once in the description and
  // once in the fixed "option, value" ending.
  e.set("theory.na.div_by_zero_mode", "2");
  EXPECT_EQ(error_text([&] { e.apply(); }),
            "invalid value for option theory.na.div_by_zero_mode: "
            "theory.na.div_by_zero_mode, value: 2");
}

TEST(Apply, OutOfRangeValuesAreRejected) {
  const std::map<std::string, std::string> defaults = dump_map(Configuration());
  int checked = 0;
  for (const OptionCase& oc : kOptionCases) {
    if (oc.bad == nullptr) continue;
    Engine e;
    e.set(oc.key, oc.bad);
    EXPECT_EQ(error_text([&] { e.apply(); }),
              std::string("invalid value for option ") + oc.key + ": " +
                  oc.key + ", value: " + oc.bad);
    if (oc.dump_pos >= 0) {
      EXPECT_EQ(dump_map(e.config)[oc.key], defaults.at(oc.key)) << oc.key;
    }
    ++checked;
  }
  // Guards against a table that has lost its bad values: the loop would then skip the rows and
  // pass without checking anything.
  EXPECT_GE(checked, 40);
}

TEST(Apply, RangeEdges) {
  // Pairs of rows show which ends belong to a range. opt.bin.pivot_position takes 1 but not 0,
  // theory.la.dl_similarity_threshold refuses both 0 and 1 but takes 0.5, and opt.abort_interval
  // takes 0 but nothing as low as -1/2.
  const struct {
    const char* key;
    const char* value;
    const char* error;  // the value part of the message; nullptr: accepted
  } cases[] = {
      {"verbosity", "3", "3"},
      {"verbosity", "2", nullptr},
      {"random_seed", "0", "0"},
      {"random_seed", "1", nullptr},
      {"opt.bin.pivot_position", "1", nullptr},
      {"opt.bin.pivot_position", "0", "0"},
      {"opt.bin.pivot_position", "1.5", "1.5"},
      {"opt.abort_interval", "0", nullptr},
      {"opt.abort_interval", "-1/2", "-1/2"},
      {"theory.la.dl_similarity_threshold", "0", "0"},
      {"theory.la.dl_similarity_threshold", "1", "1"},
      {"theory.la.dl_similarity_threshold", "0.5", nullptr},
      {"dpll.preprocessor.elimination_phase", "0", "0"},
      {"opt.bin.max_consecutive", "0", "0"},
      {"dpll.branching_random_frequency", "1", nullptr},
      {"dpll.branching_random_frequency", "1.25", "1.25"},
      {"theory.fp.dpll.restart_strategy", "4", "4"},
      {"opt.maxsmt_engine", "Maxres", "Maxres"},
      {"preprocessor.simplification", "63", nullptr},
      {"preprocessor.simplification", "64", "64"},
      {"unsat_core_generation", "4", "4"},
  };
  for (const auto& c : cases) {
    Engine e;
    // Outside error_text, so each value in the table must pass the check of its form; the expected
    // errors come from apply alone.
    e.set(c.key, c.value);
    std::string err = error_text([&] { e.apply(); });
    if (c.error == nullptr)
      EXPECT_EQ(err, "<no error>") << c.key << "=" << c.value;
    else
      EXPECT_EQ(err, std::string("invalid value for option ") + c.key + ": " +
                         c.key + ", value: " + c.error);
  }
}

TEST(Apply, RejectedValueIsNotStored) {
  Engine e;
  e.set("unsat_core_generation", "7");
  EXPECT_NE(error_text([&] { e.apply(); }), "<no error>");
  EXPECT_EQ(e.config.unsat_core_generation, 0);
  // The values 2 and 3 of unsat_core_generation clear this field. Finding it still true shows that
  // the refused 7 did not set off the implied settings either.
  EXPECT_TRUE(e.config.preprocessor.toplevel_propagation);
}

TEST(Apply, StoredValues) {
  Engine e;
  e.set("opt.bin.pivot_position", "1/3");
  e.set("opt.maxsmt_engine", "ext");
  e.set("theory.la.dl_short_tlemmas", "false");
  e.set("opt.asoft.no_bidirection", "true");
  e.set("verbosity", "2");
  e.set("dpll.restart_geometric_factor", "0.1");
  e.apply();
  EXPECT_EQ(e.config.dpll.bin_pivot_position, QNumber(1) / QNumber(3));
  EXPECT_EQ(e.config.maxsmt_engine, 2);
  EXPECT_EQ(e.config.theory.la.dl_tlemmas, 2u);
  // Seven bits set make 127, and the option is inverted: "true" clears the bit worth 8, which
  // leaves 119.
  EXPECT_EQ(e.config.asoft_flags, 119u);
  EXPECT_EQ(e.config.verbosity, 2u);
  // An exact comparison with the double 0.1, which would fail if the value had passed through a
  // float on the way.
  EXPECT_EQ(e.config.dpll.restart_geometric_factor, 0.1);
  // Setting the option to false puts the 8 back, so clearing the bit worth 32 for reduce_vars then
  // gives 127 - 32 = 95.
  e.set("opt.asoft.no_bidirection", "false");
  e.set("opt.asoft.reduce_vars", "false");
  e.apply();
  EXPECT_EQ(e.config.asoft_flags, 127u - 32u);
}

TEST(Apply, NothingSetLeavesTheDefaults) {
  Engine e;
  e.apply();
  EXPECT_EQ(dump_text(e.config, ""), dump_text(Configuration(), ""));
  // A field written directly survives when its option has no value.
  e.config.theory.euf.tell_all_atoms = true;
  e.config.random_seed = 5;
  e.apply();
  EXPECT_TRUE(e.config.theory.euf.tell_all_atoms);
  EXPECT_EQ(e.config.random_seed, 5);
}

TEST(Apply, ImpliedSettingsWinOverExplicitKeys) {
  {
    Engine e;
    e.set("interpolation", "true");
    e.set("preprocessor.toplevel_propagation", "true");
    // Both explicit keys contradict what interpolation implies, and both lose: proof generation
    // ends up on and top-level propagation off.
    e.set("proof_generation", "false");
    e.apply();
    EXPECT_TRUE(e.config.interpolation);
    EXPECT_TRUE(e.config.proof_generation);
    EXPECT_FALSE(e.config.preprocessor.toplevel_propagation);
  }
  {
    // "dpll.store_tlemmas" comes after "unsat_core_generation" in the
    // apply order; the implication must still hold.
    Engine e;
    e.set("unsat_core_generation", "2");
    e.set("dpll.store_tlemmas", "false");
    e.apply();
    EXPECT_TRUE(e.config.dpll.store_tlemmas);
    EXPECT_FALSE(e.config.preprocessor.toplevel_propagation);
  }
  {
    Engine e;
    // Value 3 differs from 1 and 2: it turns off top-level propagation but leaves proof generation
    // and the storing of lemmas at false.
    e.set("unsat_core_generation", "3");
    e.apply();
    EXPECT_FALSE(e.config.proof_generation);
    EXPECT_FALSE(e.config.dpll.store_tlemmas);
    EXPECT_FALSE(e.config.preprocessor.toplevel_propagation);
  }
  {
    Engine e;
    e.set("unsat_core_generation", "1");
    e.apply();
    EXPECT_TRUE(e.config.proof_generation);
  }
  {
    Engine e;
    e.set("bool_model_generation", "true");
    e.apply();
    EXPECT_FALSE(e.config.preprocessor.toplevel_propagation);
  }
  {
    Engine e;
    // Setting these options to their "off" values implies nothing, so the fields that they could
    // change keep their defaults.
    e.set("interpolation", "false");
    e.set("bool_model_generation", "false");
    e.set("unsat_core_generation", "0");
    e.apply();
    EXPECT_TRUE(e.config.preprocessor.toplevel_propagation);
    EXPECT_FALSE(e.config.proof_generation);
  }
  for (const char* ucg : {"", "0", "3"}) {
    Engine e;
    e.set("opt.maxsmt_engine", "maxres");
    // An empty ucg leaves the option unset, to tell it apart from an explicit "0". In both cases
    // maxres raises the field to 1, while an explicit 3 is kept.
    if (*ucg != 0) e.set("unsat_core_generation", ucg);
    e.apply();
    int expected = std::string(ucg) == "3" ? 3 : 1;
    EXPECT_EQ(e.config.unsat_core_generation, expected) << ucg;
    EXPECT_FALSE(e.config.preprocessor.toplevel_propagation);
  }
}

// Hands out the first `limit` bytes of a text, then fails with an I/O
// error (if the text is longer) or reports the end of the input.
class FailingBuf : public std::streambuf {
 public:
  FailingBuf(std::string text, std::size_t limit) : text_(std::move(text)) {
    std::size_t n = std::min(limit, text_.size());
    // Compares with text_, since the parameter has been moved from by now.
    failing_ = limit < text_.size();
    // The read area points into text_, so the string must not change afterwards. It holds the full
    // n bytes at once, which means underflow runs only after they have been used up.
    setg(text_.data(), text_.data(), text_.data() + n);
  }

 protected:
  int_type underflow() override {
    // Input functions of std::istream catch this and set badbit, which lets a reader tell a broken
    // device from a normal end of input.
    if (failing_) throw std::ios_base::failure("device error");
    return traits_type::eof();
  }

 private:
  std::string text_;
  bool failing_;
};

TEST(Load, AssignmentsAndComments) {
  // The first "=" ends the key, so "1=2" survives as a value, and a "#" after a value belongs to
  // it. A section named just "default" counts as part of the unnamed text, but "[default, fast]"
  // does not and needs an active name.
  const struct {
    const char* text;
    const char* defines_prefix;  // the value of printer.defines_prefix
  } cases[] = {
      {"printer.defines_prefix=1=2", "1=2"},
      {"printer.defines_prefix = 1 # note", "1 # note"},
      {"  printer.defines_prefix\t=\tv  \n# printer.defines_prefix = no\n",
       "v"},
      {"printer.defines_prefix = a\nprinter.defines_prefix = b", "b"},
      {"printer.defines_prefix = a\n[default]\nprinter.defines_prefix = b",
       "b"},
      {"printer.defines_prefix = a\n[ default ]\nprinter.defines_prefix = c",
       "c"},
      {"[default, fast]\nprinter.defines_prefix = b", ""},
      {"[other]\nprinter.defines_prefix = b", ""},
      {"", ""},
      {"# only a comment\n\n   \n", ""},
  };
  for (const auto& c : cases) {
    Engine e;
    e.load(c.text);
    e.apply();
    EXPECT_EQ(e.config.printer.defines_prefix, c.defines_prefix) << c.text;
  }
}

TEST(Load, SectionsAndActiveName) {
  // With "a" active its 2 replaces the 1 from the top. With "fast" the top value stays and only
  // dyn_ack changes. A name that no header lists is not an error and leaves the entries at the top
  // in force.
  const char* text =
      "theory.arr.mode = 1\n"
      "[a, b]\n"
      "theory.arr.mode = 2\n"
      "[default, fast]\n"
      "theory.euf.dyn_ack = 2\n";
  const struct {
    const char* active;
    int arr_mode;
    int dyn_ack;
  } cases[] = {
      {"", 1, 0},     {"a", 2, 0},       {"b", 2, 0},
      {"fast", 1, 2}, {"default", 1, 2}, {"missing", 1, 0},
  };
  for (const auto& c : cases) {
    Engine e;
    e.load(text);
    // Comes after load, so the choice of section has to be made when the options are applied.
    e.setter.set_active_config(c.active);
    e.apply();
    EXPECT_EQ(e.config.theory.arr.mode, c.arr_mode) << c.active;
    EXPECT_EQ(e.config.theory.euf.dyn_ack, c.dyn_ack) << c.active;
  }
}

TEST(Load, MalformedHeaders) {
  for (const char* header :
       {"[", "[]", "[ ]", "[abc", "[abc] x", "[a,,b]", "[a, ]"}) {
    Engine e;
    // The blanks around the header check that the message quotes it trimmed.
    std::string text =
        std::string("theory.arr.mode = 1\n  ") + header + "  \nverbosity = 2\n";
    EXPECT_EQ(error_text([&] { e.load(text); }),
              std::string("bad format of configuration file: ") + header +
                  ", value: ");
    e.apply();
    // Entries read before the bad header stay in effect, while the verbosity line after it is not
    // taken.
    EXPECT_EQ(e.config.theory.arr.mode, 1) << header;
    EXPECT_EQ(e.config.verbosity, 0u) << header;
  }
}

TEST(Load, EntriesWarnAfterEverythingIsApplied) {
  Engine e;
  // A line without "=" is treated as a key with an empty value, hence "bad value" for verbosity
  // and not a format error.
  e.load("foo = 1\ntheory.arr.mode = 2\nverbosity\n");
  e.set("random_seed", "5");
  EXPECT_EQ(error_text([&] { e.apply(); }),
            "2 error(s) while parsing the configuration file:\n"
            "unknown option: foo, value: 1\n"
            "bad value for option: verbosity, value: ");
  // Both the good entry from the text and the directly set key have been written by the time the
  // warning is thrown.
  EXPECT_EQ(e.config.theory.arr.mode, 2);
  EXPECT_EQ(e.config.random_seed, 5);
  try {
    // Reporting does not clear the collected errors, so a second apply throws again.
    e.apply();
    FAIL();
  } catch (const ConfigurationSetter::warning&) {
  }
}

TEST(Load, KeysSetDirectlyWinButBadTextIsReported) {
  Engine e;
  e.set("theory.arr.mode", "1");
  // The 2 and the x are both weaker than the direct setting, yet the x in the active section is
  // still reported.
  e.load("theory.arr.mode = 2\n[s]\ntheory.arr.mode = x\n");
  e.setter.set_active_config("s");
  EXPECT_EQ(error_text([&] { e.apply(); }),
            "1 error(s) while parsing the configuration file:\n"
            "bad value for option: theory.arr.mode, value: x");
  EXPECT_EQ(e.config.theory.arr.mode, 1);

  Engine f;
  // Loaded at 3, the weakest priority used here, so the later loads at 2 replace it. Loading the
  // same text twice changes nothing more.
  f.load("theory.arr.mode = 1\n", 3);
  f.load("theory.arr.mode = 2\n", 2);
  f.load("theory.arr.mode = 2\n", 2);
  f.apply();
  EXPECT_EQ(f.config.theory.arr.mode, 2);
}

TEST(Load, DefaultTextHasNoEntries) {
  Engine e;
  e.setter.load_default();
  e.setter.set_active_config("QF_LRA");
  e.apply();
  EXPECT_EQ(dump_text(e.config, ""), dump_text(Configuration(), ""));
}

TEST(Load, ReadFailureIsAnError) {
  std::string text = "theory.arr.mode = 2\nverbosity = 1\n";
  {
    // Stops after "theory.arr", in the middle of the first key, so no full line gets through.
    FailingBuf buf(text, 10);
    std::istream in(&buf);
    Engine e;
    EXPECT_EQ(error_text([&] { e.setter.load(in, 2); }),
              "error while reading the configuration text");
  }
  {
    // The limit lies beyond the 34 bytes of the text, so the same class ends normally and both
    // entries are applied.
    FailingBuf buf(text, 1000);
    std::istream in(&buf);
    Engine e;
    e.setter.load(in, 2);
    e.apply();
    EXPECT_EQ(e.config.theory.arr.mode, 2);
    EXPECT_EQ(e.config.verbosity, 1u);
  }
}

class CountingPrinter : public ConfigurationSetter::ConfigEntryPrinter {
 public:
  // Mutable because the call operators are const. The printer writes nothing, which is why the
  // output stream must stay empty.
  mutable int bools = 0, ints = 0, uints = 0, doubles = 0, strings = 0;
  void operator()(std::ostream&, const std::string&, bool) const override {
    ++bools;
  }
  void operator()(std::ostream&, const std::string&, int) const override {
    ++ints;
  }
  void operator()(std::ostream&, const std::string&,
                  unsigned int) const override {
    ++uints;
  }
  void operator()(std::ostream&, const std::string&, double) const override {
    ++doubles;
  }
  void operator()(std::ostream&, const std::string&,
                  const std::string&) const override {
    ++strings;
  }
};

TEST(Dump, EntryPrinterCalls) {
  Configuration c;
  ConfigurationSetter s;
  CountingPrinter p;
  std::ostringstream out;
  s.dump(&c, out, p);
  // The five counts add up to 170, the number of lines in a fresh dump. A field that changes its
  // type moves from one count to another.
  EXPECT_EQ(p.bools, 90);
  EXPECT_EQ(p.ints, 54);
  EXPECT_EQ(p.uints, 5);
  EXPECT_EQ(p.doubles, 7);
  EXPECT_EQ(p.strings, 14);
  EXPECT_EQ(out.str(), "");
}

TEST(Dump, TextForm) {
  Configuration c;
  std::string text = dump_text(c, "main");
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 171u);
  EXPECT_EQ(lines[0], "[main]");
  EXPECT_EQ(lines[1], "verbosity = 0");
  // The newlines on both sides make each text match a whole line and not the tail of a longer one.
  for (const char* line :
       {"\nopt.bin.pivot_position = 1/2\n", "\nopt.abort_interval = 0\n",
        "\ndebug.api_call_trace_filename = \n",
        "\ndpll.branching_random_frequency = 0.001\n",
        "\ndpll.restart_geometric_factor = 1.5\n", "\nrandom_seed = 91648253\n",
        "\nopt.asoft.no_bidirection = false\n", "\nopt.maxsmt_engine = omt\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  c.asoft_flags &= ~Configuration::ASOFT_BIDIRECTIONAL;
  // Engine code 2, which the text "ext" selects, has no line in the dump, so 170 lines become 169.
  c.maxsmt_engine = 2;
  text = dump_text(c, "");
  EXPECT_EQ(lines_of(text).size(), 169u);
  EXPECT_EQ(text.find("opt.maxsmt_engine"), std::string::npos);
  EXPECT_NE(text.find("\nopt.asoft.no_bidirection = true\n"),
            std::string::npos);

  ConfigurationSetter s;
  std::ostringstream out;
  s.dump(&c, out, "");
  // A new stream has this flag off, so dump sets it and leaves it on for the caller.
  EXPECT_TRUE(out.flags() & std::ios_base::boolalpha);
}

TEST(Dump, DoublesReadBackExactly) {
  // The option parser refuses exponents, so the dump must spell these out in plain digits: 1e-05
  // has to appear as 0.00001. 5e-324 is the smallest positive double and needs more than 300
  // decimal places.
  const double values[] = {1e-05,      0.1,    1.0 / 3.0, 0.0,
                           123456.789, 5e-324, 1e22};
  for (double v : values) {
    Configuration c;
    c.dpll.restart_geometric_factor = v;
    std::string text = dump_text(c, "");
    EXPECT_EQ(text.find("e-"), std::string::npos) << v;
    Engine e;
    e.load(text);
    e.apply();
    EXPECT_EQ(e.config.dpll.restart_geometric_factor, v) << text;
  }
}

// A random valid value text for an option, or "" to leave it unset.
std::string random_value(const OptionCase& oc, std::mt19937& rng) {
  auto pick = [&rng](long lo, long hi) {
    return std::uniform_int_distribution<long>(lo, hi)(rng);
  };
  switch (oc.kind) {
    case kBool:
      return pick(0, 1) ? "true" : "false";
    case kInt:
      return std::to_string(
          pick(static_cast<long>(oc.lo), static_cast<long>(oc.hi)));
    case kFloat: {
      // Strictly inside ]lo, hi[ when the range is open, else inside it.
      long scale = 1000;
      // Works in thousandths: a range from 0 to 1 gives v from 1 to 999, and so texts from 0.001
      // to 0.999.
      long v = pick(static_cast<long>(oc.lo * scale) + 1,
                    static_cast<long>(oc.hi * scale) - 1);
      // The fraction is padded to three digits: v = 1005 gives "1.005", while without the zeros it
      // would read 1.5.
      std::string frac = std::to_string(v % scale);
      return std::to_string(v / scale) + "." +
             std::string(3 - frac.size(), '0') + frac;
    }
    case kString: {
      std::string s;
      // The eight characters match the indices 0 to 7. None is a blank or a "#", so trimming and
      // comments cannot alter the value on loading.
      for (long n = pick(0, 6); n > 0; --n) s += "abz_09./"[pick(0, 7)];
      return s;
    }
    case kCodes:
      // The row number comes from the address, so oc must refer to the element in kOptionCases and
      // not to a copy.
      return kDumpCodes[&oc - kOptionCases][pick(0, oc.ncodes - 1)];
    case kRational: {
      long den = pick(1, 20);
      bool pivot = std::string(oc.key) == "opt.bin.pivot_position";
      // A numerator from 1 to den keeps the pivot above 0 and at most 1; the other case covers 0
      // to 3. The fraction may be unreduced, as in 2/4.
      long num = pivot ? pick(1, den) : pick(0, 3 * den);
      return std::to_string(num) + "/" + std::to_string(den);
    }
  }
  return "";
}

TEST(Dump, RandomConfigurationsRoundTrip) {
  std::mt19937 rng(20261216);
  for (int round = 0; round < 60; ++round) {
    Engine first;
    for (const OptionCase& oc : kOptionCases) {
      // Leaves about a third of the options unset, so that defaults and explicit values are mixed
      // in each round.
      if (oc.dump_pos < 0 || rng() % 3 == 0) continue;
      first.set(oc.key, random_value(oc, rng));
    }
    first.apply();
    std::string text = dump_text(first.config, "r");

    Engine second;
    second.load(text);
    // The dump was written under "[r]", so without this name its entries would not be applied.
    second.setter.set_active_config("r");
    second.apply();
    // Compares two dumps, not the random input, because implied settings may have changed what was
    // set.
    ASSERT_EQ(dump_text(second.config, "r"), text) << "round " << round;
  }
}

}  // namespace
}  // namespace drvk
