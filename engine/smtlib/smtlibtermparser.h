#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/smtlib/parserinterface.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/numbers.h"

namespace drvk {

class TermManager;
class Term_;
class Type;

// Turns the symbols, applications and numerals of both SMT-LIB dialects into
// terms of a term manager. A name is resolved, in this order, against let
// bindings, global definitions, quantifier-bound variables, declared symbols
// and the built-in operators. Owns the operator handlers and the copies of
// the names it binds; every term belongs to the term manager.
class SmtLibTermParser {
 public:
  using TermList = std::vector<const Term_*>;
  using IndexList = std::vector<QNumber>;

  // A built-in operator: checks its arguments and indices and builds the
  // term. A handler overrides one of the two operations; the other answers
  // null, which the parser reports as an unknown symbol.
  class SymbolHandler {
   public:
    virtual ~SymbolHandler() = default;
    virtual const Term_* operator()(TermManager& mgr, const std::string& name,
                                    const Type* type,
                                    const TermList& args) const;
    virtual const Term_* operator()(TermManager& mgr, const std::string& name,
                                    const Type* type, const IndexList& indices,
                                    const TermList& args) const;

    // "ERROR: <op> takes exactly|at least <n> arguments (<k> given)".
    void check_arity(const char* op, std::size_t count, const TermList& args,
                     bool exact) const;
    // "ERROR: <op> takes exactly <n> index arguments (<k> given)".
    void check_idx_arity(const char* op, std::size_t count,
                         const IndexList& indices) const;
    // The index at `pos` as an int; it must fit a signed 32-bit integer.
    int check_idx_int(const char* op, const IndexList& indices,
                      std::size_t pos) const;
  };

  struct StrEq {
    bool operator()(const char* a, const char* b) const {
      return std::strcmp(a, b) == 0;
    }
  };
  // Keys compared by identity: the key string of a definition entry.
  struct TermParams_hash_eq {
    std::size_t operator()(const char* s) const {
      return reinterpret_cast<std::uintptr_t>(s) >> 3;
    }
    bool operator()(const char* a, const char* b) const { return a == b; }
  };

  SmtLibTermParser(TermManager* mgr, bool smtlib1);
  ~SmtLibTermParser();
  SmtLibTermParser(const SmtLibTermParser&) = delete;
  SmtLibTermParser& operator=(const SmtLibTermParser&) = delete;

  // Resolves `name` (see the class comment); never null. `type` is the sort
  // an "as" qualification asks for, or null.
  const Term_* make_term(const std::string& name, const Type* type,
                         const IndexList& indices, const TermList& args);
  // A numeral or rational constant; base 10 only.
  const Term_* make_number_term(const std::string& text, unsigned base);
  // A bit-vector constant from digits in base 2, 10 or 16, exact at any
  // length; the term manager checks that the value fits `width`.
  const Term_* make_number_term(const std::string& digits, std::size_t width,
                                unsigned base);

  // The expansion of (distinct a1 ... an), n at least 2: the conjunction of
  // the negated equalities (equivalences over Bool) of all pairs i < j in
  // order, nested to the left.
  static const Term_* make_distinct(TermManager& mgr, const TermList& args);

  void push_let_namespace(bool flag);
  // Binds `name` in the innermost namespace, hiding a declared symbol, a
  // definition or an outer binding of that name; two binders of one
  // namespace must differ. The flag is not read.
  void define_let_binding(const std::string& name, const Term_* term,
                          bool relaxed);
  // Closes the innermost namespace; with `recycle`, this parser's fresh
  // variables bound in it return to the pool.
  void pop_let_namespace(bool recycle);

  void define_binding(const std::string& name, const Term_* term);
  void define_binding(const std::string& name, const TermList& params,
                      const Term_* term);
  void undefine_binding(const std::string& name);
  const Term_* get_binding(const std::string& name) const {
    return do_get_binding(name, nullptr);
  }
  // As get_binding; `params` (when given) receives the definition's
  // parameter list, or null.
  const Term_* do_get_binding(const std::string& name,
                              const TermList** params) const;

  void push_bound_variable(const std::string& name, const Term_* var);
  void pop_bound_variables(std::size_t count);
  const Term_* get_bound_variable(const std::string& name) const;

  // A variable for a function parameter, reused from the pool when one of
  // that type is free.
  const Term_* make_fresh_variable(const Type* type);
  const Term_* make_named_variable(const std::string& name, const Type* type);

  bool is_builtin(const std::string& name) const;
  // Appends every term this parser still refers to.
  void collect_terms_to_keep(TermList& out) const;
  [[noreturn]] static void raise_error(const std::string& msg);

  TermManager* get_manager() const { return mgr; }

 private:
  void init_symbol_handlers(bool smtlib1);
  void add_handler(const char* name, SymbolHandler* h);
  [[noreturn]] void already_defined(const std::string& name) const;

  using CStrTermMap =
      hsh::HashMap<const char*, const Term_*, hsh::hash<const char*>, StrEq>;
  // A let binding: the term and the depth of the namespace that holds it.
  using LetStack = std::vector<std::pair<const Term_*, std::size_t>>;
  using CStrStackMap =
      hsh::HashMap<const char*, LetStack, hsh::hash<const char*>, StrEq>;
  using ParamMap = hsh::HashMap<const char*, TermList, TermParams_hash_eq,
                                TermParams_hash_eq>;

  TermManager* mgr;
  hsh::HashMap<std::string, SymbolHandler*> handlers;
  CStrStackMap let_bindings;
  std::vector<char*> let_namespaces;
  std::size_t open_namespaces_ = 0;
  CStrTermMap definitions;
  ParamMap definition_params;
  hsh::HashSet<const Term_*> fresh_vars;
  TermList fresh_var_pool;
  hsh::HashMap<const Term_*, const Term_*> subst_cache;
  std::string bv_digits;
  std::vector<std::pair<std::string, const Term_*>> bound_vars;
  std::vector<bool> subst_marks_;
  // The results of the latest two make_term and make_number_term calls,
  // null for one that made no integer numeral: (/ n d) over two integer
  // numerals reads as the rational constant, the form the printers write
  // a constant in.
  const Term_* recent_numerals_[2] = {nullptr, nullptr};
  void note_numeral(const Term_* t) {
    recent_numerals_[0] = recent_numerals_[1];
    recent_numerals_[1] = t;
  }
};

}  // namespace drvk
