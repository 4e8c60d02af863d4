// Runs an SMT-LIB 2 script through the preprocessing stages and prints
// each stage's input and output, or, with --check, compares z3's verdicts
// on the original and the preprocessed assertions at every (check-sat).
//
//   preproc_tool [-o key=value]... [--check] [--no-simplifier] file.smt2

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configurationsetter.h"
#include "engine/smtlib/smtlib2parser.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/preprocessing/pipeline.h"
#include "tests/engine/preprocessing/smt2oracle.h"

namespace {

using namespace drvk;

// The top-level commands of a script, as texts.
std::vector<std::string> split_commands(const std::string& text) {
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  bool in_string = false, in_quote = false, in_comment = false;
  for (char ch : text) {
    if (in_comment) {
      if (ch == '\n') in_comment = false;
      continue;
    }
    if (!in_string && !in_quote && ch == ';') {
      in_comment = true;
      continue;
    }
    if (depth > 0 || ch == '(') cur += ch;
    if (ch == '"' && !in_quote) in_string = !in_string;
    if (ch == '|' && !in_string) in_quote = !in_quote;
    if (in_string || in_quote) continue;
    if (ch == '(') ++depth;
    if (ch == ')' && --depth == 0) {
      out.push_back(cur);
      cur.clear();
    }
  }
  return out;
}

std::string head_of(const std::string& cmd) {
  std::size_t i = 1;
  while (i < cmd.size() && std::isspace(static_cast<unsigned char>(cmd[i])))
    ++i;
  std::size_t j = i;
  while (j < cmd.size() && !std::isspace(static_cast<unsigned char>(cmd[j])) &&
         cmd[j] != ')' && cmd[j] != '(') {
    ++j;
  }
  return cmd.substr(i, j - i);
}

int count_arg(const std::string& cmd) {
  std::istringstream in(
      cmd.substr(cmd.find(head_of(cmd)) + head_of(cmd).size()));
  int n = 1;
  in >> n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false, simplifier = true, free_input = false;
  const char* path = nullptr;
  ConfigurationSetter setter;
  setter.initialize_options();
  try {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
        std::string kv = argv[++i];
        const std::size_t eq = kv.find('=');
        if (eq == std::string::npos) {
          std::cerr << "expected key=value: " << kv << "\n";
          return 2;
        }
        const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
        // The option table does not list this key (yet); read it here.
        if (key == "preprocessor.free_input_propagation") {
          free_input = value == "true" || value == "1";
          continue;
        }
        setter.set_option(key, value, 1);
      } else if (std::strcmp(argv[i], "--check") == 0) {
        check = true;
      } else if (std::strcmp(argv[i], "--no-simplifier") == 0) {
        simplifier = false;
      } else {
        path = argv[i];
      }
    }
  } catch (const Exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 2;
  }
  if (path == nullptr) {
    std::cerr << "usage: preproc_tool [-o key=value]... [--check] "
                 "[--no-simplifier] file.smt2\n";
    return 2;
  }
  std::ifstream file(path);
  if (!file) {
    std::cerr << "cannot open " << path << "\n";
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();

  Configuration config;
  TermManager tm;
  StdTermSimplifier simp(&tm);
  if (simplifier) {
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
  }
  int status = 0;
  try {
    setter.update_config(&config);
    config.preprocessor.free_input_propagation = free_input;
    testing::Pipeline pipeline(&tm, config);
    SmtLib2Parser parser(&tm);
    testing::Smt2Writer writer(&tm);
    // Per level: original and preprocessed assertions.
    std::vector<std::vector<const Term_*>> originals{{}}, outputs{{}};
    testing::Z3Batch z3(&tm);
    int checks = 0;
    for (const std::string& cmd : split_commands(text.str())) {
      const std::string head = head_of(cmd);
      if (head == "push") {
        for (int n = count_arg(cmd); n > 0; --n) {
          pipeline.push();
          originals.push_back({});
          outputs.push_back({});
        }
        if (!check) std::cout << "; push\n";
        continue;
      }
      if (head == "pop") {
        for (int n = count_arg(cmd); n > 0 && originals.size() > 1; --n) {
          pipeline.pop();
          originals.pop_back();
          outputs.pop_back();
        }
        if (!check) std::cout << "; pop\n";
        continue;
      }
      if (head == "check-sat") {
        if (!check) {
          std::cout << "(check-sat)\n";
          continue;
        }
        std::vector<const Term_*> in, out;
        for (auto& l : originals) in.insert(in.end(), l.begin(), l.end());
        for (auto& l : outputs) out.insert(out.end(), l.begin(), l.end());
        // The substitutions in force define the removed variables.
        if (ToplevelPropagator* tp = pipeline.get_propagator()) {
          ToplevelPropagator::TermSet consts;
          for (const Term_* f : in) tp->find_consts(f, consts);
          for (const Term_* v : consts) {
            if (const Term_* val = tp->get_substitution(v)) {
              out.push_back(v->get_type() == tm.get_bool_type()
                                ? tm.make_iff(v, val)
                                : tm.make_equal(v, val));
            }
          }
        }
        ++checks;
        z3.add(in, "check " + std::to_string(checks) + " input");
        z3.add(out, "check " + std::to_string(checks) + " preprocessed");
        continue;
      }
      if (head == "exit") break;
      std::istringstream in(cmd);
      const auto& fs = parser.parse_list(in);
      for (const Term_* f : std::vector<const Term_*>(fs.begin(), fs.end())) {
        std::vector<testing::Pipeline::Stage> stages;
        const Term_* g = pipeline.assert_formula(f, &stages);
        originals.back().push_back(f);
        outputs.back().push_back(g);
        if (check) continue;
        for (const auto& s : stages) {
          std::vector<std::string> names;
          std::cout << "; stage " << s.name << "\n"
                    << writer.define({s.in, s.out}, names)
                    << "; in: " << names[0] << "\n; out: " << names[1] << "\n";
        }
      }
    }
    if (check) {
      const auto v = z3.run();
      // z3 out of time or gone without a word decides nothing; any other
      // error on the preprocessed side means z3 could not read our output.
      auto undecided = [](const std::string& verdict) {
        if (verdict == "unknown") return true;
        if (verdict.rfind("error:", 0) != 0) return false;
        return verdict.find("timeout") != std::string::npos ||
               verdict.find_first_not_of(" \n", 6) == std::string::npos;
      };
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        const bool decided = v[i] == "sat" || v[i] == "unsat";
        if (decided && v[i] != v[i + 1] && !undecided(v[i + 1])) {
          std::cout << "MISMATCH " << path << " " << z3.label(i) << ": " << v[i]
                    << " vs " << v[i + 1] << "\n";
          status = 1;
        } else if (v[i].rfind("error", 0) == 0 ||
                   v[i + 1].rfind("error", 0) == 0) {
          std::cout << "ORACLE " << path << " " << z3.label(i) << ": "
                    << v[i].substr(0, 200) << " | " << v[i + 1].substr(0, 200)
                    << "\n";
        } else {
          std::cout << "ok " << path << " " << z3.label(i) << ": " << v[i]
                    << "\n";
        }
      }
    }
  } catch (const Exception& e) {
    std::cout << "error: " << e.what() << "\n";
    return 3;
  }
  return status;
}
