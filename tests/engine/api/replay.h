// Running the scripts and programs that the call tracers write.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace drvk::test {

// The answers and errors a program prints, in order.
inline std::vector<std::string> answers_of(const std::string& command) {
  std::vector<std::string> got;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return got;
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l == "sat" || l == "unsat" || l == "unknown" ||
        l.compare(0, 6, "(error") == 0)
      got.push_back(l);
  }
  pclose(p);
  return got;
}

// Compiles the C trace `src` against the header into `bin`, linked with
// the engine; empty on success, else the compiler's diagnostics.
inline std::string compile_c_trace(const std::string& src,
                                   const std::string& bin) {
  const std::string lib = TRACE_ENGINE;
  const std::string cmd = TRACE_CC " -std=c11 -pedantic -I" SOURCE_ROOT " " +
                          src + " -o " + bin + " " + lib +
                          " -lgmp -Wl,-rpath," + lib.substr(0, lib.rfind('/')) +
                          " 2>&1";
  std::remove(bin.c_str());
  std::string diagnostics;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "cannot run cc";
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) diagnostics += line;
  if (pclose(p) == 0) return "";
  return diagnostics.empty() ? "cc failed" : diagnostics;
}

}  // namespace drvk::test
