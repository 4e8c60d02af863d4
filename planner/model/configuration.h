#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vesko {

// The planner's option table: named, typed settings, each registered once
// with a default, an optional one-letter short form, a group and a
// description. The same registrations describe a command line. Values are
// read and written by name; a name exists in exactly one of the five typed
// maps, and asking for it with another type fails like an unknown name.
//
// An option with a plain name and short form is checked against the forms
// registered before it when it is registered, and declared on the command
// line only when one is parsed; any other goes to the command-line library
// at once. The library checks each declaration against every earlier one,
// which, for every option of an environment, cost more than the rest of its
// construction.
class Configuration {
 public:
  // Registers the flag "version" and the positional "function".
  Configuration();
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;
  ~Configuration();

  // `short_name` 0 means no short form. A group other than "generic" is
  // listed under the heading "<group> options". A non-empty `allowed` list
  // (shown in its order) is checked on the command line only.
  void add_boolean_option(const std::string& name,
                          const std::string& description,
                          const std::string& group, char short_name);
  void add_integer_option(const std::string& name,
                          const std::string& description,
                          const std::string& group, std::int64_t default_value,
                          char short_name);
  void add_float_option(const std::string& name, const std::string& description,
                        const std::string& group, double default_value,
                        char short_name);
  void add_string_option(const std::string& name,
                         const std::string& description,
                         const std::string& group,
                         const std::string& default_value,
                         const std::vector<std::string>& allowed,
                         char short_name);
  void add_vector_string_option(const std::string& name,
                                const std::string& description,
                                const std::string& group,
                                const std::vector<std::string>& default_value,
                                const std::vector<std::string>& allowed,
                                char short_name);

  // Throw InvalidParameterError "Undefined option <name>" when the name is
  // not registered with that type.
  bool get_boolean_value(const std::string& name) const;
  std::int64_t get_integer_value(const std::string& name) const;
  double get_float_value(const std::string& name) const;
  const std::string& get_string_value(const std::string& name) const;
  const std::vector<std::string>& get_vector_string_value(
      const std::string& name) const;
  // The stored value of a boolean option, which set_value and the command
  // line change in place, valid as long as the table: for a loop that reads
  // an option at every step. The same failure as the getters.
  const bool& get_boolean_reference(const std::string& name) const;

  // Overwrite without any check of allowed values; the same failure as the
  // getters.
  void set_value(const std::string& name, bool value);
  void set_value(const std::string& name, std::int64_t value);
  void set_value(const std::string& name, double value);
  void set_value(const std::string& name, const std::string& value);
  void set_value(const std::string& name,
                 const std::vector<std::string>& value);
  // Without these, a literal would pick the boolean overload.
  void set_value(const std::string& name, int value) {
    set_value(name, static_cast<std::int64_t>(value));
  }
  void set_value(const std::string& name, const char* value) {
    set_value(name, std::string(value));
  }

  // Parses a command line into the table; positional words after the
  // function go to `input_files`. Returns 0 on success, 1 after writing the
  // help to standard output for -h/--help, otherwise the parser's exit code
  // (its message goes to standard error). Never throws for a bad command
  // line.
  int parse_from_command_line(int argc, const char* const* argv,
                              std::vector<std::string>& input_files);

 private:
  struct Declaration;

  // Refuses a form that an earlier option has, with the library's error,
  // and records `name` and `short_name` for the later checks. False when
  // the name or the short form is not plain: then the library declares and
  // checks the option.
  bool check_plain(const std::string& name, char short_name);
  // Declares in the command line the options kept for it, in their order.
  void declare_kept();
  CLI::Option* declare(const Declaration& d);
  void add(const std::string& name, char short_name, Declaration d);

  std::unique_ptr<CLI::App> app_;
  std::unordered_map<std::string, bool> bool_options_;
  std::unordered_map<std::string, std::int64_t> integer_options_;
  std::unordered_map<std::string, double> float_options_;
  std::unordered_map<std::string, std::string> string_options_;
  std::unordered_map<std::string, std::vector<std::string>>
      vector_string_options_;
  // The options not declared in `app_` yet, in registration order.
  std::vector<Declaration> kept_;
  // Each short and long form of an option checked so far, with the index
  // of the first option that has it.
  std::unordered_map<char, std::size_t> short_forms_;
  std::unordered_map<std::string, std::size_t> long_forms_;
  std::size_t registered_ = 0;
};

}  // namespace vesko
