/*
 * Tells whether a stream is attached to a terminal by casting its buffer to the libstdc++ class
 * that exposes a file descriptor and asking isatty about it.
 */
#include "engine/utils/terminal.h"

#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <istream>
#include <ostream>

namespace drvk {

namespace {

bool buffer_is_terminal(std::streambuf* buf) {
  auto* file = dynamic_cast<__gnu_cxx::stdio_filebuf<char>*>(buf);
  if (file == nullptr) return false;
  int fd = file->fd();
  return fd >= 0 && isatty(fd) == 1;
}

}  // namespace

bool is_terminal(const std::istream& in) {
  return buffer_is_terminal(in.rdbuf());
}

bool is_terminal(const std::ostream& out) {
  return buffer_is_terminal(out.rdbuf());
}

}  // namespace drvk
