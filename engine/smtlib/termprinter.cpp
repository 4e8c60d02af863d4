/*
 * Turns a term graph into text in dependency order and leaves the syntax to virtual hooks.
 * print_formula gathers the symbols and types in use into ordered sets, declares them, then has
 * do_print_term write the definitions and return the text for the root. Inside do_print_term, a
 * DefineCache carries each finished text from operands to parents and keeps a shared sub-term from
 * being defined twice. The free-variable and operand tables are refilled by each do_print_term
 * call, so hooks reading them see the latest call only.
 */
#include "engine/smtlib/termprinter.h"

#include <ostream>

#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"

namespace drvk {

// Comparing ids instead of addresses keeps the declaration order independent of memory layout.
bool TermPrinter::sym_ty_lt::operator()(const Symbol* a,
                                        const Symbol* b) const {
  return a->get_id() < b->get_id();
}

bool TermPrinter::sym_ty_lt::operator()(const Type* a, const Type* b) const {
  if (a == b) return false;
  const bool sa = a->is_simple();
  const bool sb = b->is_simple();
  if (sa != sb) return sa;
  if (sa) return a->get_id() < b->get_id();
  const auto& ca = a->get_components();
  const auto& cb = b->get_components();
  if (ca.size() != cb.size()) return ca.size() < cb.size();
  // The first component that differs decides, hence the test in both directions: with simple
  // components of ids (1, 5) and (2, 3), the first pair sorts lower. If all components tie,
  // neither type is less and a TypeSet keeps just one.
  for (std::size_t i = 0; i < ca.size(); ++i) {
    if ((*this)(ca[i], cb[i])) return true;
    if ((*this)(cb[i], ca[i])) return false;
  }
  return false;
}

TermPrinter::TermPrinter(TermManager* mgr, Configuration::Printer* c)
    : manager(mgr), config(c) {}

TermPrinter::~TermPrinter() = default;

namespace {

struct CollectCallback {
  TermManager* mgr;
  TermPrinter::SymbolSet* symbols;
  TermPrinter::TypeSet* types;
  std::vector<const Type*> work;

  int visit(const Term_* t, bool pre) {
    if (!pre) return 2;
    const Symbol* s = t->get_symbol();
    // A symbol met before has already had its output type broken down.
    if (!symbols->insert(s).second) return 2;
    work.push_back(s->get_output_type());
    while (!work.empty()) {
      const Type* ty = work.back();
      work.pop_back();
      // Inserting before decomposing means a type shared by several symbols is taken apart once.
      if (!types->insert(ty).second) continue;
      if (ty->is_simple()) continue;
      std::vector<const Type*> args;
      const Type* result = nullptr;
      if (mgr->is_function_type(ty, &args, &result)) {
        // Last in, first out: push so that the arguments come out in order.
        work.push_back(result);
        for (std::size_t i = args.size(); i-- > 0;) work.push_back(args[i]);
      } else if (ty->get_num_components() == 3 &&
                 ty->get_component(0) == mgr->get_array_base_type()) {
        work.push_back(ty->get_component(2));
        work.push_back(ty->get_component(1));
      } else if (TermPrinter::is_sort_instance(mgr, ty)) {
        // (S T1 ... Tn): the argument sorts are declared on their own.
        for (std::size_t i = ty->get_num_components(); i-- > 1;)
          work.push_back(ty->get_component(i));
      }
    }
    return 2;
  }
};

}  // namespace

bool TermPrinter::is_sort_instance(const TermManager* mgr, const Type* t) {
  // The simple test comes first because the later ones read components. Component 0 is the
  // constructor, so at least one argument must follow it.
  return !t->is_simple() && t->get_num_components() >= 2 &&
         t->get_component(0)->is_simple() &&
         t->get_component(0) != mgr->get_array_base_type() &&
         !mgr->is_function_type(t) && !mgr->is_bv_type(t) &&
         !mgr->is_fp_type(t);
}

void TermPrinter::collect_symbols_and_types(TermManager* mgr, const Term_* t,
                                            SymbolSet& symbols,
                                            TypeSet& types) {
  CollectCallback cb{mgr, &symbols, &types, {}};
  TermVisitor<CollectCallback> v(&cb, true);
  v.visit(t, false);
}

std::string TermPrinter::do_print_term(std::ostream& out, const Term_* t,
                                       DefineCache& cache) {
  free_vars = manager->get_free_variable_map(t);
  operands_.clear();
  // A walk with an explicit stack over the operands each term prints with:
  // children before parents, the last operand's sub-graph first.
  struct Frame {
    const Term_* term;
    bool expanded;
  };
  std::vector<Frame> stack{{t, false}};
  std::vector<const Term_*> ops;
  std::vector<std::string> args;
  std::ostringstream buf;
  std::string label;
  auto cached = [&cache](const Term_* u) {
    return !cache.empty() && cache.find(u) != cache.end();
  };
  while (!stack.empty()) {
    const Term_* u = stack.back().term;
    // A term can be pushed by several parents before it is printed; the later frames end here.
    if (cached(u)) {
      stack.pop_back();
      continue;
    }
    if (!stack.back().expanded) {
      stack.back().expanded = true;
      ops.clear();
      if (get_print_operands(u, ops)) operands_[u] = ops;
      const Term_* const* first = ops.empty() ? u->begin() : ops.data();
      const std::size_t n = ops.empty() ? u->get_arity() : ops.size();
      bool pushed = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (cached(first[i])) continue;
        // For f(a, b) the stack becomes f, a, b, so b is finished first, then a, and f is met
        // again with both cached.
        stack.push_back({first[i], false});
        pushed = true;
      }
      if (pushed) continue;
    }
    stack.pop_back();
    args.clear();
    // Every operand is in the cache by now, so the lookups need no check for a miss.
    if (const std::vector<const Term_*>* o = print_operands(u)) {
      for (const Term_* c : *o) args.push_back(cache.find(c)->second);
    } else {
      for (const Term_* c : *u) args.push_back(cache.find(c)->second);
    }
    label.clear();
    get_define_label(u, label);
    buf.str("");
    // Without a label the whole text is cached and repeated in each parent.
    if (label.empty()) {
      print_term_and_children(buf, u, args);
      cache[u] = buf.str();
      continue;
    }
    static const std::vector<const Symbol*> none;
    auto fv = free_vars.empty() ? free_vars.end() : free_vars.find(u);
    print_label_application(buf, label, u,
                            fv == free_vars.end() ? none : fv->second);
    // Parents get only the label application; the body goes straight to `out`, after the
    // definitions it refers to.
    cache[u] = buf.str();
    print_define_start(out, label, u);
    print_term_and_children(out, u, args);
    print_define_end(out, u);
  }
  return cache.find(t)->second;
}

void TermPrinter::print_formula(std::ostream& out, const Term_* t) {
  SymbolSet symbols;
  TypeSet types;
  collect_symbols_and_types(manager, t, symbols, types);
  print_start(out);
  for (const Type* ty : types) print_type_declaration(out, ty);
  for (const Symbol* s : symbols) print_symbol_declaration(out, s);
  print_define_section_start(out);
  DefineCache cache;
  // This call writes definitions to `out` as it runs, so the result is held back until that
  // section is closed.
  const std::string text = do_print_term(out, t, cache);
  print_define_section_end(out);
  print_formula_term(out, text, t);
  print_end(out);
}

}  // namespace drvk
