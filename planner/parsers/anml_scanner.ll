/* ANML scanner: a reentrant longest-match scanner over the token set of the
   ANML grammar. Keywords are rules of their own, listed before the
   identifier rule, so a keyword wins only when the identifier it would
   otherwise be has exactly the keyword's length. Line numbers count line
   feeds, including those inside string literals. */

%option reentrant noyywrap nounput noinput nodefault never-interactive
%option yylineno warn full 8bit
%option prefix="vesko_anml_parser_"
%option extra-type="std::istream*"

%top{
#include <istream>
#include <string>
}

%{
#include "planner/parsers/anml_grammar.hpp"
#include "planner/model/errors.h"
#include "planner/parsers/scanner_support.h"

using token = vesko::anml_grammar::AnmlGrammar::token;

#define YY_DECL                                                            \
  int vesko_anml_parser_lex(                                               \
      vesko::anml_grammar::AnmlGrammar::semantic_type* yylval,             \
      yyscan_t yyscanner)
#define YY_INPUT(buf, result, max_size) \
  result = vesko::flex_get_input(yyextra, buf, max_size)
// Faults of the scanner machinery throw; the default handler exits.
#define YY_FATAL_ERROR(msg) \
  ((void)&yy_fatal_error, vesko::scanner_fatal_error(msg))
%}

%%

"//"[^\r\n]*      { }
[ \t\r\n]+        { }

"{"               { return token::TK_L_BRACE; }
"}"               { return token::TK_R_BRACE; }
"["               { return token::TK_L_BRACKET; }
"]"               { return token::TK_R_BRACKET; }
"("               { return token::TK_L_PARENTHESIS; }
")"               { return token::TK_R_PARENTHESIS; }
"action"          { return token::TK_ACTION; }
"process"         { return token::TK_PROCESS; }
"type"            { return token::TK_TYPE; }
"instance"        { return token::TK_INSTANCE; }
"goal"            { return token::TK_GOAL; }
"contains"        { return token::TK_CONTAINS; }
":="              { return token::TK_ASSIGN; }
":+="             { return token::TK_INCREASE; }
":-="             { return token::TK_DECREASE; }
":in"             { return token::TK_IN_ASSIGN; }
","               { return token::TK_COMMA; }
";"               { return token::TK_SEMI; }
"."               { return token::TK_DOT; }
":"               { return token::TK_COLON; }
"forall"          { return token::TK_FORALL; }
"::"              { return token::TK_ANNOTATION; }
"set"             { return token::TK_SET; }
"boolean"         { return token::TK_BOOLEAN; }
"integer"         { return token::TK_INTEGER; }
"float"           { return token::TK_FLOAT; }
"fluent"          { return token::TK_FLUENT; }
"constant"        { return token::TK_CONSTANT; }
"with"            { return token::TK_WITH; }
"sqrt"            { return token::TK_SQRT; }
"-"               { return token::TK_MINUS; }
"+"               { return token::TK_PLUS; }
"*"               { return token::TK_TIMES; }
"/"               { return token::TK_DIV; }
"in"              { return token::TK_IN; }
"subset"          { return token::TK_SUBSET; }
"union"           { return token::TK_UNION; }
"intersection"    { return token::TK_INTERSECTION; }
"\\"              { return token::TK_DIFFERENCE; }
"all"             { return token::TK_ALL; }
"start"           { return token::TK_START; }
"end"             { return token::TK_END; }
"duration"        { return token::TK_DURATION; }
"#t"              { return token::TK_TIME; }
"and"             { return token::TK_AND; }
"or"              { return token::TK_OR; }
"xor"             { return token::TK_XOR; }
"not"             { return token::TK_NOT; }
"implies"         { return token::TK_IMPLIES; }
"false"           { return token::TK_FALSE; }
"true"            { return token::TK_TRUE; }
"<="              { return token::TK_LE; }
">="              { return token::TK_GE; }
">"               { return token::TK_GT; }
"<"               { return token::TK_LT; }
"=="              { return token::TK_EQUALS; }
"!="              { return token::TK_NOT_EQUALS; }

[A-Za-z_][A-Za-z0-9_]* {
  yylval->emplace<std::string>(yytext, yyleng);
  return token::TK_IDENTIFIER;
}
[0-9]+"."[0-9]+   {
  yylval->emplace<std::string>(yytext, yyleng);
  return token::TK_RATIONAL;
}
[0-9]+"/"[0-9]+[./]? {
  /* A rational as the printer writes it reads as that rational. Any other
     "n/d" stays a division, and so does one that goes on with a decimal
     point or a further division: "1/2.5" is 1 / 2.5 and "8/3/2" is
     8 / 3/2, as the grammar groups divisions from the right. */
  const std::string text(yytext, yyleng);
  if (text.back() != '.' && text.back() != '/' &&
      vesko::is_printed_fraction(text)) {
    yylval->emplace<std::string>(text);
    return token::TK_RATIONAL;
  }
  yyless(static_cast<int>(text.find('/')));
  yylval->emplace<std::string>(yytext, yyleng);
  return token::TK_NATURAL;
}
[0-9]+            {
  yylval->emplace<std::string>(yytext, yyleng);
  return token::TK_NATURAL;
}
\"([^"\\]|\\[^\n])*\" {
  yylval->emplace<std::string>(yytext + 1, yyleng - 2);
  return token::TK_STRING;
}

.                 { vesko::unknown_character(yytext[0], yylineno); }

%%
