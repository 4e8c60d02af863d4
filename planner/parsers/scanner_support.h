#pragma once

#include <iosfwd>
#include <string>

#include "planner/model/numbers.h"

namespace vesko {

// Fills `buffer` with up to `max_size` characters of `in` and returns how
// many it stored; 0 means end of input. Takes what the stream has ready in
// large chunks and waits for single characters only when nothing is ready,
// so an interactive stream delivers what has been typed so far.
long flex_get_input(std::istream* in, char* buffer, long max_size);

// The value of a natural literal (decimal digits, leading zeros allowed:
// "007" is 7).
integer natural_from_text(const std::string& digits);

// Whether `text`, digits "/" digits, is a rational exactly as the number
// printer writes one: in lowest terms with a denominator above 1 ("3/4",
// not "6/8", "4/1" or "1/0").
bool is_printed_fraction(const std::string& text);

// The scanners' error for a character that begins no token: a ParserError
// reading "Unknown character '<c>' at line<n>".
[[noreturn]] void unknown_character(char c, int line);

// Internal faults of the scanner machinery (a buffer that cannot grow, a
// state without an action), raised as InternalError instead of exiting.
[[noreturn]] void scanner_fatal_error(const char* message);

}  // namespace vesko
