// The two scanners, driven directly: token kinds, token texts, line
// numbers and the unknown-character error.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "planner/model/errors.h"
#include "planner/parsers/anml_grammar.hpp"
#include "planner/parsers/pddl_grammar.hpp"
#include "planner/parsers/scanner_support.h"

// These declarations are written by hand, so they must be kept in step with the scanners'
// definitions. A changed parameter list shows up as a link error, but a changed return type may go
// unnoticed.
int vesko_anml_parser_lex_init(void** scanner);
int vesko_anml_parser_lex_destroy(void* scanner);
void vesko_anml_parser_set_extra(std::istream* in, void* scanner);
int vesko_anml_parser_get_lineno(void* scanner);
int vesko_anml_parser_lex(
    vesko::anml_grammar::AnmlGrammar::semantic_type* yylval, void* scanner);
int vesko_pddl_parser_lex_init(void** scanner);
int vesko_pddl_parser_lex_destroy(void* scanner);
void vesko_pddl_parser_set_extra(std::istream* in, void* scanner);
int vesko_pddl_parser_get_lineno(void* scanner);
// Unlike the ANML function, this one also takes a Values store. The semantic value only leads to
// the token's text, which pddl() then fetches from that store.
int vesko_pddl_parser_lex(
    vesko::pddl_grammar::PddlGrammar::semantic_type* yylval, void* scanner,
    vesko::pddl_grammar::Values& values);

namespace {

using A = vesko::anml_grammar::AnmlGrammar::token;
using P = vesko::pddl_grammar::PddlGrammar::token;

struct Token {
  int kind;
  std::string text;  // the value of tokens that carry one
  int line = 0;      // the scanner's line after the token
  // The line is left out of the comparison, so the expected tokens in the tables need only a kind
  // and a text. Tests about lines read the field directly.
  bool operator==(const Token& o) const {
    return kind == o.kind && text == o.text;
  }
};

// GoogleTest finds this operator by argument-dependent lookup and prints kind:text when a
// comparison of tokens fails.
std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << t.kind << ":" << t.text;
}

// Must list exactly the kinds whose semantic value holds a std::string. anml() reads and destroys
// a string for these alone: a kind missing here would come out with empty text and leave its
// string undestroyed, while a wrong one would read a string that was never stored.
bool anml_has_text(int kind) {
  return kind == A::TK_IDENTIFIER || kind == A::TK_NATURAL ||
         kind == A::TK_RATIONAL || kind == A::TK_STRING;
}
bool pddl_has_text(int kind) {
  return kind == P::TK_IDENTIFIER || kind == P::TK_PARAMETER ||
         kind == P::TK_NATURAL || kind == P::TK_RATIONAL;
}

// Scans `text` to its end with one of the scanners. `lex` reads one token
// and stores its text in its second argument when the kind carries one.
template <class Init, class Extra, class Lex, class Line, class Destroy>
std::vector<Token> scan(const std::string& text, Init init, Extra extra,
                        Lex lex, Line line, Destroy destroy) {
  // The scanner keeps a pointer to this stream, so the stream has to live until destroy has run.
  // Both ways out of the function call destroy first.
  std::istringstream in(text);
  void* scanner = nullptr;
  init(&scanner);
  EXPECT_EQ(line(scanner), 0);  // no buffer before the first token
  extra(&in, scanner);
  std::vector<Token> out;
  try {
    for (;;) {
      // A fresh string for each token, so kinds without a text compare equal to an expected "".
      std::string value;
      const int kind = lex(scanner, value);
      // Kind 0 is the end of input. It is not stored, which is why empty input gives an empty
      // vector.
      if (kind == 0) break;
      // The line is read after lex has returned, so a token that spans several lines gets the line
      // it ends on.
      out.push_back(Token{kind, value, line(scanner)});
    }
  } catch (...) {
    // The scanner is a raw handle without a destructor, so the error path must release it too.
    // Rethrowing hands the scanner's own exception on to error_of().
    destroy(scanner);
    throw;
  }
  destroy(scanner);
  return out;
}

