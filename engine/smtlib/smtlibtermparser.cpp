/*
 * Resolves names and numerals to terms while keeping the scopes they are looked up in. make_term
 * does the lookup, and the define, push and pop methods fill and empty the tables it reads. Names
 * are stored as heap copies: let_namespaces owns those of let bindings, definitions owns those of
 * global ones, and the maps merely point at them, so an entry must leave its map before its key is
 * freed. make_number_term and make_term also share a two-slot record of recent numerals, which
 * lets a quotient of two integer numerals become a single constant.
 */
#include "engine/smtlib/smtlibtermparser.h"

#include <cstdlib>

#include "engine/terms/termmanager.h"

namespace drvk {

namespace {

// The copy is released with std::free, so it must come from the malloc family, not from new. The
// extra byte holds the terminator.
char* copy_name(const std::string& name) {
  char* p = xmalloc<char>(name.size() + 1);
  std::memcpy(p, name.c_str(), name.size() + 1);
  return p;
}

}  // namespace

SmtLibTermParser::SmtLibTermParser(TermManager* m, bool smtlib1) : mgr(m) {
  init_symbol_handlers(smtlib1);
  const Term_* bit0 = mgr->make_bv_number(0, 1);
  const Term_* bit1 = mgr->make_bv_number(1, 1);
  const Term_* rne = mgr->make_fprounding_even();
  const Term_* rtz = mgr->make_fprounding_zero();
  const Term_* rtp = mgr->make_fprounding_plus_inf();
  const Term_* rtn = mgr->make_fprounding_minus_inf();
  const Term_* pi = mgr->make_pi();
  const TermList none;
  // The bindings go through the overload with a parameter list, so each name also gets an empty
  // entry in definition_params, and make_term expands it through substitute.
  if (smtlib1) {
    define_binding("bit0", none, bit0);
    define_binding("bit1", none, bit1);
  } else {
    define_binding("roundNearestTiesToEven", none, rne);
    define_binding("RNE", none, rne);
    define_binding("roundTowardZero", none, rtz);
    define_binding("RTZ", none, rtz);
    define_binding("roundTowardPositive", none, rtp);
    define_binding("RTP", none, rtp);
    define_binding("roundTowardNegative", none, rtn);
    define_binding("RTN", none, rtn);
    define_binding("pi", none, pi);
  }
}

SmtLibTermParser::~SmtLibTermParser() {
  for (auto& e : handlers) delete e.second;
  // let_namespaces also holds null namespace markers, which std::free accepts. definition_params
  // shares its keys with definitions, so those strings are freed just once, in the next loop.
  for (char* p : let_namespaces) std::free(p);
  for (auto& e : definitions) std::free(const_cast<char*>(e.first));
}

// Takes ownership of the handler and deletes one it replaces. The destructor deletes per entry, so
// each name needs a handler object of its own.
void SmtLibTermParser::add_handler(const char* name, SymbolHandler* h) {
  auto it = handlers.find(name);
  if (it != handlers.end()) {
    delete it->second;
    it->second = h;
  } else {
    handlers.insert({name, h});
  }
}

void SmtLibTermParser::raise_error(const std::string& msg) {
  throw ParserInterface::error(msg);
}

void SmtLibTermParser::already_defined(const std::string& name) const {
  raise_error("symbol `" + name + "' already defined");
}

const Term_* SmtLibTermParser::make_term(const std::string& name,
                                         const Type* type,
                                         const IndexList& indices,
                                         const TermList& args) {
  // The comparison with recent_numerals_ is by pointer and must precede note_numeral, which shifts
  // the slots. For (/ 1 3) the slots hold 1 and 3 and match the arguments, giving the constant
  // 1/3. In (/ (/ 1 2) 3) the inner call has left a null in the first slot, so the outer division
  // is built as an ordinary application. A zero denominator also takes the ordinary route.
  const bool quotient =
      args.size() == 2 && type == nullptr && indices.empty() && name == "/" &&
      args[0] == recent_numerals_[0] && args[1] == recent_numerals_[1];
  note_numeral(nullptr);
  QNumber n, d;
  if (quotient && mgr->is_number(args[0]->get_symbol(), &n) &&
      mgr->is_number(args[1]->get_symbol(), &d) && d.sign() != 0) {
    return mgr->make_number(n / d);
  }
  // An indexed name is resolved here completely: it returns or raises, so bindings and declared
  // symbols are not consulted for it.
  if (!indices.empty()) {
    if (!handlers.empty()) {
      auto it = handlers.find(name);
      if (it != handlers.end()) {
        const Term_* t = (*it->second)(*mgr, name, type, indices, args);
        if (t == nullptr) raise_error("unknown indexed symbol: " + name);
        return t;
      }
    }
    // (_ bv5 8) arrives as name "bv5" with the single index 8; the digits after "bv" become a
    // decimal constant of width 8. The width must lie between 1 and 2^31 - 1.
    if (args.empty() && indices.size() == 1 && name.size() >= 2 &&
        name[0] == 'b' && name[1] == 'v') {
      const QNumber& w = indices[0];
      if (w.is_integer() && w.fits_long() && w.get_long() >= 1 &&
          w.get_long() <= 0x7fffffffL) {
        bv_digits.assign(name, 2, std::string::npos);
        return make_number_term(bv_digits,
                                static_cast<std::size_t>(w.get_long()), 10);
      }
    }
    raise_error("unknown indexed symbol: " + name);
  }

  const TermList* params = nullptr;
  if (const Term_* b = do_get_binding(name, &params)) {
    if (type != nullptr && type != b->get_type()) {
      raise_error("bad type requested for symbol `" + name + "'");
    }
    // A non-null params marks a definition with a parameter list. The cache holds results for one
    // set of arguments, so it is emptied before and after the substitution, and also when
    // substitute throws.
    if (params != nullptr) {
      subst_cache.clear();
      if (subst_marks_.size() < 16) subst_marks_.clear();
      const Term_* r;
      try {
        r = mgr->substitute(b, *params, args, subst_cache, subst_marks_);
      } catch (...) {
        subst_cache.clear();
        throw;
      }
      subst_cache.clear();
      return r;
    }
    if (!args.empty()) {
      raise_error("wrong number of arguments for symbol `" + name + "'");
    }
    return b;
  }

  if (const Term_* v = get_bound_variable(name)) return v;

  const Symbol* s = mgr->get_signature()->get_symbol(name.c_str());
  if (!args.empty()) {
    if (s != nullptr) {
      if (type != nullptr && type != s->get_output_type()) {
        raise_error("bad type requested for symbol `" + name + "'");
      }
      return mgr->make_uninterpreted_function(s, args);
    }
    if (!handlers.empty()) {
      auto it = handlers.find(name);
      if (it != handlers.end()) {
        // Null means that the handler does not support this form without indices, and it ends in
        // the same error as a name with no handler.
        const Term_* t = (*it->second)(*mgr, name, type, args);
        if (t != nullptr) return t;
      }
    }
    raise_error("unknown symbol: " + name);
  }

  // true and false are tried after the signature, so a binding, a bound variable or a declared
  // symbol of that name is found first.
  if (s == nullptr) {
    if (name == "true") return mgr->get_true_term();
    if (name == "false") return mgr->get_false_term();
    raise_error("unknown symbol: " + name);
  }
  if (type != nullptr && type != s->get_output_type()) {
    raise_error("bad type requested for symbol `" + name + "'");
  }
  if (s->get_arity() != 0) {
    raise_error("symbol `" + name + "' has non-zero arity");
  }
  return mgr->make_constant(s);
}

const Term_* SmtLibTermParser::do_get_binding(const std::string& name,
                                              const TermList** params) const {
  if (params != nullptr) *params = nullptr;
  const char* key = name.c_str();
  if (!let_bindings.empty()) {
    auto it = let_bindings.find(key);
    // Returns with *params still null, because a let binding takes no arguments: make_term then
    // rejects an application of it. The back of the stack is the innermost binding.
    if (it != let_bindings.end()) return it->second.back().first;
  }
  if (definitions.empty()) return nullptr;
  auto it = definitions.find(key);
  if (it == definitions.end()) return nullptr;
  if (params != nullptr && !definition_params.empty()) {
    // definition_params compares keys by address, so the lookup must use the key stored in
    // definitions; name.c_str() would not be found.
    auto p = definition_params.find(it->first);
    if (p != definition_params.end()) *params = &p->second;
  }
  return it->second;
}

void SmtLibTermParser::push_let_namespace(bool) {
  // The null entry marks where the namespace starts; pop_let_namespace removes names down to it.
  let_namespaces.push_back(nullptr);
  ++open_namespaces_;
}

void SmtLibTermParser::define_let_binding(const std::string& name,
                                          const Term_* term, bool) {
  if (let_namespaces.empty()) raise_error("parse error");
  const char* key = name.c_str();
  // A binder hides a declared symbol or a definition of its name inside
  // its body; only the binders of one namespace must differ.
  auto it = let_bindings.empty() ? let_bindings.end() : let_bindings.find(key);
  // The stored depth tells shadowing from a clash: with x bound at depth 1, binding x at depth 2
  // pushes a second value, while binding it again at depth 1 raises the error.
  if (it != let_bindings.end() &&
      it->second.back().second == open_namespaces_) {
    already_defined(name);
  }
  char* copy = copy_name(name);
  // let_namespaces owns this copy even when the map already has the name under an older key. Then
  // the copy serves just to find the entry again when the namespace is popped.
  let_namespaces.push_back(copy);
  if (it == let_bindings.end()) {
    let_bindings.insert({copy, LetStack{{term, open_namespaces_}}});
  } else {
    it->second.push_back({term, open_namespaces_});
  }
}

void SmtLibTermParser::pop_let_namespace(bool recycle) {
  while (!let_namespaces.empty() && let_namespaces.back() != nullptr) {
    char* name = let_namespaces.back();
    auto it = let_bindings.find(name);
    const Term_* t = it->second.back().first;
    it->second.pop_back();
    // The entry is keyed by the copy of its oldest binding, which pops
    // last, when the stack empties.
    if (it->second.empty()) let_bindings.erase(name);
    let_namespaces.pop_back();
    std::free(name);
    // The first character is a cheap filter before the set lookup. Variables that this parser did
    // not create are left out of the pool.
    if (recycle && t->get_symbol()->get_name()[0] == '\'' &&
        !fresh_vars.empty() && fresh_vars.find(t) != fresh_vars.end()) {
      fresh_var_pool.push_back(t);
    }
  }
  if (!let_namespaces.empty()) {
    let_namespaces.pop_back();
    --open_namespaces_;
  }
}

void SmtLibTermParser::define_binding(const std::string& name,
                                      const Term_* term) {
  if (mgr->get_signature()->get_symbol(name.c_str()) != nullptr ||
      get_binding(name) != nullptr) {
    already_defined(name);
  }
  definitions.insert({copy_name(name), term});
}

void SmtLibTermParser::define_binding(const std::string& name,
                                      const TermList& params,
                                      const Term_* term) {
  // get_binding also sees let bindings, so a global definition is refused while a let of the same
  // name is open.
  if (mgr->get_signature()->get_symbol(name.c_str()) != nullptr ||
      get_binding(name) != nullptr) {
    already_defined(name);
  }
  char* key = copy_name(name);
  definitions.insert({key, term});
  definition_params.insert({key, params});
}

void SmtLibTermParser::undefine_binding(const std::string& name) {
  auto it =
      definitions.empty() ? definitions.end() : definitions.find(name.c_str());
  if (it == definitions.end()) {
    raise_error("symbol `" + name + "' is not defined");
  }
  // Both maps are keyed by this one string, so both entries go before it is freed.
  const char* key = it->first;
  definition_params.erase(key);
  definitions.erase(key);
  std::free(const_cast<char*>(key));
}

void SmtLibTermParser::push_bound_variable(const std::string& name,
                                           const Term_* var) {
  bound_vars.emplace_back(name, var);
}

void SmtLibTermParser::pop_bound_variables(std::size_t count) {
  // Without this check the unsigned subtraction below would wrap around to a huge size.
  if (count > bound_vars.size()) {
    raise_error("pop_bound_variables: not enough variables to pop");
  }
  bound_vars.resize(bound_vars.size() - count);
}

const Term_* SmtLibTermParser::get_bound_variable(
    const std::string& name) const {
  // Searches from the most recently pushed variable, so an inner binder hides an outer one of the
  // same name.
  for (std::size_t i = bound_vars.size(); i-- > 0;) {
    if (bound_vars[i].first == name) return bound_vars[i].second;
  }
  return nullptr;
}

const Term_* SmtLibTermParser::make_fresh_variable(const Type* type) {
  for (std::size_t i = 0; i < fresh_var_pool.size(); ++i) {
    const Term_* v = fresh_var_pool[i];
    if (v->get_type() == type) {
      // Overwrites the chosen slot with the last element and shrinks the vector, so removal moves
      // no other entries; the pool has no meaningful order.
      fresh_var_pool[i] = fresh_var_pool.back();
      fresh_var_pool.pop_back();
      return v;
    }
  }
  const Term_* v = mgr->make_fresh_variable(type);
  fresh_vars.insert(v);
  return v;
}

const Term_* SmtLibTermParser::make_named_variable(const std::string& name,
                                                   const Type* type) {
  return mgr->make_named_variable(name, type);
}

bool SmtLibTermParser::is_builtin(const std::string& name) const {
  return !handlers.empty() && handlers.find(name) != handlers.end();
}

void SmtLibTermParser::collect_terms_to_keep(TermList& out) const {
  for (const Term_* t : fresh_vars) out.push_back(t);
  // Pool members come from fresh_vars, so they are appended a second time and the caller must
  // accept duplicates.
  for (const Term_* t : fresh_var_pool) out.push_back(t);
  for (const auto& e : let_bindings) {
    for (const auto& b : e.second) out.push_back(b.first);
  }
  for (const auto& e : definitions) out.push_back(e.second);
  for (const auto& e : definition_params) {
    for (const Term_* t : e.second) out.push_back(t);
  }
}

const Term_* SmtLibTermParser::make_number_term(const std::string& text,
                                                unsigned base) {
  if (base != 10) raise_error("only base-10 numbers implemented");
  const Term_* t = mgr->make_number(QNumber::from_str(text));
  // Only plain digit strings count as integer numerals: "3" is recorded, while "3.0" records null
  // and so keeps a division from folding in make_term.
  const bool integer = !text.empty() && text.find_first_not_of("0123456789") ==
                                            std::string::npos;
  note_numeral(integer ? t : nullptr);
  return t;
}

const Term_* SmtLibTermParser::make_number_term(const std::string& digits,
                                                std::size_t width,
                                                unsigned base) {
  // A bit-vector constant is no operand for a rational quotient, so it breaks up a pair of
  // recorded numerals.
  note_numeral(nullptr);
  QNumber value;
  if (base == 10) {
    value = QNumber::from_str(digits);
  } else if (base == 2 || base == 16) {
    // Digits are checked before mpz_class sees them, because it would skip white space and report
    // bad text with an exception of its own. The start value 99 rejects characters that match no
    // range: "2" in base 2 fails as 2 >= 2, and "f" in base 16 passes as 15.
    for (char c : digits) {
      int d = 99;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      }
      if (d >= static_cast<int>(base)) {
        raise_error("bad value for number in base " + std::to_string(base) +
                    ": " + digits);
      }
    }
    // mpz_class throws on an empty string, so the conversion is skipped and value keeps its
    // default.
    if (!digits.empty()) {
      value = QNumber(mpz_class(digits, static_cast<int>(base)), mpz_class(1));
    }
  } else {
    raise_error("unsupported base for number: " + std::to_string(base));
  }
  return mgr->make_bv_number(value, width);
}

}  // namespace drvk
