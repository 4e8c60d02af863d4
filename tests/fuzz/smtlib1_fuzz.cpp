// Fuzz target: bytes into the SMT-LIB 1 reader, and what it reads through
// the SMT-LIB 1 printer, which renames symbols, and back.
#include "engine/smtlib/smtlib1parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "tests/fuzz/smtlib_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  return fuzz::smtlib_round_trip<drvk::SmtLib1Parser, drvk::SmtLib1TermPrinter>(
      data, size, false);
}
