// SMT-LIB 2 text into the environment: scripts through the reader, and term
// text by wrapping it into the reader's internal command.

#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/env/environment.h"
#include "engine/env/multistream.h"
#include "engine/smtlib/parserinterface.h"
#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"

namespace drvk {

// Chains the buffers into one stream by serving one character at a time: sbumpc takes it from the
// current source and the get area spans just ch_, so the next read comes back here. An exhausted
// or empty buffer advances pos_, which never moves back; once past the last buffer, each call
// reports end of file.
multi_inbuf::int_type multi_inbuf::underflow() {
  while (pos_ < bufs_.size()) {
    const int_type c = bufs_[pos_]->sbumpc();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      ch_ = traits_type::to_char_type(c);
      setg(&ch_, &ch_, &ch_ + 1);
      return c;
    }
    ++pos_;
  }
  return traits_type::eof();
}

const Term_* Environment::from_smt2_script(std::istream& in) {
  SmtLib2Parser parser(term_manager_, false);
  return parser.parse(in);
}

void Environment::from_smt2_script(
    std::istream& in, std::vector<const Term_*>& terms,
    std::vector<std::pair<std::string, std::string>>& annotations) {
  // The formula that parse returns is dropped here; the results are queried from the parser
  // afterwards, so it must stay alive through the loop.
  SmtLib2Parser parser(term_manager_, true);
  parser.parse(in);
  // Cleared only after parsing, so a reader error leaves the caller's vectors as they were.
  terms.clear();
  annotations.clear();
  std::vector<const Term_*> annotated;
  parser.get_annotated_terms(annotated);
  for (const Term_* t : annotated) {
    const auto* attrs = parser.get_annotations(t);
    if (attrs == nullptr) continue;
    for (const auto& [key, value] : *attrs) {
      // Both vectors grow together, so index i pairs a term with one annotation. A term with two
      // annotations is listed twice.
      terms.push_back(t);
      // Drops the leading colon, so ":named" becomes "named". The empty case is tested first
      // because substr(1) on an empty string throws.
      annotations.emplace_back(key.empty() ? key : key.substr(1), value);
    }
  }
}

const Term_* Environment::from_smt2(std::istream& in) {
  std::ostringstream text;
  // The stream is drained into a string because the text must be checked as a whole before any of
  // it reaches the reader.
  text << in.rdbuf();
  return from_smt2(text.str());
}

const Term_* Environment::from_smt2(const char* text) {
  return from_smt2(std::string(text));
}

const Term_* Environment::from_smt2(const std::string& text) {
  // Must come before the wrapping, which relies on balanced text. For example, "(f x)" is then
  // read as "(.internal-parse-terms ((f x)", a line end and "))".
  check_term_text(text);
  // The line end keeps a trailing comment from swallowing the closing.
  std::istringstream open("(.internal-parse-terms ("), body(text),
      close("\n))");
  // Declared after the three string streams, whose buffers it reads, so it is destroyed before
  // them.
  multi_istream in;
  in.append(open.rdbuf());
  in.append(body.rdbuf());
  in.append(close.rdbuf());
  return from_smt2_script(in);
}

std::ostream& operator<<(std::ostream& out, const Environment::outsmt2term& m) {
  SmtLib2TermPrinter printer(m.env.term_manager_, &m.env.config_.printer, "",
                             "", true);
  printer.print_atom(out, m.term, true);
  return out;
}

std::ostream& operator<<(std::ostream& out,
                         const Environment::outsmt2script& m) {
  SmtLib2TermPrinter printer(m.env.term_manager_, &m.env.config_.printer,
                             m.logic, "", m.use_defines);
  printer.print_formula(out, m.formula);
  return out << std::flush;
}

std::string Environment::to_smt2_string(const Term_* t) {
  std::ostringstream out;
  out << outsmt2term(*this, t);
  return out.str();
}

void Environment::to_smt2_script(std::ostream& out, const Term_* formula,
                                 const std::string& logic, bool use_defines) {
  out << outsmt2script(*this, formula, logic, use_defines);
}

