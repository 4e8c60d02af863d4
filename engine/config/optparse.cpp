/*
 * Keeps a table of named, typed options, turns text into typed values for them, and prints their
 * help. Registration fills the table and must come first, since setting an unknown option raises
 * an error. Both ways of setting, by key and from command-line arguments, first decide from the
 * stored priority whether the new value may be kept, then hand the text to one shared check that
 * also does the storing. The getters read the accepted value back and answer false while there is
 * none. The table holds raw pointers to records it owns, so removing an option or resetting the
 * parser ends the life of pointers handed out earlier.
 */
#include "engine/config/optparse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <ostream>

#include "engine/config/tokenizer.h"
#include "engine/terms/sort.h"

// Value texts are strict and read independently of the process locale:
// integers with std::from_chars (a value outside the 32-bit range is a bad
// value rather than a silently narrowed one), floats with std::from_chars
// on double and then narrowed, as the C library's strtod would in the "C"
// locale.

namespace drvk {

namespace {

// The size test makes an empty text fail, and also a lone "-" when the caller passes from = 1 to
// step over the sign.
bool all_digits(const std::string& s, std::size_t from) {
  if (from >= s.size()) return false;
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Parsing into a wider type lets the range be tested before narrowing: "2147483648" parses, then
// fails against INT_MAX. The test on ptr refuses trailing characters, as in "12x", where
// from_chars alone would report success. `out` is written only on success.
bool read_int(const std::string& s, int& out) {
  long long v = 0;
  const char* first = s.data();
  const char* last = first + s.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last || v < INT_MIN || v > INT_MAX)
    return false;
  out = static_cast<int>(v);
  return true;
}

// Accepts digits and at most one point; signs, exponents, "inf" and "nan" fail in the character
// scan before from_chars could accept them. `out` keeps its old value when the text is refused.
bool read_float(const std::string& s, double& out) {
  if (s.empty()) return false;
  int dots = 0;
  for (char c : s) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  if (dots > 1 || s == ".") return false;
  // from_chars wants a digit before the point.
  std::string t = s[0] == '.' ? "0" + s : s;
  double d = 0;
  const char* first = t.data();
  const char* last = first + t.size();
  auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Underflow (no nonzero digit before the point) reads as zero;
    // overflow is not a usable value.
    std::size_t point = t.find('.');
    // Tells the two range errors apart by the first character that is not '0'. In "0.00...01" that
    // is the point at index 1, which is not below int_digits = 1, so the value becomes zero. In a
    // long "1000...0" it is index 0, so the text is refused.
    std::size_t int_digits = point == std::string::npos ? t.size() : point;
    if (t.find_first_not_of('0') < int_digits) return false;
    d = 0;
  } else if (ec != std::errc() || ptr != last) {
    return false;
  }
  // A value beyond the float range (after rounding) is not usable.
  if (d >= 3.4028235677973366e38) return false;
  out = d;
  return true;
}

// A Boolean shows a marker only in the style that spells its value out; in the other styles the
// sign or prefix in the head carries it. Flags take no value and show none.
const char* type_marker(OptionType t, OptionBoolStyle style) {
  switch (t) {
    case OPT_BOOL:
      return style == BOOL_STYLE_VALUE ? "=BOOL" : "";
    case OPT_UINT:
    case OPT_INT:
      return "=INT";
    case OPT_FLOAT:
      return "=FLOAT";
    case OPT_STR:
      return "=STR";
    case OPT_ENUM:
      return "=ENUM";
    default:
      return "";
  }
}

// Cuts `text` into lines of at most `width` characters where words allow.
std::vector<std::string> break_lines(const std::string& text,
                                     std::size_t width) {
  // The result has at least one line on every path, even for an empty text; print_help relies on
  // this when it reads the first line without a check.
  std::vector<std::string> lines;
  if (text.size() <= width && text.find('\n') == std::string::npos) {
    lines.push_back(text);
    return lines;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string para = text.substr(
        start, nl == std::string::npos ? std::string::npos : nl - start);
    // A paragraph that fits keeps its own spacing. Only a longer one is taken apart into words and
    // rejoined with single spaces.
    if (para.size() <= width) {
      lines.push_back(para);
    } else {
      std::string buf;
      str::Tokenizer::TokenizerImpl<str::Tokenizer::IsSpace> words(
          para, str::Tokenizer::IsSpace{});
      for (const std::string& w : words) {
        // The 1 counts the blank added after the word, so a line is measured with its trailing
        // blank: with width 10, "abcd efgh " just fits. Words are not cut, so a very long one
        // exceeds the width.
        if (buf.size() + 1 + w.size() > width) {
          lines.push_back(buf);
          buf.clear();
        }
        buf += w;
        buf += ' ';
      }
      lines.push_back(buf);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

Option::Option(const std::string& name_, OptionType type_,
               const std::string& help_, int group_, int index_)
    : name(name_),
      type(type_),
      help(help_),
      group(group_),
      is_set(false),
      index(index_),
      priority(0),
      enum_values(),
      value(),
      double_value(0),
      str_value() {
  // The record starts without a setting. Its priority of 0 means nothing until is_set is true,
  // which is why callers test is_set first.
  value.i = 0;
}

// Written by hand because the unique_ptr member rules out a default copy; copy_from gives the new
// record its own table of enumeration values.
Option::Option(const Option& other) : value(), double_value(0) {
  copy_from(other);
}

Option& Option::operator=(const Option& other) {
  // Without this test a self-assignment would lose data, because copy_from clears the string and
  // the enumeration table before it reads them from `other`.
  if (this != &other) copy_from(other);
  return *this;
}

void Option::copy_from(const Option& other) {
  name = other.name;
  type = other.type;
  help = other.help;
  group = other.group;
  is_set = other.is_set;
  priority = other.priority;
  index = other.index;
  // Every value field is cleared before the copy, so that nothing of the old type survives when an
  // assignment changes the type. The switch then copies just what the new type uses.
  value.i = 0;
  double_value = 0;
  str_value.clear();
  enum_values.reset();
  switch (type) {
    case OPT_BOOL:
    case OPT_UINT:
    case OPT_INT:
      value = other.value;
      break;
    case OPT_FLOAT:
      value = other.value;
      double_value = other.double_value;
      break;
    case OPT_STR:
      str_value = other.str_value;
      break;
    case OPT_ENUM:
      value = other.value;
      if (other.enum_values)
        enum_values = std::make_unique<EnumValues>(*other.enum_values);
      break;
    default:
      break;
  }
}

// Gives a strict "comes before" for the sort. Names and groups can tie, while indexes given out by
// one parser differ until it is reset.
bool OptionComparator::operator()(const Option* a, const Option* b) const {
  switch (order_) {
    case PRINT_ORDER_INDEX:
      return a->index < b->index;
    case PRINT_ORDER_NAME:
      return a->name < b->name;
    case PRINT_ORDER_TYPE_INDEX:
      if (a->type != b->type) return a->type < b->type;
      return a->index < b->index;
    case PRINT_ORDER_TYPE_NAME:
      if (a->type != b->type) return a->type < b->type;
      return a->name < b->name;
    // Sorting by group first keeps the members of a group adjacent, which print_help needs to
    // write a title once per group.
    case PRINT_ORDER_GROUP:
      if (a->group != b->group) return a->group < b->group;
      return a->name < b->name;
  }
  // Reached for an order outside the enumeration; all records then count as equal.
  return false;
}

// For example, message "unknown option", option "a.b" and value "3" read "unknown option: a.b,
// value: 3". The parts are also kept separately, so a caller need not take the text apart.
OptionParser::error::error(const std::string& message,
                           const std::string& option, const std::string& value,
                           const std::string& command_line)
    : Exception(message, true),
      option_(option),
      value_(value),
      command_line_(command_line) {
  *this << ": " << option << ", value: " << value;
  if (!command_line.empty()) *this << ", command-line: " << command_line;
}

OptionParser::OptionParser(OptionBoolStyle bool_style)
    : bool_style_(bool_style),
      option_count_(0),
      group_count_(0),
      cur_group_(0) {}

OptionParser::~OptionParser() { delete_options(); }

// The records are deleted before the map is cleared, since the map holds the only owning pointers.
// Clearing also keeps a later call, such as the destructor's after reset, from deleting them
// twice.
void OptionParser::delete_options() {
  for (auto& entry : options_) delete entry.second;
  options_.clear();
}

// The counters restart together with the tables, so the next option and the next group are
// numbered 1 again.
void OptionParser::reset() {
  delete_options();
  groups_.clear();
  group_titles_.clear();
  option_count_ = 0;
  group_count_ = 0;
  cur_group_ = 0;
}

// `key` is what lookups and the getters use, while `name` is what parse_args matches and the help
// shows. Only the key must be new. The check comes before the counter moves, so a refused option
// uses up no index.
bool OptionParser::add_option(const std::string& key, const std::string& name,
                              OptionType type, const std::string& help) {
  if (options_.find(key) != options_.end()) return false;
  ++option_count_;
  options_[key] = new Option(name, type, help, cur_group_, option_count_);
  return true;
}

bool OptionParser::add_option(const std::string& name, OptionType type,
                              const std::string& help) {
  return add_option(name, name, type, help);
}

// A known title returns to its old number, so registration may switch back and forth: "A", "B",
// "A" select groups 1, 2, 1.
void OptionParser::set_cur_help_group(const std::string& title) {
  auto it = groups_.find(title);
  if (it != groups_.end()) {
    cur_group_ = it->second;
    return;
  }
  ++group_count_;
  groups_[title] = group_count_;
  group_titles_[group_count_] = title;
  cur_group_ = group_count_;
}

bool OptionParser::add_enum_value(const std::string& key,
                                  const std::string& value_name, int code,
                                  const std::string& help) {
  Option* opt = get_option(key);
  if (opt == nullptr || opt->type != OPT_ENUM) return false;
  if (!opt->enum_values)
    opt->enum_values = std::make_unique<Option::EnumValues>();
  // emplace leaves an existing name with its old code and help and reports that through `second`.
  return opt->enum_values->emplace(value_name, std::make_pair(code, help))
      .second;
}

// The pointer is saved first because the erase invalidates the iterator. option_count_ is not
// lowered, so a later option cannot receive an index still in use.
bool OptionParser::del_option(const std::string& key) {
  auto it = options_.find(key);
  if (it == options_.end()) return false;
  Option* opt = it->second;
  options_.erase(key);
  delete opt;
  return true;
}

bool OptionParser::set_option_help(const std::string& key,
                                   const std::string& help) {
  Option* opt = get_option(key);
  if (opt == nullptr) return false;
  opt->help = help;
  return true;
}

bool OptionParser::has_option(const std::string& key, OptionType* type) const {
  auto it = options_.find(key);
  if (it == options_.end()) return false;
  if (type != nullptr) *type = it->second->type;
  return true;
}

Option* OptionParser::get_option(const std::string& key) {
  auto it = options_.find(key);
  return it == options_.end() ? nullptr : it->second;
}

const std::string& OptionParser::get_option_help(const std::string& key) const {
  // A static string gives unknown keys something to refer to after the call returns.
  static const std::string empty;
  auto it = options_.find(key);
  return it == options_.end() ? empty : it->second->help;
}

bool OptionParser::get_bool_option(const std::string& key, bool& out) const {
  auto it = options_.find(key);
  // The type test comes before the read because the value is a union: only the member that matches
  // the type holds a meaningful value.
  if (it == options_.end() || !it->second->is_set ||
      it->second->type != OPT_BOOL)
    return false;
  out = it->second->value.b;
  return true;
}

bool OptionParser::get_int_option(const std::string& key, int& out) const {
  auto it = options_.find(key);
  if (it == options_.end() || !it->second->is_set) return false;
  OptionType t = it->second->type;
  if (t != OPT_UINT && t != OPT_INT && t != OPT_ENUM) return false;
  out = it->second->value.i;
  return true;
}

bool OptionParser::get_float_option(const std::string& key, float& out) const {
  auto it = options_.find(key);
  if (it == options_.end() || !it->second->is_set ||
      it->second->type != OPT_FLOAT)
    return false;
  out = it->second->value.f;
  return true;
}

bool OptionParser::get_double_option(const std::string& key,
                                     double& out) const {
  auto it = options_.find(key);
  if (it == options_.end() || !it->second->is_set ||
      it->second->type != OPT_FLOAT)
    return false;
  out = it->second->double_value;
  return true;
}

bool OptionParser::get_str_option(const std::string& key,
                                  std::string& out) const {
  auto it = options_.find(key);
  if (it == options_.end() || !it->second->is_set ||
      it->second->type != OPT_STR)
    return false;
  out = it->second->str_value;
  return true;
}

// A flag stores nothing but is_set, so that alone is the answer. The type is not tested: any
// option with an accepted setting answers true.
bool OptionParser::get_flag_option(const std::string& key) const {
  auto it = options_.find(key);
  return it != options_.end() && it->second->is_set;
}

// Keys are added to what `out` already holds; it is not cleared first.
void OptionParser::get_options_set(hsh::HashSet<std::string>& out) const {
  for (const auto& [key, opt] : options_)
    if (opt->is_set) out.insert(key);
}

// Leaves is_set and priority to the callers, which update them after success. With `store` false
// the text is still checked in full, so a bad text is reported even when a stronger setting would
// have won.
bool OptionParser::set_value(Option& opt, const std::string& text,
                             bool store) const {
  switch (opt.type) {
    case OPT_BOOL: {
      bool b;
      if (text == "true")
        b = true;
      else if (text == "false")
        b = false;
      else
        return false;
      if (store) opt.value.b = b;
      return true;
    }
    case OPT_UINT:
    case OPT_INT: {
      // Is 1 when an OPT_INT text starts with '-', so the digit test skips the sign. For OPT_UINT
      // it stays 0 and "-5" fails on its first character. Both types share read_int and its upper
      // limit of INT_MAX.
      std::size_t from = opt.type == OPT_INT && !text.empty() && text[0] == '-';
      int v;
      if (!all_digits(text, from) || !read_int(text, v)) return false;
      if (store) opt.value.i = v;
      return true;
    }
    case OPT_FLOAT: {
      double d;
      if (!read_float(text, d)) return false;
      if (store) {
        // Both precisions are kept: get_float_option reads the narrowed value and
        // get_double_option the full one.
        opt.value.f = static_cast<float>(d);
        opt.double_value = d;
      }
      return true;
    }
    case OPT_STR:
      if (store) opt.str_value = text;
      return true;
    case OPT_FLAG:
      return text.empty();
    case OPT_ENUM: {
      // An enumeration accepts no text until add_enum_value has given it a first name.
      if (!opt.enum_values) return false;
      auto it = opt.enum_values->find(text);
      if (it == opt.enum_values->end()) return false;
      // Only the code is stored, not the name, so get_int_option can serve enumerations as well.
      if (store) opt.value.i = it->second.first;
      return true;
    }
  }
  return true;
}

void OptionParser::parse_option(const std::string& key,
                                const std::string& value, int priority) {
  Option* opt = get_option(key);
  if (opt == nullptr) throw error("unknown option", key, value, "");
  // With a setting of priority 2 in place, a text with priority 3 is checked and dropped, while
  // one with 2 or 0 replaces it. An option without a setting takes any priority.
  bool store = !(opt->is_set && priority > opt->priority);
  if (!set_value(*opt, value, store))
    throw error("bad value for option", key, value, "");
  if (store) {
    // Done only after set_value has succeeded, so a rejected text cannot mark the option as set.
    opt->is_set = true;
    opt->priority = priority;
  }
}

// `arg` must not be empty: in the "no_" style compare starts at position 1 and would throw on an
// empty string. The marker itself is dropped unread; parse_args looks at it again where '+' and
// '-' differ.
void OptionParser::split_option(const std::string& arg, std::string& name,
                                std::string& value, std::string& prefix) const {
  std::string rest;
  if (bool_style_ == BOOL_STYLE_NO_PREFIX && arg.compare(1, 3, "no_") == 0) {
    prefix = "no_";
    rest = arg.size() > 4 ? arg.substr(4) : std::string();
  } else {
    prefix.clear();
    rest = arg.size() > 1 ? arg.substr(1) : std::string();
  }
  // The first '=' separates, so a value may contain more: "-opt=a=b" gives "opt" and "a=b". "-opt"
  // and "-opt=" both give an empty value and cannot be told apart afterwards.
  std::size_t eq = rest.find('=');
  if (eq == std::string::npos) {
    name = rest;
    value.clear();
  } else {
    name = rest.substr(0, eq);
    value = rest.substr(eq + 1);
  }
}

// Arguments take effect one by one, so when one raises an error those before it stay applied.
void OptionParser::parse_args(int argc, const char* const* argv,
                              std::vector<std::string>& rest, int priority) {
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    // A '+' marks an option only in the plus/minus style; elsewhere "+x" goes to `rest`. A lone
    // "-" counts as an option with an empty name.
    bool is_option = !arg.empty() &&
                     (arg[0] == '-' ||
                      (arg[0] == '+' && bool_style_ == BOOL_STYLE_PLUS_MINUS));
    if (!is_option) {
      rest.push_back(arg);
      continue;
    }
    std::string name, value, prefix;
    split_option(arg, name, value, prefix);
    Option* opt = nullptr;
    // The map is indexed by key, but arguments carry the name, which may differ, hence the linear
    // search.
    for (auto& entry : options_) {
      if (entry.second->name == name) {
        opt = entry.second;
        break;
      }
    }
    if (opt == nullptr) throw error("unknown option", name, value, arg);
    bool is_bool = opt->type == OPT_BOOL;
    // Each style is reduced to the text "true" or "false" for Booleans, so that set_value needs to
    // know nothing of styles.
    switch (bool_style_) {
      case BOOL_STYLE_VALUE:
        if (is_bool) {
          if (value.empty()) throw error("bad option format", name, value, arg);
          // Lowercasing makes "-x=TRUE" valid here; parse_option does no such thing and wants the
          // exact spelling.
          for (char& c : value)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        break;
      case BOOL_STYLE_PLUS_MINUS:
        // In this style '-' means "false" and nothing else, so it is refused for other types and
        // with a value. A number is written "+n=5".
        if (arg[0] == '-') {
          if (!is_bool || !value.empty())
            throw error("bad option format", name, value, arg);
          value = "false";
        } else if (is_bool) {
          if (!value.empty())
            throw error("bad option format", name, value, arg);
          value = "true";
        }
        break;
      case BOOL_STYLE_NO_PREFIX:
        // "-no_x" turns x off, so it needs a Boolean and no value; "-no_x=true" is an error.
        if (!prefix.empty()) {
          if (!is_bool || !value.empty())
            throw error("bad option format", name, value, arg);
          value = "false";
        } else if (is_bool) {
          if (!value.empty())
            throw error("bad option format", name, value, arg);
          value = "true";
        }
        break;
    }
    bool store = !(opt->is_set && priority > opt->priority);
    if (!set_value(*opt, value, store))
      throw error("bad option format", name, value, arg);
    if (store) {
      opt->is_set = true;
      opt->priority = priority;
    }
  }
}

// For a Boolean named "trace" the three styles give " -[no_]trace", " (+|-)trace" and "
// -trace=BOOL".
std::string OptionParser::head(const Option& opt) const {
  std::string prefix = " -";
  if (opt.type == OPT_BOOL && bool_style_ == BOOL_STYLE_NO_PREFIX)
    prefix = " -[no_]";
  else if (opt.type == OPT_BOOL && bool_style_ == BOOL_STYLE_PLUS_MINUS)
    prefix = " (+|-)";
  return prefix + opt.name + type_marker(opt.type, bool_style_);
}

void OptionParser::print_help(std::ostream& out, const std::string& title,
                              OptionPrintOrder order, OptionPrintStyle style) {
  if (!title.empty()) out << title << "\n";
  // Pointers are sorted rather than records, so the registry itself is not changed by the order.
  std::vector<Option*> records;
  records.reserve(options_.size());
  for (auto& entry : options_) records.push_back(entry.second);
  sortimpl::sort(records.data(), records.size(), OptionComparator(order));

  if (style != PRINT_STYLE_COLUMNS && style != PRINT_STYLE_BLOCK)
    style = PRINT_STYLE_TAB;
  std::size_t column = 0;
  std::size_t width = 0;
  if (style == PRINT_STYLE_COLUMNS) {
    for (const Option* opt : records)
      column = std::max(column, head(*opt).size());
    // One more than the longest head, so at least one blank follows each. With a longest head of
    // 24 the help starts after 25 characters and has 55 left of 80. The test on the next line
    // keeps the unsigned subtraction from wrapping.
    column += 1;
    width = column < 80 ? 80 - column : 0;
  } else if (style == PRINT_STYLE_BLOCK) {
    column = 10;
    width = 70;
  }

  bool first = true;
  int prev_group = 0;
  for (const Option* opt : records) {
    // `first` is needed besides prev_group because 0 is a real group number, and its title line
    // would otherwise be skipped at the start.
    if (order == PRINT_ORDER_GROUP && (first || opt->group != prev_group)) {
      if (!first) out << "\n";
      out << group_titles_[opt->group] << "\n";
    }
    first = false;
    prev_group = opt->group;

    std::string h = head(*opt);
    out << h;
    // A copy, so the value list added below does not end up in the stored help. Each value starts
    // with a newline and thus gets its own paragraph in break_lines.
    std::string text = opt->help;
    if (opt->type == OPT_ENUM && opt->enum_values) {
      text += "\nPossible values:";
      for (const auto& [vname, v] : *opt->enum_values)
        text += "\n- " + vname + " : " + v.second;
    }
    // The head is printed alone. An enumeration with values does not get here, as its text has
    // already grown.
    if (text == "deprecated") {
      out << "\n";
      continue;
    }
    if (style == PRINT_STYLE_TAB) {
      out << "\t" << text << "\n";
      continue;
    }
    std::vector<std::string> lines = break_lines(text, width);
    if (style == PRINT_STYLE_BLOCK)
      out << "\n" << std::string(10, ' ');
    else
      out << std::string(column - h.size(), ' ');
    out << lines[0] << "\n";
    for (std::size_t i = 1; i < lines.size(); ++i)
      out << std::string(column, ' ') << lines[i] << "\n";
  }
  out.flush();
}

}  // namespace drvk
