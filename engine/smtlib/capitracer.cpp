/*
 * Builds C source text by walking terms and types so that each node is visited after the nodes it
 * refers to. do_print_formula walks a term and gets the call for each head symbol from do_get_str,
 * which in turn asks for the type variables and declarations it needs. Those statements wait in
 * pending lists and are written as types, then declarations, then terms. The sets of names already
 * given last as long as the tracer, so later calls reuse variables already in the program. A trace
 * method that refers to terms runs do_print_formula on them first and then writes its own call.
 */
#include "engine/smtlib/capitracer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "engine/config/configurationsetter.h"
#include "engine/terms/signature.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/typeuniverse.h"
#include "engine/utils/rusage.h"

namespace drvk {

namespace str {
// Works byte by byte, so a multi-byte UTF-8 character becomes one octal escape per byte. The
// surrounding quotes are left to the caller.
std::string c_escape(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char ch : s) {
    // Where char is signed, a byte such as 0xC3 is negative; the unsigned copy makes it 195, which
    // prints as \303 and not as a sign-extended number.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\' || ch == '?') {
      // '?' too, so that no trigraph forms.
      r += '\\';
      r += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      // A backslash, three octal digits and the terminator fill the five bytes exactly. The fixed
      // width matters: an octal escape ends after at most three digits, so a newline followed by 1
      // gives \0121, which C reads back as those two characters.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      r += buf;
    } else {
      r += ch;
    }
  }
  return r;
}
}  // namespace str

namespace {

// One drvk_set_option line per option; the tracing options are left out,
// so that the replayed program does not trace itself.
class TraceConfigPrinter : public ConfigurationSetter::ConfigEntryPrinter {
 public:
  explicit TraceConfigPrinter(const std::string& indent) : indent(indent) {}
  // The overloads turn each kind of value into text, because drvk_set_option is given its value as
  // a string.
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
    // The stream's default format gives 0.25 for a quarter, where std::to_string would give
    // 0.250000.
    std::ostringstream s;
    s << value;
    line(out, key, s.str());
  }
  void operator()(std::ostream& out, const std::string& key,
                  const std::string& value) const override {
    line(out, key, value);
  }

 private:
  void line(std::ostream& out, const std::string& key,
            const std::string& value) const {
    // The literal is 20 characters long, so this is a prefix test: longer keys that start with it
    // are dropped too, while a shorter key compares unequal and is written.
    if (key.compare(0, 20, "debug.api_call_trace") == 0) return;
    out << indent << "drvk_set_option(cfg, \"" << str::c_escape(key) << "\", \""
        << str::c_escape(value) << "\");\n";
  }

  std::string indent;
};

template <class Set, class K>
bool has(const Set& set, const K& k) {
  return !set.empty() && set.find(k) != set.end();
}

// Sort order for the statements collected by do_print_formula; the texts themselves play no part.
bool print_lt(const std::pair<const Term_*, std::string>& a,
              const std::pair<const Term_*, std::string>& b) {
  return a.first->get_id() < b.first->get_id();
}

// The call texts of the C interface's one-line term constructors, from the
// table those functions are generated from: the start of the call for the
// head symbol `s` (closed when it takes no term), or false.
template <class TypeVar>
bool table_call(const TermManager& m, const Symbol* s, SymbolTag::tag tag,
                std::ostream& o, TypeVar&& type_var) {
#include "tracecalls.inc"
}

// The generated code needs all four: FILE and fprintf, malloc and free, assert, and mpz_t for the
// variable num.
const char* const kHead[] = {
    "#include <stdio.h>",
    "#include <stdlib.h>",
    "#include <assert.h>",
    "#include <gmp.h>",
};

