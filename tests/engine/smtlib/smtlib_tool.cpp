// Reads an SMT-LIB 2 (.smt2) or SMT-LIB 1 (.smt) file and prints it with
// print_formula.
//   smtlib_tool [--parse-only] [--reparse] [--smt1|--smt2] [--let]
//               [-o printer.<key>=<value>]... <file>
// --smt1/--smt2 choose the printed dialect (default: the file's own);
// --let prints shared terms as let bindings instead of define-fun commands;
// --reparse reads the print back into the same term manager and fails
// unless it gives the same term. Bad input: the reader's message, exit 1.
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/config/configuration.h"
#include "engine/smtlib/smtlib1parser.h"
#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"

namespace {

// The length test comes first because s.size() - n would wrap around for a string shorter than the
// suffix.
bool ends_with(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool set_option(drvk::Configuration::Printer& p, const std::string& kv) {
  // The split is at the first '=', so a value may itself contain one: "printer.defines_prefix=a=b"
  // sets the prefix to "a=b".
  const std::size_t eq = kv.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = kv.substr(0, eq);
  const std::string value = kv.substr(eq + 1);
  // The prefix is free text, so it has to be handled before the numeric parse below, which would
  // reject it.
  if (key == "printer.defines_prefix") {
    p.defines_prefix = value;
    return true;
  }
  int v = -1;
  try {
    // std::stoi throws on text that doesn't start with a number and on overflow; either way the
    // option is reported as bad.
    v = std::stoi(value);
  } catch (...) {
    return false;
  }
  // Both number formats share the range 0 to 2, so one check covers them before the key is looked
  // at.
  if (v < 0 || v > 2) return false;
  if (key == "printer.bv_number_format") {
    p.bv_number_format = v;
  } else if (key == "printer.fp_number_format") {
    p.fp_number_format = v;
  } else {
    return false;
  }
  return true;
}

const drvk::Term_* read(drvk::TermManager& mgr, std::istream& in, bool v1) {
  if (v1) {
    drvk::SmtLib1Parser p(&mgr);
    return p.parse(in);
  }
  drvk::SmtLib2Parser p(&mgr);
  return p.parse(in);
}

void print(drvk::TermManager& mgr, drvk::Configuration::Printer& cfg,
           std::ostream& out, const drvk::Term_* t, bool v1, bool let) {
  if (v1) {
    drvk::SmtLib1TermPrinter p(&mgr, &cfg);
    p.print_formula(out, t);
  } else {
    // The last argument asks for define-fun commands, hence the negation of the --let flag.
    drvk::SmtLib2TermPrinter p(&mgr, &cfg, "", "", !let);
    p.print_formula(out, t);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool parse_only = false;
  bool reparse = false;
  bool let = false;
  // Zero means that the output follows the dialect of the input file.
  int out_dialect = 0;
  std::string path;
  drvk::Configuration::Printer cfg;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--parse-only") {
      parse_only = true;
    } else if (a == "--reparse") {
      reparse = true;
    } else if (a == "--let") {
      let = true;
    } else if (a == "--smt1") {
      out_dialect = 1;
    } else if (a == "--smt2") {
      out_dialect = 2;
    } else if (a == "-o" && i + 1 < argc) {
      // The increment consumes the option's value, so the message below shows that value and not
      // "-o".
      if (!set_option(cfg, argv[++i])) {
        std::cerr << "bad option " << argv[i] << "\n";
        return 2;
      }
    } else {
      path = a;
    }
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot open " << path << "\n";
    return 2;
  }
  // "a.smt2" does not end in ".smt", so it is read as SMT-LIB 2, as is a path with any other
  // ending.
  const bool in_v1 = ends_with(path, ".smt");
  const bool out_v1 = out_dialect == 0 ? in_v1 : out_dialect == 1;
  drvk::TermManager mgr;
  mgr.bool_args_forbidden = false;
  try {
    const drvk::Term_* t = read(mgr, in, in_v1);
    // The return comes after the read, so a file with a syntax error still exits with 1.
    if (parse_only) return 0;
    // The text is collected first because --reparse needs it again, and because a print that
    // throws then leaves nothing on standard output.
    std::ostringstream text;
    print(mgr, cfg, text, t, out_v1, let);
    std::cout << text.str();
    if (reparse) {
      std::istringstream again(text.str());
      // The print must be read in the dialect it was written in, which --smt1 or --smt2 can make
      // differ from the input's.
      const drvk::Term_* u = read(mgr, again, out_v1);
      // Pointers are compared, so this relies on the manager giving equal terms the same address;
      // a second manager could not be used here.
      if (u != t) {
        std::cerr << "the print reads back as another term\n";
        return 3;
      }
    }
  } catch (const drvk::Exception& e) {
    std::cerr << e.get_msg() << "\n";
    return 1;
  }
  return 0;
}
