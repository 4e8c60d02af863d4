// The QF_UF harness: reads an SMT-LIB 2 script (a file or standard input),
// solves it with the SAT engine and the theory manager (EUF only), prints
// "sat" or "unsat" for each check-sat and exits 10 or 20 with the last
// verdict (0 without check-sat, 1 on an error). Options:
//   -o key=value   an engine option ("theory.euf.dyn_ack=2", ...)
//   -m             check every sat answer against the formulas
//   -s             print the theory statistics after the run

#include <fstream>
#include <iostream>
#include <string>

#include "engine/utils/exception.h"
#include "tests/engine/theory/qfuf.h"

int main(int argc, char** argv) {
  drvk::qfuf::Solver solver;
  std::string path;
  bool verify = false, stats = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "-o" && i + 1 < argc) {
        const std::string kv = argv[++i];
        const auto eq = kv.find('=');
        if (eq == std::string::npos) {
          std::cerr << "bad option " << kv << "\n";
          return 1;
        }
        solver.set_option(kv.substr(0, eq), kv.substr(eq + 1));
      } else if (a == "-m") {
        verify = true;
      } else if (a == "-s") {
        stats = true;
      } else {
        path = a;
      }
    }
    std::ifstream file;
    std::istream* in = &std::cin;
    if (!path.empty() && path != "-") {
      file.open(path);
      if (!file) {
        std::cerr << "cannot open " << path << "\n";
        return 1;
      }
      in = &file;
    }
    const int verdict =
        solver.run_script(drvk::qfuf::read_sexprs(*in), std::cout, verify);
    if (stats) {
      for (const auto& [section, entries] : solver.theory().get_stats())
        for (const auto& [k, v] : entries)
          std::cout << ";; " << section << (section.empty() ? "" : ".") << k
                    << " " << v << "\n";
      const auto st = solver.dpll().get_stats();
      std::cout << ";; conflicts " << st.conflicts << "\n;; theory_conflicts "
                << st.theory_conflicts << "\n";
    }
    std::cout.flush();
    return verdict;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}
