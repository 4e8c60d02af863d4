/* SMT-LIB 1 scanner: reentrant, longest match, one instance per reading.
   Lines are counted over every line feed consumed. */

%option reentrant noyywrap nounput noinput nodefault never-interactive
%option yylineno warn batch stack noyy_top_state
%option prefix="drvk_smtlib1_parser_"
%option extra-type="drvk::Smtlib1ScannerContext*"

%top{
#include <istream>
#include <string>

#include "engine/smtlib/smtlib1parser.h"
}

%{
#include "engine/smtlib/parserinterface.h"
#include "engine/smtlib/smtlib1bisonparser.hpp"

using token = drvk::smtlib1_grammar::Smtlib1Grammar::token;

#define YY_DECL                                                     \
  int drvk_smtlib1_parser_lex(                                      \
      drvk::smtlib1_grammar::Smtlib1Grammar::semantic_type* yylval, \
      yyscan_t yyscanner)
#define YY_INPUT(buf, result, max_size)           \
  result = drvk::ParserInterface::flex_get_input( \
      yyextra->stream, buf,                       \
      static_cast<std::uint64_t>((max_size) > 8192 ? 8192 : (max_size)))
// Faults of the scanner machinery throw the reader's error.
#define YY_FATAL_ERROR(msg) \
  ((void)&yy_fatal_error, drvk::smtlib1_scanner_fatal(msg))

namespace drvk {
[[noreturn]] void smtlib1_scanner_fatal(const char* msg) {
  throw ParserInterface::error(std::string("scanner failure: ") + msg);
}
}  // namespace drvk

#define TEXT_TOKEN(kind)                          \
  do {                                            \
    yylval->emplace<std::string>(yytext, yyleng); \
    return token::kind;                           \
  } while (0)

#define literal (yyextra->literal)
%}

%x STRLIT USERVAL

%%

";"[^\n]*                 { /* a comment ends at a line feed or the end */ }
\n                        { }
\r                        { }
[ \t]                     { }
":"                       { return ':'; }
"["                       { return '['; }
"]"                       { return ']'; }
"("                       { return '('; }
")"                       { return ')'; }

":assumption"             { return token::TK_ASSUMPTION; }
":formula"                { return token::TK_FORMULA; }
":extrafuns"              { return token::TK_EXTRAFUNS; }
":extrapreds"             { return token::TK_EXTRAPREDS; }
":extrasorts"             { return token::TK_EXTRASORTS; }
":logic"                  { return token::TK_LOGIC; }
":status"                 { return token::TK_STATUS; }
"let"                     { return token::TK_LET; }
"flet"                    { return token::TK_FLET; }

"bv"[0-9]+                { TEXT_TOKEN(BVDECCONSTANT); }
"bvbin"[01]+              { TEXT_TOKEN(BVBINCONSTANT); }
"bvhex"[0-9a-fA-F]+       { TEXT_TOKEN(BVHEXCONSTANT); }
[a-zA-Z_][a-zA-Z0-9._\-']*  { TEXT_TOKEN(IDENTIFIER); }
"?"[a-zA-Z][a-zA-Z0-9._]* { TEXT_TOKEN(VAR); }
"$"[a-zA-Z][a-zA-Z0-9._]* { TEXT_TOKEN(FVAR); }
":"[a-zA-Z]+              { TEXT_TOKEN(ATTRIBUTE); }

\"                        {
  literal.clear();
  yy_push_state(STRLIT, yyscanner);
}
"{"                       {
  literal.clear();
  yy_push_state(USERVAL, yyscanner);
}

[0-9]+"."[0-9]+           { TEXT_TOKEN(NUMERAL); }
[0-9]+                    { TEXT_TOKEN(NUMERAL); }
[a-zA-Z0-9._+\-*/=<>!~]+  { TEXT_TOKEN(SYMBOL); }

<STRLIT>"\\\""            { literal.push_back('"'); }
<STRLIT>\"                {
  yy_pop_state(yyscanner);
  yylval->emplace<std::string>(std::move(literal));
  literal.clear();
  return token::STRING;
}
<STRLIT>[^"\\\n]+         { literal.append(yytext, yyleng); }
<STRLIT>"\\"              { literal.push_back('\\'); }
<STRLIT>\n                { literal.push_back('\n'); }

<USERVAL>"\\}"            { literal.push_back('}'); }
<USERVAL>"}"              {
  yy_pop_state(yyscanner);
  yylval->emplace<std::string>(std::move(literal));
  literal.clear();
  return token::USER_VALUE;
}
<USERVAL>[^}\\\n]+        { literal.append(yytext, yyleng); }
<USERVAL>"\\"             { literal.push_back('\\'); }
<USERVAL>\n               { literal.push_back('\n'); }

<INITIAL,STRLIT,USERVAL><<EOF>> {
  literal.clear();
  BEGIN(INITIAL);
  return 0;
}

.                         {
  throw drvk::ParserInterface::error(std::string("unrecognized text: ") +
                                     yytext + " (line: " +
                                     std::to_string(yylineno) + ")");
}

%%
