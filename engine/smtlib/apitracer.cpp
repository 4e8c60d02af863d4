/*
 * Turns calls on an environment into SMT-LIB 2 commands on a stream. A command that carries terms
 * first gets the missing sorts and symbols declared, then, in global mode, a define-fun for each
 * sub-term not yet defined, and only then its own line. The sets of declared and defined items
 * decide what is still missing, so they must match what the script has in force. In scoped mode
 * null markers in the scope lists follow push and pop, and declarations are forgotten with their
 * level.
 */
#include "engine/smtlib/apitracer.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/config/configurationsetter.h"
#include "engine/terms/signature.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/typeuniverse.h"
#include "engine/utils/rusage.h"

namespace drvk {

namespace str {
std::string replace(char c, const std::string& with, const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char ch : s) {
    if (ch == c)
      r += with;
    else
      r += ch;
  }
  return r;
}
}  // namespace str

namespace {

// One "(set-option :config "key=value")" line per option; the tracing
// options themselves are left out, so a replay does not trace again.
// SMT-LIB string literals escape a double quote by doubling it.
class TraceConfigPrinter : public ConfigurationSetter::ConfigEntryPrinter {
 public:
  void operator()(std::ostream& out, const std::string& key,
                  bool value) const override {
    line(out, key, value ? "true" : "false");
  }
  void operator()(std::ostream& out, const std::string& key,
                  int value) const override {
    line(out, key, std::to_string(value));
  }
  void operator()(std::ostream& out, const std::string& key,
                  unsigned int value) const override {
    line(out, key, std::to_string(value));
  }
  void operator()(std::ostream& out, const std::string& key,
                  double value) const override {
    std::ostringstream s;
    s << value;
    line(out, key, s.str());
  }
  void operator()(std::ostream& out, const std::string& key,
                  const std::string& value) const override {
    line(out, key, value);
  }

 private:
  static void line(std::ostream& out, const std::string& key,
                   const std::string& value) {
    // The compared text is 20 characters long, so this drops each key that begins with it, not
    // just the exact key.
    if (key.compare(0, 20, "debug.api_call_trace") == 0) return;
    // Key and value end up inside one string literal, so both are escaped: key a with value x"y is
    // written as "a=x""y".
    out << "(set-option :config \"" << str::replace('"', "\"\"", key) << "="
        << str::replace('"', "\"\"", value) << "\")\n";
  }
};

// The order of the definitions in the script. A label must be defined before it is used, so this
// relies on a sub-term having a smaller identifier than the terms built from it.
bool print_lt(const std::pair<const Term_*, std::string>& a,
              const std::pair<const Term_*, std::string>& b) {
  return a.first->get_id() < b.first->get_id();
}

}  // namespace

SmtLib2ApiTracer::SmtLib2ApiTracer(const Configuration* config,
                                   TermManager* mgr, std::ostream& out,
                                   bool global_decls, bool dump_config)
    : ApiTracer(config, mgr, out),
      printer(mgr, const_cast<Configuration::Printer*>(&config->printer), "",
              "", global_decls),
      global_decls(global_decls) {
  out << ";; Dravik API call trace\n";
  const long now = static_cast<long>(std::time(nullptr));
  struct tm tm = get_local_time(&now);
  char buf[255];
  buf[0] = '\0';
  std::strftime(buf, sizeof buf, "%c", &tm);
  if (buf[0] != '\0') out << ";; generated on " << buf << "\n";
  // SMT-LIB takes this option only before declarations and assertions, so it is written at the
  // head of the trace.
  if (global_decls) out << "(set-option :global-declarations true)\n";
  if (dump_config) do_print_config(*config);
  out.flush();
}

// Without a configured prefix the term with identifier 17 is labelled .17. The label depends only
// on the prefix and the identifier, so a definition and its later uses agree.
std::ostream& SmtLib2ApiTracer::outlabel(const Term_* t, std::ostream* o) {
  std::ostream& s = o != nullptr ? *o : out;
  const std::string& prefix = config.printer.defines_prefix;
  s << (prefix.empty() ? std::string(".") : prefix) << t->get_id();
  return s;
}

void SmtLib2ApiTracer::do_print_config(const Configuration& c) {
  ConfigurationSetter setter;
  setter.dump(&c, out, TraceConfigPrinter());
  out << "\n";
  out.flush();
}

