#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace CLI {
class App;
}

namespace vesko {

// The planner's option table: named, typed settings, each registered once
// with a default, an optional one-letter short form, a group and a
// description. The same registrations describe a command line. Values are
// read and written by name; a name exists in exactly one of the five typed
// maps, and asking for it with another type fails like an unknown name.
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
  std::unique_ptr<CLI::App> app_;
  std::unordered_map<std::string, bool> bool_options_;
  std::unordered_map<std::string, std::int64_t> integer_options_;
  std::unordered_map<std::string, double> float_options_;
  std::unordered_map<std::string, std::string> string_options_;
  std::unordered_map<std::string, std::vector<std::string>>
      vector_string_options_;
};

}  // namespace vesko
