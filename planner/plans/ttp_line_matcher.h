#pragma once

#include <cstddef>
#include <string_view>

namespace vesko {

// Matchers of the line language of the time-triggered plan text. Each runs
// in one left-to-right pass without recursion or backtracking, so lines of
// any length are matched in linear time and constant stack.
//
// A step line is
//   TIME ":" [OBJECT "."] ACTION "(" [ITEM ("," ITEM)*] ")" ["[" DURATION "]"]
// with white space allowed around every part except inside the parentheses
// (after "," only), where TIME and DURATION are digits optionally followed by
// "." or "/" and digits, OBJECT and ACTION are word characters (letters,
// digits, "_") and an ITEM is word characters, "/" and ".".

// The pieces of a step line, as views into the matched line.
struct TTPStepLine {
  std::string_view start_time;
  std::string_view object;  // empty without an object
  std::string_view action;
  std::string_view parameters;  // the text between the parentheses
  std::string_view duration;  // empty for a step without a duration
};

// True for an empty line, white space only, or white space followed by ";"
// and anything.
bool match_ttp_comment_line(std::string_view line);

// True when `line` is a whole step line; fills `out` then.
bool match_ttp_step_line(std::string_view line, TTPStepLine& out);

// One parameter at the front of the remaining parameter text, which reads
// ",", the item and trailing white space (white space is allowed before and
// after the comma). The item is a number, true, false or a word, tried in
// this order, so "true1" gives true and leaves "1".
struct TTPParameter {
  enum class Kind { integer, rational, boolean_true, boolean_false, word };
  Kind kind;
  std::string_view text;  // the number or word
  std::size_t length;     // characters consumed from the remaining text
};

// True when a parameter stands at the front of `rest`; fills `out` then.
bool match_ttp_parameter(std::string_view rest, TTPParameter& out);

}  // namespace vesko