std::vector<Token> anml(const std::string& text) {
  auto lex = [](void* scanner, std::string& value) {
    vesko::anml_grammar::AnmlGrammar::semantic_type v;
    const int kind = vesko_anml_parser_lex(&v, scanner);
    if (anml_has_text(kind)) {
      // as() refers to the string inside v, so it has to be copied out before destroy ends that
      // string's life. The variant does not destroy its content by itself.
      value = v.as<std::string>();
      v.destroy<std::string>();
    }
    return kind;
  };
  return scan(text, vesko_anml_parser_lex_init, vesko_anml_parser_set_extra,
              lex, vesko_anml_parser_get_lineno,
              vesko_anml_parser_lex_destroy);
}

std::vector<Token> pddl(const std::string& text) {
  // One store serves the whole scan. The lambda holds it by reference, which is fine because
  // scan() returns before it goes out of scope.
  vesko::pddl_grammar::Values values;
  auto lex = [&values](void* scanner, std::string& value) {
    vesko::pddl_grammar::PddlGrammar::semantic_type v;
    const int kind = vesko_pddl_parser_lex(&v, scanner, values);
    if (pddl_has_text(kind)) value = values.take_text(v.text);
    return kind;
  };
  return scan(text, vesko_pddl_parser_lex_init, vesko_pddl_parser_set_extra,
              lex, vesko_pddl_parser_get_lineno,
              vesko_pddl_parser_lex_destroy);
}

// Only ParserError is turned into text; other exceptions reach the test. A scan that succeeds
// gives "no error", so a missing error fails as a plain string mismatch. Tokens read before the
// error are dropped.
template <class F>
std::string error_of(F f, const std::string& text) {
  try {
    f(text);
  } catch (const vesko::ParserError& e) {
    return e.what();
  }
  return "no error";
}

