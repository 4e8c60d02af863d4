/*
 * Checks the SMT-LIB 1 reader by the terms, statuses, sorts and error texts it yields. read1
 * parses a benchmark into the caller's manager, and the tests compare the returned pointer with
 * terms built by hand in that same manager, where equal terms are shared. read1_error gives each
 * input a manager of its own, so declarations do not leak from one case to the next.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/smtlib/smtlib1parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/smtlib/smtlib_support.h"

namespace drvk {
namespace {

using test_support::Manager;

// The status is written only once parse has returned, so the caller's variable keeps its value
// when the reader throws.
const Term_* read1(TermManager& mgr, const std::string& text,
                   int* status = nullptr) {
  SmtLib1Parser p(&mgr);
  std::istringstream in(text);
  const Term_* t = p.parse(in);
  if (status != nullptr) *status = p.get_status();
  return t;
}

// One string comparison covers both outcomes: the text of an engine error, or `<no error>` for a
// clean read. An exception of another type escapes and fails the test.
std::string read1_error(const std::string& text) {
  Manager mgr;
  try {
    read1(mgr, text);
  } catch (const Exception& e) {
    return e.get_msg();
  }
  return "<no error>";
}

TEST(Smtlib1Reader, Messages) {
  // The manager is new for each case, so the `U' message shows that this sort exists before the
  // benchmark declares anything.
  const std::pair<const char*, const char*> cases[] = {
      {"(benchmark b :status satisfiable)",
       "unrecognized status: satisfiable (line: 1)"},
      {"(benchmark b :extrasorts (U))",
       "a sort with name `U' is already present (line: 1)"},
      {"(benchmark b\n:extrafuns ((x V)))", "unknown sort: V (line: 2)"},
      {"(benchmark b :extrafuns ((x Int[3])))",
       "only BitVec sort can have a width (line: 1)"},
      {"(benchmark b :extrafuns ((x Int))\n:formula (+ x 1))",
       "formula must be a predicate (term: (`+_int` _ _)) (line: 2)"},
      {"(benchmark b :formula true :formula true)",
       "only one :formula section can be present (line: 1)"},
      {"(benchmark b :formula (f 1))", "unknown symbol: f (line: 1)"},
      {"(benchmark b :formula (implies true))",
       "ERROR: => takes at least 2 arguments (1 given) (line: 1)"},
      {"(benchmark b)", "syntax error (line: 1)"},
      {"(bench b :logic QF_UF)", "syntax error (line: 1)"},
      {"(benchmark b :formula (= bv5 bv5))", "syntax error (line: 1)"},
      {"(benchmark b :source 3)", "syntax error (line: 1)"},
      // A character that starts no token, and a last comment without a line
      // feed.
      {"(benchmark b :logic QF_UF # )", "unrecognized text: # (line: 1)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read1_error(c.first), c.second) << c.first;
  EXPECT_EQ(read1_error("(benchmark b :logic QF_UF) ; end"), "<no error>");
}

TEST(Smtlib1Reader, Benchmarks) {
  Manager mgr;
  // -1 is neither of the codes expected below, 2 for sat and 1 for unsat.
  int status = -1;
  EXPECT_EQ(read1(mgr, "(benchmark b :logic QF_UF :status sat)", &status),
            mgr.get_true_term());
  EXPECT_EQ(status, 2);
  // The source text holds an escaped brace and the notes an escaped quote; the reader must pass
  // over both to find where each text really ends.
  const Term_* t = read1(mgr,
                         "(benchmark b :source { a \\} b } :status unsat\n"
                         ":extrafuns ((x Int) (f Int Int))\n"
                         ":extrapreds ((p) (q Int))\n"
                         ":assumption p\n"
                         ":formula (flet ($a (q (f x))) (let (?y (~ 3)) "
                         "(and $a (< x ?y) (= bv5[8] bvbin00000101 bvhex05))))"
                         "\n:notes \"x \\\" y\")",
                         &status);
  EXPECT_EQ(status, 1);
  const Term_* x = mgr.make_constant(mgr.get_signature()->get_symbol("x"));
  const Term_* fx = mgr.make_uninterpreted_function(
      mgr.get_signature()->get_symbol("f"), {x});
  const Term_* qfx = mgr.make_uninterpreted_function(
      mgr.get_signature()->get_symbol("q"), {fx});
  // A strict comparison is read through its negation: x < -3 becomes not (-3 <= x), with (~ 3)
  // read as the number -3.
  const Term_* lt = mgr.make_not(mgr.make_leq(mgr.make_number(QNumber(-3)), x));
  const Term_* b5 = mgr.make_bv_number(5, 8);
  // The three spellings all mean 5 at width 8, and an = over three arguments becomes a conjunction
  // of two equalities.
  const Term_* eq =
      mgr.make_and(mgr.make_equal(b5, b5), mgr.make_equal(b5, b5));
  const Term_* p = mgr.make_constant(mgr.get_signature()->get_symbol("p"));
  // The assumption p stands before the formula in the text, yet it joins the conjunction last.
  EXPECT_EQ(t, mgr.make_and(mgr.make_and(mgr.make_and(qfx, lt), eq), p));
}

TEST(Smtlib1Reader, ArraySorts) {
  Manager mgr;
  read1(mgr,
        "(benchmark b :logic QF_AX :extrafuns ((a Array) (c Array[32:8])))");
  const Type* ie = mgr.get_array_type(mgr.get_simple_type("Index", true),
                                      mgr.get_simple_type("Element", true));
  EXPECT_EQ(mgr.get_signature()->get_symbol("a")->get_type(), ie);
  EXPECT_EQ(mgr.get_signature()->get_symbol("c")->get_type(),
            mgr.get_array_type(mgr.get_bv_type(32), mgr.get_bv_type(8)));
}

// What the SMT-LIB 1 printer writes reads back as the same term.
TEST(Smtlib1Reader, ReadsThePrintersOutput) {
  Manager mgr;
  const Term_* t = test_support::read2(
      mgr,
      "(declare-fun x () Int)(declare-fun b () (_ BitVec 8))"
      "(declare-fun p (Int) Bool)(declare-fun a () (Array Int Int))"
      "(assert (and (p (- x 3)) (= (select a x) 0) (= (store a 1 2) a) "
      "(bvult ((_ extract 3 0) b) #x7) (= ((_ zero_extend 4) #x1) b) "
      "(ite (p x) (p 1) (p 2)) (= (ite (p 3) x 4) 5)))");
  std::ostringstream os;
  SmtLib1TermPrinter(&mgr, nullptr).print_formula(os, t);
  // Reading into the same manager declares the names a second time, which is accepted as their
  // sorts are unchanged.
  EXPECT_EQ(read1(mgr, os.str()), t) << os.str();
}

}  // namespace
}  // namespace drvk
