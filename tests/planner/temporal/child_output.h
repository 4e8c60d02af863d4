// Reading what a forked planner child wrote to its pipe.
#pragma once

#include <unistd.h>

#include <string>

namespace vesko::testing {

// Everything readable from `fd` until the writer closes it; closes `fd`.
inline std::string drain(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, n);
  close(fd);
  return text;
}

}  // namespace vesko::testing