void Environment::to_smt2_script(
    std::ostream& out, const std::vector<const Term_*>& terms,
    const std::vector<std::pair<std::string, std::string>>& annotations) {
  // Tested before anything is printed, so a mismatch leaves the output untouched.
  if (terms.size() != annotations.size())
    throw error("terms and annotations must have the same size");
  // Groups annotations by term: a term occurring twice in the list gets both of its annotations
  // under one key, in list order.
  SmtLib2TermPrinter::AnnotationMap map;
  for (std::size_t i = 0; i < terms.size(); ++i)
    map[terms[i]].push_back(annotations[i]);
  SmtLib2TermPrinter printer(term_manager_, &config_.printer, "", "", true,
                             &map);
  printer.print_terms(out, terms);
}

void Environment::dump_assertion_stack_smtlib(const char* file) {
  // Starting from true gives an empty stack a valid formula to print.
  const Term_* all = term_manager_->get_true_term();
  // Null entries are backtrack marks and are skipped, so the script holds the formulas of all
  // levels without their nesting.
  for (const Term_* f : assertion_stack_)
    if (f != nullptr) all = term_manager_->make_and(all, f);
  SmtLib2TermPrinter printer(term_manager_, nullptr, "", "", true);
  if (file == nullptr) {
    printer.print_formula(std::cout, all);
    return;
  }
  std::ofstream out(file, std::ios::trunc);
  printer.print_formula(out, all);
}

void Environment::dump_assertion_stack(std::ostream& out) const {
  SmtLib2TermPrinter printer(term_manager_, nullptr, "", "", true);
  for (std::size_t i = 0; i < assertion_stack_.size(); ++i) {
    if (assertion_stack_[i] == nullptr) {
      // The number is the position in the stack, not a count of marks: for f, mark, g the line
      // reads "----- 1 -----".
      out << "----- " << i << " -----\n";
    } else {
      printer.print_atom(out, assertion_stack_[i], false);
      out << "\n";
    }
  }
  out << "\n";
  out.flush();
}

void Environment::dump_assertion_stack() const {
  dump_assertion_stack(std::cout);
}

// The reader gets term text wrapped as "(.internal-parse-terms (" text "))":
// a parenthesis that closes below the text's own level would end the
// wrapper and let the rest run as commands. Strings, quoted symbols and
// comments do not count.
void Environment::check_term_text(const std::string& text) {
  long depth = 0;
  enum { PLAIN, STRING, QUOTED, COMMENT } mode = PLAIN;
  auto fail = [](const char* what) {
    throw ParserInterface::error(std::string(what) + " in term text");
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (mode) {
      case PLAIN:
        if (c == '(') {
          ++depth;
        } else if (c == ')') {
          // Fails at once instead of relying on the final count: ")(" ends at depth 0, yet its
          // first character would already close the wrapper.
          if (--depth < 0) fail("unbalanced parentheses");
        } else if (c == '"') {
          mode = STRING;
        } else if (c == '|') {
          mode = QUOTED;
        } else if (c == ';') {
          mode = COMMENT;
        }
        break;
      case STRING:
        if (c == '"') {
          // Looks one character ahead and skips the second quote of a pair, so the string goes on;
          // a parenthesis after it still does not count.
          if (i + 1 < text.size() && text[i + 1] == '"')
            ++i;  // "" is an escaped quote
          else
            mode = PLAIN;
        }
        break;
      case QUOTED:
        if (c == '|') mode = PLAIN;
        break;
      case COMMENT:
        if (c == '\n' || c == '\r') mode = PLAIN;
        break;
    }
  }
  if (depth != 0) fail("unbalanced parentheses");
  // Ending inside a comment is accepted, since from_smt2 puts a line end after the text. An open
  // string or quoted symbol would swallow the closing parentheses.
  if (mode == STRING || mode == QUOTED) fail("unterminated string or symbol");
}

}  // namespace drvk
