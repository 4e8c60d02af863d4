#pragma once

#include <iosfwd>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {

class Symbol;
class Term_;
class TermManager;
class Type;

// The base of the engine's term printers. A formula prints in three
// sections: declarations of the types and symbols it uses, one definition
// per sub-term the concrete printer labels (children before parents, the
// last child's sub-graph first), and the formula with each labelled
// sub-term replaced by its label. The syntax comes from the hooks.
class TermPrinter {
 public:
  // A term the target syntax cannot express.
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // Symbols by id; simple types by number before compound types, which
  // order by component count and then component by component.
  struct sym_ty_lt {
    bool operator()(const Symbol* a, const Symbol* b) const;
    bool operator()(const Type* a, const Type* b) const;
  };
  using SymbolSet = std::set<const Symbol*, sym_ty_lt>;
  using TypeSet = std::set<const Type*, sym_ty_lt>;
  // From a printed term to the text that stands for it in its parents.
  using DefineCache = hsh::HashMap<const Term_*, std::string>;
  using FreeVarMap = hsh::HashMap<const Term_*, std::vector<const Symbol*>>;
  using FreeVarSetMap = hsh::HashMap<const Term_*, hsh::HashSet<const Symbol*>>;

  TermPrinter(TermManager* mgr, Configuration::Printer* config);
  virtual ~TermPrinter();
  TermPrinter(const TermPrinter&) = delete;
  TermPrinter& operator=(const TermPrinter&) = delete;

  virtual void print_type_declaration(std::ostream& out, const Type* t) = 0;
  virtual void print_symbol_declaration(std::ostream& out, const Symbol* s) = 0;
  virtual void print_single_term(std::ostream& out, const Term_* t,
                                 bool line_breaks) = 0;
  // Sets `label` to the name `t` is defined under; empty prints in place.
  virtual void get_define_label(const Term_* t, std::string& label) = 0;
  virtual void print_label_application(
      std::ostream& out, const std::string& label, const Term_* t,
      const std::vector<const Symbol*>& vars) = 0;
  virtual void print_term_and_children(
      std::ostream& out, const Term_* t,
      const std::vector<std::string>& args) = 0;
  virtual void print_define_section_start(std::ostream&) {}
  virtual void print_define_section_end(std::ostream&) {}
  virtual void print_define_start(std::ostream& out, const std::string& label,
                                  const Term_* t) = 0;
  virtual void print_define_end(std::ostream& out, const Term_* t) = 0;
  virtual void print_start(std::ostream&) {}
  virtual void print_end(std::ostream&) {}
  virtual void print_formula_term(std::ostream& out, const std::string& text,
                                  const Term_* t) = 0;
  // Sets `ops` and answers true when `t` prints as one application over
  // `ops` instead of over its children (an operator that the terms
  // express by expansion, read back as the same expansion).
  virtual bool get_print_operands(const Term_*, std::vector<const Term_*>&) {
    return false;
  }

  void print_term(std::ostream& out, const Term_* t, bool line_breaks) {
    print_single_term(out, t, line_breaks);
  }
  void print_formula(std::ostream& out, const Term_* t);
  // Writes the definitions of the sub-terms of `t` not yet in `cache` and
  // returns the text that stands for `t`.
  std::string do_print_term(std::ostream& out, const Term_* t,
                            DefineCache& cache);
  // An instance of a declared sort constructor, (S T1 ... Tn): a compound
  // sort that is no function, array, bit-vector or floating-point sort.
  static bool is_sort_instance(const TermManager* mgr, const Type* t);
  static void collect_symbols_and_types(TermManager* mgr, const Term_* t,
                                        SymbolSet& symbols, TypeSet& types);

 protected:
  // The operands `t` prints over in the current do_print_term, or null
  // when it prints over its children.
  const std::vector<const Term_*>* print_operands(const Term_* t) const {
    if (operands_.empty()) return nullptr;
    auto it = operands_.find(t);
    return it == operands_.end() ? nullptr : &it->second;
  }

  TermManager* manager;
  Configuration::Printer* config;
  FreeVarMap free_vars;
  FreeVarSetMap free_var_sets;

 private:
  hsh::HashMap<const Term_*, std::vector<const Term_*>> operands_;
};

}  // namespace drvk
