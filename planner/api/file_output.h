#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vesko::api {

// Writes each (file name, text) pair so that no named file is touched
// unless every text can be written: each text goes to a new file beside its
// target, and the new files replace the targets only when all of them are
// complete. A target that exists and is not a regular file (a FIFO, a
// device) is written in place instead. Returns the name of the first target
// that cannot be written, or "" when every file was written.
std::string replace_files(
    const std::vector<std::pair<std::string, std::string>>& outputs);

}  // namespace vesko::api