// Stands ahead of main because trace_check_allsat passes allsat_callback by name, with the out
// stream as user_data. The static counter runs on over all the all-sat calls of one replay.
const char* const kSupport =
    "static int allsat_callback(drvk_term *model, int size, void "
    "*user_data)\n"
    "{\n"
    "    static int numcalls = 0;\n"
    "    int i;\n"
    "    FILE *out = (FILE *)user_data;\n"
    "    fprintf(out, \"allsat_callback(%d): \", ++numcalls);\n"
    "    for (i = 0; i < size; ++i) {\n"
    "        fprintf(out, \"%lu \", (unsigned long)drvk_term_id(model[i]));\n"
    "    }\n"
    "    fprintf(out, \"\\n\");\n"
    "    fflush(out);\n"
    "    return 1;\n"
    "}\n"
    "\n";

// get_model steps through the whole model and discards the entries, so a replay exercises the
// iterator without printing values. The default case of print_result takes every result other than
// sat and unsat.
const char* const kModelAndResult =
    "static void get_model(drvk_env env)\n"
    "{\n"
    "    drvk_model_iterator it = drvk_create_model_iterator(env);\n"
    "    assert(!DRVK_ERROR_MODEL_ITERATOR(it));\n"
    "    while (drvk_model_iterator_has_next(it)) {\n"
    "        drvk_term t, v;\n"
    "        int res;\n"
    "        res = drvk_model_iterator_next(it, &t, &v);\n"
    "        assert(res == 0);\n"
    "    }\n"
    "    drvk_destroy_model_iterator(it);\n"
    "}\n"
    "\n"
    "static void print_result(FILE *out, drvk_result res)\n"
    "{\n"
    "    switch (res) {\n"
    "    case DRVK_SAT: fprintf(out, \"sat\\n\"); break;\n"
    "    case DRVK_UNSAT: fprintf(out, \"unsat\\n\"); break;\n"
    "    default: fprintf(out, \"unknown\\n\"); break;\n"
    "    }\n"
    "    fflush(out);\n"
    "}\n"
    "\n";

// These variables are declared once and shared by the statements of all later calls. The three
// pointers start as NULL because every later use frees the old array before it allocates a new
// one. num must be initialised before the first mpz_set_str.
const char* const kMainStart =
    "int main(int argc, const char **argv)\n"
    "{\n"
    "    int res;\n"
    "    drvk_result status;\n"
    "    FILE *out;\n"
    "    mpz_t num;\n"
    "    drvk_type *tps;\n"
    "    drvk_term *args;\n"
    "    drvk_term *important;\n"
    "    drvk_config cfg;\n"
    "    drvk_env env;\n"
    "    drvk_term formula;\n"
    "    drvk_term val;\n"
    "\n"
    "    out = stdout;\n"
    "    mpz_init(num);\n"
    "    tps = NULL;\n"
    "    args = NULL;\n"
    "    important = NULL;\n"
    "\n"
    "    cfg = drvk_create_config();\n"
    "    set_config(cfg);\n";

// Frees the last array of each kind, which no later statement has replaced. The configuration is
// absent here because print_header has it destroyed as soon as the environment exists.
const char* const kFooter =
    "    if (tps) { free(tps); }\n"
    "    if (args) { free(args); }\n"
    "    if (important) { free(important); }\n"
    "    drvk_destroy_env(env);\n"
    "    mpz_clear(num);\n"
    "    return 0;\n"
    "}\n";

}  // namespace

// The header is written during construction, when virtual calls resolve to the versions of this
// class even if the object is of a derived class. Without dump_config the null pointer makes
// print_header write a placeholder instead of the options.
CApiTracer::CApiTracer(const Configuration* config, TermManager* mgr,
                       std::ostream& out, bool dump_config)
    : ApiTracer(config, mgr, out) {
  print_header(dump_config ? config : nullptr);
}

// The stream has to outlive the tracer, since the end of main is written only now. Until then the
// text is not a complete C program.
CApiTracer::~CApiTracer() { print_footer(); }

std::string CApiTracer::do_get_dravik_include() {
  return "#include \"engine/api/dravik\"\n#include \"engine/api/sorvane\"\n";
}

// print_header puts the indent in front and adds nothing behind, so the text must end its own
// line. It has to assign env, which the later statements pass on.
std::string CApiTracer::do_get_make_env() {
  return "env = drvk_create_opt_env(cfg);\n";
}

