/*
 * Helpers for the scanners: refilling the input buffer, converting and checking number literals,
 * and raising errors as exceptions.
 */
#include "planner/parsers/scanner_support.h"

#include <istream>
#include <sstream>

#include "planner/model/errors.h"

namespace vesko {

long flex_get_input(std::istream* in, char* buffer, long max_size) {
  long count = 0;
  while (count < max_size) {
    // readsome does not wait for input. When nothing is ready, one blocking get() fetches a
    // character, and the next pass takes in bulk whatever came with it.
    const std::streamsize ready =
        in->readsome(buffer + count, max_size - count);
    if (ready > 0) return count + static_cast<long>(ready);
    if (in->eof()) return count;
    const int c = in->get();
    if (c == std::char_traits<char>::eof() || in->fail()) return count;
    buffer[count++] = static_cast<char>(c);
  }
  return count;
}

integer natural_from_text(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return integer(first == std::string::npos ? std::string("0")
                                            : digits.substr(first));
}

bool is_printed_fraction(const std::string& text) {
  const std::size_t slash = text.find('/');
  // A denominator of zeros is rejected here, before the conversion below. "6/8" passes this test
  // but prints as "3/4", so the comparison refuses it.
  if (slash == std::string::npos ||
      text.find_first_not_of('0', slash + 1) == std::string::npos)
    return false;
  std::ostringstream printed;
  printed << rational_from_string(text);
  return printed.str() == text;
}

void unknown_character(char c, int line) {
  ParserError err("");
  err << "Unknown character '" << c << "' at line" << line;
  throw err;
}

void scanner_fatal_error(const char* message) {
  InternalError err("");
  err << "Scanner failure: " << message;
  throw err;
}

}  // namespace vesko
