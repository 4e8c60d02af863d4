#include "engine/config/configurationsetter.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>

#include "engine/config/configuration.h"
#include "engine/config/tokenizer.h"
#include "engine/utils/numbers.h"

// The option table, the order in which options are applied and the order
// of the dump are generated from one table (options.py) into the fragments
// included below, so that the three cannot drift apart.
//
// Applying options runs in two passes: every key writes its own field, and
// only then are the settings that some options imply for others written.
// A single pass in key order would let a later explicit key (for instance
// "dpll.store_tlemmas" after "unsat_core_generation") undo an implication.

namespace drvk {

const char* const drvk_default_config[] = {
    "# default configuration settings (empty)\n",
    nullptr,
};

namespace {

[[noreturn]] void raise_invalid_value(const std::string& key, int value) {
  throw OptionParser::error("invalid value for option " + key, key,
                            std::to_string(value), "");
}

[[noreturn]] void raise_invalid_value(const std::string& key, float value) {
  std::ostringstream text;
  text << static_cast<double>(value);
  throw OptionParser::error("invalid value for option " + key, key, text.str(),
                            "");
}

[[noreturn]] void raise_invalid_value(const std::string& key,
                                      const std::string& value) {
  throw OptionParser::error("invalid value for option " + key, key, value, "");
}

// The position of `value` among the `n` names; raises for any other text.
int code_of(const std::string& key, const std::string& value,
            const char* const* names, int n) {
  for (int i = 0; i < n; ++i)
    if (value == names[i]) return i;
  raise_invalid_value(key, value);
}

void set_bit(uint32_t& flags, uint32_t bit, bool on) {
  if (on)
    flags |= bit;
  else
    flags &= ~bit;
}

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Renders each entry as one line of configuration text. Doubles are
// written in plain decimal notation with the fewest digits that read back
// to the same value, a form the float option reader accepts.
class ConfigFileEntryPrinter : public ConfigurationSetter::ConfigEntryPrinter {
 public:
  ~ConfigFileEntryPrinter() override = default;

  void operator()(std::ostream& out, const std::string& key,
                  bool value) const override {
    out << key << " = " << (value ? "true" : "false") << "\n";
  }
  void operator()(std::ostream& out, const std::string& key,
                  int value) const override {
    out << key << " = " << value << "\n";
  }
  void operator()(std::ostream& out, const std::string& key,
                  unsigned int value) const override {
    out << key << " = " << static_cast<uint64_t>(value) << "\n";
  }
  void operator()(std::ostream& out, const std::string& key,
                  double value) const override {
    char buf[400];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed);
    out << key << " = ";
    if (ec == std::errc())
      out.write(buf, end - buf);
    else
      out << value;
    out << "\n";
  }
  void operator()(std::ostream& out, const std::string& key,
                  const std::string& value) const override {
    out << key << " = " << value << "\n";
  }
};

}  // namespace

ConfigurationSetter::ConfigEntryPrinter::~ConfigEntryPrinter() = default;

ConfigurationSetter::ConfigurationSetter()
    : parser_(BOOL_STYLE_VALUE), sections_(), active_config_() {}

ConfigurationSetter::~ConfigurationSetter() = default;

CConfigurationSetter::~CConfigurationSetter() = default;

void ConfigurationSetter::initialize_options() {
#include "optiontable.inc"
}

void ConfigurationSetter::set_option(const std::string& key,
                                     const std::string& value, int priority) {
  parser_.parse_option(key, value, priority);
}

void ConfigurationSetter::set_active_config(const std::string& name) {
  active_config_ = name;
}