// Keywords yield to a longer identifier, so "actions" is not TK_ACTION followed by "s". Where no
// longer match exists the input splits: "#tx" gives TK_TIME and then "x". A decimal needs digits
// on both sides of the point, so "1." is a number and a dot, and keywords are case-sensitive.
TEST(AnmlScanner, TokenSequences) {
  // In the fraction case, 6/8 shares the factor 2, 4/1 and 2/0 have no denominator above 1, and
  // 01/2 has a leading zero, so each stays three tokens. In 7/12/5 the literal 7/12 is refused
  // because a division follows; after "7" and "/" the rest is scanned afresh and 12/5 is accepted.
  const struct {
    const char* in;
    std::vector<Token> out;
  } cases[] = {
      {"action a()",
       {{A::TK_ACTION, ""},
        {A::TK_IDENTIFIER, "a"},
        {A::TK_L_PARENTHESIS, ""},
        {A::TK_R_PARENTHESIS, ""}}},
      {"actions integers start1 end_time",
       {{A::TK_IDENTIFIER, "actions"},
        {A::TK_IDENTIFIER, "integers"},
        {A::TK_IDENTIFIER, "start1"},
        {A::TK_IDENTIFIER, "end_time"}}},
      {"x:=-1.50;",
       {{A::TK_IDENTIFIER, "x"},
        {A::TK_ASSIGN, ""},
        {A::TK_MINUS, ""},
        {A::TK_RATIONAL, "1.50"},
        {A::TK_SEMI, ""}}},
      {"1. .5 1.5e3",
       {{A::TK_NATURAL, "1"},
        {A::TK_DOT, ""},
        {A::TK_DOT, ""},
        {A::TK_NATURAL, "5"},
        {A::TK_RATIONAL, "1.5"},
        {A::TK_IDENTIFIER, "e3"}}},
      {"#tx :inx :+ :: /* <=",
       {{A::TK_TIME, ""},
        {A::TK_IDENTIFIER, "x"},
        {A::TK_IN_ASSIGN, ""},
        {A::TK_IDENTIFIER, "x"},
        {A::TK_COLON, ""},
        {A::TK_PLUS, ""},
        {A::TK_ANNOTATION, ""},
        {A::TK_DIV, ""},
        {A::TK_TIMES, ""},
        {A::TK_LE, ""}}},
      {":+= :-= != == \\ True AND",
       {{A::TK_INCREASE, ""},
        {A::TK_DECREASE, ""},
        {A::TK_NOT_EQUALS, ""},
        {A::TK_EQUALS, ""},
        {A::TK_DIFFERENCE, ""},
        {A::TK_IDENTIFIER, "True"},
        {A::TK_IDENTIFIER, "AND"}}},
      // A fraction in lowest terms is one literal; any other n/d, a spaced
      // one and one that goes on with a decimal point or a division stay
      // divisions.
      {"3/4 -1/2 6/8 4/1 2/0 0/3 01/2 1 / 2 7/12/5 1/2.5 7/12;",
       {{A::TK_RATIONAL, "3/4"},  {A::TK_MINUS, ""}, {A::TK_RATIONAL, "1/2"},
        {A::TK_NATURAL, "6"},     {A::TK_DIV, ""},   {A::TK_NATURAL, "8"},
        {A::TK_NATURAL, "4"},     {A::TK_DIV, ""},   {A::TK_NATURAL, "1"},
        {A::TK_NATURAL, "2"},     {A::TK_DIV, ""},   {A::TK_NATURAL, "0"},
        {A::TK_NATURAL, "0"},     {A::TK_DIV, ""},   {A::TK_NATURAL, "3"},
        {A::TK_NATURAL, "01"},    {A::TK_DIV, ""},   {A::TK_NATURAL, "2"},
        {A::TK_NATURAL, "1"},     {A::TK_DIV, ""},   {A::TK_NATURAL, "2"},
        {A::TK_NATURAL, "7"},     {A::TK_DIV, ""},   {A::TK_RATIONAL, "12/5"},
        {A::TK_NATURAL, "1"},     {A::TK_DIV, ""},   {A::TK_RATIONAL, "2.5"},
        {A::TK_RATIONAL, "7/12"}, {A::TK_SEMI, ""}}},
      {"\"a\\\"b\" // comment to the end", {{A::TK_STRING, "a\\\"b"}}},
      {"x // comment without line feed", {{A::TK_IDENTIFIER, "x"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(anml(c.in), c.out) << c.in;
}

TEST(AnmlScanner, LineNumbersCountLineFeedsOnly) {
  auto tokens = anml("a\n\"x\ny\"\nb");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].text, "x\ny");
  EXPECT_EQ(tokens[1].line, 2 + 1);  // the string ends on line 3
  EXPECT_EQ(tokens[2].line, 4);
  EXPECT_EQ(anml("a\rb\rc").back().line, 1);
}

// An unclosed string is reported at its opening quote. '=', '!' and '#' are errors only when no
// longer token such as "==", "!=" or "#t" begins there.
TEST(AnmlScanner, UnknownCharacters) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a = b", "ParserError: Unknown character '=' at line1"},
      {"a\n\n $", "ParserError: Unknown character '$' at line3"},
      {"x \"open", "ParserError: Unknown character '\"' at line1"},
      {"a ! b", "ParserError: Unknown character '!' at line1"},
      {"#", "ParserError: Unknown character '#' at line1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(anml, c.in), c.out) << c.in;
}

// Hyphens in names become underscores and a parameter also gets a prefix, so "?from-loc" turns
// into "_param_from_loc"; exactly "?duration" is a token of its own. "at start" is one token with
// a single space, but with two spaces it splits into TK_AT and an identifier.
TEST(PddlScanner, TokenSequences) {
  const struct {
    const char* in;
    std::vector<Token> out;
  } cases[] = {
      {"(define(domain d))",
       {{P::TK_L_PARENTHESIS, ""},
        {P::TK_DEFINE, ""},
        {P::TK_L_PARENTHESIS, ""},
        {P::TK_DOMAIN, ""},
        {P::TK_IDENTIFIER, "d"},
        {P::TK_R_PARENTHESIS, ""},
        {P::TK_R_PARENTHESIS, ""}}},
      {"my-pred ?from-loc ?durations ?duration-x ?duration",
       {{P::TK_IDENTIFIER, "my_pred"},
        {P::TK_PARAMETER, "_param_from_loc"},
        {P::TK_PARAMETER, "_param_durations"},
        {P::TK_PARAMETER, "_param_duration_x"},
        {P::TK_DURATION_ANCHOR, ""}}},
      {":typingx define-x atstart",
       {{P::TK_TYPING, ""},
        {P::TK_IDENTIFIER, "x"},
        {P::TK_IDENTIFIER, "define_x"},
        {P::TK_IDENTIFIER, "atstart"}}},
      {"(at start (p)) at  start at end over all",
       {{P::TK_L_PARENTHESIS, ""},
        {P::TK_AT_START, ""},
        {P::TK_L_PARENTHESIS, ""},
        {P::TK_IDENTIFIER, "p"},
        {P::TK_R_PARENTHESIS, ""},
        {P::TK_R_PARENTHESIS, ""},
        {P::TK_AT, ""},
        {P::TK_IDENTIFIER, "start"},
        {P::TK_AT_END, ""},
        {P::TK_OVER_ALL, ""}}},
      {"AND Define At start",
       {{P::TK_IDENTIFIER, "AND"},
        {P::TK_IDENTIFIER, "Define"},
        {P::TK_IDENTIFIER, "At"},
        {P::TK_IDENTIFIER, "start"}}},
      {"-5 007.100 1e5 total-time",
       {{P::TK_MINUS, ""},
        {P::TK_NATURAL, "5"},
        {P::TK_RATIONAL, "007.100"},
        {P::TK_NATURAL, "1"},
        {P::TK_IDENTIFIER, "e5"},
        {P::TK_TOTAL_TIME, ""}}},
      {":durative-actions :durative-action :duration-inequalities",
       {{P::TK_DURATIVE_ACTIONS, ""},
        {P::TK_DURATIVE_ACTION, ""},
        {P::TK_DURATION, ""},
        {P::TK_MINUS, ""},
        {P::TK_IDENTIFIER, "inequalities"}}},
      {"x ; comment", {{P::TK_IDENTIFIER, "x"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pddl(c.in), c.out) << c.in;
}

TEST(PddlScanner, Errors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb\n!", "ParserError: Unknown character '!' at line3"},
      {"1.", "ParserError: Unknown character '.' at line1"},
      {"12.5.", "ParserError: Unknown character '.' at line1"},
      {"(:requirements :adl)", "ParserError: Unknown character ':' at line1"},
      {"a\rb\r#", "ParserError: Unknown character '#' at line1"},
      {"\n\n\n\n\n\n#", "ParserError: Unknown character '#' at line7"},
      {"\x80", "ParserError: Unknown character '\x80' at line1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(pddl, c.in), c.out) << c.in;
}

// A stream that hands out one character at a time, as a terminal would.
class TrickleBuf : public std::streambuf {
 public:
  explicit TrickleBuf(std::string text) : text_(std::move(text)) {}

 protected:
  // Exposes a get area of one character, so each refill yields a single byte however many the
  // reader asks for. At the end pos_ stays put and further calls return eof again.
  int_type underflow() override {
    if (pos_ >= text_.size()) return traits_type::eof();
    ch_ = text_[pos_++];
    setg(&ch_, &ch_, &ch_ + 1);
    // The conversion keeps a character with the value 0xFF from being mistaken for eof.
    return traits_type::to_int_type(ch_);
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  // Has to be a member: the get area still points at it after underflow has returned.
  char ch_ = 0;
};

TEST(FlexInput, ReadsChunksAndTrickles) {
  // Larger than two full buffers, so at least three reads are needed: 8192 + 8192 leaves 3616.
  std::string big(20000, 'x');
  std::istringstream in(big);
  std::vector<char> buffer(8192);
  long total = 0;
  for (long n; (n = vesko::flex_get_input(&in, buffer.data(), 8192)) > 0;)
    total += n;
  EXPECT_EQ(total, 20000);

  TrickleBuf trickle("abc");
  std::istream slow(&trickle);
  char small[8];
  // All three characters must arrive in one call, although the stream delivers them singly. A read
  // that stopped at the first refill would return 1 here.
  EXPECT_EQ(vesko::flex_get_input(&slow, small, 8), 3);
  EXPECT_EQ(std::string(small, 3), "abc");
  // Zero is how the end of input is told to the scanner, so it may only come once nothing is left.
  EXPECT_EQ(vesko::flex_get_input(&slow, small, 8), 0);
}

}  // namespace