// Follows the order C needs: includes, helper functions, then main. set_config is written even
// when there is no configuration, because main calls it.
void CApiTracer::print_header(const Configuration* c) {
  out << "/* C API trace generated by Dravik */\n";
  const long now = static_cast<long>(std::time(nullptr));
  struct tm tm = get_local_time(&now);
  char buf[255];
  buf[0] = '\0';
  std::strftime(buf, sizeof buf, "%c", &tm);
  if (buf[0] != '\0') out << "/* on " << buf << " */\n";
  for (const char* line : kHead) out << line << "\n";
  out << do_get_dravik_include() << "\n" << kSupport;
  out << "static void set_config(drvk_config cfg)\n{\n";
  if (c != nullptr) {
    ConfigurationSetter setter;
    setter.dump(c, out, TraceConfigPrinter("    "));
  } else {
    out << "    /* set config settings here */\n";
  }
  out << "}\n\n" << kModelAndResult << kMainStart;
  out << "    " << do_get_make_env();
  out << "    drvk_destroy_config(cfg);\n\n";
  // With this flush, and those after the solver calls below, the calls traced so far have left the
  // stream's buffer if the process dies in a later one.
  out.flush();
}

void CApiTracer::print_footer() {
  out << kFooter;
  out.flush();
}

// A // comment ends with its line, so newlines become spaces; the second line of a text would
// otherwise be read as C code.
void CApiTracer::trace_comment(const std::string& text) {
  std::string line = text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  out << "    // " << line << "\n";
  out.flush();
}

// Walks the type with an explicit stack: a compound type whose parts lack names pushes them and is
// visited again once they have them. Types are looked up by pointer, so one type must be one
// object for its variable to be found again. Nothing is written to the stream here; the caller
// flushes the queue.
std::string CApiTracer::do_get_type(const Type* t) {
  if (has(type_names, t)) return type_names.find(t)->second;
  std::vector<const Type*> stack{t};
  auto named = [&](const Type* u) { return has(type_names, u); };
  auto name_of = [&](const Type* u) { return type_names.find(u)->second; };
  while (!stack.empty()) {
    const Type* u = stack.back();
    // A part that occurs twice, as in an array from Int to Int, is pushed twice; the second copy
    // is dropped here.
    if (named(u)) {
      stack.pop_back();
      continue;
    }
    // The number is taken before it is known whether the type can be finished, so numbers may be
    // skipped. For a first array from Int to Bool, the array takes tp1 and is put off, Bool
    // becomes tp2, Int tp3, and the array, on its second visit, tp4.
    const std::string name = "tp" + std::to_string(next_type_index++);
    scratch.str("");
    scratch.clear();
    const auto& comps = u->get_components();
    std::uint64_t e = 0, m = 0;
    std::vector<const Type*> fargs;
    const Type* fret = nullptr;
    if (u == mgr.get_bool_type()) {
      scratch << "    drvk_type " << name << " = drvk_get_bool_type(env);\n";
    } else if (u == mgr.get_real_type()) {
      scratch << "    drvk_type " << name
              << " = drvk_get_rational_type(env);\n";
    } else if (u == mgr.get_int_type()) {
      scratch << "    drvk_type " << name << " = drvk_get_integer_type(env);\n";
    } else if (u == mgr.get_fprounding_type()) {
      scratch << "    drvk_type " << name
              << " = drvk_get_fp_roundingmode_type(env);\n";
    } else if (comps.size() == 2 && comps[0] == mgr.get_bv_base_type()) {
      // A bit-vector type has two components, the base type and one that encodes the width.
      scratch << "    drvk_type " << name << " = drvk_get_bv_type(env, "
              << mgr.get_width_from_type(comps[1]) << ");\n";
    } else if (mgr.is_fp_type(u, &e, &m)) {
      scratch << "    drvk_type " << name << " = drvk_get_fp_type(env, " << e
              << ", " << m << ");\n";
    } else if (comps.size() == 3 && comps[0] == mgr.get_array_base_type()) {
      // The call names the variables of both parts, so it can be built only when both exist.
      // Otherwise the array stays on the stack below its parts.
      if (named(comps[1]) && named(comps[2])) {
        scratch << "    drvk_type " << name << " = drvk_get_array_type(env, "
                << name_of(comps[1]) << ", " << name_of(comps[2]) << ");\n";
      } else {
        if (!named(comps[1])) stack.push_back(comps[1]);
        if (!named(comps[2])) stack.push_back(comps[2]);
        continue;
      }
    } else if (mgr.is_function_type(u, &fargs, &fret)) {
      // The result type counts as well as the arguments, since the call names them all.
      bool ready = named(fret);
      for (const Type* a : fargs) ready = ready && named(a);
      if (!ready) {
        for (const Type* a : fargs)
          if (!named(a)) stack.push_back(a);
        if (!named(fret)) stack.push_back(fret);
        continue;
      }
      // All function types share the C variable tps, so allocation, filling and call stay together
      // in one text. With Int as tp1 and Bool as tp2, a function from Int and Bool to Bool sets
      // tps[0] = tp1 and tps[1] = tp2, then calls drvk_get_function_type(env, tps, 2, tp2).
      scratch << "    if (tps) { free(tps); }\n"
              << "    tps = (drvk_type *)malloc(sizeof(drvk_type) * "
              << fargs.size() << ");\n";
      for (std::size_t i = 0; i < fargs.size(); ++i)
        scratch << "    tps[" << i << "] = " << name_of(fargs[i]) << ";\n";
      scratch << "    drvk_type " << name
              << " = drvk_get_function_type(env, tps, " << fargs.size() << ", "
              << name_of(fret) << ");\n";
    } else {
      // Any other compound type has no name: get_name raises the error.
      scratch << "    drvk_type " << name << " = drvk_get_simple_type(env, \""
              << str::c_escape(u->get_name()) << "\");\n";
    }
    // The parts were queued on earlier turns, so writing the queue from front to back declares
    // each type before its first use.
    pending_type_statements.push_back(scratch.str());
    stack.pop_back();
    type_names.insert({u, name});
  }
  return name_of(t);
}

