#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "engine/config/optparse.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {

class Configuration;

// The built-in default configuration text: lines ended by a null entry.
extern const char* const drvk_default_config[];

// The textual front of the engine settings: the option table, the sections
// read from configuration text and the name of the section to apply.
// Options set by key (priority 0) win over configuration text (priority 2),
// which wins over the built-in text (priority 3); see OptionParser.
class ConfigurationSetter {
 public:
  // Reports every entry of the configuration text that could not be set.
  class warning : public Exception {
   public:
    explicit warning(const std::string& msg) : Exception(msg, true) {}
  };

  // One assignment line of configuration text.
  struct OptEntry {
    std::string key;
    std::string value;
    int priority;
  };

  // Renders the entries of a dump, one operation per value type.
  class ConfigEntryPrinter {
   public:
    virtual ~ConfigEntryPrinter();
    virtual void operator()(std::ostream& out, const std::string& key,
                            bool value) const = 0;
    virtual void operator()(std::ostream& out, const std::string& key,
                            int value) const = 0;
    virtual void operator()(std::ostream& out, const std::string& key,
                            unsigned int value) const = 0;
    virtual void operator()(std::ostream& out, const std::string& key,
                            double value) const = 0;
    virtual void operator()(std::ostream& out, const std::string& key,
                            const std::string& value) const = 0;
  };

  // An empty setter: it knows no option until initialize_options.
  ConfigurationSetter();
  ConfigurationSetter(const ConfigurationSetter&) = delete;
  ConfigurationSetter& operator=(const ConfigurationSetter&) = delete;
  virtual ~ConfigurationSetter();

  // Registers the engine's options. A second call changes nothing.
  void initialize_options();

  // Sets one option from text; raises OptionParser::error.
  void set_option(const std::string& key, const std::string& value,
                  int priority);
  // The section applied after the unnamed one; nothing is looked up here.
  void set_active_config(const std::string& name);

  // Reads configuration text and appends its entries, with `priority`, to
  // the sections. Raises OptionParser::error on a malformed section header
  // and Exception when reading fails before the end of the input.
  void load(std::istream& in, int priority);
  // Loads the built-in default text with priority 3.
  void load_default();
  // Sets every entry of the unnamed and then of the active section; raises
  // one warning for all entries that could not be set.
  void parse_active_config();

  // Applies the configuration text and every option that has a value to
  // `config`, then the settings that options imply. Raises
  // OptionParser::error for a value out of range, or, once everything is
  // applied, the warning of parse_active_config.
  void update_config(Configuration* config);

  // Calls `printer` once per dumped key with the record's value, then
  // flushes `out`.
  void dump(const Configuration* config, std::ostream& out,
            const ConfigEntryPrinter& printer) const;
  // Writes `config` as configuration text ("key = value" lines), under a
  // "[section]" header when `section` is not empty.
  void dump(const Configuration* config, std::ostream& out,
            const std::string& section) const;

  OptionParser& get_option_parser() { return parser_; }
  const OptionParser& get_option_parser() const { return parser_; }

 private:
  OptionParser parser_;
  // Section name -> its entries in reading order; "" is the unnamed one.
  hsh::HashMap<std::string, std::vector<OptEntry>> sections_;
  std::string active_config_;
};

// The setter kept by a configuration handle of the engine's C interface.
class CConfigurationSetter : public ConfigurationSetter {
 public:
  ~CConfigurationSetter() override;
};

}  // namespace drvk
