/*
 * Turns the callbacks of an SMT-LIB 2 grammar into sorts, terms and assertions held by a term
 * manager. A reading creates a scanner, runs the grammar until the input ends or an exit command
 * is seen, and collects the asserted formulas for the entry points to return. Term building and
 * name lookup go to the owned term parser; sorts are resolved here. Sorts with parameters are
 * stored as templates over placeholder sorts named 1, 2 and so on, and filled in at each use.
 * Names and annotations outlive a reading, so a failing command has its own withdrawn before the
 * error leaves.
 */
#include "engine/smtlib/smtlib2parser.h"

#include <istream>

#include "engine/smtlib/smtlibtermparser.h"
#include "engine/terms/sort.h"
#include "engine/terms/termmanager.h"

namespace drvk {

namespace {

// Largest arity of a declared sort and largest sort index: beyond these a
// script cannot be meant seriously, and building them would exhaust memory.
constexpr std::uint64_t kMaxSortArity = 1u << 16;
constexpr std::uint64_t kMaxSortIndex = 0x7fffffffu;

// Releases the scanner of a reading however the reading ends.
struct ScannerGuard {
  // A reference to the parser's own scanner member, so the reset in the destructor also tells the
  // parser that no scanner is left to free.
  drvk_smtlib2_scanner_t& handle;
  ~ScannerGuard() {
    if (handle != nullptr) drvk_smtlib2_parser_lex_destroy(handle);
    handle = nullptr;
  }
};

}  // namespace

// A null `a` counts as id 0, and a null `b` gives false whatever `a` is. Two nulls therefore
// compare as equal, which keeps the order strict enough for sorting.
bool term_lt(const Term_* a, const Term_* b) {
  if (b == nullptr) return false;
  return (a == nullptr ? 0 : a->get_id()) < b->get_id();
}

SmtLib2Parser::SmtLib2Parser(TermManager* m, bool keep_named)
    : mgr(m),
      term_parser(new SmtLibTermParser(m, false)),
      keep_named_terms(keep_named) {
  // Runs last because it asks `mgr` for the types it enters in the table.
  init_builtin_sorts();
}

SmtLib2Parser::~SmtLib2Parser() {
  // The guard in parse_list sets `scanner` back to null when a reading ends, so this test prevents
  // a second release. The term parser is owned and freed here; the term manager is not.
  if (scanner != nullptr) drvk_smtlib2_parser_lex_destroy(scanner);
  delete term_parser;
}

// Fills the table that make_sort consults first. Floating-point widths are given as exponent and
// stored significand, without the hidden bit: Float32 is (_ FloatingPoint 8 24) in SMT-LIB and
// becomes (8, 23) here.
void SmtLib2Parser::init_builtin_sorts() {
  builtin_sorts.insert({"Bool", mgr->get_bool_type()});
  builtin_sorts.insert({"Int", mgr->get_int_type()});
  builtin_sorts.insert({"Real", mgr->get_real_type()});
  builtin_sorts.insert({"RoundingMode", mgr->get_fprounding_type()});
  builtin_sorts.insert({"Float16", mgr->get_fp_type(5, 10)});
  builtin_sorts.insert({"Float32", mgr->get_fp_type(8, 23)});
  builtin_sorts.insert({"Float64", mgr->get_fp_type(11, 52)});
  builtin_sorts.insert({"Float128", mgr->get_fp_type(15, 112)});
}

const SmtLib2Parser::TermList& SmtLib2Parser::parse_list(std::istream& in) {
  // Only the assertions start afresh. Named terms stay, so parse_named also returns names
  // introduced by earlier readings on the same parser. The returned list is the member itself and
  // is overwritten by the next reading.
  parsed_terms.clear();
  ScannerContext ctx;
  ctx.stream = &in;
  drvk_smtlib2_scanner_t s = nullptr;
  if (drvk_smtlib2_parser_lex_init(&s) != 0) {
    throw Exception("cannot create the SMT-LIB 2 scanner", true);
  }
  scanner = s;
  // Declared outside the try block so that the scanner is still alive when the handler below asks
  // it for the line number.
  ScannerGuard guard{scanner};
  drvk_smtlib2_parser_set_extra(&ctx, scanner);
  // An exit command in an earlier script must not stop this one before its first command.
  exit_seen = false;
  try {
    while (!ctx.at_end && !exit_seen) {
      // Both lists describe a single command, so they are emptied before each run of the grammar.
      created_sorts_.clear();
      annotated_.clear();
      // A command that fails gives no names and no annotations: a refused
      // (! t :named n) leaves n free.
      const std::size_t names = names_.size();
      const std::size_t named = named_terms.size();
      try {
        drvk_smtlib2_parser_parse(scanner, this);
      } catch (...) {
        // Names are appended in order, so those beyond the saved length are exactly the ones this
        // command introduced. Each is unbound before it is dropped from the list.
        while (names_.size() > names) {
          term_parser->undefine_binding(names_.back());
          names_.pop_back();
        }
        named_terms.erase(named_terms.begin() + named, named_terms.end());
        // Goes backwards because one command may annotate the same term twice. With recorded
        // lengths 0 and then 2, the list is first cut to 2 and then erased; going forwards would
        // erase it and then recreate it with two empty pairs.
        for (auto it = annotated_.rbegin(); it != annotated_.rend(); ++it) {
          if (it->second == 0)
            annotations.erase(it->first);
          else
            annotations[it->first].resize(it->second);
        }
        annotated_.clear();
        throw;
      }
    }
  } catch (Exception& e) {
    // Every error of a reading names its line.
    e.msg_stream() << " (line: " << drvk_smtlib2_parser_get_lineno(scanner)
                   << ")";
    throw;
  }
  return parsed_terms;
}

const Term_* SmtLib2Parser::parse(std::istream& in) {
  const TermList& l = parse_list(in);
  // A single assertion is returned unchanged, without a conjunction around it. An empty list skips
  // the loop below and yields true.
  if (l.size() == 1) return l[0];
  const Term_* r = mgr->get_true_term();
  for (const Term_* t : l) r = mgr->make_and(r, t);
  return r;
}

const std::vector<SmtLib2Parser::NamedTerm>& SmtLib2Parser::parse_named(
    std::istream& in) {
  parse_list(in);
  return named_terms;
}

void SmtLib2Parser::raise(const std::string& msg) {
  throw Exception(msg, true);
}

void SmtLib2Parser::unsupported(const std::string& command) {
  raise("unsupported command: " + command);
}

void SmtLib2Parser::handle_error(const char* message) {
  throw ParserInterface::error(message);
}

// ---- Commands ----

void SmtLib2Parser::set_logic(const std::string& name) {
  // The logic can be set once in the lifetime of the parser, not once per reading: the flag is
  // cleared here and parse_list does not restore it.
  if (!logic_settable) raise("set-logic is invalid at this point");
  logic_settable = false;
  logic = name;
}

void SmtLib2Parser::declare_function(const std::string& name,
                                     const Type* sort) {
  if (term_parser->is_builtin(name)) {
    raise("`" + name + "' is a built-in function");
  }
  // A name bound by define-fun or by :named cannot be declared afterwards. Both tests come before
  // the symbol is made, so a refused declaration leaves nothing in the term manager.
  if (term_parser->get_binding(name) != nullptr) {
    raise("`" + name + "' is already defined");
  }
  mgr->make_symbol(name, sort);
}

void SmtLib2Parser::define_function(const std::string& name, const Type* sort,
                                    const Term_* body) {
  // The body may have a subtype of the declared sort, not only the sort itself. The test comes
  // before the binding, so a mismatch leaves the name undefined.
  if (!mgr->is_subtype(body->get_type(), sort)) {
    raise("the body of `" + name + "' does not have its declared sort " +
          sort->to_str());
  }
  term_parser->define_binding(name, body);
}

void SmtLib2Parser::define_function(const std::string& name,
                                    const TermList& params, const Type* sort,
                                    const Term_* body) {
  // A definition without parameters is a plain name for its body, so it takes the simpler
  // overload.
  if (params.empty()) {
    define_function(name, sort, body);
    return;
  }
  if (!mgr->is_subtype(body->get_type(), sort)) {
    raise("the body of `" + name + "' does not have its declared sort " +
          sort->to_str());
  }
  term_parser->define_binding(name, params, body);
}

void SmtLib2Parser::push(int) { unsupported("push"); }
void SmtLib2Parser::pop(int) { unsupported("pop"); }

void SmtLib2Parser::assert_formula(const Term_* t) {
  // Types are compared by pointer, which relies on the manager handing out one object for the
  // Boolean type.
  if (t->get_type() != mgr->get_bool_type()) {
    raise("assert of a term that is not Boolean");
  }
  parsed_terms.push_back(t);
}

void SmtLib2Parser::reset_assertions() {
  // Retracts the assertions and the names given so far; declarations and
  // definitions stay.
  parsed_terms.clear();
  // Unbinding each name lets a later :named use it again. This must come before the list is
  // cleared, as the list is the only record of which bindings came from :named.
  for (const std::string& n : names_) term_parser->undefine_binding(n);
  names_.clear();
  named_terms.clear();
  annotations.clear();
}

void SmtLib2Parser::generic_command(const std::string& name) {
  unsupported(name);
}

void SmtLib2Parser::generic_command(const std::string& name, const TextList&) {
  unsupported(name);
}

void SmtLib2Parser::internal_set_parsed_terms(const TermList& terms) {
  parsed_terms = terms;
}

void SmtLib2Parser::push_minimize(const Term_*, const opt::OptAttributes&) {
  unsupported("minimize");
}
void SmtLib2Parser::push_maximize(const Term_*, const opt::OptAttributes&) {
  unsupported("maximize");
}
void SmtLib2Parser::push_minmax(const TermList&, const opt::OptAttributes&) {
  unsupported("minmax");
}
void SmtLib2Parser::push_maxmin(const TermList&, const opt::OptAttributes&) {
  unsupported("maxmin");
}
void SmtLib2Parser::assert_soft_formula(const Term_*,
                                        const opt::OptAttributes&) {
  unsupported("assert-soft");
}
void SmtLib2Parser::get_objectives() { unsupported("get-objectives"); }
void SmtLib2Parser::load_objective_model(const std::string&) {
  unsupported("load-objective-model");
}

// ---- Terms ----

void SmtLib2Parser::push_let_namespace(bool f) {
  term_parser->push_let_namespace(f);
}
void SmtLib2Parser::pop_let_namespace(bool f) {
  term_parser->pop_let_namespace(f);
}
void SmtLib2Parser::define_let_binding(const std::string& name, const Term_* t,
                                       bool f) {
  term_parser->define_let_binding(name, t, f);
}
void SmtLib2Parser::push_bound_variable(const std::string& name,
                                        const Term_* v) {
  term_parser->push_bound_variable(name, v);
}
void SmtLib2Parser::pop_bound_variables(std::uint32_t n) {
  term_parser->pop_bound_variables(n);
}

const Term_* SmtLib2Parser::make_term(const std::string& name,
                                      const Type* sort) {
  // The shorter overloads pass emptied scratch lists for whatever the caller left out, so that
  // they all end in the four-argument form below without building new lists.
  index_scratch.clear();
  arg_scratch.clear();
  return make_term(name, sort, index_scratch, arg_scratch);
}

const Term_* SmtLib2Parser::make_term(const std::string& name, const Type* sort,
                                      const IndexList& indices) {
  arg_scratch.clear();
  return make_term(name, sort, indices, arg_scratch);
}

const Term_* SmtLib2Parser::make_term(const std::string& name, const Type* sort,
                                      const TermList& args) {
  index_scratch.clear();
  return make_term(name, sort, index_scratch, args);
}

const Term_* SmtLib2Parser::make_term(const std::string& name, const Type* sort,
                                      const IndexList& indices,
                                      const TermList& args) {
  return term_parser->make_term(name, sort, indices, args);
}

const Term_* SmtLib2Parser::make_number_term(const std::string& text) {
  return term_parser->make_number_term(text, 10);
}

const Term_* SmtLib2Parser::make_number_term(const std::string& digits,
                                             std::uint64_t width,
                                             std::uint32_t base) {
  return term_parser->make_number_term(digits, width, base);
}

const Term_* SmtLib2Parser::make_fresh_variable(const Type* sort) {
  return term_parser->make_fresh_variable(sort);
}

const Term_* SmtLib2Parser::make_named_variable(const std::string& name,
                                                const Type* sort) {
  return term_parser->make_named_variable(name, sort);
}

// Builds one nested quantifier per variable, from the last to the first. For variables x, y and
// body b the result is (forall x (forall y b)), so the first variable ends up outermost. With no
// variables the body is returned as it is.
const Term_* SmtLib2Parser::make_quantifier_term(const char* name,
                                                 const TermList& vars,
                                                 const Term_* body) {
  const Term_* r = body;
  for (std::size_t i = vars.size(); i-- > 0;) {
    arg_scratch.clear();
    arg_scratch.push_back(vars[i]);
    arg_scratch.push_back(r);
    TermList args(arg_scratch);
    r = make_term(name, mgr->get_bool_type(), args);
  }
  // Takes the variables out of scope once the term is built. The count must match what was pushed
  // through push_bound_variable, or the bindings of an enclosing quantifier would be disturbed.
  if (!vars.empty())
    pop_bound_variables(static_cast<std::uint32_t>(vars.size()));
  return r;
}

const Term_* SmtLib2Parser::make_forall_term(const TermList& vars,
                                             const Term_* body) {
  return make_quantifier_term("forall", vars, body);
}

const Term_* SmtLib2Parser::make_exists_term(const TermList& vars,
                                             const Term_* body) {
  return make_quantifier_term("exists", vars, body);
}

// ---- Names and annotations ----

void SmtLib2Parser::annotate_term(const Term_* t, const AttributeList& attrs) {
  for (const auto& a : attrs) {
    if (a.first != ":named") continue;
    const std::string n = a.second;
    const Term_* bound = term_parser->get_binding(n);
    if (bound == nullptr) {
      term_parser->define_binding(n, t);
      names_.push_back(n);
      if (keep_named_terms) named_terms.push_back({n, t});
    } else if (bound != t) {
      raise("name `" + n + "' already used");
    }
  }
  auto& list = annotations[t];
  // The length has to be noted before the new pairs are added, since it is what parse_list cuts
  // the list back to.
  annotated_.emplace_back(t, list.size());
  list.insert(list.end(), attrs.begin(), attrs.end());
}

void SmtLib2Parser::get_annotated_terms(TermList& out) const {
  out.clear();
  out.reserve(annotations.size());
  for (const auto& e : annotations) out.push_back(e.first);
  // The hash map yields its keys in no useful order; sorting by id makes the result repeatable.
  sortimpl::sort(out.data(), out.size(), term_lt);
}

// The result points into the annotation map, so it does not survive reset_assertions, which
// empties that map.
const SmtLib2AbstractParser::AttributeList* SmtLib2Parser::get_annotations(
    const Term_* t) const {
  if (annotations.empty()) return nullptr;
  auto it = annotations.find(t);
  return it == annotations.end() ? nullptr : &it->second;
}

// ---- Sorts ----

const Type* SmtLib2Parser::placeholder(std::size_t i, bool create) {
  name_stream.str("");
  name_stream << i;
  return mgr->get_simple_type(name_stream.str(), !create);
}

// The order of lookup decides which sort wins: a built-in name hides a user's definition, and a
// definition hides a simple sort of the same name. That last case occurs for define-sort without
// parameters, which stores its body with arity 0.
const Type* SmtLib2Parser::make_sort(const std::string& name) {
  if (!builtin_sorts.empty()) {
    auto b = builtin_sorts.find(name);
    if (b != builtin_sorts.end()) return b->second;
  }
  if (!parametric_sorts.empty()) {
    auto p = parametric_sorts.find(name);
    if (p != parametric_sorts.end()) {
      if (p->second.arity != 0) {
        raise("wrong number of parameters for sort " + name);
      }
      return p->second.type;
    }
  }
  if (const Type* t = mgr->get_simple_type(name, true)) return t;
  raise("undeclared sort " + name);
}

const Type* SmtLib2Parser::make_sort(
    const std::string& name, const std::vector<std::uint64_t>& indices) {
  auto bad_index = [&]() {
    std::ostringstream m;
    m << "index out of range in sort (_ " << name;
    for (std::uint64_t i : indices) m << ' ' << i;
    m << ")";
    raise(m.str());
  };
  // The width must lie between 1 and 2147483647. Other names and other index counts fall through
  // to the error at the end.
  if (name == "BitVec" && indices.size() == 1) {
    if (indices[0] < 1 || indices[0] > kMaxSortIndex) bad_index();
    return mgr->get_bv_type(indices[0]);
  }
  if (name == "FloatingPoint" && indices.size() == 2) {
    // The second index counts the hidden bit and has to be at least 1, or the subtraction below
    // would wrap around. (_ FloatingPoint 5 11) gives widths 5 and 10, the same as Float16.
    if (indices[0] > kMaxSortIndex || indices[1] < 1 ||
        indices[1] > kMaxSortIndex) {
      bad_index();
    }
    return mgr->get_fp_type(indices[0], indices[1] - 1);
  }
  std::ostringstream m;
  m << "Unknown indexed sort " << name;
  for (std::uint64_t i : indices) m << ' ' << i;
  raise(m.str());
}

const Type* SmtLib2Parser::make_parametric_sort(const std::string& name,
                                                const TypeList& sorts) {
  if (sorts.empty()) raise("parse error");
  if (name == "Array") {
    if (sorts.size() != 2) raise("wrong number of parameters for sort Array");
    return mgr->get_array_type(sorts[0], sorts[1]);
  }
  auto p = parametric_sorts.empty() ? parametric_sorts.end()
                                    : parametric_sorts.find(name);
  if (p == parametric_sorts.end()) {
    raise("sort " + name + " is not parametric");
  }
  if (p->second.arity != sorts.size()) {
    raise("wrong number of parameters for sort " + name);
  }
  // The template is instantiated by replacing placeholder i + 1 with the i-th argument. For a sort
  // Pair of arity 2, (Pair Int Real) maps 1 to Int and 2 to Real.
  const ParametricType pt = p->second;
  ParametricType::TypeMap map;
  for (std::size_t i = 0; i < sorts.size(); ++i) {
    const Type* ph = placeholder(i + 1, false);
    // A placeholder that does not exist cannot occur in the template, so there is nothing to
    // replace.
    if (ph != nullptr) map[ph] = sorts[i];
  }
  return pt.instantiate(map);
}

const Type* SmtLib2Parser::make_function_sort(const TypeList& sorts) {
  if (sorts.empty()) raise("parse error");
  // A function without arguments has just its result sort. Otherwise the last entry is the result:
  // Int, Int, Bool becomes a function from two Ints to Bool.
  if (sorts.size() == 1) return sorts[0];
  TypeList args(sorts.begin(), sorts.end() - 1);
  return mgr->get_function_type(args, sorts.back());
}

void SmtLib2Parser::declare_sort(const std::string& name, std::uint64_t arity) {
  // Only a sort that did not exist before is recorded as created, because define_sort may free
  // what is recorded. Declaring an existing simple sort again changes nothing.
  if (arity == 0) {
    if (mgr->get_simple_type(name, true) == nullptr) {
      created_sorts_.push_back(mgr->get_simple_type(name, false));
    }
    return;
  }
  if (arity > kMaxSortArity) {
    raise("too many parameters for sort " + name);
  }
  // The template is a compound sort made of the name followed by its placeholders, so Pair with
  // arity 2 is stored as (Pair 1 2).
  TypeList comps;
  comps.push_back(mgr->get_simple_type(name, false));
  for (std::uint64_t i = 1; i <= arity; ++i) {
    comps.push_back(placeholder(i, true));
  }
  parametric_sorts[name] = ParametricType(mgr, mgr->get_compound_type(comps),
                                          static_cast<std::size_t>(arity));
}

void SmtLib2Parser::define_sort(const std::string& name, const TypeList& params,
                                const Type* body) {
  mgr->get_simple_type(name, false);
  if (params.empty()) {
    parametric_sorts[name] = ParametricType(mgr, body, 0);
    return;
  }
  // Rewrites the body from the parameter sorts to placeholders. With parameters X and Y, a body
  // (Array X Y) is stored as (Array 1 2), so the stored sort no longer depends on X or Y, and they
  // can be released below.
  ParametricType::TypeMap map;
  for (std::size_t i = 0; i < params.size(); ++i) {
    map[params[i]] = placeholder(i + 1, true);
  }
  const Type* t = ParametricType(mgr, body, params.size()).instantiate(map);
  parametric_sorts[name] = ParametricType(mgr, t, params.size());
  // Release the parameter sorts this command created (never a placeholder,
  // which a parameter named by a numeral would be).
  for (const Type* c : created_sorts_) {
    if (map.find(c) == map.end()) continue;
    bool is_placeholder = false;
    for (const auto& e : map) is_placeholder |= (e.second == c);
    if (!is_placeholder) mgr->free_type(c);
  }
  created_sorts_.clear();
}

// Replaces sorts according to `map`, working from the components up with an explicit stack, so
// deeply nested sorts do not use up the call stack. Replacements are not searched again, so the
// mapping applies to every parameter at once: swapping two sorts works.
const Type* SmtLib2AbstractParser::ParametricType::instantiate(
    const TypeMap& map) const {
  TypeMap memo(map);
  std::vector<const Type*> stack{type};
  std::vector<const Type*> comps;
  while (!stack.empty()) {
    const Type* t = stack.back();
    // A component that occurs twice, as in (Array X X), is pushed twice; the second copy is
    // dropped here because its image is already known.
    if (memo.find(t) != memo.end()) {
      stack.pop_back();
      continue;
    }
    if (t->is_simple()) {
      memo[t] = t;
      stack.pop_back();
      continue;
    }
    const bool fun = mgr->is_function_type(t);
    // For a function sort, component 0 is skipped because get_function_type builds the sort from
    // arguments and result alone. A compound sort keeps its component 0, which has to be passed
    // back.
    const std::size_t first = fun ? 1 : 0;
    comps.clear();
    bool pushed = false;
    for (std::size_t i = first; i < t->get_num_components(); ++i) {
      const Type* c = t->get_component(i);
      auto it = memo.find(c);
      if (it != memo.end()) {
        comps.push_back(it->second);
      } else {
        stack.push_back(c);
        pushed = true;
      }
    }
    // Some components have no image yet. The sort stays on the stack below them and is visited
    // again once they are done, when `comps` is collected anew.
    if (pushed) continue;
    stack.pop_back();
    const Type* image;
    if (fun) {
      TypeList args(comps.begin(), comps.end() - 1);
      image = mgr->get_function_type(args, comps.back());
    } else {
      image = mgr->get_compound_type(comps);
    }
    memo[t] = image;
  }
  return memo.find(type)->second;
}

}  // namespace drvk