void ConfigurationSetter::load(std::istream& in, int priority) {
  std::vector<std::string> targets{std::string()};
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      auto bad_format = [&line]() {
        return OptionParser::error("bad format of configuration file", line, "",
                                   "");
      };
      if (line.size() < 2 || line.back() != ']') throw bad_format();
      std::string name = trim(line.substr(1, line.size() - 2));
      if (name.empty()) throw bad_format();
      std::vector<std::string> names;
      if (name.find(',') == std::string::npos) {
        names.push_back(name == "default" ? std::string() : name);
      } else {
        auto tok = str::get_tokenizer(name, ",", 0);
        for (const std::string& token : *tok) {
          std::string n = trim(token);
          if (n.empty()) throw bad_format();
          names.push_back(n);
        }
      }
      // The section named last receives each entry first.
      targets.clear();
      targets.push_back(names.back());
      targets.insert(targets.end(), names.begin(), names.end() - 1);
      for (const std::string& n : targets) sections_[n];
      continue;
    }
    std::string key;
    std::string value;
    auto tok = str::get_tokenizer(line, "=", 1);
    bool first = true;
    for (const std::string& token : *tok) {
      (first ? key : value) = trim(token);
      first = false;
    }
    for (const std::string& n : targets)
      sections_[n].push_back(OptEntry{key, value, priority});
  }
  // getline stops at the end of the input and on failure: only the first
  // ends reading normally.
  if (in.bad() || !in.eof())
    throw Exception("error while reading the configuration text", true);
}

void ConfigurationSetter::load_default() {
  std::string text;
  for (const char* const* line = drvk_default_config; *line != nullptr; ++line)
    text += *line;
  std::istringstream in(text);
  load(in, 3);
}

void ConfigurationSetter::parse_active_config() {
  std::vector<std::string> errors;
  auto apply = [this, &errors](const std::vector<OptEntry>& entries) {
    for (const OptEntry& e : entries) {
      try {
        set_option(e.key, e.value, e.priority);
      } catch (const Exception& ex) {
        errors.push_back(ex.what());
      }
    }
  };
  apply(sections_[std::string()]);
  if (!active_config_.empty()) {
    auto it = sections_.find(active_config_);
    if (it != sections_.end()) apply(it->second);
  }
  if (errors.empty()) return;
  std::ostringstream msg;
  msg << errors.size() << " error(s) while parsing "
      << "the configuration file:";
  for (const std::string& e : errors) msg << "\n" << e;
  throw warning(msg.str());
}

void ConfigurationSetter::update_config(Configuration* config) {
  std::optional<warning> kept;
  try {
    parse_active_config();
  } catch (const warning& w) {
    kept.emplace(w);
  }

#include "applyoptions.inc"

  // Settings implied by other options.
  bool b = false;
  int i = 0;
  std::string s;
  if (parser_.get_bool_option("interpolation", b) && b) {
    config->proof_generation = true;
    config->preprocessor.toplevel_propagation = false;
  }
  if (parser_.get_bool_option("bool_model_generation", b) && b)
    config->preprocessor.toplevel_propagation = false;
  if (parser_.get_int_option("unsat_core_generation", i) && i != 0) {
    config->preprocessor.toplevel_propagation = false;
    if (i == 1) config->proof_generation = true;
    if (i == 2) config->dpll.store_tlemmas = true;
  }
  if (parser_.get_str_option("opt.maxsmt_engine", s) && s == "maxres" &&
      config->unsat_core_generation == 0) {
    config->unsat_core_generation = 1;
    config->proof_generation = true;
    config->preprocessor.toplevel_propagation = false;
  }

  if (kept) throw *kept;
}

void ConfigurationSetter::dump(const Configuration* config, std::ostream& out,
                               const ConfigEntryPrinter& printer) const {
  const ConfigEntryPrinter& p = printer;
#include "dumpconfig.inc"
  out.flush();
}

void ConfigurationSetter::dump(const Configuration* config, std::ostream& out,
                               const std::string& section) const {
  if (!section.empty()) out << "[" << section << "]\n";
  out << std::boolalpha;
  dump(config, out, ConfigFileEntryPrinter());
}

}  // namespace drvk