// Asking for the type may queue statements that create it. The caller must write those before the
// returned line, which names the type's variable.
std::string CApiTracer::declaration_line(const Symbol* s) {
  const std::string type = do_get_type(s->get_type());
  return "    drvk_decl d" + std::to_string(s->get_id()) +
         " = drvk_declare_function(env, \"" + str::c_escape(s->get_name()) +
         "\", " + type + ");\n";
}

// The text is closed for a symbol that takes no arguments and left open otherwise, for
// do_print_formula to finish. Side results go to the pending lists: types, declarations and, for a
// congruence, the assignment of num.
std::string CApiTracer::do_get_str(const Symbol* s) {
  std::ostringstream call;
  QNumber q;
  std::uint64_t w = 0, e = 0, m = 0;
  const Type* ty = s->get_output_type();
  const SymbolTag::tag tag = mgr.get_tag(s);
  // The output type picks the call for a number. The value 5 of a bit-vector type of width 8 gives
  // drvk_make_bv_number(env, "5", 8, 10), while the same value of a plain numeric type gives
  // drvk_make_number(env, "5").
  if (mgr.is_number(s, &q)) {
    std::ostringstream v;
    v << q;
    if (mgr.is_bv_type(ty, &w))
      call << "drvk_make_bv_number(env, \"" << v.str() << "\", " << w
           << ", 10)";
    else if (mgr.is_fp_type(ty, &e, &m))
      call << "drvk_make_fp_bits_number(env, \"" << v.str() << "\", " << e
           << ", " << m << ")";
    else
      call << "drvk_make_number(env, \"" << v.str() << "\")";
  } else if (tag == SymbolTag::TRUE) {
    call << "drvk_make_true(env)";
  } else if (tag == SymbolTag::FALSE) {
    call << "drvk_make_false(env)";
  } else if (tag == SymbolTag::INT_MOD_CONGR) {
    // The tag has already settled the case; this call is made to fill q.
    mgr.is_int_modular_congruence(s, &q);
    std::ostringstream line;
    line << "    mpz_set_str(num, \"" << q << "\", 10);\n";
    // The C call reads its number from the shared variable num, so the assignment must come
    // directly before the term's own statement. do_print_formula puts it there.
    symbol_statements.emplace_back(s, line.str());
    call << "drvk_make_int_modular_congruence(env, num";
  } else if (table_call(mgr, s, tag, call,
                        [this](const Type* t) { return do_get_type(t); })) {
  } else if (mgr.is_variable(s)) {
    // The term manager marks the names of bound variables with a quote.
    std::string name = s->get_name();
    if (!name.empty() && name[0] == '\'') name.erase(0, 1);
    call << "drvk_make_variable(env, \"" << str::c_escape(name) << "\", "
         << do_get_type(s->get_type()) << ")";
  } else if (mgr.is_interpreted(s)) {
    // An interpreted symbol has a fixed meaning, so declaring it as a free function would make the
    // replay solve another problem. The trace stops with an error instead.
    TermPrinter::error err("no C call builds the symbol ");
    err << s->get_name();
    throw err;
  } else {
    // Only the first use queues a declaration; a second one would define the same C variable d<N>
    // twice.
    if (!has(declared_symbols, s)) {
      declared_symbols.insert(s);
      pending_declarations.push_back(declaration_line(s));
    }
    // A constant is complete as it stands. For a function the text stops after the symbol, because
    // the arguments follow as one array.
    if (s->get_arity() == 0)
      call << "drvk_make_constant(env, d" << s->get_id() << ")";
    else
      call << "drvk_make_uf(env, d" << s->get_id();
  }
  return call.str();
}

