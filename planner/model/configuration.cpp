// The option table keeps one value per name in five node-based maps (one per
// value type) and declares every option in a CLI11 application bound
// straight to the map entry, so a command-line parse and set_value write the
// same storage. Node-based maps never move a stored value when they grow,
// which keeps those bindings valid.

#include "planner/model/configuration.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "planner/model/errors.h"

namespace vesko {
namespace {

std::string command_line_form(const std::string& name, char short_name) {
  std::string form;
  if (short_name != 0) {
    form += '-';
    form += short_name;
    form += ',';
  }
  return form + "--" + name;
}

void place_in_group(CLI::Option* opt, const std::string& group) {
  if (group != "generic") opt->group(group + " options");
}

void restrict_to(CLI::Option* opt, const std::vector<std::string>& allowed) {
  if (allowed.empty()) return;
  opt->check(CLI::IsMember(allowed).name(""));
}

template <class Map>
auto& lookup(Map& map, const std::string& name) {
  auto it = map.find(name);
  if (it == map.end()) throw InvalidParameterError("Undefined option " + name);
  return it->second;
}

}  // namespace

Configuration::Configuration() : app_(std::make_unique<CLI::App>("", "")) {
  bool& version = bool_options_["version"] = false;
  app_->add_flag("-v,--version", version, "Print version");
  std::string& function = string_options_["function"] = "";
  app_->add_option("function", function, "Indicates the action to perform.")
      ->check(CLI::IsMember(std::vector<std::string>{"code-generate",
                                                     "convert-to", "solve",
                                                     "transform", "validate",
                                                     "trace-to-plan", "repl"})
                  .name(""));
}

Configuration::~Configuration() {
  vector_string_options_.clear();
  string_options_.clear();
  float_options_.clear();
  integer_options_.clear();
  bool_options_.clear();
}

void Configuration::add_boolean_option(const std::string& name,
                                       const std::string& description,
                                       const std::string& group,
                                       char short_name) {
  bool& value = bool_options_[name] = false;
  place_in_group(
      app_->add_flag(command_line_form(name, short_name), value, description),
      group);
}

void Configuration::add_integer_option(const std::string& name,
                                       const std::string& description,
                                       const std::string& group,
                                       std::int64_t default_value,
                                       char short_name) {
  std::int64_t& value = integer_options_[name] = default_value;
  place_in_group(
      app_->add_option(command_line_form(name, short_name), value, description),
      group);
}

void Configuration::add_float_option(const std::string& name,
                                     const std::string& description,
                                     const std::string& group,
                                     double default_value, char short_name) {
  double& value = float_options_[name] = default_value;
  place_in_group(
      app_->add_option(command_line_form(name, short_name), value, description),
      group);
}

void Configuration::add_string_option(const std::string& name,
                                      const std::string& description,
                                      const std::string& group,
                                      const std::string& default_value,
                                      const std::vector<std::string>& allowed,
                                      char short_name) {
  std::string& value = string_options_[name] = default_value;
  CLI::Option* opt =
      app_->add_option(command_line_form(name, short_name), value, description);
  place_in_group(opt, group);
  restrict_to(opt, allowed);
}

void Configuration::add_vector_string_option(
    const std::string& name, const std::string& description,
    const std::string& group, const std::vector<std::string>& default_value,
    const std::vector<std::string>& allowed, char short_name) {
  std::vector<std::string>& value = vector_string_options_[name] =
      default_value;
  CLI::Option* opt =
      app_->add_option(command_line_form(name, short_name), value, description);
  place_in_group(opt, group);
  restrict_to(opt, allowed);
}

bool Configuration::get_boolean_value(const std::string& name) const {
  return lookup(bool_options_, name);
}

std::int64_t Configuration::get_integer_value(const std::string& name) const {
  return lookup(integer_options_, name);
}

double Configuration::get_float_value(const std::string& name) const {
  return lookup(float_options_, name);
}

const std::string& Configuration::get_string_value(
    const std::string& name) const {
  return lookup(string_options_, name);
}

const std::vector<std::string>& Configuration::get_vector_string_value(
    const std::string& name) const {
  return lookup(vector_string_options_, name);
}

void Configuration::set_value(const std::string& name, bool value) {
  lookup(bool_options_, name) = value;
}

void Configuration::set_value(const std::string& name, std::int64_t value) {
  lookup(integer_options_, name) = value;
}

void Configuration::set_value(const std::string& name, double value) {
  lookup(float_options_, name) = value;
}

void Configuration::set_value(const std::string& name,
                              const std::string& value) {
  lookup(string_options_, name) = value;
}

void Configuration::set_value(const std::string& name,
                              const std::vector<std::string>& value) {
  lookup(vector_string_options_, name) = value;
}

int Configuration::parse_from_command_line(
    int argc, const char* const* argv, std::vector<std::string>& input_files) {
  app_->add_option("input-files", input_files, "The list of input files.");
  try {
    app_->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app_->help();
    return 1;
  } catch (const CLI::ParseError& e) {
    return app_->exit(e, std::cout, std::cerr);
  }
  return 0;
}

}  // namespace vesko
