/* SMT-LIB 2 scanner: reentrant, longest match, one instance per reading.
   Token texts travel to the grammar as strings; quoted symbols keep their
   bars. Lines are counted over every line feed consumed. */

%option reentrant noyywrap nounput noinput nodefault always-interactive
%option yylineno warn stack noyy_top_state
%option prefix="drvk_smtlib2_parser_"
%option extra-type="drvk::ScannerContext*"

%top{
#include <string>

#include "engine/smtlib/smtlib2abstractparser.h"
}

%{
#include "engine/smtlib/parserinterface.h"
#include "engine/smtlib/smtlib2bisonparser.hpp"

using token = drvk::smtlib2_grammar::Smtlib2Grammar::token;

#define YY_DECL                                                     \
  int drvk_smtlib2_parser_lex(                                      \
      drvk::smtlib2_grammar::Smtlib2Grammar::semantic_type* yylval, \
      yyscan_t yyscanner)
#define YY_INPUT(buf, result, max_size)                      \
  result = drvk::ParserInterface::flex_get_input(            \
      yyextra->stream, buf,                                  \
      static_cast<std::uint64_t>((max_size) > 8192 ? 8192 : (max_size)))
// Faults of the scanner machinery throw the reader's error.
#define YY_FATAL_ERROR(msg) \
  ((void)&yy_fatal_error, drvk::smtlib2_scanner_fatal(msg))

namespace drvk {
[[noreturn]] void smtlib2_scanner_fatal(const char* msg) {
  throw ParserInterface::error(std::string("scanner failure: ") + msg);
}
[[noreturn]] void smtlib2_unrecognized(const char* text) {
  throw ParserInterface::error(std::string("unrecognized text: ") + text);
}
}  // namespace drvk

#define TEXT_TOKEN(kind)                               \
  do {                                                 \
    yylval->emplace<std::string>(yytext, yyleng);      \
    return token::kind;                                \
  } while (0)
%}

SYMCHAR  [A-Za-z0-9~!@$%^&*_\-+=<>.?/]
KEYCHAR  [A-Za-z0-9~!@$%^&*_\-+=<>.?]

%x STRLIT QSYMBOL

%%

";"[^\n]*                 { /* a comment ends at a line feed or the end */ }
\n                        { }
\r                        { }
[ \t]                     { }
"("                       { return '('; }
")"                       { return ')'; }

"as"                      { return token::TK_AS; }
"_"                       { return token::TK_UNDERSCORE; }
"let"                     { return token::TK_LET; }
"!"                       { return token::TK_BANG; }
"forall"                  { return token::TK_FORALL; }
"exists"                  { return token::TK_EXISTS; }
"set-logic"               { return token::TK_SET_LOGIC; }
"declare-sort"            { return token::TK_DECLARE_SORT; }
"define-sort"             { return token::TK_DEFINE_SORT; }
"declare-fun"             { return token::TK_DECLARE_FUN; }
"declare-const"           { return token::TK_DECLARE_CONST; }
"define-fun"              { return token::TK_DEFINE_FUN; }
"define-const"            { return token::TK_DEFINE_CONST; }
"push"                    { return token::TK_PUSH; }
"pop"                     { return token::TK_POP; }
"assert"                  { return token::TK_ASSERT; }
"check-sat"               { return token::TK_CHECK_SAT; }
"get-assertions"          { return token::TK_GET_ASSERTIONS; }
"get-unsat-core"          { return token::TK_GET_UNSAT_CORE; }
"get-proof"               { return token::TK_GET_PROOF; }
"set-option"              { return token::TK_SET_OPTION; }
"get-info"                { return token::TK_GET_INFO; }
"set-info"                { return token::TK_SET_INFO; }
"get-assignment"          { return token::TK_GET_ASSIGNMENT; }
"get-model"               { return token::TK_GET_MODEL; }
"get-value"               { return token::TK_GET_VALUE; }
"exit"                    { return token::TK_EXIT; }
"check-sat-assuming"      { return token::TK_CHECK_SAT_ASSUMPTIONS; }
"check-sat-assumptions"   { return token::TK_CHECK_SAT_ASSUMPTIONS; }
"get-unsat-assumptions"   { return token::TK_GET_UNSAT_ASSUMPTIONS; }
"reset-assertions"        { return token::TK_RESET_ASSERTIONS; }
"get-interpolant"         { return token::TK_GET_INTERPOLANT; }
"check-allsat"            { return token::TK_CHECK_ALLSAT; }
".internal-parse-terms"   { return token::TK_INTERNAL_PARSE_TERMS; }
"minimize"                { return token::TK_MINIMIZE; }
"maximize"                { return token::TK_MAXIMIZE; }
"minmax"                  { return token::TK_MINMAX; }
"maxmin"                  { return token::TK_MAXMIN; }
"assert-soft"             { return token::TK_ASSERT_SOFT; }
"get-objectives"          { return token::TK_GET_OBJECTIVES; }
"load-objective-model"    { return token::TK_LOAD_OBJECTIVE_MODEL; }
":id"                     { return token::TK_ID; }
":signed"                 { return token::TK_SIGNED; }
":weight"                 { return token::TK_WEIGHT; }
":dweight"                { return token::TK_DWEIGHT; }

","                       { return ','; }

"#b"[01]+                 { TEXT_TOKEN(BINCONSTANT); }
"#x"[0-9a-fA-F]+          { TEXT_TOKEN(HEXCONSTANT); }
[0-9]+"."[0-9]+           { TEXT_TOKEN(RATCONSTANT); }
[0-9]+                    { TEXT_TOKEN(NUMERAL); }
{SYMCHAR}+                { TEXT_TOKEN(SYMBOL); }
":"{KEYCHAR}+             { TEXT_TOKEN(KEYWORD); }

\"                        {
  yyextra->literal.clear();
  yy_push_state(STRLIT, yyscanner);
}
"|"                       {
  yyextra->literal.assign(1, '|');
  yy_push_state(QSYMBOL, yyscanner);
}

<STRLIT>\"\"              { yyextra->literal.push_back('"'); }
<STRLIT>\"                {
  yy_pop_state(yyscanner);
  yylval->emplace<std::string>(std::move(yyextra->literal));
  yyextra->literal.clear();
  return token::STRING;
}
<STRLIT>[^"\n]+           { yyextra->literal.append(yytext, yyleng); }
<STRLIT>\n                { yyextra->literal.push_back('\n'); }

<QSYMBOL>"\\|"            { yyextra->literal.push_back('|'); }
<QSYMBOL>"|"              {
  yy_pop_state(yyscanner);
  yyextra->literal.push_back('|');
  yylval->emplace<std::string>(std::move(yyextra->literal));
  yyextra->literal.clear();
  return token::SYMBOL;
}
<QSYMBOL>[^\\|\n]+        { yyextra->literal.append(yytext, yyleng); }
<QSYMBOL>"\\"             { yyextra->literal.push_back('\\'); }
<QSYMBOL>\n               { yyextra->literal.push_back('\n'); }

<INITIAL,STRLIT,QSYMBOL><<EOF>> {
  yyextra->literal.clear();
  BEGIN(INITIAL);
  yyextra->at_end = true;
  return 0;
}

.                         { drvk::smtlib2_unrecognized(yytext); }

%%
