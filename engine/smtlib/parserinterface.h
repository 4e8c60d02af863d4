#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/utils/exception.h"

namespace drvk {

class Term_;

// The common face of the SMT-LIB readers: one input stream in, one formula
// out, then the logic and the expected status the input declared.
class ParserInterface {
 public:
  // Input errors of the scanners, the term parser and the readers.
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  virtual ~ParserInterface() = default;

  // Reads the whole stream; the conjunction of what it asserts or assumes,
  // or true when it asserts nothing. Declarations stay in the term manager.
  virtual const Term_* parse(std::istream& in) = 0;
  // The logic of the last reading ("" when none).
  virtual std::string get_logic() const = 0;
  // 0 unknown (or not stated), 1 unsat, 2 sat.
  virtual int get_status() const = 0;

  // The scanners' input hook: stores up to `max_size` characters of `in` at
  // `buf` and returns how many; 0 is the end of input. Takes what the stream
  // holds without waiting and waits for one character only when nothing is
  // ready, so an interactive stream is answered as soon as text arrives.
  static int flex_get_input(std::istream* in, char* buf,
                            std::uint64_t max_size);
};

}  // namespace drvk