// A sort is declared with the sorts it is made of, so that the U of
// (Array U Int) comes before the first symbol of that sort.
void SmtLib2ApiTracer::add_sort(const Type* ty, TermPrinter::TypeSet& types) {
  if (ty == nullptr) return;
  if (TermPrinter::is_sort_instance(&mgr, ty)) {
    // Declared through its constructor, once.
    for (std::size_t i = 1; i < ty->get_num_components(); ++i)
      add_sort(ty->get_component(i), types);
    // Two instances of one constructor can both get into `types`. They share component 0, so
    // trace_type_declaration prints the first and skips the second.
    if (declared_types.count(ty->get_component(0)) == 0) types.insert(ty);
    return;
  }
  if (!ty->is_simple()) {
    for (const Type* c : ty->get_components()) add_sort(c, types);
    return;
  }
  if (declared_types.count(ty) != 0) return;
  if (mgr.get_simple_type(ty->get_name(), true) == nullptr) return;
  types.insert(ty);
}

// Visits each distinct sub-term once, with an explicit stack in place of recursion. The marks are
// indexed by twice the identifier: identifier 3 uses entry 6 and grows the vector to 8. They are
// kept between calls, so the entries set here are cleared at the end; a mark left behind would
// hide its term from the next call.
void SmtLib2ApiTracer::find_symbols_and_types_to_declare(
    const Term_* t, TermPrinter::SymbolSet& symbols,
    TermPrinter::TypeSet& types) {
  symbols.clear();
  types.clear();
  std::vector<const Term_*> stack{t};
  std::vector<const Term_*> visited;
  while (!stack.empty()) {
    const Term_* u = stack.back();
    stack.pop_back();
    const std::size_t bit = 2 * static_cast<std::size_t>(u->get_id());
    if (visit_marks.size() <= bit + 1) visit_marks.resize(bit + 2, false);
    if (visit_marks[bit]) continue;
    visit_marks[bit] = true;
    visited.push_back(u);
    const Symbol* s = u->get_symbol();
    if (!mgr.is_interpreted(s) && declared_symbols.count(s) == 0)
      symbols.insert(s);
    add_sort(s->get_type(), types);
    for (std::size_t i = u->get_arity(); i > 0; --i)
      stack.push_back(u->get_child(i - 1));
  }
  for (const Term_* u : visited)
    visit_marks[2 * static_cast<std::size_t>(u->get_id())] = false;
}

void SmtLib2ApiTracer::do_print_new_declarations(const Term_* t) {
  find_symbols_and_types_to_declare(t, new_symbols, new_types);
  // The sets are scratch space the declarations below must not see change.
  const TermPrinter::TypeSet types = new_types;
  const TermPrinter::SymbolSet symbols = new_symbols;
  // Sorts come first, because a symbol's declaration names them.
  for (const Type* ty : types) trace_type_declaration(ty);
  for (const Symbol* s : symbols) trace_symbol_declaration(s);
}

void SmtLib2ApiTracer::trace_type_declaration(const Type* t) {
  const bool instance = TermPrinter::is_sort_instance(&mgr, t);
  // An instance is remembered by its constructor, so (P Int) and (P Bool) lead to one declaration
  // of P. The same key goes on the scope list, since a pop erases by it.
  const Type* key = instance ? t->get_component(0) : t;
  if (declared_types.insert(key).second) {
    if (instance)
      printer.print_constructor_declaration(out, t);
    else
      printer.print_type_declaration(out, t);
    if (!global_decls) type_scopes.push_back(key);
  }
  out.flush();
}

void SmtLib2ApiTracer::trace_symbol_declaration(const Symbol* s) {
  if (declared_symbols.count(s) == 0) {
    // A declaration the environment traces directly may name a sort that
    // no traced term has used yet.
    TermPrinter::TypeSet types;
    add_sort(s->get_type(), types);
    for (const Type* ty : types) trace_type_declaration(ty);
  }
  if (declared_symbols.insert(s).second) {
    printer.print_symbol_declaration(out, s);
    if (!global_decls) symbol_scopes.push_back(s);
  }
  out.flush();
}

