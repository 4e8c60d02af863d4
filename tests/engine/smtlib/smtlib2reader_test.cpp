/*
 * Pins down which term the SMT-LIB 2 reader makes of a script, and the exact text and line of its
 * errors. Most tests pass a manager and a script to read2 and compare the returned pointer with a
 * term made in the same manager, where equal terms are shared. Declarations stay in the manager
 * between readings, so several tests declare a symbol in one script and use it in the next. The
 * stream tests at the end feed input through ChunkBuf to see how far ahead the reader pulls.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermparser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/smtlib/smtlib_support.h"

namespace drvk {
namespace {

using test_support::Manager;
using test_support::read2;
using test_support::read2_error;

const char* const kDecls =
    "(declare-fun x () Int)(declare-fun y () Int)(declare-fun p () Bool)"
    "(declare-fun q () Bool)(declare-fun b () (_ BitVec 8))\n";

// In most tables `message` is the full error text; the one in SyntaxErrors leaves out the line,
// which the loop there appends.
struct ErrorCase {
  const char* text;
  const char* message;
};

// The reader's messages, each with the line it names.
TEST(Smtlib2Reader, Messages) {
  const ErrorCase cases[] = {
      {"(assert x)", "unknown symbol: x (line: 1)"},
      {"(assert (not true false))",
       "ERROR: not takes exactly 1 arguments (2 given) (line: 1)"},
      {"(check-sat)\n(check-sat)\n\n(push 1)",
       "unsupported command: push (line: 4)"},
      {"(echo |x|)", "unsupported command: echo (line: 1)"},
      {"(set-logic A)(set-logic B)",
       "set-logic is invalid at this point (line: 1)"},
      {"(declare-fun and () Bool)", "`and' is a built-in function (line: 1)"},
      {"(define-fun f () Int 1)(declare-fun f () Int)",
       "`f' is already defined (line: 1)"},
      {"(declare-sort U 0)(declare-fun u () (U Int))",
       "sort U is not parametric (line: 1)"},
      {"(declare-fun u () (_ BitVec 8 8))",
       "Unknown indexed sort BitVec 8 8 (line: 1)"},
      {"(declare-fun u () (Array Int))",
       "wrong number of parameters for sort Array (line: 1)"},
      {"(declare-fun u () V)", "undeclared sort V (line: 1)"},
      {"(declare-fun x () Int)(assert (! (> x 0) :named a))"
       "(assert (! (< x 0) :named a))",
       "name `a' already used (line: 1)"},
      {"(assert (and\n(let ((z 1) (z 2)) true)))",
       "symbol `z' already defined (line: 2)"},
      {"(declare-fun x () Int)\n(assert ((_ extract 3) x))",
       "ERROR: extract takes exactly 2 index arguments (1 given) (line: 2)"},
      {"(declare-fun x () (_ BitVec 8))(assert (= x ((_ repeat 4294967296) "
       "x)))",
       "ERROR: 0-th index value of repeat must be a native integer "
       "(4294967296 given) (line: 1)"},
      {"(assert (distinct 1))", "unknown symbol: distinct (line: 1)"},
      {"(assert (= 1 (const 0)))",
       "unqualified const identifier, please use (as const sort) (line: 1)"},
      {"(assert (fp #b00 #b1 #b1))",
       "ERROR: fp argument 1 must have width 1 (line: 1)"},
      {"(assert [)", "unrecognized text: [ (line: 1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read2_error(c.text), c.message) << c.text;
  }
}

// The grammar's syntax errors list the expected tokens in declaration
// order, as an LALR(1) automaton with default reductions sees them.
TEST(Smtlib2Reader, SyntaxErrors) {
  // The longest list of expected tokens here has four, for set-info; where a term may come next,
  // as after `assert`, only the unexpected token is named. `:weight`, `:id` and `minimize` are
  // tokens of their own, so they are not accepted where the grammar wants a KEYWORD or a SYMBOL.
  const ErrorCase cases[] = {
      {"(push x)", "syntax error, unexpected SYMBOL, expecting NUMERAL"},
      {"(push)", "syntax error, unexpected ')', expecting NUMERAL"},
      {"(check-sat 1)", "syntax error, unexpected NUMERAL, expecting ')'"},
      {"(assert)", "syntax error, unexpected ')'"},
      {"(declare-fun f Int Int)",
       "syntax error, unexpected SYMBOL, expecting '('"},
      {"(set-info :a #b01)",
       "syntax error, unexpected BINCONSTANT, expecting RATCONSTANT or "
       "NUMERAL or STRING or SYMBOL"},
      {"(declare-fun x () Int)(assert (! x :weight 1))",
       "syntax error, unexpected :weight, expecting KEYWORD"},
      {"(get-info :id)", "syntax error, unexpected :id, expecting KEYWORD"},
      {"(check-sat", "syntax error, unexpected $end, expecting ')'"},
      {"(assert (and true , true))", "syntax error, unexpected $undefined"},
      {"(check-sat-assuming ())", "syntax error, unexpected ')'"},
      {"(declare-const minimize Int)",
       "syntax error, unexpected minimize, expecting SYMBOL"},
  };
  for (const auto& c : cases) {
    // Each script in the table is a single line, so the same suffix fits them all.
    EXPECT_EQ(read2_error(c.text), std::string(c.message) + " (line: 1)")
        << c.text;
  }
}

TEST(Smtlib2Reader, ScriptsAndCommands) {
  Manager mgr;
  // A script without assertions reads as true, the neutral element of the conjunction that joins
  // assertions.
  EXPECT_EQ(read2(mgr, ""), mgr.get_true_term());
  EXPECT_EQ(read2(mgr, "; only a comment"), mgr.get_true_term());
  const Term_* p = read2(mgr, "(declare-fun p () Bool)(assert p)");
  EXPECT_EQ(p, mgr.make_constant(mgr.get_signature()->get_symbol("p")));
  const Term_* q = read2(mgr, "(declare-fun q () Bool)(assert q)");
  // Several assertions equal a left fold that starts from true, here and(and(true, p), q), while a
  // single one comes back as itself. p and q are known from the two scripts read before.
  EXPECT_EQ(read2(mgr, "(assert p)(assert q)"),
            mgr.make_and(mgr.make_and(mgr.get_true_term(), p), q));
  // Nothing after exit is read, not even a broken command.
  EXPECT_EQ(read2(mgr, "(assert p)(exit)(assert q)(assert"), p);
  // Ignored commands; a stray token outside a command is skipped.
  EXPECT_EQ(read2(mgr,
                  "foo (check-sat)(get-model)(set-option :x 1)"
                  "(set-info :status sat)(get-value (p (and p q) :k))"
                  "(get-value ((select ((as const (Array Int Bool)) p) 1)))"
                  "(check-sat-assumptions (p q))(get-assertions)"
                  "(get-unsat-core)(get-proof)(get-info :name)"
                  "(get-assignment)(get-unsat-assumptions)"
                  "(check-allsat (p q))(set-option :y 0.5)(assert p)"),
            p);
  // The terms handed to .internal-parse-terms take the place of the assertions as the result, so q
  // comes back and p does not.
  EXPECT_EQ(read2(mgr, "(assert p)(.internal-parse-terms (q))"), q);
  // The last comment may end at the end of input.
  EXPECT_EQ(read2(mgr, "(assert p) ; no line feed"), p);
}

TEST(Smtlib2Reader, ResetAssertionsRetractsAssertionsAndNames) {
  Manager mgr;
  SmtLib2Parser r(&mgr, true);
  std::istringstream in(
      "(declare-fun p () Bool)(declare-fun q () Bool)"
      "(assert (! (and p q) :named n))(reset-assertions)"
      "(assert (! q :named n))");
  // Without the reset, the second `:named n` would fail with the "already used" message, as it
  // does in Messages. After it only q remains, both in the returned list and among the annotated
  // terms.
  const auto& named = r.parse_named(in);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].term->get_symbol()->get_name(), std::string("q"));
  std::vector<const Term_*> annotated;
  r.get_annotated_terms(annotated);
  EXPECT_EQ(annotated.size(), 1u);
}

TEST(Smtlib2Reader, LetBindingsAreParallel) {
  Manager mgr;
  // y is bound to the outer x, which is 1, because a binding does not see its neighbours in the
  // same list. Binding one after the other would make y 2 and the term 1 = 2.
  EXPECT_EQ(read2(mgr, "(assert (= 1 (let ((x 1)) (let ((x 2) (y x)) y))))"),
            mgr.make_equal(mgr.make_number(1), mgr.make_number(1)));
  // An inner let hides an outer one and the outer one is seen again.
  EXPECT_EQ(
      read2(mgr, "(assert (= (let ((x 1)) (+ (let ((x 2)) x) x)) 3))"),
      mgr.make_equal(mgr.make_plus(mgr.make_number(2), mgr.make_number(1)),
                     mgr.make_number(3)));
}

// Forms read as the same term as a plainer spelling of them.
TEST(Smtlib2Reader, ReadsAsItsPlainForm) {
  const char* const decls =
      "(declare-fun a () (_ BitVec 2))(declare-fun b () (_ BitVec 3))"
      "(declare-fun c () (_ BitVec 1))(declare-fun x () Bool)"
      "(declare-fun y () Bool)(declare-fun f (Int) Int)"
      "(define-fun d () Int 7)\n";
  // a, b and c have 2, 3 and 1 bits, so `a b c` makes 6 bits and `c a b c c` makes 8, the width of
  // #x00. In the case with d and f, f takes the outer d, which is 7, while the body sees d as 3;
  // that gives (+ 7 3), and after the let d is 7 again.
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      // concat over more than two arguments, left-associative.
      {"(= (concat a b c) #b000000)", "(= (concat (concat a b) c) #b000000)"},
      {"(= (concat c a b c c) #x00)",
       "(= (concat (concat (concat (concat c a) b) c) c) #x00)"},
      // A let binder hides a declared function, a constant and a
      // definition inside its body only, and binds in parallel.
      {"(and (let ((x false)) (not x)) (not x))", "(and (not false) (not x))"},
      {"(let ((x y) (y x)) (and x (not y)))", "(and y (not x))"},
      {"(= (let ((d 3) (f d)) (+ f d)) d)", "(= (+ 7 3) 7)"},
      {"(let ((x 1)) (= (let ((x 2)) x) x))", "(= 2 1)"},
  };
  for (const auto& c : cases) {
    Manager mgr;
    SCOPED_TRACE(c.text);
    const Term_* t = read2(mgr, std::string(decls) + "(assert " + c.text + ")");
    // The plain form comes without declarations: it relies on those the first script left in this
    // manager. Both terms then live in one manager, which the pointer comparison needs.
    EXPECT_EQ(t, read2(mgr, std::string("(assert ") + c.plain + ")"));
  }
}

// The empty quoted symbol names a symbol of its own, also as a sort, and
// prints back as ||.
TEST(Smtlib2Reader, EmptyQuotedSymbol) {
  Manager mgr;
  // The empty name is a sort and a constant at once, so the two kinds of name do not clash. `|a|`
  // and `a` are the same symbol: one is declared, the other used.
  const Term_* t = read2(mgr,
                         "(declare-sort || 0)(declare-fun || () ||)"
                         "(declare-fun |a| () ||)(assert (= || a))");
  std::ostringstream os;
  SmtLib2TermPrinter(&mgr, nullptr).print_formula(os, t);
  EXPECT_NE(os.str().find("(declare-fun || () ||)"), std::string::npos)
      << os.str();
  EXPECT_EQ(read2(mgr, os.str()), t);
  EXPECT_EQ(read2_error("(declare-fun || () Bool)(assert (not ||))"),
            "<no error>");
}

// A quoted symbol that reads as a number is a symbol, not the number, and
// prints back as it was written.
TEST(Smtlib2Reader, QuotedSymbolsThatReadAsNumbers) {
  Manager mgr;
  const Term_* t = read2(mgr,
                         "(declare-fun |1| () Int)(declare-fun |-3| (Int) Int)"
                         "(declare-fun |5_8| () (_ BitVec 8))"
                         "(declare-fun |1/2| () Real)"
                         "(assert (and (= (|-3| |1|) 1) (= |5_8| #x05)"
                         " (< |1/2| (/ 1 2))))");
  std::ostringstream os;
  SmtLib2TermPrinter(&mgr, nullptr).print_formula(os, t);
  // The bars must be in the printed declarations: without them, 1 or 1/2 would be read back as a
  // number where a name has to stand.
  for (const char* decl :
       {"(declare-fun |1| () Int)", "(declare-fun |-3| (Int) Int)",
        "(declare-fun |5_8| () (_ BitVec 8))", "(declare-fun |1/2| () Real)"})
    EXPECT_NE(os.str().find(decl), std::string::npos) << os.str();
  EXPECT_EQ(read2(mgr, os.str()), t);
  // |1| and 1 stay apart.
  EXPECT_NE(read2(mgr, "(declare-fun |1| () Int)(assert (= |1| 1))"),
            mgr.get_true_term());
}

TEST(Smtlib2Reader, RejectsWhatCannotBeMeant) {
  // The two large BitVec widths are 2^32 + 1 and 2^64 + 1. Cut to 32 or 64 bits, either would
  // become 1, a valid width, and the sort would be accepted. The second message shows 2^64 - 1, so
  // an index too large for 64 bits stops at the maximum and does not wrap round.
  const ErrorCase cases[] = {
      {"(declare-fun b () (_ BitVec 4))(assert (= b ((_ repeat 0) b)))",
       "ERROR: 0-th index value of repeat must be a positive integer (0 "
       "given) (line: 1)"},
      {"(declare-fun x () Int)(assert ((_ divisible 0) x))",
       "ERROR: 0-th index value of divisible must be a positive integer (0 "
       "given) (line: 1)"},
      {"(define-fun f () Int true)",
       "the body of `f' does not have its declared sort Int (line: 1)"},
      {"(define-fun f ((a Int)) Bool a)",
       "the body of `f' does not have its declared sort Bool (line: 1)"},
      {"(assert 1)", "assert of a term that is not Boolean (line: 1)"},
      {"(declare-fun b () (_ BitVec 4294967297))",
       "index out of range in sort (_ BitVec 4294967297) (line: 1)"},
      {"(declare-fun b () (_ BitVec 18446744073709551617))",
       "index out of range in sort (_ BitVec 18446744073709551615) (line: 1)"},
      {"(declare-fun f () (_ FloatingPoint 8 0))",
       "index out of range in sort (_ FloatingPoint 8 0) (line: 1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read2_error(c.text), c.message) << c.text;
  }
  // An Int body for a Real result is fine: Int is a subtype of Real.
  EXPECT_EQ(read2_error("(define-fun r () Real 1)"), "<no error>");
}

TEST(Smtlib2Reader, DefineSortKeepsSortsItDidNotCreate) {
  Manager mgr;
  // S ignores its parameter and yields Int itself, a sort the manager already had. (T Real) puts
  // Real in place of X and yields (Array Real Int), the type checked for `a` at the end.
  const Term_* t =
      read2(mgr,
            "(define-sort S (Int) Int)(define-sort T (X) (Array X "
            "Int))(declare-fun a () (T Real))(declare-fun i () (S Int))"
            "(assert (= (select a 1.5) i))");
  // Int is still alive (a sanitizer run sees any use after free) and the
  // parameter X is gone.
  EXPECT_EQ(mgr.get_signature()->get_symbol("i")->get_type(),
            mgr.get_int_type());
  EXPECT_NO_THROW(read2(mgr, "(declare-fun k () Int)(assert (= k 1))"));
  EXPECT_EQ(mgr.get_simple_type("X", true), nullptr);
  const Symbol* a = mgr.get_signature()->get_symbol("a");
  EXPECT_EQ(a->get_type(),
            mgr.get_array_type(mgr.get_real_type(), mgr.get_int_type()));
  EXPECT_NE(t, nullptr);
}

TEST(Smtlib2Reader, ErrorOutsideAReadingIsAnEngineError) {
  Manager mgr;
  SmtLib2Parser r(&mgr);
  try {
    // The command is called directly and not through parse, so there is no input position and the
    // message carries no line, unlike the same error in Messages.
    r.push(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.get_msg(), "unsupported command: push");
  }
}

TEST(Smtlib2Reader, BitVectorAndFloatingPointLiterals) {
  Manager mgr;
  const Term_* five = mgr.make_bv_number(5, 8);
  EXPECT_EQ(read2(mgr, "(assert (= (_ bv5 8) #x05))"),
            mgr.make_equal(five, five));
  EXPECT_EQ(read2(mgr, "(assert (= (_ bv5 8) #b00000101))"),
            mgr.make_equal(five, five));
  // 10 is 1.25 * 2^3. The exponent field is 3 + 127 = 130, or 10000010 in binary, and the fraction
  // .25 is 01 followed by zeros. SMT-LIB counts the hidden bit in the significand width, hence 24
  // in the script, while make_fp_rat_number is given the 23 stored bits.
  const Term_* ten =
      mgr.make_fp_rat_number(QNumber(10), 8, 23, mgr.make_fprounding_even());
  EXPECT_EQ(read2(mgr,
                  "(assert (fp.eq (fp #b0 #b10000010 #b01000000000000000000000)"
                  " ((_ to_fp 8 24) RNE 10.0)))"),
            mgr.make_fp_equal(ten, ten));
  SmtLibTermParser tp(&mgr, false);
  // The arguments are the digits, the width and the base: "1f" in base 16 is 31, and "101" in base
  // 2 is 5. Hexadecimal digits count the same in either case.
  EXPECT_EQ(tp.make_number_term("1f", 8, 16), mgr.make_bv_number(31, 8));
  EXPECT_EQ(tp.make_number_term("1F", 8, 16), mgr.make_bv_number(31, 8));
  EXPECT_EQ(tp.make_number_term("101", 3, 2), mgr.make_bv_number(5, 3));
  // What follows `bv` goes to the number conversion as it is, and the error raised there still
  // gets the reader's line.
  EXPECT_EQ(test_support::read2_error("(assert (= #b1 (_ bvx 1)))"),
            "invalid argument to Number::from_str: x (line: 1)");
}

// Terms, lets and let lists far deeper than any stack: the reader's stack
// is on the heap.
TEST(Smtlib2Reader, DeepInput) {
  Manager mgr;
  const int n = 100000;
  std::string deep = "(declare-fun p () Bool)(assert ";
  for (int i = 0; i < n; ++i) deep += "(not ";
  deep += "p";
  deep.append(n, ')');
  deep += ")";
  const Term_* t = read2(mgr, deep);
  int depth = 0;
  // The walk is a loop, so the test itself needs no deep call stack. Reaching depth n also shows
  // that the reader keeps each `not` and does not cancel pairs of them.
  while (t->get_arity() == 1) {
    t = t->get_child(0);
    ++depth;
  }
  EXPECT_EQ(depth, n);

  // The body names v0, the outermost binder, so that binding has to stay visible through the 19999
  // lets nested inside it. Each let leaves one parenthesis open, which the append closes.
  std::string lets = "(assert (= 0 ";
  for (int i = 0; i < 20000; ++i)
    lets += "(let ((v" + std::to_string(i) + " 0)) ";
  lets += "v0";
  lets.append(20000, ')');
  lets += "))";
  EXPECT_EQ(read2(mgr, lets),
            mgr.make_equal(mgr.make_number(0), mgr.make_number(0)));

  // Here a single let holds all 100000 bindings, and the body picks the last one, whose value is
  // 99999. The equation is false as arithmetic, but only the shape of the term is compared.
  std::string wide = "(assert (= 0 (let (";
  for (int i = 0; i < 100000; ++i) {
    wide += "(w" + std::to_string(i) + " " + std::to_string(i) + ")";
  }
  wide += ") w99999)))";
  EXPECT_EQ(read2(mgr, wide),
            mgr.make_equal(mgr.make_number(0), mgr.make_number(99999)));
}

}  // namespace
}  // namespace drvk

namespace drvk {
namespace {

// A stream that hands out its text in chunks, nothing ready in advance, and
// counts how often it is asked for more.
class ChunkBuf : public std::streambuf {
 public:
  explicit ChunkBuf(std::vector<std::string> chunks)
      : chunks_(std::move(chunks)) {}
  // Counts the chunks handed out; reaching the end of the text adds nothing.
  int refills = 0;

 protected:
  // The stream calls this when the current chunk is used up, and each call supplies exactly one
  // more. A chunk must hold at least one character, since its first one is the return value.
  int_type underflow() override {
    if (next_ == chunks_.size()) return traits_type::eof();
    ++refills;
    // The get area set below points into this string, so it has to be a member that lives until
    // the next refill.
    current_ = chunks_[next_++];
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }
  // in_avail falls back on this once the current chunk is used up. Zero promises nothing, so a
  // reader must really ask for a character to learn whether more will come.
  std::streamsize showmanyc() override { return 0; }

 private:
  std::vector<std::string> chunks_;
  // Index of the chunk to hand out next; it equals the number of chunks once the text has ended.
  std::size_t next_ = 0;
  std::string current_;
};

TEST(Smtlib2Reader, StreamInput) {
  char buf[16];
  std::istringstream empty;
  EXPECT_EQ(ParserInterface::flex_get_input(&empty, buf, sizeof buf), 0);
  std::istringstream three("abc");
  // A request for no characters returns 0, the same value as the end of input, so the position is
  // checked as well to show that nothing was consumed.
  EXPECT_EQ(ParserInterface::flex_get_input(&three, buf, 0), 0);
  EXPECT_EQ(three.tellg(), 0);
  // A limit beyond the length of the text yields the 3 characters there are, and the next call
  // returns 0 for the end of input.
  EXPECT_EQ(ParserInterface::flex_get_input(&three, buf, 8192), 3);
  EXPECT_EQ(ParserInterface::flex_get_input(&three, buf, 8192), 0);
  // Nothing ready: one character is awaited, then what came with it.
  ChunkBuf chunks({"abc", "de"});
  std::istream slow(&chunks);
  EXPECT_EQ(ParserInterface::flex_get_input(&slow, buf, sizeof buf), 3);
  // The buffer had room for "de" too, but fetching it would have meant a second refill and, on a
  // live stream, a wait.
  EXPECT_EQ(chunks.refills, 1);
}

// A command runs as soon as its closing parenthesis has arrived: the reader
// asks for no further input before exit ends the reading.
TEST(Smtlib2Reader, CommandsRunWithoutReadingAhead) {
  Manager mgr;
  ChunkBuf chunks(
      {"(declare-fun p () Bool)", "(assert p)", "(exit)", "(assert (and p"});
  std::istream in(&chunks);
  SmtLib2Parser r(&mgr);
  EXPECT_EQ(r.parse_list(in).size(), 1u);
  // The first three chunks end with `(exit)`. The fourth is an unfinished command, so asking for
  // it would raise the count to 4.
  EXPECT_EQ(chunks.refills, 3);
}

}  // namespace
}  // namespace drvk
