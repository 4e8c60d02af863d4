// libFuzzer target: bytes into the SMT-LIB 1 reader, and what it reads into
// the SMT-LIB 1 printer and back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/smtlib/smtlib1parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  drvk::TermManager mgr;
  mgr.bool_args_forbidden = false;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    drvk::SmtLib1Parser p(&mgr);
    std::istringstream in(text);
    const drvk::Term_* t = p.parse(in);
    std::ostringstream out;
    drvk::SmtLib1TermPrinter(&mgr, nullptr).print_formula(out, t);
    drvk::SmtLib1Parser again(&mgr);
    std::istringstream back(out.str());
    again.parse(back);
  } catch (const drvk::Exception&) {
  }
  return 0;
}
