#pragma once

// Engine terms as SMT-LIB 2 scripts, and z3 as an independent judge of
// them.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/dravik"

namespace vesko::smt::testing {

// `formulas` as an SMT-LIB 2 script written by the engine's C interface:
// the declarations of its script for their conjunction, then each formula
// as a term of its own in an assertion of its own.
inline std::string script(drvk_env env,
                          const std::vector<drvk_term>& formulas) {
  drvk_term all = drvk_make_true(env);
  for (drvk_term f : formulas) all = drvk_make_and(env, all, f);
  char* text = drvk_to_smtlib2_ext(env, all, nullptr, 0);
  if (text == nullptr) return "";
  std::istringstream whole(text);
  drvk_free(text);
  std::string out;
  for (std::string line; std::getline(whole, line);)
    if (line.rfind("(declare-", 0) == 0) out += line + "\n";
  for (drvk_term f : formulas) {
    char* term = drvk_to_smtlib2_term(env, f);
    if (term == nullptr) return "";
    out += std::string("(assert ") + term + ")\n";
    drvk_free(term);
  }
  return out + "(check-sat)\n";
}

// z3's first answer line for `script`; empty when z3 cannot be run.
inline std::string z3_answer(const std::string& script) {
  char path[] = "/tmp/vesko_smt_oracle_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  FILE* out = fdopen(fd, "w");
  fputs(script.c_str(), out);
  fclose(out);
  std::string cmd = std::string("z3 -T:60 ") + path + " 2>/dev/null";
  FILE* in = popen(cmd.c_str(), "r");
  std::string answer;
  if (in != nullptr) {
    char buf[256];
    if (fgets(buf, sizeof buf, in) != nullptr) answer = buf;
    pclose(in);
  }
  std::remove(path);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
    answer.pop_back();
  return answer;
}

inline bool have_z3() {
  return std::system("z3 -version >/dev/null 2>&1") == 0;
}

}  // namespace vesko::smt::testing
