// Named and annotated terms: what the reader records and how the SMT-LIB 2
// printer writes them back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/smtlib/smtlib_support.h"

namespace drvk {
namespace {

using test_support::Manager;

TEST(SmtlibAnnotations, ReaderRecordsNamesAndAttributes) {
  Manager mgr;
  SmtLib2Parser r(&mgr, true);
  std::istringstream in(
      "(declare-fun x () Int)(declare-fun p () Bool)"
      "(assert (! (> x 0) :named a1 :pattern (f x)))"
      "(assert (! p :named b :named b :note 3))"
      "(assert (not a1))(assert (! (> x 0) :named a2))");
  const auto& named = r.parse_named(in);
  // Names are listed once per term and name, so the repeated b yields a single entry.
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0].name, "a1");
  EXPECT_EQ(named[1].name, "b");
  EXPECT_EQ(named[2].name, "a2");
  // Equal terms are one object, so (> x 0) carries both names, and the attributes of both
  // assertions gather on it.
  EXPECT_EQ(named[0].term, named[2].term);
  const auto* attrs = r.get_annotations(named[0].term);
  ASSERT_NE(attrs, nullptr);
  // These are :named a1, :pattern and :named a2. The pattern is kept as text and not read as a
  // term, so it may mention the undeclared f.
  ASSERT_EQ(attrs->size(), 3u);
  EXPECT_EQ((*attrs)[1],
            (std::pair<std::string, std::string>(":pattern", "(f x)")));
  // Unlike the list of names, the attributes keep repetitions: b twice and the note.
  EXPECT_EQ(r.get_annotations(named[1].term)->size(), 3u);
  std::vector<const Term_*> terms;
  r.get_annotated_terms(terms);
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_LT(terms[0]->get_id(), terms[1]->get_id());
  // A term without annotations gives null, not an empty list.
  EXPECT_EQ(r.get_annotations(mgr.get_true_term()), nullptr);
  // In the term order null comes before a term.
  EXPECT_TRUE(term_lt(nullptr, terms[0]));
  EXPECT_FALSE(term_lt(terms[0], nullptr));
}

// A command that fails takes its annotations with it, as it takes its names:
// the terms annotated before it keep theirs, one it annotated first has none.
TEST(SmtlibAnnotations, AFailedCommandLeavesNoAnnotations) {
  Manager mgr;
  SmtLib2Parser r(&mgr, true);
  std::istringstream ok("(declare-fun p () Bool)(assert (! p :note 1))");
  r.parse_list(ok);
  // Both annotations are complete before the undeclared symbol makes the command fail, so they
  // have to be undone, not merely left unrecorded.
  std::istringstream bad(
      "(assert (and (! p :named n) (! (not p) :named m) undeclared))");
  EXPECT_THROW(r.parse_list(bad), Exception);
  const Term_* p = mgr.make_constant(mgr.get_signature()->get_symbol("p"));
  ASSERT_NE(r.get_annotations(p), nullptr);
  // Only the note from the first input is left; the name n is gone although p itself stays
  // annotated.
  EXPECT_EQ(r.get_annotations(p)->size(), 1u);
  // The failed command was the first to annotate (not p), so its whole entry goes.
  EXPECT_EQ(r.get_annotations(mgr.make_not(p)), nullptr);
  std::vector<const Term_*> terms;
  r.get_annotated_terms(terms);
  EXPECT_EQ(terms, std::vector<const Term_*>{p});
}