// Uses its own stack rather than recursion, so the depth of a term does not use up the call stack.
// printed_terms carries over from earlier calls: a term that already has a variable writes
// nothing, and a new term adds statements only for its new parts.
void CApiTracer::do_print_formula(const Term_* t) {
  term_statements.clear();
  symbol_statements.clear();
  pending_type_statements.clear();
  pending_declarations.clear();
  term_stack.clear();
  term_stack.push_back(t);
  while (!term_stack.empty()) {
    const Term_* u = term_stack.back();
    // A sub-term shared by two parents may be on the stack twice; the later visit ends here.
    if (has(printed_terms, u)) {
      term_stack.pop_back();
      continue;
    }
    bool pushed = false;
    for (const Term_* c : *u) {
      if (!has(printed_terms, c)) {
        term_stack.push_back(c);
        pushed = true;
      }
    }
    // The term stays below its children and comes up again when all of them have been handled.
    if (pushed) continue;
    term_stack.pop_back();
    // The list belongs to a single term; an entry left over would be repeated in front of the next
    // one.
    symbol_statements.clear();
    const std::string call = do_get_str(u->get_symbol());
    printed_terms.insert(u);
    // Must come after do_get_str, which can reach do_get_type, and that writes to the same scratch
    // stream.
    scratch.str("");
    scratch.clear();
    // Joined to the term's own text because the sort below moves whole texts. Kept apart, an
    // assignment of num could land in front of the wrong term.
    for (const auto& st : symbol_statements) scratch << st.second;
    const std::string var = "t" + std::to_string(u->get_id());
    const std::size_t n = u->get_arity();
    if (n == 0) {
      scratch << "    drvk_term " << var << " = " << call << ";\n";
    } else if (mgr.is_uninterpreted_function(u->get_symbol())) {
      // Uninterpreted functions take their arguments through the shared array args. With children
      // t3 and t4 and symbol d7, the text sets args[0] = t3 and args[1] = t4 and ends with
      // drvk_make_uf(env, d7, args).
      scratch << "    if (args) { free(args); }\n"
              << "    args = (drvk_term *)malloc(sizeof(drvk_term) * " << n
              << ");\n";
      for (std::size_t i = 0; i < n; ++i)
        scratch << "    args[" << i << "] = t" << u->get_child(i)->get_id()
                << ";\n";
      scratch << "    drvk_term " << var << " = " << call << ", args);\n";
    } else {
      // Here the open call takes the children one by one, so children t3 and t4 add ", t3, t4" and
      // the closing parenthesis.
      scratch << "    drvk_term " << var << " = " << call;
      for (const Term_* c : *u) scratch << ", t" << c->get_id();
      scratch << ");\n";
    }
    term_statements.emplace_back(u, scratch.str());
  }
  // Declarations name type variables, and terms name both, so the three groups must be written in
  // this order.
  flush_pending_types();
  for (const std::string& d : pending_declarations) out << d;
  pending_declarations.clear();
  // Replaces visiting order by id order. A statement names the variables of its children, so this
  // relies on a sub-term having a lower id than the terms built on it.
  std::sort(term_statements.begin(), term_statements.end(), print_lt);
  for (const auto& st : term_statements) out << st.second;
  term_statements.clear();
}

