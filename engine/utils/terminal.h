#pragma once

#include <iosfwd>

namespace drvk {

// Whether the stream writes to (reads from) a terminal. Only streams over a
// file descriptor (the engine's stdio-backed file buffers) can be; the
// standard streams with their default buffers, string streams and streams
// without a buffer answer false.
bool is_terminal(const std::istream& in);
bool is_terminal(const std::ostream& out);

}  // namespace drvk
