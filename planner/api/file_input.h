#pragma once

#include <fstream>
#include <string>

namespace vesko::api {

// Opens the file `name` for reading into `in`. Returns "" when it is open,
// else why it is not, to follow the quoted name in a message: "does not
// exist" when it cannot be opened, "is not a regular file" for a directory,
// a FIFO, a device or a socket, which is never opened (a FIFO would block
// and a directory would read as empty text).
std::string open_input_file(std::ifstream& in, const std::string& name);

}  // namespace vesko::api
