#pragma once

#include <cstdio>
#include <string>

namespace drvk::test {

// Everything `cmd` writes on its standard output ("" when it cannot start).
inline std::string run(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p != nullptr && fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) pclose(p);
  return out;
}

inline std::string first_line(const std::string& s) {
  return s.substr(0, s.find('\n'));
}

}  // namespace drvk::test
