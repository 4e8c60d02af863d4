/* PDDL scanner: a reentrant longest-match scanner over the small PDDL
   vocabulary the grammar accepts. Keywords are case-sensitive rules listed
   before the identifier and variable rules; a "-" inside a name becomes "_"
   and a variable ?x becomes the name _param_x. */

%option reentrant noyywrap nounput noinput nodefault never-interactive
%option warn full 8bit
%option prefix="vesko_pddl_parser_"
%option extra-type="std::istream*"

%top{
#include <cstring>
#include <istream>
#include <string>
}

%{
#include "planner/model/errors.h"
#include "planner/parsers/pddl_grammar.hpp"
#include "planner/parsers/scanner_support.h"

using token = vesko::pddl_grammar::PddlGrammar::token;

#define YY_DECL                                                            \
  int vesko_pddl_parser_lex(                                               \
      vesko::pddl_grammar::PddlGrammar::semantic_type* yylval,             \
      yyscan_t yyscanner, vesko::pddl_grammar::Values& values)
#define YY_INPUT(buf, result, max_size) \
  result = vesko::flex_get_input(yyextra, buf, max_size)
// Faults of the scanner machinery throw; the default handler exits.
#define YY_FATAL_ERROR(msg) \
  ((void)&yy_fatal_error, vesko::scanner_fatal_error(msg))

namespace {
// A new token text: `prefix` (of `prefix_length` characters), then `length`
// characters of `text` with each "-" made "_" when `name`. The pool's string
// keeps its storage from earlier tokens.
int token_text(vesko::pddl_grammar::Values& values, const char* prefix,
               std::size_t prefix_length, const char* text,
               std::size_t length, bool name) {
  const int handle = values.texts.make();
  std::string& out = values.texts[handle];
  out.resize(prefix_length + length);
  char* to = out.data();
  std::memcpy(to, prefix, prefix_length);
  to += prefix_length;
  if (name) {
    for (std::size_t i = 0; i < length; ++i)
      to[i] = text[i] == '-' ? '_' : text[i];
  } else {
    std::memcpy(to, text, length);
  }
  return handle;
}

// The line count follows the line feeds of a run of blanks, the only match
// that can hold one.
void count_lines(const char* text, std::size_t length, int& line) {
  for (const char* end = text + length;
       (text = static_cast<const char*>(std::memchr(text, '\n', end - text)));
       ++text)
    ++line;
}
}  // namespace
%}

NAME [A-Za-z_][A-Za-z0-9_\-]*

%%

";"[^\r\n]*       { }
[ \t\r]+          { }
[ \t\r\n]+        { count_lines(yytext, yyleng, yylineno); }

"("               { return token::TK_L_PARENTHESIS; }
")"               { return token::TK_R_PARENTHESIS; }
"-"               { return token::TK_MINUS; }
"+"               { return token::TK_PLUS; }
"*"               { return token::TK_TIMES; }
"/"               { return token::TK_DIV; }
"<="              { return token::TK_LE; }
">="              { return token::TK_GE; }
">"               { return token::TK_GT; }
"<"               { return token::TK_LT; }
"="               { return token::TK_EQUALS; }
"define"          { return token::TK_DEFINE; }
"domain"          { return token::TK_DOMAIN; }
"problem"         { return token::TK_PROBLEM; }
"either"          { return token::TK_EITHER; }
":requirements"   { return token::TK_REQUIREMENTS; }
":types"          { return token::TK_TYPES; }
":predicates"     { return token::TK_PREDICATES; }
":functions"      { return token::TK_FUNCTIONS; }
":uncontrollable-durative-action" {
  return token::TK_UNCONTROLLABLE_DURATIVE_ACTION;
}
":durative-action" { return token::TK_DURATIVE_ACTION; }
":parameters"     { return token::TK_PARAMETERS; }
":duration"       { return token::TK_DURATION; }
":condition"      { return token::TK_CONDITION; }
":effect"         { return token::TK_EFFECT; }
":typing"         { return token::TK_TYPING; }
":fluents"        { return token::TK_FLUENTS; }
":uncontrollable-durative-actions" {
  return token::TK_UNCONTROLLABLE_DURATIVE_ACTIONS;
}
":durative-actions" { return token::TK_DURATIVE_ACTIONS; }
":strips"         { return token::TK_STRIPS; }
":equality"       { return token::TK_EQUALITY; }
":negative-preconditions" { return token::TK_NEGATIVE_PRECONDITIONS; }
"?duration"       { return token::TK_DURATION_ANCHOR; }
":domain"         { return token::TK_DOMAIN_REF; }
":objects"        { return token::TK_OBJECTS; }
":init"           { return token::TK_INIT; }
":goal"           { return token::TK_GOAL; }
":metric"         { return token::TK_METRIC; }
"minimize"        { return token::TK_MINIMIZE; }
"total-time"      { return token::TK_TOTAL_TIME; }
"at start"        { return token::TK_AT_START; }
"at end"          { return token::TK_AT_END; }
"over all"        { return token::TK_OVER_ALL; }
"at"              { return token::TK_AT; }
"and"             { return token::TK_AND; }
"or"              { return token::TK_OR; }
"not"             { return token::TK_NOT; }
"true"            { return token::TK_TRUE; }
"false"           { return token::TK_FALSE; }

"?"{NAME}         {
  yylval->text =
      token_text(values, "_param_", 7, yytext + 1, yyleng - 1, true);
  return token::TK_PARAMETER;
}
{NAME}            {
  yylval->text = token_text(values, "", 0, yytext, yyleng, true);
  return token::TK_IDENTIFIER;
}
[0-9]+"."[0-9]+   {
  yylval->text = token_text(values, "", 0, yytext, yyleng, false);
  return token::TK_RATIONAL;
}
[0-9]+            {
  yylval->text = token_text(values, "", 0, yytext, yyleng, false);
  return token::TK_NATURAL;
}

.                 { vesko::unknown_character(yytext[0], yylineno); }

%%
