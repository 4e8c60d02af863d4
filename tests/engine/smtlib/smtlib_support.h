#pragma once

#include <sstream>
#include <string>

#include "engine/smtlib/smtlib2parser.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"

namespace drvk::test_support {

// A term manager that accepts Boolean arguments, as the SMT-LIB files need.
struct Manager : TermManager {
  Manager() { bool_args_forbidden = false; }
};

// Reads `text` with a fresh SMT-LIB 2 reader over `mgr`.
inline const Term_* read2(TermManager& mgr, const std::string& text) {
  SmtLib2Parser p(&mgr);
  std::istringstream in(text);
  return p.parse(in);
}

// The message of the engine error reading `text` raises, or "<no error>".
inline std::string read2_error(const std::string& text) {
  Manager mgr;
  try {
    read2(mgr, text);
  } catch (const Exception& e) {
    return e.get_msg();
  }
  return "<no error>";
}

}  // namespace drvk::test_support