// Builds in `def_buf` a define-fun whose body is one symbol applied to the labels of its children.
// Free variables of the term become parameters, and each child's label is applied to the free
// variables of that child. A quantifier also writes its variable and sort, and only its body goes
// by label.
void SmtLib2ApiTracer::compose_definition(const Term_* u,
                                          const TermPrinter::FreeVarMap& fv) {
  static const std::vector<const Symbol*> none;
  auto vars_of = [&](const Term_* a) -> const std::vector<const Symbol*>& {
    auto it = fv.empty() ? fv.end() : fv.find(a);
    return it == fv.end() ? none : it->second;
  };
  auto label_of = [&](const Term_* a) {
    std::ostringstream l;
    outlabel(a, &l);
    return l.str();
  };
  // str("") empties the text but leaves the stream's state flags, which clear() resets.
  def_buf.str("");
  def_buf.clear();
  const Symbol* s = u->get_symbol();
  def_buf << "(define-fun ";
  outlabel(u, &def_buf);
  def_buf << " (";
  printer.print_free_variable_list(def_buf, u, vars_of(u));
  def_buf << ") " << printer.to_smtlib(s->get_output_type()) << " ";
  const Type* bound_type = nullptr;
  if (u->get_arity() == 0) {
    def_buf << printer.to_smtlib(s);
  } else if (mgr.is_quantifier(s, &bound_type)) {
    const Term_* var = u->get_child(0);
    const Term_* body = u->get_child(1);
    def_buf << "(" << printer.to_smtlib(s) << " (("
            << printer.to_smtlib(var->get_symbol()) << " "
            << printer.to_smtlib(bound_type) << ")) ";
    printer.print_label_application(def_buf, label_of(body), body,
                                    vars_of(body));
    def_buf << ")";
  } else {
    // This symbol is written over the difference of its arguments, so s applied to a and b becomes
    // (s (- a b)).
    const bool congr = mgr.get_tag(s) == SymbolTag::INT_MOD_CONGR;
    def_buf << "(" << printer.to_smtlib(s);
    if (congr) def_buf << " (-";
    for (const Term_* a : *u) {
      def_buf << " ";
      printer.print_label_application(def_buf, label_of(a), a, vars_of(a));
    }
    if (congr) def_buf << ")";
    def_buf << ")";
  }
  def_buf << ")\n";
}

// Walks the term children first: a term stays on the stack until its children are defined, then
// gets its own definition. For (and a a) the child is pushed twice; the first copy is defined, the
// second is discarded by the check at the top of the loop, and then the conjunction follows.
// `defined_terms` outlives the call, so a later command defines only what is new.
void SmtLib2ApiTracer::do_print_formula(const Term_* t) {
  pending_defs.clear();
  def_stack.clear();
  const TermPrinter::FreeVarMap fv = mgr.get_free_variable_map(t);
  auto defined = [&](const Term_* u) {
    return !defined_terms.empty() &&
           defined_terms.find(u) != defined_terms.end();
  };
  def_stack.push_back(t);
  while (!def_stack.empty()) {
    const Term_* u = def_stack.back();
    if (defined(u)) {
      def_stack.pop_back();
      continue;
    }
    bool pushed = false;
    for (const Term_* a : *u) {
      if (!defined(a)) {
        def_stack.push_back(a);
        pushed = true;
      }
    }
    if (pushed) continue;
    def_stack.pop_back();
    defined_terms.insert(u);
    compose_definition(u, fv);
    pending_defs.emplace_back(u, def_buf.str());
  }
  std::sort(pending_defs.begin(), pending_defs.end(), print_lt);
  for (const auto& d : pending_defs) out << d.second;
  pending_defs.clear();
}

// Declarations for all the terms come before any definition. This writes to the trace itself, so
// callers run it before they write their command.
void SmtLib2ApiTracer::prepare(const std::vector<const Term_*>& terms) {
  for (const Term_* t : terms) do_print_new_declarations(t);
  if (global_decls)
    for (const Term_* t : terms) do_print_formula(t);
}

void SmtLib2ApiTracer::term_text(std::ostream& o, const Term_* t) {
  if (global_decls)
    outlabel(t, &o);
  else
    printer.print_term(o, t, false);
}

void SmtLib2ApiTracer::trace_push_backtrack_point() {
  out << "(push 1)\n";
  out.flush();
  if (!global_decls) {
    // Both lists get a marker, even at a level that declares nothing, so that each pop finds its
    // own.
    type_scopes.push_back(nullptr);
    symbol_scopes.push_back(nullptr);
  }
}

namespace {

// Forgets what `scopes` holds after its last marker (`last`) or after its
// first one, marker included; a list without a marker is left alone.
template <typename T, typename Set>
void forget(std::vector<const T*>& scopes, Set& declared, bool last) {
  // With a, null, b, null, c in `scopes`, `last` forgets c and leaves a, null, b; otherwise b and
  // c are forgotten and a is left. No marker leaves `m` at the size.
  std::size_t m = scopes.size();
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (scopes[i] == nullptr) {
      m = i;
      if (!last) break;
    }
  }
  if (m == scopes.size()) return;
  for (std::size_t i = m + 1; i < scopes.size(); ++i) declared.erase(scopes[i]);
  scopes.resize(m);
}

}  // namespace

void SmtLib2ApiTracer::trace_pop_backtrack_point() {
  out << "(pop 1)\n";
  out.flush();
  if (!global_decls) {
    forget(symbol_scopes, declared_symbols, true);
    forget(type_scopes, declared_types, true);
  }
}

