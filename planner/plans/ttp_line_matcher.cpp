/*
 * Matches a time-triggered plan line by moving a cursor over a borrowed view, consuming characters
 * as each part of the grammar is recognised. A step line is cut in two at its first closing
 * parenthesis: one cursor reads the head, the text between the parentheses is checked as a list,
 * and a second cursor reads the optional duration. The parameter matcher later takes that list
 * apart from its front, one item per call. Results are built in a local and copied to the output
 * on success, so a failed match leaves the caller's value alone.
 */
#include "planner/plans/ttp_line_matcher.h"

// Each matcher walks the line once. The language has no ambiguity that
// needs backtracking: numbers and names end at the first character that
// cannot continue them, and the parameter list ends at the first ")",
// which no item or separator may contain.

namespace vesko {

namespace {

// White space, letters/digits/underscore and digits of the "C" locale.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '_';
}
// Wide enough for names and numbers alike, so "1/2/3" passes here; match_ttp_parameter is the
// stricter reader of each item.
bool is_item(char c) { return is_word(c) || c == '/' || c == '.'; }

// Keeps pos_ at or below the text size. An eat function that returns false leaves pos_ where it
// was, so alternatives can be tried in turn.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ == text_.size(); }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool peek_at(std::size_t offset, bool (*cls)(char)) const {
    return pos_ + offset < text_.size() && cls(text_[pos_ + offset]);
  }

  void skip_spaces() {
    while (peek_at(0, is_space)) ++pos_;
  }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  // One or more characters of `cls`.
  bool eat_run(bool (*cls)(char)) {
    std::size_t start = pos_;
    while (peek_at(0, cls)) ++pos_;
    return pos_ > start;
  }
  // digits, optionally followed by "." digits or "/" digits; sets
  // `has_fraction` when the optional part is present.
  bool eat_number(bool* has_fraction = nullptr) {
    if (!eat_run(is_digit)) return false;
    // The digit after the separator is checked before anything is consumed: "3.5" is taken whole,
    // while "3.x" gives 3 and leaves ".x".
    bool fraction = (peek('.') || peek('/')) && peek_at(1, is_digit);
    if (fraction) {
      ++pos_;
      eat_run(is_digit);
    }
    if (has_fraction != nullptr) *has_fraction = fraction;
    return true;
  }
  bool eat_word(std::string_view word) {
    // substr clips at the end of the text, so a tail shorter than the word compares unequal.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  std::string_view since(std::size_t start) const {
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// ITEM ("," white-space* ITEM)*
bool is_parameter_list(std::string_view text) {
  Cursor c(text);
  if (!c.eat_run(is_item)) return false;
  while (!c.at_end()) {
    if (!c.eat(',')) return false;
    c.skip_spaces();
    if (!c.eat_run(is_item)) return false;
  }
  return true;
}

}  // namespace

bool match_ttp_comment_line(std::string_view line) {
  Cursor c(line);
  c.skip_spaces();
  return c.at_end() || c.peek(';');
}

bool match_ttp_step_line(std::string_view line, TTPStepLine& out) {
  Cursor c(line);
  TTPStepLine found;
  c.skip_spaces();
  std::size_t start = c.pos();
  if (!c.eat_number()) return false;
  found.start_time = c.since(start);
  c.skip_spaces();
  if (!c.eat(':')) return false;
  c.skip_spaces();

  start = c.pos();
  if (!c.eat_run(is_word)) return false;
  // Whether this name is the object or the action is known only after the next character: "r.go"
  // gives object r and action go, "go" an action alone.
  std::string_view name = c.since(start);
  if (c.eat('.')) {
    found.object = name;
    start = c.pos();
    if (!c.eat_run(is_word)) return false;
    name = c.since(start);
  }
  found.action = name;
  c.skip_spaces();
  if (!c.eat('(')) return false;

  start = c.pos();
  std::size_t close = line.find(')', start);
  if (close == std::string_view::npos) return false;
  found.parameters = line.substr(start, close - start);
  if (!found.parameters.empty() && !is_parameter_list(found.parameters))
    return false;
  // Positions in this cursor count from just after the parenthesis, so the duration is cut from
  // the same tail. In "0.5: r.go(a, b)[3]" close is 14, the tail is "[3]", and start 1 yields "3".
  Cursor rest(line.substr(close + 1));
  rest.skip_spaces();
  if (rest.eat('[')) {
    rest.skip_spaces();
    start = rest.pos();
    if (!rest.eat_number()) return false;
    found.duration = line.substr(close + 1).substr(start, rest.pos() - start);
    rest.skip_spaces();
    if (!rest.eat(']')) return false;
    rest.skip_spaces();
  }
  if (!rest.at_end()) return false;
  out = found;
  return true;
}

bool match_ttp_parameter(std::string_view rest, TTPParameter& out) {
  Cursor c(rest);
  c.skip_spaces();
  if (!c.eat(',')) return false;
  c.skip_spaces();
  std::size_t start = c.pos();
  TTPParameter found;
  bool fraction = false;
  if (c.eat_number(&fraction)) {
    found.kind =
        fraction ? TTPParameter::Kind::rational : TTPParameter::Kind::integer;
  } else if (c.eat_word("true")) {
    found.kind = TTPParameter::Kind::boolean_true;
  } else if (c.eat_word("false")) {
    found.kind = TTPParameter::Kind::boolean_false;
  } else if (c.eat_run(is_word)) {
    found.kind = TTPParameter::Kind::word;
  } else {
    return false;
  }
  found.text = c.since(start);
  c.skip_spaces();
  // Counts the comma and the white space too, so the caller can drop exactly this prefix: ", 3 ,x"
  // gives text "3", length 4, and leaves ",x".
  found.length = c.pos();
  out = found;
  return true;
}

}  // namespace vesko