// Has to run before any text that names the queued types is written.
void CApiTracer::flush_pending_types() {
  for (const std::string& s : pending_type_statements) out << s;
  pending_type_statements.clear();
}

// Called for the statements it queues, so the returned name is dropped. A type that has a variable
// queues nothing, and nothing is written.
void CApiTracer::trace_type_declaration(const Type* t) {
  pending_type_statements.clear();
  do_get_type(t);
  flush_pending_types();
}

void CApiTracer::trace_symbol_declaration(const Symbol* s) {
  pending_type_statements.clear();
  // Variables get no drvk_decl, as do_get_str builds them in place with drvk_make_variable.
  if (has(declared_symbols, s) || mgr.is_variable(s)) return;
  // Built before the flush, because building it is what queues the types it needs.
  const std::string line = declaration_line(s);
  declared_symbols.insert(s);
  flush_pending_types();
  out << line;
}

// The replay checks the result of the call and stops at the assert when it is not zero.
void CApiTracer::trace_push_backtrack_point() {
  out << "    res = drvk_push_backtrack_point(env);\n"
      << "    assert(res == 0);\n\n";
  out.flush();
}

// The tracer's own sets are not rolled back, so terms first written after the matching push keep
// their variables.
void CApiTracer::trace_pop_backtrack_point() {
  out << "    res = drvk_pop_backtrack_point(env);\n"
      << "    assert(res == 0);\n\n";
  out.flush();
}

// The term's statements go to the stream first, since the assignment to formula names its
// variable.
void CApiTracer::trace_assert_formula(const Term_* t) {
  do_print_formula(t);
  out << "    formula = t" << t->get_id() << ";\n"
      << "    assert(!DRVK_ERROR_TERM(formula));\n"
      << "    res = drvk_assert_formula(env, formula);\n"
      << "    assert(res == 0);\n\n";
  out.flush();
}

// The traced run's answer is not recorded; the replay prints its own.
void CApiTracer::trace_check() {
  out << "    status = drvk_solve(env);\n"
      << "    print_result(out, status);\n\n";
  out.flush();
}

// All terms get their variables before the array is filled. In the replay a result of -1 fails the
// assert, 0 prints unsat and any other value prints sat.
void CApiTracer::trace_check_allsat(const std::vector<const Term_*>& terms) {
  for (const Term_* t : terms) do_print_formula(t);
  out << "    if (important) { free(important); }\n"
      << "    important = (drvk_term *)malloc(sizeof(drvk_term) * "
      << terms.size() << ");\n";
  for (std::size_t i = 0; i < terms.size(); ++i)
    out << "    important[" << i << "] = t" << terms[i]->get_id() << ";\n";
  out << "    res = drvk_all_sat(env, important, " << terms.size()
      << ", (drvk_all_sat_model_callback)allsat_callback, out);\n"
      << "    assert(res != -1);\n"
      << "    if (res == 0) {\n"
      << "        fprintf(out, \"unsat\\n\");\n"
      << "    } else {\n"
      << "        fprintf(out, \"sat\\n\");\n"
      << "    }\n"
      << "    fflush(out);\n\n";
  out.flush();
}

