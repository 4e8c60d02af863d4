#pragma once

// Engine terms as an SMT-LIB 2 script, read through the engine's C
// interface (declarations, term inspection), and z3 as an independent judge
// of such scripts.

#include <gmp.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/api/dravik"

namespace vesko::smt::testing {

class SmtlibWriter {
 public:
  explicit SmtlibWriter(drvk_env env) : env_(env) {}

  // The name of a defined function for `t` (or its literal).
  std::string term(drvk_term t) {
    auto it = names_.find(t.repr);
    if (it != names_.end()) return it->second;
    std::string text;
    std::size_t n = drvk_term_arity(t);
    auto args = [&](const char* op) {
      std::string s = std::string("(") + op;
      for (std::size_t i = 0; i < n; ++i)
        s += " " + term(drvk_term_get_arg(t, i));
      return s + ")";
    };
    if (drvk_term_is_true(env_, t) == 1) {
      text = "true";
    } else if (drvk_term_is_false(env_, t) == 1) {
      text = "false";
    } else if (drvk_term_is_number(env_, t) == 1) {
      text = number(t);
    } else if (drvk_term_is_and(env_, t) == 1) {
      text = args("and");
    } else if (drvk_term_is_or(env_, t) == 1) {
      text = args("or");
    } else if (drvk_term_is_not(env_, t) == 1) {
      text = args("not");
    } else if (drvk_term_is_iff(env_, t) == 1 ||
               drvk_term_is_equal(env_, t) == 1) {
      text = args("=");
    } else if (drvk_term_is_term_ite(env_, t) == 1) {
      text = args("ite");
    } else if (drvk_term_is_leq(env_, t) == 1) {
      text = args("<=");
    } else if (drvk_term_is_plus(env_, t) == 1) {
      text = args("+");
    } else if (drvk_term_is_times(env_, t) == 1) {
      text = args("*");
    } else {
      drvk_decl d = drvk_term_get_decl(t);
      char* name = drvk_decl_get_name(d);
      std::string quoted = "|" + std::string(name) + "|";
      drvk_free(name);
      if (n == 0 && declared_.emplace(quoted, true).second) {
        decls_ << "(declare-const " << quoted << " " << sort(t) << ")\n";
        constants.push_back(t);
      }
      text = n == 0 ? quoted : args(quoted.c_str());
    }
    if (n > 0) {
      std::string def = "t" + std::to_string(names_.size());
      defs_ << "(define-fun " << def << " () " << sort(t) << " " << text
            << ")\n";
      text = def;
    }
    names_.emplace(t.repr, text);
    return text;
  }

  void assert_term(drvk_term t) { asserts_ << "(assert " << term(t) << ")\n"; }
  void assert_text(const std::string& s) {
    asserts_ << "(assert " << s << ")\n";
  }

  // The declared constants met so far, in order.
  std::vector<drvk_term> constants;

  // `(= c value)` for a constant and its model value.
  std::string fixed(drvk_term c, drvk_term value) {
    return "(= " + term(c) + " " + term(value) + ")";
  }

  std::string script() const {
    return "(set-logic ALL)\n" + decls_.str() + defs_.str() + asserts_.str() +
           "(check-sat)\n";
  }

  std::string number(drvk_term t) {
    mpq_t q;
    mpq_init(q);
    drvk_term_to_number(env_, t, q);
    char* num = mpz_get_str(nullptr, 10, mpq_numref(q));
    char* den = mpz_get_str(nullptr, 10, mpq_denref(q));
    std::string n(num), d(den);
    free(num);
    free(den);
    mpq_clear(q);
    bool negative = n[0] == '-';
    if (negative) n = n.substr(1);
    std::string s = "(/ " + n + ".0 " + d + ".0)";
    return negative ? "(- " + s + ")" : s;
  }

 private:
  std::string sort(drvk_term t) {
    drvk_type ty = drvk_term_get_type(t);
    if (drvk_is_bool_type(env_, ty) == 1) return "Bool";
    if (drvk_is_integer_type(env_, ty) == 1) return "Int";
    return "Real";
  }

  drvk_env env_;
  std::unordered_map<void*, std::string> names_;
  std::unordered_map<std::string, bool> declared_;
  std::ostringstream decls_, defs_, asserts_;
};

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
