/*
 * Checks the text that the SMT-LIB 1 and SMT-LIB 2 printers produce, from single constants and
 * names up to whole scripts. Small cases compare exact strings through the helpers atom and atom1.
 * Larger ones print a formula, read the text back into the same term manager and compare term
 * pointers, which works because the manager shares equal terms. Since symbols stay in the manager,
 * later snippets in a test can use names that earlier ones declared. Expected names such as .def_N
 * are built from term ids, because those depend on what the manager has created before.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/config/configuration.h"
#include "engine/smtlib/smtlib1parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/smtlib/smtlib_support.h"

namespace drvk {
namespace {

using test_support::Manager;
using test_support::read2;

// Prints one term without any surrounding script. A null cfg leaves the printer on its defaults,
// and bindings decides whether shared subterms may be pulled out into lets.
std::string atom(TermManager& mgr, const Term_* t,
                 Configuration::Printer* cfg = nullptr, bool bindings = true) {
  SmtLib2TermPrinter p(&mgr, cfg);
  std::ostringstream os;
  p.print_atom(os, t, bindings);
  return os.str();
}

// The SMT-LIB 1 counterpart of atom, with bindings turned off so that the result is the bare term.
std::string atom1(TermManager& mgr, const Term_* t) {
  SmtLib1TermPrinter p(&mgr, nullptr);
  std::ostringstream os;
  p.print_atom(os, t, false);
  return os.str();
}

TEST(SmtlibPrinter, NumbersAndConstants) {
  Manager mgr;
  Configuration::Printer dec;
  // Format 0 writes bit-vectors in decimal and format 2 in hexadecimal; the calls without a
  // configuration show that the default is binary.
  dec.bv_number_format = 0;
  Configuration::Printer hex;
  hex.bv_number_format = 2;
  EXPECT_EQ(atom(mgr, mgr.make_bv_number(5, 8), &dec), "(_ bv5 8)");
  EXPECT_EQ(atom(mgr, mgr.make_bv_number(5, 8)), "#b00000101");
  EXPECT_EQ(atom(mgr, mgr.make_bv_number(10, 8), &hex), "#x0a");
  // A hex digit stands for four bits, so a width of 6 can't be written in hex and falls back to
  // binary even under the hex format.
  EXPECT_EQ(atom(mgr, mgr.make_bv_number(10, 6), &hex), "#b001010");
  EXPECT_EQ(atom1(mgr, mgr.make_bv_number(5, 8)), "bv5[8]");
  EXPECT_EQ(atom(mgr, mgr.make_number(QNumber(-7))), "(- 7)");
  // SMT-LIB 1 writes the unary minus as "~", where SMT-LIB 2 uses "-".
  EXPECT_EQ(atom1(mgr, mgr.make_number(QNumber(-7))), "(~ 7)");
  EXPECT_EQ(atom(mgr, mgr.make_number(QNumber::from_str("7/2"))), "(/ 7 2)");
  // In format (3, 4): one is bit pattern 48, minus two and a half 196.
  EXPECT_EQ(atom(mgr, mgr.make_fp_bits_number(48, 3, 4)),
            "(fp #b0 #b011 #b0000)");
  // 196 is 1 100 0100 in binary: the sign is set, the exponent is 4 less the bias 3, so 1, and the
  // fraction gives 1.25, hence -(1.25 * 2) = -2.5. In the same way 48 is 0 011 0000, which is
  // 1.25's plain neighbour 1.0 with exponent 0.
  EXPECT_EQ(atom(mgr, mgr.make_fp_bits_number(196, 3, 4)),
            "(fp #b1 #b100 #b0100)");
  Configuration::Printer f0;
  f0.fp_number_format = 0;
  // The manager counts 4 stored significand bits, while the printed sort also counts the hidden
  // one, hence "3 5". The bit pattern has 1 + 3 + 4 = 8 bits.
  EXPECT_EQ(atom(mgr, mgr.make_fp_bits_number(48, 3, 4), &f0),
            "((_ to_fp 3 5) (_ bv48 8))");
  Configuration::Printer f2;
  f2.fp_number_format = 2;
  // Format 2 writes the value as a decimal, so the conversion also needs a rounding mode.
  EXPECT_EQ(atom(mgr, mgr.make_fp_bits_number(196, 3, 4), &f2),
            "((_ to_fp 3 5) RNE (- 2.5))");
  // Negative zero keeps its sign in every format.
  EXPECT_EQ(atom(mgr, mgr.make_fp_bits_number(128, 3, 4), &f2),
            "(_ -zero 3 5)");
  // Infinities and NaN are printed by name here, although f2 asks for decimals and f0 for a bit
  // pattern.
  EXPECT_EQ(atom(mgr, mgr.make_fp_plus_inf(3, 4), &f2), "(_ +oo 3 5)");
  EXPECT_EQ(atom(mgr, mgr.make_fp_nan(3, 4), &f0), "(_ NaN 3 5)");
}

// Rational constants and divisions print so that they read back as the
// terms they are, in both forms of the SMT-LIB 2 printer.
TEST(SmtlibPrinter, RationalsReadBackAsThemselves) {
  Manager mgr;
  const Term_* x = mgr.make_constant(mgr.make_symbol("x", mgr.get_real_type()));
  const Term_* i = mgr.make_constant(mgr.make_symbol("i", mgr.get_int_type()));
  // q builds a single rational constant, while make_divide below builds a division applied to two
  // constants. They are different terms even when their values agree, so the printed text has to
  // keep them apart.
  auto q = [&](const char* v) { return mgr.make_number(QNumber::from_str(v)); };
  const Term_* terms[] = {
      mgr.make_leq(x, q("3/2")),
      mgr.make_leq(q("-1/3"), x),
      mgr.make_equal(x, mgr.make_times(q("22/7"), x)),
      mgr.make_leq(mgr.make_plus(x, q("1/10")), q("-5")),
      // Divisions, also of numerals, stay divisions.
      mgr.make_leq(mgr.make_divide(q("1"), q("3")), x),
      mgr.make_leq(mgr.make_divide(q("3/2"), q("2")), x),
      mgr.make_leq(mgr.make_divide(q("1"), q("0")), x),
      mgr.make_leq(mgr.make_divide(i, q("2")), x),
  };
  for (const Term_* t : terms) {
    // True names subterms with define-fun commands, false with nested lets; both must lead back to
    // the same term.
    for (bool defines : {true, false}) {
      std::ostringstream os;
      SmtLib2TermPrinter(&mgr, nullptr, "", "", defines).print_formula(os, t);
      // Pointer equality is the whole check. The print declares x again, so the reader also has to
      // accept a declaration that matches a symbol already in the manager.
      EXPECT_EQ(read2(mgr, os.str()), t) << os.str();
    }
    std::ostringstream v1;
    SmtLib1TermPrinter(&mgr, nullptr).print_formula(v1, t);
    SmtLib1Parser p(&mgr);
    std::istringstream in(v1.str());
    EXPECT_EQ(p.parse(in), t) << v1.str();
  }
  // The written forms of constants, read on their own.
  EXPECT_EQ(read2(mgr, "(assert (<= x (/ 3 2)))"), terms[0]);
  // 1.5, (/ 3 2) and (/ 6 4) all become the one constant 3/2, so the three texts give terms[0].
  EXPECT_EQ(read2(mgr, "(assert (<= x 1.5))"), terms[0]);
  EXPECT_EQ(read2(mgr, "(assert (<= x (/ 6 4)))"), terms[0]);
  // With to_real around the 3, the quotient is no longer read as a written constant but as the
  // division of 1 by 3, which is terms[4] and not the constant 1/3.
  EXPECT_EQ(read2(mgr, "(assert (<= (/ 1 (to_real 3)) x))"), terms[4]);
}

// Counts the places where word starts in text. The search resumes one character after each hit, so
// overlapping occurrences count too.
std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t i = text.find(word); i != std::string::npos;
       i = text.find(word, i + 1)) {
    ++n;
  }
  return n;
}

// The expansion of a distinct prints as one application in both dialects
// and reads back as the same term; look-alike conjunctions print as they
// are.
TEST(SmtlibPrinter, DistinctPrintsAsOneApplication) {
  Manager mgr;
  const std::string decls =
      "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
      "(declare-fun c () U)(declare-fun d () U)(declare-fun i () Int)"
      "(declare-fun j () Int)(declare-fun p () Bool)(declare-fun q () Bool)"
      "(declare-fun r () Bool)(declare-fun f (U) Int)\n";
  // A distinct is held as the conjunction of its disequalities in pair order: a b c gives a/b,
  // a/c, b/c. The printer has to recognise that exact sequence, also as the front part of a longer
  // conjunction such as the one with (not (= c d)). Two arguments give a single disequality, which
  // stays as it is.
  const struct {
    const char* formula;
    std::size_t distincts;  // in the SMT-LIB 2 print
    // False for the Boolean case: there the SMT-LIB 1 print must contain no distinct at all.
    bool over_terms;        // so in the SMT-LIB 1 print too
  } cases[] = {
      {"(distinct a b c)", 1, true},
      {"(distinct a b c d)", 1, true},
      {"(distinct i j (+ i 1) (f a))", 1, true},
      {"(and (distinct a b c) (not (= c d)))", 1, true},
      {"(or (distinct a b c) (distinct d c b a))", 2, true},
      {"(distinct p q r)", 1, false},
      {"(distinct a b)", 0, true},
      // The pairs out of order: not the expansion of any distinct.
      {"(and (not (= a b)) (not (= b c)) (not (= a c)))", 0, true},
      {"(and (not (= a b)) (not (= a c)) (not (= b d)))", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    // The declarations are read again for each case into the one manager, so a, b and the others
    // are the same symbols throughout.
    const Term_* t = read2(mgr, decls + "(assert " + c.formula + ")");
    for (bool defines : {true, false}) {
      std::ostringstream os;
      SmtLib2TermPrinter(&mgr, nullptr, "", "", defines).print_formula(os, t);
      // The trailing space in the searched word makes it match only the operator and not a longer
      // name beginning with "distinct".
      EXPECT_EQ(count(os.str(), "(distinct "), c.distincts) << os.str();
      EXPECT_EQ(read2(mgr, os.str()), t) << os.str();
    }
    // SMT-LIB 1 writes distinct over terms only.
    std::ostringstream v1;
    SmtLib1TermPrinter(&mgr, nullptr).print_formula(v1, t);
    EXPECT_EQ(count(v1.str(), "(distinct "), c.over_terms ? c.distincts : 0)
        << v1.str();
  }
  // 300 terms: one definition, not one per pair.
  std::string many = "(declare-fun x0 () U)";
  std::string args = "x0";
  // With 300 arguments the expansion has 300 * 299 / 2 = 44850 disequalities, so naming each of
  // them would make the script enormous.
  for (int k = 1; k < 300; ++k) {
    many += "(declare-fun x" + std::to_string(k) + " () U)";
    args += " x" + std::to_string(k);
  }
  // Sort U is not declared in this text; it is known from the scripts read above.
  const Term_* t = read2(mgr, many + "(assert (distinct " + args + "))");
  std::ostringstream os;
  SmtLib2TermPrinter(&mgr, nullptr).print_formula(os, t);
  // The single definition is the distinct itself, which shows that the pairs were folded before
  // any names were handed out.
  EXPECT_EQ(count(os.str(), "(define-fun "), 1u);
  EXPECT_EQ(read2(mgr, os.str()), t);
}

TEST(SmtlibPrinter, Names) {
  Manager mgr;
  SmtLib2TermPrinter p2(&mgr, nullptr);
  SmtLib1TermPrinter p1(&mgr, nullptr);
  // A name is put between bars when it starts with a digit, holds a space, bar or backslash, or is
  // a reserved word or command name. A bar inside is escaped with a backslash, while a backslash
  // alone is kept. "exits" merely begins like a command, so it stays plain.
  const std::pair<const char*, const char*> v2[] = {
      {"x", "x"},         {"1x", "|1x|"},         {"a b", "|a b|"},
      {"a|b", "|a\\|b|"}, {"a\\b", "|a\\b|"},     {"", ""},
      {"let", "|let|"},   {"assert", "|assert|"}, {"exits", "exits"},
  };
  for (const auto& c : v2)
    EXPECT_EQ(p2.to_smtlib(std::string(c.first)), c.second);
  // A backslash at the end would escape the closing bar, so there is no way to quote this name and
  // the printer refuses it.
  EXPECT_THROW(p2.to_smtlib(std::string("a\\")), TermPrinter::error);
  // With no quoting to fall back on, unsuitable characters are written by code: "-" is 45 and
  // becomes "_h45_". Underscores of the name itself are doubled, so "a_h45_b" turns into
  // "a__h45__b" and can't collide with the print of "a-b". The same holds for "1x" and "_x", which
  // become "_1x" and "__x".
  const std::pair<const char*, const char*> v1[] = {
      {"1x", "_1x"},    {"a-b", "a_h45_b"}, {"a_h45_b", "a__h45__b"},
      {"a.b", "a.b"},   {"", "_"},          {"_x", "__x"},
      {"-x", "_h45_x"},
  };
  for (const auto& c : v1)
    EXPECT_EQ(p1.to_smtlib(std::string(c.first)), c.second);
}

TEST(SmtlibPrinter, SortsOperatorsAndErrors) {
  Manager mgr;
  const Term_* t = read2(mgr,
                         "(declare-sort S 0)(declare-fun s () S)"
                         "(declare-fun x () Int)(declare-fun r () Real)"
                         "(declare-fun b () (_ BitVec 8))"
                         "(assert (and (= s s) (= (+ r x) r) "
                         "(= ((_ extract 3 0) b) #x0) ((_ divisible 5) x)))");
  SmtLib2TermPrinter p(&mgr, nullptr);
  // The name of a declared sort is printed between bars even when, like S, it would be a valid
  // plain symbol.
  EXPECT_EQ(p.to_smtlib(mgr.get_signature()->get_symbol("s")->get_type()),
            "|S|");
  // The 23 stored significand bits plus the hidden one give the 24 that SMT-LIB expects.
  EXPECT_EQ(p.to_smtlib(mgr.get_fp_type(8, 23)), "(_ FloatingPoint 8 24)");
  // The expected text shows what reading adds: the four-way conjunction is nested to the left in
  // pairs, and the Int x in a Real sum is wrapped in to_real. The constant #x0 comes back in
  // binary with all its 4 bits.
  EXPECT_EQ(atom(mgr, t, nullptr, false),
            "(and (and (and (= s s) (= (+ r (to_real x)) r)) (= ((_ extract 3 "
            "0) b) #b0000)) ((_ divisible 5) (- x 0)))");
  SmtLib1TermPrinter p1(&mgr, nullptr);
  // Bool as a sort, floating-point sorts and rounding modes are refused by the SMT-LIB 1 printer
  // with an error instead of being printed in some approximate form.
  EXPECT_THROW(p1.to_smtlib(mgr.get_bool_type()), TermPrinter::error);
  EXPECT_THROW(p1.to_smtlib(mgr.get_fp_type(8, 23)), TermPrinter::error);
  EXPECT_THROW(atom1(mgr, mgr.make_fprounding_even()), TermPrinter::error);
}

// An instance of a declared sort constructor prints as (S T); the script
// declares the constructor once, with its arity, and reads back as the same
// term.
TEST(SmtlibPrinter, InstancesOfSortConstructors) {
  Manager mgr;
  const Term_* t =
      read2(mgr,
            "(declare-sort S 1)(declare-sort P 2)(declare-sort T 0)"
            "(declare-fun x () (S T))(declare-fun y () (S Int))"
            "(declare-fun z () (P (S T) Bool))(declare-fun f ((S T)) (S Int))"
            "(declare-fun g ((P (S T) Bool)) T)"
            "(assert (and (= (f x) y) (= (g z) (g z))))");
  SmtLib2TermPrinter p(&mgr, nullptr);
  // Arguments of an instance are printed by the same rules, so the nested (S T) gets its bars too,
  // while the built-in Bool has none.
  EXPECT_EQ(p.to_smtlib(mgr.get_signature()->get_symbol("z")->get_type()),
            "(|P| (|S| |T|) Bool)");
  std::ostringstream os;
  SmtLib2TermPrinter(&mgr, nullptr).print_formula(os, t);
  const std::string text = os.str();
  // S occurs in the instances (S T) and (S Int), yet its constructor may be declared just once, as
  // a second declare-sort would repeat the name.
  EXPECT_EQ(count(text, "(declare-sort |S| 1)"), 1u) << text;
  EXPECT_EQ(count(text, "(declare-sort |P| 2)"), 1u) << text;
  // T must be declared as well, although no constant of that sort is declared in the script.
  EXPECT_EQ(count(text, "(declare-sort |T| 0)"), 1u) << text;
  EXPECT_EQ(read2(mgr, text), t) << text;
}

TEST(SmtlibPrinter, Formulas) {
  Manager mgr;
  const Term_* t = read2(mgr,
                         "(declare-fun x () Int)(declare-fun f (Int) Int)"
                         "(assert (= (f x) x))");
  Configuration::Printer cfg;
  std::ostringstream d;
  SmtLib2TermPrinter(&mgr, &cfg, "QF_UF", "sat").print_formula(d, t);
  // Definitions are named after term ids, so the expected text has to be put together from the ids
  // of this run.
  const std::string id = std::to_string(t->get_id());
  const std::string fid = std::to_string(t->get_child(0)->get_id());
  // The order matters to a reader: symbols are declared first, then each definition follows the
  // ones it uses, so the one for (f x) precedes the equality. The constant x is used directly and
  // gets no definition.
  EXPECT_EQ(d.str(),
            "(set-logic QF_UF)\n(set-info :status sat)\n"
            "(set-info :source |printed by Dravik|)\n"
            "(declare-fun x () Int)\n(declare-fun f (Int) Int)\n"
            "(define-fun .def_" +
                fid +
                " () Int (f x))\n"
                "(define-fun .def_" +
                id + " () Bool (= .def_" + fid +
                " x))\n"
                "(assert .def_" +
                id + ")\n");
  std::ostringstream l;
  SmtLib2TermPrinter(&mgr, &cfg, "", "", false).print_formula(l, t);
  // The same two names appear as nested lets, the inner one using the outer, and the closing
  // brackets match the number of lets.
  EXPECT_EQ(l.str(),
            "(set-info :source |printed by Dravik|)\n"
            "(declare-fun x () Int)\n(declare-fun f (Int) Int)\n"
            "(assert (let ((.def_" +
                fid + " (f x)))\n(let ((.def_" + id + " (= .def_" + fid +
                " x)))\n.def_" + id + ")))\n");
  std::ostringstream v1;
  SmtLib1TermPrinter(&mgr, &cfg).print_formula(v1, t);
  // SMT-LIB 1 separates terms from formulas: (f x) is bound by let to a "?" variable, the equality
  // by flet to a "$" variable.
  EXPECT_EQ(v1.str(),
            "(benchmark unnamed\n:source { printed by Dravik }\n"
            ":extrafuns ((x Int))\n:extrafuns ((f Int Int))\n\n:formula\n"
            "(let (?d" +
                fid + " (f x))\n(flet ($d" + id + " (= ?d" + fid +
                " x))\n\n$d" + id + "\n))\n)\n");
}

TEST(SmtlibPrinter, AtomBindsSharedTerms) {
  Manager mgr;
  const Term_* t = read2(mgr,
                         "(declare-fun a () Int)(declare-fun b () Int)"
                         "(declare-fun f (Int Int) Bool)"
                         "(define-fun g () Int (+ a b))"
                         "(assert (and (f g g) (f (- a b) (- a b))))");
  // (+ a b) is used twice: too few for an arithmetic term; (f ...) and
  // (- a b)'s product are not shared.
  EXPECT_EQ(atom(mgr, t),
            "(and (f (+ a b) (+ a b)) (f (+ a (* (- 1) b)) (+ a (* (- 1) "
            "b))))");
  // The equality occurs twice, and unlike the sum above that is enough for a Boolean term to be
  // bound.
  const Term_* e = read2(mgr, "(assert (and (= a b) (not (= a b))))");
  const std::string eid = std::to_string(e->get_child(0)->get_id());
  EXPECT_EQ(atom(mgr, e), "(let ((.def_" + eid + " (= a b))) (and .def_" + eid +
                              " (not .def_" + eid + ")))");
  // With bindings off, the shared equality is simply written out at both places.
  EXPECT_EQ(atom(mgr, e, nullptr, false), "(and (= a b) (not (= a b)))");
}

TEST(SmtlibPrinter, QuantifiersBindInside) {
  Manager mgr;
  mgr.bool_args_forbidden = false;
  const Term_* t = read2(mgr,
                         "(declare-fun f (Int) Int)"
                         "(assert (forall ((x Int)) (and (= (f x) 1) (not (= "
                         "(f x) 1)))))");
  const std::string s = atom(mgr, t);
  // rfind with position 0 can match only at the start, so this is a prefix test. The let has to
  // come after the quantifier because the shared term contains the bound x.
  EXPECT_EQ(s.rfind("(forall ((x Int)) (let ((.def_", 0), 0u) << s;
  // A let form of a shared term under its quantifier is refused.
  SmtLib2TermPrinter lets(&mgr, nullptr, "", "", false);
  std::ostringstream os;
  // This form puts its lets in front of the whole formula, where x is not yet in scope, so
  // printing must fail rather than give text with a free x.
  EXPECT_THROW(lets.print_formula(os, t), TermPrinter::error);
  std::ostringstream single;
  EXPECT_THROW(lets.print_term(single, t, false), TermPrinter::error);
  // Nor may a single term or an SMT-LIB 1 benchmark bind it before the
  // quantifier.
  std::ostringstream single_defs;
  EXPECT_THROW(
      SmtLib2TermPrinter(&mgr, nullptr).print_term(single_defs, t, true),
      TermPrinter::error);
  std::ostringstream v1;
  EXPECT_THROW(SmtLib1TermPrinter(&mgr, nullptr).print_formula(v1, t),
               TermPrinter::error);
  // Bound variables are named by the rules for user names.
  const Term_* q =
      read2(mgr, "(assert (exists ((|a b| Int)) (= (f |a b|) 0)))");
  EXPECT_EQ(atom(mgr, q), "(exists ((|a b| Int)) (= (f |a b|) 0))");
  SmtLib2TermPrinter defs(&mgr, nullptr);
  std::ostringstream ok;
  defs.print_formula(ok, t);
  EXPECT_NE(ok.str().find("(define-fun .def_"), std::string::npos);
  // Definitions work where lets fail because a define-fun can take the bound variable as a
  // parameter, here ((x Int)).
  EXPECT_NE(ok.str().find(" ((x Int)) Int (f x))"), std::string::npos)
      << ok.str();
}

// Deep terms print without recursion on the stack.
TEST(SmtlibPrinter, DeepTerms) {
  Manager mgr;
  const Term_* p = mgr.make_constant(mgr.make_symbol("p", mgr.get_bool_type()));
  const Term_* t = p;
  const int n = 100000;
  // Each step must add a level: the length check below would fail if make_not cancelled a double
  // negation.
  for (int i = 0; i < n; ++i) t = mgr.make_not(t);
  const std::string s = atom(mgr, t);
  // Each level costs "(not " with 5 characters and one closing bracket, and the innermost p one
  // more: 600001 in total.
  EXPECT_EQ(s.size(), std::string("(not ").size() * n + 1 + n);
  std::ostringstream os;
  SmtLib2TermPrinter(&mgr, nullptr).print_formula(os, t);
  // Reading back puts the same depth on the reader, first as a long chain of definitions and then
  // as nested lets.
  EXPECT_EQ(read2(mgr, os.str()), t);
  std::ostringstream l;
  SmtLib2TermPrinter(&mgr, nullptr, "", "", false).print_formula(l, t);
  EXPECT_EQ(read2(mgr, l.str()), t);
}

TEST(SmtlibPrinter, OuttermUsesTheSmtlib2Printer) {
  Manager mgr;
  const Term_* t =
      read2(mgr, "(declare-fun |a b| () Int)(assert (<= |a b| 3))");
  std::ostringstream os;
  os << outterm{&mgr, t};
  // The bars around the name show that the stream operator follows SMT-LIB 2 quoting.
  EXPECT_EQ(os.str(), "(<= |a b| 3)");
}

}  // namespace
}  // namespace drvk
