// Fuzz target: bytes into the SMT-LIB 2 reader, and what it reads through
// the SMT-LIB 2 printer and back.
#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "tests/fuzz/smtlib_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  return fuzz::smtlib_round_trip<drvk::SmtLib2Parser, drvk::SmtLib2TermPrinter>(
      data, size, true);
}
