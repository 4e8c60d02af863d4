// Runs one SMT-LIB 2 file through a solver environment:
//
//   smt_driver [-o key=value]... [--check-model] [--model] FILE
//
// Each top-level conjunct of the script's assertions is asserted on its
// own, then one check runs. Prints sat, unsat or unknown and exits 10, 20 or
// 0. A reader error prints (error "<message>") and exits 1; a script with
// push, pop, check-sat-assuming or more than one check-sat is not answered
// ("unsupported", exit 3). --check-model evaluates every conjunct in the
// model and exits 4 unless all are true; --model prints the values of the
// constants and applications of the model as (= term value) lines.

#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/config/configurationsetter.h"
#include "engine/env/environment.h"
#include "engine/terms/termmanager.h"

namespace {

using namespace drvk;

// Names of the commands at the top level of a script, strings, quoted
// symbols and comments skipped.
std::vector<std::string> command_names(const std::string& text) {
  std::vector<std::string> out;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      // "" inside a string is an escaped quote.
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        if (i + 1 < text.size() && text[i + 1] == '"')
          ++i;
        else
          break;
      }
    } else if (c == '|') {
      while (++i < text.size() && text[i] != '|') {
      }
    } else if (c == '(') {
      if (depth++ == 0) {
        std::size_t j = i + 1;
        while (j < text.size() &&
               std::isspace(static_cast<unsigned char>(text[j])))
          ++j;
        std::size_t k = j;
        while (k < text.size() &&
               !std::isspace(static_cast<unsigned char>(text[k])) &&
               text[k] != '(' && text[k] != ')')
          ++k;
        out.push_back(text.substr(j, k - j));
      }
    } else if (c == ')') {
      --depth;
    }
  }
  return out;
}

// The top-level commands of a script, each as its own text.
std::vector<std::string> command_texts(const std::string& text) {
  std::vector<std::string> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        if (i + 1 < text.size() && text[i + 1] == '"')
          ++i;
        else
          break;
      }
    } else if (c == '|') {
      while (++i < text.size() && text[i] != '|') {
      }
    } else if (c == '(') {
      if (depth++ == 0) start = i;
    } else if (c == ')') {
      if (--depth == 0) out.push_back(text.substr(start, i - start + 1));
    }
  }
  return out;
}

// Runs a script with push, pop, check-sat and check-sat-assuming command by
// command; one answer line per check.
int run_incremental(Environment& env, const std::string& text,
                    bool check_model) {
  TermManager& mgr = *env.get_term_manager();
  for (const std::string& cmd : command_texts(text)) {
    const std::vector<std::string> name = command_names(cmd);
    const std::string head = name.empty() ? "" : name[0];
    const std::size_t pos = cmd.find(head) + head.size();
    const std::string body = cmd.substr(pos, cmd.size() - 1 - pos);
    if (head == "push" || head == "pop") {
      const int n = body.find_first_not_of(" \t\n") == std::string::npos
                        ? 1
                        : std::stoi(body);
      for (int i = 0; i < n; ++i) {
        if (head == "push")
          env.push_backtrack_point();
        else
          env.pop_backtrack_point();
      }
    } else if (head == "check-sat" || head == "check-sat-assuming") {
      int res = 0;
      if (head == "check-sat") {
        res = env.check();
      } else {
        const std::string list = body.substr(
            body.find('(') + 1, body.rfind(')') - body.find('(') - 1);
        std::vector<TheoryLit> lits;
        // Each element: an atom or (not atom).
        std::vector<std::string> elems;
        int depth = 0;
        std::string cur;
        for (char ch : list) {
          if (ch == '(') ++depth;
          if (ch == ')') --depth;
          if (std::isspace(static_cast<unsigned char>(ch)) && depth == 0) {
            if (!cur.empty()) elems.push_back(cur);
            cur.clear();
          } else {
            cur += ch;
          }
        }
        if (!cur.empty()) elems.push_back(cur);
        for (const std::string& e : elems) {
          const Term_* t = env.from_smt2(e);
          if (t->get_symbol() == mgr.get_not_symbol())
            lits.emplace_back(t->get_child(0), true);
          else
            lits.emplace_back(t, false);
        }
        res = env.check_with_assumptions(lits);
      }
      std::cout << (res == 1   ? "sat"
                    : res == 0 ? "unsat"
                               : "unknown")
                << std::endl;
      if (res == 1 && check_model) {
        std::vector<const Term_*> asserted;
        env.get_asserted_formulas(&asserted);
        for (const Term_* f : asserted)
          if (env.get_model_value(f) != mgr.get_true_term()) {
            std::cout << "(error \"model check failed\")\n";
            return 4;
          }
      }
    } else if (head == "assert") {
      std::istringstream in(cmd);
      env.assert_formula(env.from_smt2_script(in));
    } else if (head.rfind("declare-", 0) == 0 ||
               head.rfind("define-", 0) == 0 || head == "set-logic") {
      std::istringstream in(cmd);
      env.from_smt2_script(in);
    }
  }
  return 0;
}

