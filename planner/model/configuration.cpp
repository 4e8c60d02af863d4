// The option table keeps one value per name in five node-based maps (one per
// value type) and declares every option in a CLI11 application bound
// straight to the map entry, so a command-line parse and set_value write the
// same storage. Node-based maps never move a stored value when they grow,
// which keeps those bindings valid.
//
// Declaring an option in CLI11 compares it with every option declared
// before it. Options with plain names are therefore checked here, through
// a table of the forms taken, with the same outcome and message as the
// library's check, and declared in their order when a command line is
// parsed.

#include "planner/model/configuration.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "planner/model/errors.h"

namespace vesko {
namespace {

// Builds the name list the library splits at commas: "limit" with short name 'x' gives
// "-x,--limit", and with 0 just "--limit".
std::string command_line_form(const std::string& name, char short_name) {
  std::string form;
  if (short_name != 0) {
    form += '-';
    form += short_name;
    form += ',';
  }
  return form + "--" + name;
}

// "generic" options stay in the library's default help group; a group "smt" is headed "smt
// options".
void place_in_group(CLI::Option* opt, const std::string& group) {
  if (group != "generic") opt->group(group + " options");
}

// An empty list means that every value is accepted. The check runs when a command line is parsed,
// so neither defaults nor set_value are held to the list.
void restrict_to(CLI::Option* opt, const std::vector<std::string>& allowed) {
  if (allowed.empty()) return;
  opt->check(CLI::IsMember(allowed).name(""));
}

// A dash is not plain here; check_plain admits it after the first character only. The ranges are
// spelled out, so the locale has no influence.
bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

// Works on const and mutable maps and returns a reference to the stored value itself. Each map
// holds one value type, so asking for an integer option through the boolean getter also ends in
// "Undefined option".
template <class Map>
auto& lookup(Map& map, const std::string& name) {
  auto it = map.find(name);
  if (it == map.end()) throw InvalidParameterError("Undefined option " + name);
  return it->second;
}

}  // namespace

// The arguments of one library declaration, kept so that the call can be made later.
struct Configuration::Declaration {
  enum class Kind { flag, integer, real, text, texts };
  Kind kind;
  std::string form, description, group;
  std::vector<std::string> allowed;
  // Address of the option's map entry. Its real type is known from kind alone, and declare casts
  // accordingly, so the two must agree.
  void* value;
};

Configuration::Configuration() : app_(std::make_unique<CLI::App>("", "")) {
  // The library's own help flag comes first.
  short_forms_.emplace('h', registered_);
  long_forms_.emplace("help", registered_++);
  // The chained assignment yields a reference to the map entry, and the library is bound to that
  // entry. A parsed --version is therefore read back with get_boolean_value("version").
  bool& version = bool_options_["version"] = false;
  app_->add_flag("-v,--version", version, "Print version");
  short_forms_.emplace('v', registered_);
  long_forms_.emplace("version", registered_++);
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

// True means the forms were free and are now recorded under the next number. False means the name
// is not plain and the library must judge it; nothing is recorded then, nor when a taken form
// throws.
bool Configuration::check_plain(const std::string& name, char short_name) {
  if (name.empty() || !is_plain(name[0]) ||
      (short_name != 0 && !is_plain(short_name)))
    return false;
  for (char c : name)
    if (!is_plain(c) && c != '-') return false;
  // The library names the earliest option that has either form, its short
  // form first.
  auto s = short_name == 0 ? short_forms_.end() : short_forms_.find(short_name);
  auto l = long_forms_.find(name);
  if (s != short_forms_.end() || l != long_forms_.end()) {
    // Suppose --limit belongs to option 3 and -x to option 5: adding "-x,--limit" reports "limit",
    // since 3 is earlier. If both belong to option 5, the tie goes to the short form and "x" is
    // reported.
    bool by_short = s != short_forms_.end() &&
                    (l == long_forms_.end() || s->second <= l->second);
    throw CLI::OptionAlreadyAdded(
        "added option matched existing option name: " +
        (by_short ? std::string(1, short_name) : name));
  }
  // Both forms get the same number, so the counter moves on only with the long form, which is
  // always present.
  if (short_name != 0) short_forms_.emplace(short_name, registered_);
  long_forms_.emplace(name, registered_++);
  return true;
}

// The library is bound to the map entry behind d.value, not to the Declaration, which may be
// discarded afterwards.
CLI::Option* Configuration::declare(const Declaration& d) {
  using Kind = Declaration::Kind;
  CLI::Option* opt = nullptr;
  switch (d.kind) {
    case Kind::flag:
      opt = app_->add_flag(d.form, *static_cast<bool*>(d.value), d.description);
      break;
    case Kind::integer:
      opt = app_->add_option(d.form, *static_cast<std::int64_t*>(d.value),
                             d.description);
      break;
    case Kind::real:
      opt = app_->add_option(d.form, *static_cast<double*>(d.value),
                             d.description);
      break;
    case Kind::text:
      opt = app_->add_option(d.form, *static_cast<std::string*>(d.value),
                             d.description);
      break;
    case Kind::texts:
      opt = app_->add_option(d.form,
                             *static_cast<std::vector<std::string>*>(d.value),
                             d.description);
      break;
  }
  place_in_group(opt, d.group);
  restrict_to(opt, d.allowed);
  return opt;
}

void Configuration::declare_kept() {
  // A refusal drops the declarations made and the one refused.
  auto next = kept_.begin();
  try {
    // With A, B and C kept and B refused, A and B are erased and C waits for the next call.
    // Leaving A in the list would declare it a second time then.
    for (; next != kept_.end(); ++next) declare(*next);
  } catch (...) {
    kept_.erase(kept_.begin(), next + 1);
    throw;
  }
  kept_.clear();
}

// A plain option is only queued. For any other name the queue is declared first, so that the
// library compares it with everything added earlier and keeps the order of the options.
void Configuration::add(const std::string& name, char short_name,
                        Declaration d) {
  if (check_plain(name, short_name)) {
    kept_.push_back(std::move(d));
    return;
  }
  declare_kept();
  CLI::Option* opt = declare(d);
  // The library has split the name by its own rules, so the forms are taken from its result.
  // try_emplace leaves a form that is already recorded with its earlier number.
  for (const std::string& s : opt->get_snames())
    short_forms_.try_emplace(s[0], registered_);
  for (const std::string& l : opt->get_lnames())
    long_forms_.try_emplace(l, registered_);
  ++registered_;
}

void Configuration::add_boolean_option(const std::string& name,
                                       const std::string& description,
                                       const std::string& group,
                                       char short_name) {
  // The entry must exist before add, because the declaration carries its address. The table of
  // forms is shared by all value types, so an integer option cannot reuse a boolean option's name.
  bool& value = bool_options_[name] = false;
  add(name, short_name,
      {Declaration::Kind::flag,
       command_line_form(name, short_name),
       description,
       group,
       {},
       &value});
}

void Configuration::add_integer_option(const std::string& name,
                                       const std::string& description,
                                       const std::string& group,
                                       std::int64_t default_value,
                                       char short_name) {
  std::int64_t& value = integer_options_[name] = default_value;
  add(name, short_name,
      {Declaration::Kind::integer,
       command_line_form(name, short_name),
       description,
       group,
       {},
       &value});
}

void Configuration::add_float_option(const std::string& name,
                                     const std::string& description,
                                     const std::string& group,
                                     double default_value, char short_name) {
  double& value = float_options_[name] = default_value;
  add(name, short_name,
      {Declaration::Kind::real,
       command_line_form(name, short_name),
       description,
       group,
       {},
       &value});
}

void Configuration::add_string_option(const std::string& name,
                                      const std::string& description,
                                      const std::string& group,
                                      const std::string& default_value,
                                      const std::vector<std::string>& allowed,
                                      char short_name) {
  std::string& value = string_options_[name] = default_value;
  add(name, short_name,
      {Declaration::Kind::text, command_line_form(name, short_name),
       description, group, allowed, &value});
}

void Configuration::add_vector_string_option(
    const std::string& name, const std::string& description,
    const std::string& group, const std::vector<std::string>& default_value,
    const std::vector<std::string>& allowed, char short_name) {
  // For a list, the allowed values are checked element by element when the command line is parsed.
  std::vector<std::string>& value = vector_string_options_[name] =
      default_value;
  add(name, short_name,
      {Declaration::Kind::texts, command_line_form(name, short_name),
       description, group, allowed, &value});
}

bool Configuration::get_boolean_value(const std::string& name) const {
  return lookup(bool_options_, name);
}

// The reference follows later parses and set_value calls without another lookup. It is valid until
// the configuration is destroyed.
const bool& Configuration::get_boolean_reference(
    const std::string& name) const {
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

// The argument's type selects the map, and an undeclared name throws instead of adding an entry. A
// plain int converts equally well to bool, std::int64_t and double, so the call is ambiguous;
// callers write std::int64_t{n}.
void Configuration::set_value(const std::string& name, bool value) {
  lookup(bool_options_, name) = value;
}

void Configuration::set_value(const std::string& name, std::int64_t value) {
  lookup(integer_options_, name) = value;
}

void Configuration::set_value(const std::string& name, double value) {
  lookup(float_options_, name) = value;
}

// Pass a real std::string: a string literal converts to bool more readily and would select the
// boolean overload.
void Configuration::set_value(const std::string& name,
                              const std::string& value) {
  lookup(string_options_, name) = value;
}

void Configuration::set_value(const std::string& name,
                              const std::vector<std::string>& value) {
  lookup(vector_string_options_, name) = value;
}

// Returns 0 when the caller may go on and non-zero after help or a parse error. The queue is
// declared outside the try block, so a refused option leaves as an exception, not as a return
// code.
int Configuration::parse_from_command_line(
    int argc, const char* const* argv, std::vector<std::string>& input_files) {
  declare_kept();
  // Declared after "function", so the first bare word goes there and the rest here: "solve a b"
  // gives function "solve" and files a and b. The library keeps a reference to the caller's
  // vector, which must outlive the parse.
  app_->add_option("input-files", input_files, "The list of input files.");
  try {
    app_->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError and has to be caught first. The library's exit would
    // report success, 0, for it, which callers could not tell from a normal parse.
    std::cout << app_->help();
    return 1;
  } catch (const CLI::ParseError& e) {
    // Prints the message and returns the exit code that belongs to the error.
    return app_->exit(e, std::cout, std::cerr);
  }
  return 0;
}

}  // namespace vesko
