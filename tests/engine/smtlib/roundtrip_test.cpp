// Round trips over the shared SMT-LIB 2 corpus: read, print, read the print
// back into the same term manager. z3 is the oracle where a printed form
// reads back as another term, and for the status of the printed text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/config/configuration.h"
#include "engine/smtlib/smtlib1parser.h"
#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "tests/engine/smtlib/corpus.h"
#include "tests/engine/smtlib/smtlib_support.h"

namespace drvk {
namespace {

using test_support::CorpusFile;
using test_support::Manager;

struct Rejection {
  const char* path;
  const char* message;  // the reader's message without its line
  const char* reason;
};

// The files the reader rejects, each for something it does not read.
const Rejection kRejected[] = {
#include "tests/engine/smtlib/rejected.inc"
};

// Read and printed, but with another status than the file's.
const Rejection kOtherStatus[] = {
    {"QF_UFNIA/cvc5-b74ac091ac-div-mod-partial.smt2", "",
     "div and mod expand over floor and division, so (mod y 0) is y"},
};

const Rejection* find(const Rejection* table, std::size_t n,
                      const std::string& path) {
  for (std::size_t i = 0; i < n; ++i) {
    if (path == table[i].path) return &table[i];
  }
  return nullptr;
}

// z3's answer on `script`, or the empty text when it cannot run.
std::string z3(const std::string& script) {
  char name[] = "/tmp/drvk_smtlib_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  {
    std::ofstream out(name);
    out << script << "(check-sat)\n";
  }
  std::string cmd = std::string("z3 -T:20 ") + name + " 2>&1";
  std::string answer;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) answer += buf;
    pclose(p);
  }
  std::remove(name);
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

std::string print2(TermManager& mgr, const Term_* t,
                   Configuration::Printer* cfg, bool use_defines) {
  std::ostringstream os;
  SmtLib2TermPrinter(&mgr, cfg, "", "", use_defines).print_formula(os, t);
  return os.str();
}

const Term_* read(TermManager& mgr, const std::string& text) {
  SmtLib2Parser p(&mgr);
  std::istringstream in(text);
  return p.parse(in);
}

struct Format {
  int bv, fp;
  bool use_defines;
};

TEST(SmtlibCorpus, RoundTrip) {
  std::vector<Format> formats;
  for (int bv = 0; bv <= 2; ++bv) {
    for (int fp = 0; fp <= 2; ++fp) formats.push_back({bv, fp, true});
  }
  formats.push_back({0, 1, false});
  int files = 0;
  int z3_checks = 0;
  int z3_timeouts = 0;
  int smtlib1_files = 0;
  for (const CorpusFile& f : test_support::corpus_selection(2)) {
    SCOPED_TRACE(f.path);
    const std::string text =
        test_support::read_file(test_support::corpus_dir() + f.path);
    Manager mgr;
    const Term_* t = nullptr;
    const Rejection* rej = find(kRejected, std::size(kRejected), f.path);
    try {
      t = read(mgr, text);
    } catch (const Exception& e) {
      ASSERT_NE(rej, nullptr) << e.get_msg();
      EXPECT_EQ(e.get_msg().rfind(rej->message, 0), 0u) << e.get_msg();
      continue;
    }
    ASSERT_EQ(rej, nullptr) << "read, but listed as rejected";
    ++files;
    const Term_* some_differ = nullptr;
    for (const Format& fm : formats) {
      Configuration::Printer cfg;
      cfg.bv_number_format = fm.bv;
      cfg.fp_number_format = fm.fp;
      std::string printed;
      try {
        printed = print2(mgr, t, &cfg, fm.use_defines);
      } catch (const TermPrinter::error& e) {
        // Only a value that has no exact decimal text may fail.
        EXPECT_EQ(fm.fp, 2) << e.get_msg();
        continue;
      }
      const Term_* u = read(mgr, printed);
      if (u == t) {
        EXPECT_EQ(print2(mgr, u, &cfg, fm.use_defines), printed);
        continue;
      }
      // Another term: it must be equal (rationals as divisions, divisible
      // over a difference, floating-point values from their bits).
      const Term_* differs = mgr.make_not(mgr.make_iff(t, u));
      some_differ =
          some_differ == nullptr ? differs : mgr.make_or(some_differ, differs);
    }
    if (some_differ != nullptr) {
      ++z3_checks;
      EXPECT_EQ(z3(print2(mgr, some_differ, nullptr, false)), "unsat");
    }
    // Through SMT-LIB 1 where that dialect has the operators.
    std::string v1;
    try {
      std::ostringstream os;
      Configuration::Printer cfg;
      SmtLib1TermPrinter(&mgr, &cfg).print_formula(os, t);
      v1 = os.str();
    } catch (const TermPrinter::error&) {
    }
    if (!v1.empty()) {
      ++smtlib1_files;
      const Term_* u = nullptr;
      try {
        SmtLib1Parser p(&mgr);
        std::istringstream in(v1);
        u = p.parse(in);
      } catch (const ParserInterface::error& e) {
        ADD_FAILURE() << e.get_msg() << "\n" << v1;
        continue;
      } catch (const Exception&) {
        // Renamed sorts: names declared again with other sorts.
      }
      if (u == t) {
        std::ostringstream again;
        Configuration::Printer cfg;
        SmtLib1TermPrinter(&mgr, &cfg).print_formula(again, u);
        EXPECT_EQ(again.str(), v1);
      } else {
        // Another term, or names and sorts renamed: read it on its own and
        // let z3 judge it through an SMT-LIB 2 print.
        Manager fresh;
        SmtLib1Parser p(&fresh);
        std::istringstream in(v1);
        const Term_* w = p.parse(in);
        const std::string answer = z3(print2(fresh, w, nullptr, false));
        if (answer != "timeout" && answer != "unknown" &&
            !find(kOtherStatus, std::size(kOtherStatus), f.path)) {
          EXPECT_EQ(answer, f.status) << v1;
        }
      }
    }
    // The printed text has the file's status (let form: z3 takes long
    // over some scripts of many define-fun commands).
    if (find(kOtherStatus, std::size(kOtherStatus), f.path)) continue;
    // A timeout is no answer: the expanded print can be harder for z3.
    const std::string answer = z3(print2(mgr, t, nullptr, false));
    if (answer == "timeout" || answer == "unknown") {
      ++z3_timeouts;
      continue;
    }
    EXPECT_EQ(answer, f.status);
  }
  EXPECT_GT(files, 0);
  std::printf(
      "round trip: %d files (%d through SMT-LIB 1), %d z3 equality checks, "
      "%d z3 timeouts\n",
      files, smtlib1_files, z3_checks, z3_timeouts);
}

}  // namespace
}  // namespace drvk
