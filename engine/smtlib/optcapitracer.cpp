/*
 * Adds the optimisation calls to the C program that CApiTracer writes. Each objective becomes a C
 * variable whose label new_label derives from its cost term; labels maps the objective to that
 * name for the later assert, load and destroy calls. The make operations go through single for one
 * term and list for several. Null inputs are noted in the program as comments by missing, which
 * lets the callers drop the statement. Terms get their variables from do_print_formula before a
 * statement names them.
 */
#include "engine/smtlib/optcapitracer.h"

#include <cctype>
#include <sstream>

#include "engine/opt/objective.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/term.h"

namespace drvk {

namespace {

// Names of the generated program and the C language that no objective
// variable may take.
const std::set<std::string>& taken_names() {
  // Built on the first call and kept for the rest of the run.
  static const std::set<std::string> names{
      "res",       "status",    "out",      "num",      "tps",      "args",
      "important", "cfg",       "env",      "formula",  "val",      "terms",
      "argc",      "argv",      "main",     "itp",      "i",        "model",
      "size",      "user_data", "numcalls", "auto",     "break",    "case",
      "char",      "const",     "continue", "default",  "do",       "double",
      "else",      "enum",      "extern",   "float",    "for",      "goto",
      "if",        "inline",    "int",      "long",     "register", "restrict",
      "return",    "short",     "signed",   "sizeof",   "static",   "struct",
      "switch",    "typedef",   "union",    "unsigned", "void",     "volatile",
      "while",     "assert",    "stdout",   "stdin",    "stderr",   "NULL",
      "free",      "malloc",    "fprintf",  "fflush"};
  return names;
}

// An empty text is no identifier, which sends new_label to its fallback when the cost term prints
// as nothing. The casts are needed because the ctype functions are undefined for negative char
// values.
bool is_identifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      return false;
  return true;
}

// t<N>, d<N> and tp<N> name the program's terms, symbols and types.
bool is_entity_name(const std::string& s) {
  for (const char* p : {"tp", "t", "d"}) {
    const std::string prefix = p;
    // Demands at least one digit after the prefix and nothing but digits: t12 and tp3 match, while
    // t, tp and t1x do not and stay free as labels.
    if (s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0 &&
        s.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

OptCApiTracer::OptCApiTracer(const Configuration* config, TermManager* mgr,
                             std::ostream& out, bool dump_config)
    : GatedApiTracer<CApiTracer>(config, mgr, out, dump_config),
      label_printer(mgr, const_cast<Configuration::Printer*>(&config->printer),
                    "", "", true) {
  // The base constructor has already written main up to the creation of the environment, so this
  // declaration lands inside main. list uses the variable for each of its arrays.
  out << "    drvk_term *terms;\n\n";
}

// Tries the printed cost term without its first character and falls back to objective<N> when that
// is unusable. A remainder of cost is kept if still free, while t5 would clash with a term
// variable and is replaced.
std::string OptCApiTracer::new_label(const opt::OptSearch* s) {
  std::ostringstream text;
  label_printer.print_atom(text, s->get_objective()->cost_term, true);
  std::string label = text.str().empty() ? "" : text.str().substr(1);
  // The fallback goes through the same tests, so counting continues past a number whose name a
  // cost term has already taken.
  while (!is_identifier(label) || is_entity_name(label) ||
         taken_names().count(label) != 0 || used_labels.count(label) != 0)
    label = "objective" + std::to_string(next_label++);
  // A label stays used after its objective is destroyed, because the C variable is still declared
  // in main. If a new objective appears at the same address, labels is overwritten with a fresh
  // name.
  used_labels.insert(label);
  labels[s] = label;
  return label;
}

std::string OptCApiTracer::get_label(const opt::OptSearch* s) {
  auto it = labels.find(s);
  return it != labels.end() ? it->second : new_label(s);
}

// Returns true for a null input and leaves a comment in the program in place of the call.
bool OptCApiTracer::missing(const char* op, const char* what, const void* p) {
  if (p != nullptr) return false;
  out << "// " << op << ": input " << what << " is null\n";
  out.flush();
  return true;
}

void OptCApiTracer::single(const char* op, const char* call,
                           const opt::OptSearch* s, const Term_* t,
                           bool is_signed) {
  // Evaluated on its own line so that both notes are written when term and objective are both
  // null; a single condition would stop at the first.
  const bool no_term = missing(op, "term", t);
  if (missing(op, "objective", s) || no_term) return;
  do_print_formula(t);
  // Called for every make operation, so each one declares a C variable of its own. For t7 and the
  // label cost, a signed minimize gives drvk_objective cost = drvk_make_minimize_signed(env, t7).
  const std::string label = new_label(s);
  out << "    drvk_objective " << label << " = " << call
      << (is_signed ? "_signed" : "") << "(env, t" << t->get_id() << ");\n"
      << "    assert(!DRVK_ERROR_OBJECTIVE(" << label << "));\n";
  out.flush();
}

void OptCApiTracer::list(const char* op, const char* call,
                         const opt::OptSearch* s,
                         const std::vector<const Term_*>& terms,
                         bool is_signed) {
  if (missing(op, "objective", s)) return;
  // All terms are checked before anything is written, so a null in the middle leaves no
  // half-filled array in the program.
  for (const Term_* t : terms)
    if (missing(op, "term", t)) return;
  out << "    terms = (drvk_term*) malloc(sizeof(drvk_term) * " << terms.size()
      << ");\n"
      << "    assert(terms);\n";
  for (std::size_t i = 0; i < terms.size(); ++i) {
    // This may write declarations between two assignments to terms, which C allows inside a block.
    do_print_formula(terms[i]);
    out << "    terms[" << i << "] = t" << terms[i]->get_id() << ";\n";
  }
  const std::string label = new_label(s);
  out << "    drvk_objective " << label << " = " << call
      << (is_signed ? "_signed" : "") << "(env, " << terms.size()
      << ", terms);\n"
      << "    assert(!DRVK_ERROR_OBJECTIVE(" << label << "));\n"
      << "    free(terms);\n";
  out.flush();
}

// The string argument is ignored; the C variable is named by new_label alone.
void OptCApiTracer::trace_make_minimize(const opt::OptSearch* s, const Term_* t,
                                        const std::string&, bool is_signed) {
  single("trace_make_minimize", "drvk_make_minimize", s, t, is_signed);
}

void OptCApiTracer::trace_make_maximize(const opt::OptSearch* s, const Term_* t,
                                        const std::string&, bool is_signed) {
  single("trace_make_maximize", "drvk_make_maximize", s, t, is_signed);
}

void OptCApiTracer::trace_make_minmax(const opt::OptSearch* s,
                                      const std::vector<const Term_*>& terms,
                                      const std::string&, bool is_signed) {
  list("trace_make_minmax", "drvk_make_minmax", s, terms, is_signed);
}

void OptCApiTracer::trace_make_maxmin(const opt::OptSearch* s,
                                      const std::vector<const Term_*>& terms,
                                      const std::string&, bool is_signed) {
  list("trace_make_maxmin", "drvk_make_maxmin", s, terms, is_signed);
}

void OptCApiTracer::trace_assert_optsearch(const opt::OptSearch* s) {
  if (missing("trace_assert_optsearch", "objective", s)) return;
  out << "    drvk_assert_objective(env, " << get_label(s) << ");\n";
  out.flush();
}

// Only the C call is written; the label itself is kept.
void OptCApiTracer::trace_destroy_optsearch(const opt::OptSearch* s) {
  if (missing("trace_destroy_optsearch", "objective", s)) return;
  out << "    drvk_destroy_objective(env, " << get_label(s) << ");\n";
  out.flush();
}

void OptCApiTracer::trace_load_objective_model(const opt::OptSearch* s) {
  if (missing("trace_load_objective_model", "objective", s)) return;
  out << "    res = drvk_load_objective_model(env, " << get_label(s) << ");\n"
      << "    assert(res == 0);\n";
  out.flush();
}

// Without a formula the call is dropped, but without a weight it is still written.
void OptCApiTracer::trace_assert_soft_formula(const Term_* f,
                                              const Term_* weight,
                                              const std::string& id) {
  if (missing("trace_assert_soft_formula", "term", f)) return;
  // The result is ignored on purpose: the note is written, and the call below then passes a null
  // term as the weight.
  missing("trace_assert_soft_formula", "weight", weight);
  // Both terms must have their variables before the call, since do_print_formula writes straight
  // to the stream and would otherwise break into the statement.
  do_print_formula(f);
  if (weight != nullptr) do_print_formula(weight);
  out << "    res = drvk_assert_soft_formula(env, t" << f->get_id() << ", "
      << (weight != nullptr ? "t" + std::to_string(weight->get_id())
                            : std::string("(drvk_term){NULL}"))
      << ", "
      << (id.empty() ? std::string("NULL") : "\"" + str::c_escape(id) + "\"")
      << ");\n"
      << "    assert(res == 0);\n";
  out.flush();
}

}  // namespace drvk