// Token texts as the scanner hands them over, seen through attribute
// values: strings lose their quotes, quoted symbols keep their bars.
TEST(SmtlibAnnotations, ScannerTexts) {
  Manager mgr;
  SmtLib2Parser r(&mgr);
  std::istringstream in(
      "(declare-fun |a\\|b| () Bool)(declare-fun |x\ny| () Bool)\n"
      "(assert (! |a\\|b| :s \"a\"\"b\" :q |p q| :i (_ bv5 007) :l let "
      ":d 00.0 :n (1.5a 0x1 -5 /b) :e ()))\n(assert |x\ny|)");
  const Term_* t = r.parse(in);
  // The backslash before the inner bar is an escape and does not become part of the symbol's name.
  const Symbol* ab = mgr.get_signature()->get_symbol("a|b");
  ASSERT_NE(ab, nullptr);
  const auto* attrs = r.get_annotations(mgr.make_constant(ab));
  ASSERT_NE(attrs, nullptr);
  // A doubled quote in a string becomes one, and the numeral 007 is normalised to 7, but the
  // decimal 00.0 keeps its spelling. The reserved word let is accepted as a plain value.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {":s", "a\"b"}, {":q", "|p q|"}, {":i", "(_ bv5 7)"},
      {":l", "let"},  {":d", "00.0"},  {":n", "(1.5a 0x1 -5 /b)"},
      {":e", "()"}};
  EXPECT_EQ(*attrs, expected);
  EXPECT_NE(mgr.get_signature()->get_symbol("x\ny"), nullptr);
  EXPECT_NE(t, nullptr);
}

TEST(SmtlibAnnotations, PrintTermsWritesNamesThatReadBack) {
  Manager mgr;
  SmtLib2Parser r(&mgr, true);
  std::istringstream in(
      "(declare-fun x () Int)(declare-fun p () Bool)"
      "(assert (! (> x 0) :named a))(assert (! p :named b))");
  const auto& named = r.parse_named(in);
  SmtLib2TermPrinter::AnnotationMap ann;
  std::vector<const Term_*> list;
  for (const auto& n : named) {
    // The key has no colon here, unlike the attributes the reader records; the printed text has
    // it.
    ann[n.term].push_back({"named", n.name});
    list.push_back(n.term);
  }
  std::ostringstream os;
  SmtLib2TermPrinter(&mgr, nullptr, "", "", true, &ann).print_terms(os, list);
  const std::string text = os.str();
  EXPECT_NE(text.find(":named b)"), std::string::npos) << text;
  // The names are attached before the final command, which only asserts true and is 14 characters
  // long with its newline.
  EXPECT_EQ(text.substr(text.size() - 14), "(assert true)\n");
  // A fresh manager knows neither x nor p, so the text can be read back only if it declares them
  // itself.
  Manager other;
  SmtLib2Parser back(&other, true);
  std::istringstream again(text);
  const auto& renamed = back.parse_named(again);
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed[0].name, "a");
  EXPECT_EQ(renamed[1].name, "b");
}

TEST(SmtlibAnnotations, TracerAssertions) {
  Manager mgr;
  const Term_* t =
      test_support::read2(mgr,
                          "(declare-fun x () Int)(declare-fun f (Int) Int)"
                          "(assert (= (f x) x))");
  // The manager still has the declarations from the first text, and both equations share the one
  // term (f x).
  const Term_* u = test_support::read2(mgr, "(assert (= (f x) 1))");
  const std::string fx = std::to_string(t->get_child(0)->get_id());
  // One printer serves both calls and remembers what it has defined, so the second call can refer
  // to the definition of (f x) written by the first.
  SmtLib2TermPrinter defs(&mgr, nullptr);
  std::ostringstream a;
  defs.apitracer_print_term(a, t, "");
  defs.apitracer_print_term(a, u, ":interpolation-group .g1");
  // (f x) is defined by the first assertion only.
  const std::string text = a.str();
  // The first and the last occurrence coincide, so the definition is not repeated.
  EXPECT_EQ(text.find("(define-fun .def_" + fx),
            text.rfind("(define-fun .def_" + fx));
  EXPECT_NE(text.find(" :interpolation-group .g1))\n"), std::string::npos)
      << text;
  // With the flag off, definitions become nested lets local to one assertion, so nothing has to be
  // written beforehand.
  SmtLib2TermPrinter lets(&mgr, nullptr, "", "", false);
  std::ostringstream b;
  lets.apitracer_print_term(b, u, ":interpolation-group .g1");
  // The binding of (f x) is outermost because the equation uses it; the constant 1 is written in
  // place.
  EXPECT_EQ(b.str(), "(assert (! (let ((.def_" + fx + " (f x)))\n(let ((.def_" +
                         std::to_string(u->get_id()) + " (= .def_" + fx +
                         " 1)))\n.def_" + std::to_string(u->get_id()) +
                         ")) :interpolation-group .g1))\n");
}

}  // namespace
}  // namespace drvk