void SmtLib2ApiTracer::trace_assert_formula(const Term_* t) {
  do_print_new_declarations(t);
  if (global_decls) {
    do_print_formula(t);
    // A negative group means none is selected. In group 2 the term labelled .17 gives (assert (!
    // .17 :interpolation-group .g2)).
    if (cur_itp_group < 0) {
      out << "(assert ";
      outlabel(t);
      out << ")\n";
    } else {
      out << "(assert (! ";
      outlabel(t);
      out << " :interpolation-group .g" << cur_itp_group << "))\n";
    }
  } else {
    // Composed first, so that a term the printer refuses leaves no part of
    // a command behind.
    std::ostringstream cmd;
    printer.apitracer_print_term(
        cmd, t,
        cur_itp_group < 0
            ? std::string()
            : ":interpolation-group .g" + std::to_string(cur_itp_group));
    out << cmd.str();
  }
  out.flush();
}

void SmtLib2ApiTracer::trace_check() {
  out << "(check-sat)\n";
  out.flush();
}

void SmtLib2ApiTracer::trace_check_allsat(
    const std::vector<const Term_*>& terms) {
  prepare(terms);
  // The command is composed apart from the trace, so an exception while printing a term leaves no
  // half-written command there.
  std::ostringstream cmd;
  cmd << "(check-allsat (";
  for (const Term_* t : terms) {
    term_text(cmd, t);
    cmd << " ";
  }
  cmd << "))\n";
  out << cmd.str();
  out.flush();
}

void SmtLib2ApiTracer::trace_check_with_assumptions(
    const std::vector<TheoryLit>& assumptions) {
  std::vector<const Term_*> atoms;
  // Only the atom is prepared, because the negation is written in the command itself: not .4 and
  // .7 give (check-sat-assuming ((not .4) .7 )).
  for (const TheoryLit& l : assumptions) atoms.push_back(l.atom());
  prepare(atoms);
  std::ostringstream cmd;
  cmd << "(check-sat-assuming (";
  for (const TheoryLit& l : assumptions) {
    if (l.negated()) {
      cmd << "(not ";
      term_text(cmd, l.atom());
      cmd << ")";
    } else {
      term_text(cmd, l.atom());
    }
    cmd << " ";
  }
  cmd << "))\n";
  out << cmd.str();
  out.flush();
}

void SmtLib2ApiTracer::trace_reset_assertions() {
  if (!global_decls) {
    forget(symbol_scopes, declared_symbols, false);
    forget(type_scopes, declared_types, false);
  }
  cur_itp_group = -1;
  out << "(reset-assertions)\n";
  out.flush();
}

// Writes nothing; groups come into the script through the annotated assertions.
void SmtLib2ApiTracer::trace_new_interpolation_group() {}

void SmtLib2ApiTracer::trace_set_interpolation_group(int g) {
  // On a change from group 1 to 2 this asserts true in .g1, so that group 1 is named in the script
  // even if it received no formula. Selecting the same group again writes nothing.
  if (cur_itp_group >= 0 && cur_itp_group != g)
    out << "(assert (! true :interpolation-group .g" << cur_itp_group << "))\n";
  cur_itp_group = g;
}

void SmtLib2ApiTracer::trace_get_interpolant(
    const std::vector<int>& groups_of_a) {
  out << "(get-interpolant (";
  for (std::size_t i = 0; i < groups_of_a.size(); ++i)
    out << (i == 0 ? "" : " ") << ".g" << groups_of_a[i];
  out << "))\n";
  out.flush();
}

void SmtLib2ApiTracer::trace_get_unsat_core() {
  out << "(get-unsat-core)\n";
  out.flush();
}

void SmtLib2ApiTracer::trace_get_unsat_assumptions() {
  out << "(get-unsat-assumptions)\n";
  out.flush();
}

void SmtLib2ApiTracer::trace_get_model() {
  out << "(get-model)\n";
  out.flush();
}

void SmtLib2ApiTracer::trace_comment(const std::string& text) {
  std::string line = text;
  // A newline ends an SMT-LIB comment, so text after it would be read as commands.
  std::replace(line.begin(), line.end(), '\n', ' ');
  out << "; " << line << "\n";
  out.flush();
}

void SmtLib2ApiTracer::trace_get_model_value(const Term_* t) {
  // A term whose symbols, sorts and definitions are already in the script adds nothing here, and
  // only the get-value line is written.
  prepare({t});
  std::ostringstream cmd;
  cmd << "(get-value (";
  term_text(cmd, t);
  cmd << "))\n";
  out << cmd.str();
  out.flush();
}

}  // namespace drvk
