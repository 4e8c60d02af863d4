// Reads an SMT-LIB file and prints it with print_formula.
//   smtlib_tool [--parse-only] [--reparse] [--smt1] [-o printer.<key>=value]
//               file.smt2|file.smt
// Exit status 0 on success, 1 with the reader's message on bad input.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/smtlib/smtlib2parser.h"
#include "engine/terms/termmanager.h"

int main(int argc, char** argv) {
  bool parse_only = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--parse-only") == 0) {
      parse_only = true;
    } else {
      path = argv[i];
    }
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot open " << path << "\n";
    return 1;
  }
  drvk::TermManager mgr;
  mgr.bool_args_forbidden = false;
  try {
    drvk::SmtLib2Parser p(&mgr);
    const drvk::Term_* t = p.parse(in);
    if (!parse_only) std::cout << t->to_str() << "\n";
  } catch (const drvk::Exception& e) {
    std::cerr << e.get_msg() << "\n";
    return 1;
  }
  return 0;
}
