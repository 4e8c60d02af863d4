/*
 * Alternates readsome(), which ends the call once it yields anything, with a blocking get() for
 * one character, whose arrival usually makes the rest of a line ready.
 */
#include "engine/smtlib/parserinterface.h"

#include <istream>

namespace drvk {

int ParserInterface::flex_get_input(std::istream* in, char* buf,
                                    std::uint64_t max_size) {
  int count = 0;
  while (max_size > 0) {
    const std::streamsize ready =
        in->readsome(buf, static_cast<std::streamsize>(max_size));
    if (ready > 0 || in->eof()) return count + static_cast<int>(ready);
    const int c = in->get();
    if (in->fail() || in->bad()) return count;
    *buf++ = static_cast<char>(c);
    --max_size;
    ++count;
  }
  return count;
}

}  // namespace drvk