bool unsupported(const std::string& text) {
  int checks = 0;
  for (const std::string& c : command_names(text)) {
    if (c == "push" || c == "pop" || c == "check-sat-assuming") return true;
    if (c == "check-sat") ++checks;
  }
  return checks > 1;
}

void split(const TermManager& mgr, const Term_* f,
           std::vector<const Term_*>& out) {
  std::vector<const Term_*> stack{f};
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    if (t->get_symbol() == mgr.get_and_symbol()) {
      stack.push_back(t->get_child(1));
      stack.push_back(t->get_child(0));
    } else if (t != mgr.get_true_term()) {
      out.push_back(t);
    }
  }
}

std::string quote(const std::string& msg) {
  std::string out;
  for (char c : msg) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

int run(int argc, char** argv) {
  ConfigurationSetter setter;
  setter.initialize_options();
  bool check_model = false, print_model = false, incremental = false;
  std::vector<std::pair<std::string, bool>> direct;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      const std::string kv = argv[++i];
      const std::size_t eq = kv.find('=');
      if (eq == std::string::npos) {
        std::cerr << "smt_driver: -o needs key=value\n";
        return 2;
      }
      const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
      // Two settings of the record have no key in the option table.
      if (key == "preprocessor.free_input_propagation" ||
          key == "shallow_incrementality")
        direct.emplace_back(key, value == "true" || value == "1");
      else
        setter.set_option(key, value, 0);
    } else if (std::strcmp(argv[i], "--check-model") == 0) {
      check_model = true;
    } else if (std::strcmp(argv[i], "--incremental") == 0) {
      incremental = true;
    } else if (std::strcmp(argv[i], "--model") == 0) {
      print_model = true;
    } else if (argv[i][0] == '-') {
      std::cerr << "smt_driver: unknown flag " << argv[i] << "\n";
      return 2;
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr) {
    std::cerr << "usage: smt_driver [-o key=value]... [--check-model] "
                 "[--model] FILE\n";
    return 2;
  }
  std::ifstream in(file);
  if (!in) {
    std::cout << "(error \"cannot open " << quote(file) << "\")\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!incremental && unsupported(text.str())) {
    std::cout << "unsupported\n";
    return 3;
  }

  Configuration config;
  if (check_model || print_model) config.model_generation = true;
  setter.update_config(&config);
  for (const auto& [key, on] : direct) {
    if (key == "shallow_incrementality")
      config.shallow_incrementality = on;
    else
      config.preprocessor.free_input_propagation = on;
  }
  Environment env(&config, false);
  TermManager& mgr = *env.get_term_manager();
  if (incremental) {
    try {
      return run_incremental(env, text.str(), check_model);
    } catch (const Exception& e) {
      std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
      return 1;
    }
  }
  const Term_* formula = nullptr;
  try {
    std::istringstream script(text.str());
    formula = env.from_smt2_script(script);
  } catch (const Exception& e) {
    std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
    return 1;
  }
  std::vector<const Term_*> conjuncts;
  split(mgr, formula, conjuncts);
  for (const Term_* c : conjuncts) env.assert_formula(c);
  const int res = env.check();
  std::cout << (res == 1 ? "sat" : res == 0 ? "unsat" : "unknown") << "\n";
  if (res == 1 && check_model) {
    for (const Term_* c : conjuncts) {
      if (env.get_model_value(c) != mgr.get_true_term()) {
        std::cout << "(error \"model check failed on " << quote(c->to_str())
                  << "\")\n";
        return 4;
      }
    }
  }
  if (res == 1 && print_model) {
    for (auto it = env.model_begin(), end = env.model_end(); !(it == end); ++it)
      std::cout << "(= " << env.to_smt2_string(it->first) << " "
                << env.to_smt2_string(it->second) << ")\n";
  }
  return res == 1 ? 10 : res == 0 ? 20 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const drvk::Exception& e) {
    std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
    return 1;
  }
}