// A literal is an atom with a sign, and only the atom gets a variable. A negated literal over t4
// is written into the array as drvk_make_not(env, t4).
void CApiTracer::trace_check_with_assumptions(
    const std::vector<TheoryLit>& assumptions) {
  for (const TheoryLit& l : assumptions) do_print_formula(l.atom());
  out << "    if (important) { free(important); }\n"
      << "    important = (drvk_term *)malloc(sizeof(drvk_term) * "
      << assumptions.size() << ");\n";
  for (std::size_t i = 0; i < assumptions.size(); ++i) {
    const std::string atom =
        "t" + std::to_string(assumptions[i].atom()->get_id());
    out << "    important[" << i << "] = "
        << (assumptions[i].negated() ? "drvk_make_not(env, " + atom + ")"
                                     : atom)
        << ";\n";
  }
  out << "    status = drvk_solve_with_assumptions(env, important, "
      << assumptions.size() << ");\n"
      << "    print_result(out, status);\n\n";
  out.flush();
}

// The names given so far stay in force, so later statements go on using variables declared before
// the reset.
void CApiTracer::trace_reset_assertions() {
  out << "    res = drvk_reset_env(env);\n"
      << "    assert(res == 0);\n\n";
  out.flush();
}

// The replay checks that the returned group is not negative but does not keep it.
// trace_set_interpolation_group writes the group as a literal number, so the replay must hand out
// the same numbers as the traced run.
void CApiTracer::trace_new_interpolation_group() {
  out << "    res = drvk_create_itp_group(env);\n"
      << "    assert(res >= 0);\n\n";
  out.flush();
}

void CApiTracer::trace_set_interpolation_group(int g) {
  out << "    res = drvk_set_itp_group(env, " << g << ");\n"
      << "    assert(res == 0);\n\n";
  out.flush();
}

void CApiTracer::trace_get_interpolant(const std::vector<int>& groups_of_a) {
  // The braces give the two declarations a scope of their own, so that a second interpolant call
  // can declare the same names again. Groups 1 and 3 become an array of size 2 with a comma after
  // the 1 only.
  out << "    {\n"
      << "        int groups_of_a[" << groups_of_a.size() << "] = {\n";
  for (std::size_t i = 0; i < groups_of_a.size(); ++i)
    out << "            " << groups_of_a[i]
        << (i + 1 < groups_of_a.size() ? "," : "") << "\n";
  out << "        };\n"
      << "        drvk_term itp = drvk_get_interpolant(env, groups_of_a, "
      << groups_of_a.size() << ");\n"
      << "        assert(!DRVK_ERROR_TERM(itp));\n"
      << "    }\n\n";
  out.flush();
}

// The block keeps its variables local, as for interpolants. The array comes from the library and
// goes back through drvk_free, not free.
void CApiTracer::trace_get_unsat_core() {
  out << "    {\n"
      << "        drvk_term *unsatcore;\n"
      << "        size_t core_size;\n"
      << "        unsatcore = drvk_get_unsat_core(env, &core_size);\n"
      << "        assert(unsatcore != NULL);\n"
      << "        drvk_free(unsatcore);\n"
      << "    }\n\n";
  out.flush();
}

void CApiTracer::trace_get_unsat_assumptions() {
  out << "    {\n"
      << "        drvk_term *unsat_assumptions;\n"
      << "        size_t assumps_size;\n"
      << "        unsat_assumptions = drvk_get_unsat_assumptions(env, "
         "&assumps_size);\n"
      << "        assert(unsat_assumptions != NULL);\n"
      << "        drvk_free(unsat_assumptions);\n"
      << "    }\n\n";
  out.flush();
}

// The work is done by the get_model function that print_header put before main.
void CApiTracer::trace_get_model() {
  out << "    get_model(env);\n\n";
  out.flush();
}

// The term need not have been asserted: do_print_formula first builds whatever part of it the
// program lacks.
void CApiTracer::trace_get_model_value(const Term_* t) {
  do_print_formula(t);
  out << "    val = drvk_get_model_value(env, t" << t->get_id() << ");\n"
      << "    assert(!DRVK_ERROR_TERM(val));\n\n";
  out.flush();
}

}  // namespace drvk
