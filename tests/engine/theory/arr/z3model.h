#pragma once

#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/theory/shellout.h"

namespace drvk::test {

// For each driver output (a verdict line, then model lines "(= term
// value)"), whether z3 finds the script at `path` satisfiable with that model
// asserted; one z3 run for all of them. Each abstract value "(as @name
// Sort)" becomes a constant of its own, distinct from the other abstract
// values of its sort, so a model that is right only when two of its
// abstract values are equal is refused.
inline std::vector<bool> z3_accepts_models(
    const std::string& path, const std::vector<std::string>& outputs) {
  static const std::regex abstract(
      R"(\(as (@[^\s()|]+) (\|[^|]*\||[^\s()|]+)\))");
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  text = std::regex_replace(text, std::regex(R"(\(set-logic\s+[^\s()]+\))"),
                            "(set-logic ALL)");
  text = std::regex_replace(text, std::regex(R"(\(exit\))"), "");
  const std::size_t at = text.find("(check-sat)");
  std::vector<bool> accepted(outputs.size(), false);
  if (at == std::string::npos || outputs.empty()) return accepted;
  std::string script = text.substr(0, at);
  for (const std::string& out : outputs) {
    std::istringstream lines(out);
    std::string line, asserts, decls;
    std::map<std::string, std::set<std::string>> by_sort;
    std::map<std::string, std::string> sort_of;
    while (std::getline(lines, line)) {
      if (line.rfind("(=", 0) != 0) continue;
      for (std::sregex_iterator it(line.begin(), line.end(), abstract), end;
           it != end; ++it) {
        sort_of[(*it)[1]] = (*it)[2];
        by_sort[(*it)[2]].insert((*it)[1]);
      }
      asserts +=
          "(assert " + std::regex_replace(line, abstract, "|$1|") + ")\n";
    }
    for (const auto& [name, sort] : sort_of)
      decls += "(declare-const |" + name + "| " + sort + ")\n";
    for (const auto& [sort, names] : by_sort) {
      if (names.size() < 2) continue;
      decls += "(assert (distinct";
      for (const std::string& n : names) decls += " |" + n + "|";
      decls += "))\n";
    }
    script += "(push 1)\n" + decls + asserts + "(check-sat)\n(pop 1)\n";
  }
  char name[] = "/tmp/z3model_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return accepted;
  close(fd);
  std::ofstream(name) << script;
  std::istringstream answers(run(std::string("z3 -T:120 ") + name));
  unlink(name);
  std::string a;
  for (std::size_t k = 0; k < outputs.size() && std::getline(answers, a); ++k)
    accepted[k] = a == "sat";
  return accepted;
}

inline bool z3_accepts_model(const std::string& path,
                             const std::string& output) {
  return z3_accepts_models(path, {output})[0];
}

}  // namespace drvk::test
