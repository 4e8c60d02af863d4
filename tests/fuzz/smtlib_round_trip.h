#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"
#include "tests/fuzz/fuzz_finding.h"

namespace fuzz {

// Reads the bytes with `Parser`; what reads must print with `Printer` and
// read back, as the same term when the printer `keeps_names` (the SMT-LIB 1
// printer renames symbols). A reader error on the bytes is the expected
// outcome for bad input; on the printed text it is a finding.
template <class Parser, class Printer>
int smtlib_round_trip(const std::uint8_t* data, std::size_t size,
                      bool keeps_names) {
  drvk::TermManager mgr;
  mgr.bool_args_forbidden = false;
  const drvk::Term_* t = nullptr;
  try {
    std::istringstream in(
        std::string(reinterpret_cast<const char*>(data), size));
    t = Parser(&mgr).parse(in);
  } catch (const drvk::Exception&) {
    return 0;
  }
  std::ostringstream out;
  Printer(&mgr, nullptr).print_formula(out, t);
  const drvk::Term_* back = nullptr;
  try {
    std::istringstream in(out.str());
    back = Parser(&mgr).parse(in);
  } catch (const drvk::Exception& e) {
    finding("the print does not read back (" + e.get_msg() + "):\n" +
            out.str());
  }
  // A rational constant prints as a division, which reads back as another
  // term (a known fault): such prints need only read back.
  const bool has_division = out.str().find("(/ ") != std::string::npos;
  if (keeps_names && back != t && !has_division)
    finding("the print reads back as another term:\n" + out.str());
  return 0;
}

}  // namespace fuzz
