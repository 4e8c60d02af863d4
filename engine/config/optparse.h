#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {

enum OptionType {
  OPT_BOOL = 0,   // exactly "true" or "false"
  OPT_UINT = 1,   // decimal digits
  OPT_INT = 2,    // decimal digits, optionally after a leading '-'
  OPT_FLOAT = 3,  // decimal digits with at most one '.'
  OPT_STR = 4,    // any text
  OPT_FLAG = 5,   // only the empty text
  OPT_ENUM = 6,   // one of the option's value names
};

// How Booleans are written on the command line and in help heads.
enum OptionBoolStyle {
  BOOL_STYLE_NO_PREFIX = 0,   // -name, -no_name
  BOOL_STYLE_PLUS_MINUS = 1,  // +name, -name
  BOOL_STYLE_VALUE = 2,       // -name=true, -name=false
};

enum OptionPrintOrder {
  PRINT_ORDER_INDEX = 0,
  PRINT_ORDER_NAME = 1,
  PRINT_ORDER_TYPE_INDEX = 2,
  PRINT_ORDER_TYPE_NAME = 3,
  PRINT_ORDER_GROUP = 4,  // by group, then name, with a title per group
};

enum OptionPrintStyle {
  PRINT_STYLE_TAB = 0,      // head, tab, help text unwrapped
  PRINT_STYLE_COLUMNS = 1,  // help wrapped in a column after the heads
  PRINT_STYLE_BLOCK = 2,    // head alone, help wrapped and indented below
};

// One registered option: its description and the accepted setting.
class Option {
 public:
  // Value name -> (code, help text), in byte-wise order of the names.
  using EnumValues = std::map<std::string, std::pair<int, std::string>>;

  Option(const std::string& name, OptionType type, const std::string& help,
         int group, int index);
  Option(const Option& other);
  Option& operator=(const Option& other);

  std::string name;
  OptionType type;
  std::string help;
  int group;  // 0 when registered before any group was chosen
  bool is_set;
  int index;     // registration order, from 1
  int priority;  // of the accepted setting; smaller is stronger
  std::unique_ptr<EnumValues> enum_values;  // OPT_ENUM only, may be null
  union {
    bool b;
    int i;  // also the code of an OPT_ENUM value
    float f;
  } value;
  double double_value;    // OPT_FLOAT: the text's value before narrowing
  std::string str_value;  // OPT_STR

 private:
  void copy_from(const Option& other);
};

// Orders option records for the help printer.
class OptionComparator {
 public:
  explicit OptionComparator(OptionPrintOrder order) : order_(order) {}
  bool operator()(const Option* a, const Option* b) const;

 private:
  OptionPrintOrder order_;
};

// The engine's registry of named, typed options. Each setting carries a
// priority number, smaller meaning stronger: a value accepted with priority
// p is only validated, not replaced, by a later setting with a greater
// number; at equal or smaller numbers the later setting wins.
class OptionParser {
 public:
  // Every option and configuration-text failure. what() reads: message,
  // ": ", option, ", value: ", value, and ", command-line: " and the
  // argument when there is one.
  class error : public Exception {
   public:
    error(const std::string& message, const std::string& option,
          const std::string& value, const std::string& command_line);

    const std::string& get_option() const { return option_; }
    const std::string& get_value() const { return value_; }
    const std::string& get_command_line() const { return command_line_; }

   private:
    std::string option_;
    std::string value_;
    std::string command_line_;
  };

  explicit OptionParser(OptionBoolStyle bool_style);
  OptionParser(const OptionParser&) = delete;
  OptionParser& operator=(const OptionParser&) = delete;
  ~OptionParser();

  // Removes every option and group; the Boolean style stays.
  void reset();

  // False, changing nothing, when `key` is already registered.
  bool add_option(const std::string& key, const std::string& name,
                  OptionType type, const std::string& help);
  bool add_option(const std::string& name, OptionType type,
                  const std::string& help);
  // Options registered from now on join the group of this title, which is
  // created (numbered from 1) when new.
  void set_cur_help_group(const std::string& title);
  // False for an unknown key, a non-enumeration option or a name it has.
  bool add_enum_value(const std::string& key, const std::string& value_name,
                      int code, const std::string& help);
  bool del_option(const std::string& key);
  bool set_option_help(const std::string& key, const std::string& help);

  bool has_option(const std::string& key, OptionType* type) const;
  // Valid until the option is removed; null for an unknown key.
  Option* get_option(const std::string& key);
  const std::string& get_option_help(const std::string& key) const;

  // Write the accepted value and answer true when `key` is registered with
  // the getter's type and has a value; otherwise answer false and leave
  // `out` alone. get_int_option serves OPT_UINT, OPT_INT and OPT_ENUM.
  bool get_bool_option(const std::string& key, bool& out) const;
  bool get_int_option(const std::string& key, int& out) const;
  bool get_float_option(const std::string& key, float& out) const;
  // An OPT_FLOAT value in double precision, so that a double setting read
  // back from its text keeps every digit.
  bool get_double_option(const std::string& key, double& out) const;
  bool get_str_option(const std::string& key, std::string& out) const;
  bool get_flag_option(const std::string& key) const;
  // Adds the key of every option that has a value.
  void get_options_set(hsh::HashSet<std::string>& out) const;

  // Sets one option from text. Raises error "unknown option" or "bad value
  // for option"; a rejected text leaves the option as it was.
  void parse_option(const std::string& key, const std::string& value,
                    int priority);
  // Splits an argument that starts with the option marker.
  void split_option(const std::string& arg, std::string& name,
                    std::string& value, std::string& prefix) const;
  // Parses argv[1..argc-1]; arguments that are not options go to `rest`.
  void parse_args(int argc, const char* const* argv,
                  std::vector<std::string>& rest, int priority);

  // Writes the help of every option and flushes `out`. Records an empty
  // title for a group number that has none.
  void print_help(std::ostream& out, const std::string& title,
                  OptionPrintOrder order, OptionPrintStyle style);

 private:
  // Checks `text` against the option's type; stores it when `store`.
  bool set_value(Option& opt, const std::string& text, bool store) const;
  std::string head(const Option& opt) const;

  void delete_options();

  hsh::HashMap<std::string, Option*> options_;  // owns the records
  OptionBoolStyle bool_style_;
  int option_count_;
  hsh::HashMap<std::string, int> groups_;
  hsh::HashMap<int, std::string> group_titles_;
  int group_count_;
  int cur_group_;
};

}  // namespace drvk
