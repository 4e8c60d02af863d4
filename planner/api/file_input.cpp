// Opening input files: a name is looked up before it is opened, so that
// only regular files (or links to them) are read.

#include "planner/api/file_input.h"

#include <sys/stat.h>

namespace vesko::api {

std::string open_input_file(std::ifstream& in, const std::string& name) {
  struct stat info;
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return "is not a regular file";
  in.open(name);
  return in.is_open() ? "" : "does not exist";
}

}  // namespace vesko::api
