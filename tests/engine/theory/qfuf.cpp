/*
 * Runs SMT-LIB style scripts through the SAT engine and the theory manager, and can check a sat
 * answer by evaluating the model again. Text becomes nested SExpr lists, parse_term makes terms of
 * them, and assert_formula turns those into clauses over proxy variables. The engine is created
 * once by build, which has to run before sorts or terms are parsed. Each push level has a scope
 * that records what it added to the caches, so that pop can forget it along with the engine's
 * clauses. The generators at the end write scripts as text for the same reader.
 */
#include "tests/engine/theory/qfuf.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>

#include "engine/terms/term.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/utils/exception.h"

namespace drvk::qfuf {

using dpll::Lit;

// Builds lists on an explicit stack instead of by recursion, so deep nesting does not use up the
// call stack. A finished item goes into the innermost open list, or to the top level when none is
// open.
std::vector<SExpr> read_sexprs(std::istream& in) {
  std::vector<SExpr> top;
  std::vector<SExpr> stack;  // open lists
  auto emit = [&](SExpr e) {
    if (stack.empty()) {
      top.push_back(std::move(e));
    } else {
      stack.back().list.push_back(std::move(e));
    }
  };
  char c;
  while (in.get(c)) {
    if (c == ';') {
      while (in.get(c) && c != '\n') {
      }
    } else if (c == '(') {
      SExpr e;
      e.is_list = true;
      stack.push_back(std::move(e));
    } else if (c == ')') {
      if (stack.empty()) throw Exception("unbalanced ')'", true);
      // The list has to leave the stack before emit runs, or it would be appended to itself
      // instead of to its parent.
      SExpr e = std::move(stack.back());
      stack.pop_back();
      emit(std::move(e));
    } else if (c == '|') {
      // The bars are dropped, so |x| and x give the same atom, while a string literal keeps its
      // quotes and stays distinct from a symbol.
      std::string s;
      while (in.get(c) && c != '|') s += c;
      SExpr e;
      e.atom = s;
      emit(std::move(e));
    } else if (c == '"') {
      std::string s = "\"";
      while (in.get(c) && c != '"') s += c;
      SExpr e;
      e.atom = s + "\"";
      emit(std::move(e));
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      std::string s(1, c);
      // The delimiter is only peeked at and left for the main loop: in "x)" the bracket must still
      // close the list. The test against EOF is made on the int, before it is narrowed to char.
      while (in.peek() != EOF) {
        const char d = static_cast<char>(in.peek());
        if (std::isspace(static_cast<unsigned char>(d)) || d == '(' ||
            d == ')' || d == ';')
          break;
        s += d;
        in.get();
      }
      SExpr e;
      e.atom = s;
      emit(std::move(e));
    }
  }
  if (!stack.empty()) throw Exception("unbalanced '('", true);
  return top;
}

Solver::Solver() {
  // Model generation is switched on because check_model reads model values after a sat answer.
  setter_.initialize_options();
  set_option("model_generation", "true");
}

Solver::~Solver() {
  // The SAT engine calls the theory manager while it is destroyed.
  dpll_.reset();
  tm_.reset();
}

// Set options before the first call that triggers build, which copies the settings into config_
// once.
void Solver::set_option(const std::string& key, const std::string& value) {
  setter_.set_option(key, value, 0);
}

void Solver::build() {
  if (built_) return;
  built_ = true;
  setter_.update_config(&config_);
  mgr_ = std::make_unique<TermManager>();
  // Needed because apply builds applications that have Boolean arguments, such as atoms.
  mgr_->bool_args_forbidden = false;
  dpll_ = std::make_unique<DpllSolver>(&config_.dpll, mgr_.get());
  // A factory, if one was given, supplies the theory manager in place of the plain one, with the
  // same configuration, terms and SAT engine.
  tm_ = factory_ ? factory_(&config_.theory, mgr_.get(), dpll_.get())
                 : std::make_unique<TheoryManager>(&config_.theory, mgr_.get(),
                                                   dpll_.get());
  dpll_->set_theory_manager(tm_.get());
  // The base scope, which pop refuses to remove. It has to exist before anything is encoded or
  // asserted, since those steps write to scopes_.back().
  scopes_.emplace_back();
  // The constant true gets a variable fixed by a unit clause, so encode can return an ordinary
  // literal for true and its negation for false.
  int v = -1;
  dpll_->make_proxy(mgr_->get_true_term(), &v);
  true_lit_ = Lit(v, false);
  add_clause({true_lit_});
}

const Type* Solver::declare_sort(const std::string& name) {
  build();
  const Type* t = mgr_->get_simple_type(name, false);
  sorts_[name] = t;
  return t;
}

const Term_* Solver::declare_fun(const std::string& name,
                                 const std::vector<const Type*>& args,
                                 const Type* result) {
  build();
  // A symbol without arguments gets the plain result type, and its constant is returned. For a
  // real function the result is null, since there is no term until apply is given arguments.
  const Type* t = args.empty() ? result : mgr_->get_function_type(args, result);
  const Symbol* s = mgr_->make_symbol(name, t);
  funs_[name] = s;
  return args.empty() ? mgr_->make_constant(s) : nullptr;
}

// Boolean arguments: true, false and atoms with arguments stay (an atom
// gets its SAT variable, so that the EUF solver learns its value). Any
// other Boolean argument x, a constant or a connective, is replaced by a
// fresh predicate atom A with (iff x A), so that it reaches the EUF solver
// as an atom too.
const Term_* Solver::apply(const Symbol* f,
                           const std::vector<const Term_*>& args) {
  TermManager& m = *mgr_;
  const Type* bool_type = m.get_bool_type();
  // Works on a copy, and x below is a reference into it, so assigning to x swaps the argument in
  // the application that is finally made.
  std::vector<const Term_*> a = args;
  for (const Term_*& x : a) {
    if (x->get_type() != bool_type || x == m.get_true_term() ||
        x == m.get_false_term())
      continue;
    const Symbol* s = x->get_symbol();
    const bool conn = s == m.get_and_symbol() || s == m.get_or_symbol() ||
                      s == m.get_not_symbol() || s == m.get_iff_symbol();
    if (!conn && x->get_arity() > 0) {
      encode(x);
      continue;
    }
    // Reusing the atom keeps one definition per argument: (k p u0) and (k p u1) both use the atom
    // made for p.
    auto it = bool_args_.find(x);
    if (it != bool_args_.end()) {
      x = it->second;
      continue;
    }
    // The dummy sort and its constant are made once, on first need. They give the fresh predicates
    // an argument, so that each replacement is an atom with arity above zero.
    if (arg_sort_ == nullptr) {
      arg_sort_ = m.get_simple_type(".A", false);
      arg_const_ = m.make_constant(m.make_symbol(".a", arg_sort_));
    }
    // The index is the number of live entries. Since pop removes the newest scope's entries, the
    // indices in use stay 0 to size - 1 and a new one does not clash with them.
    const Symbol* p =
        m.make_symbol(".p" + std::to_string(bool_args_.size()),
                      m.get_function_type({arg_sort_}, bool_type));
    const Term_* atom = m.make_term(p, {arg_const_});
    bool_args_[x] = atom;
    // The defining iff is asserted in the current scope and disappears at its pop, so the cache
    // entry must be recorded in that same scope.
    scopes_.back().bool_args.push_back(x);
    assert_formula(m.make_iff(x, atom));
    x = atom;
  }
  return m.make_term(f, a);
}

void Solver::add_clause(std::vector<Lit> c) {
  dpll_->add_clause_inplace(c, false, false);
}

Lit Solver::atom_lit(const Term_* a) {
  define_ites(a);
  int v = -1;
  dpll_->make_proxy(a, &v);
  return Lit(v, false);
}

// An if-then-else inside an atom stays in place as an opaque term t, and clauses tie it down: the
// condition c implies t = first branch, and not c implies t = second branch. The walk does not
// enter t. Nested ones are found when the condition and the two equations are encoded, as this
// leads back here through atom_lit.
void Solver::define_ites(const Term_* atom) {
  std::vector<const Term_*> found;
  std::vector<const Term_*> todo{atom};
  hsh::HashSet<const Term_*> seen;
  while (!todo.empty()) {
    const Term_* t = todo.back();
    todo.pop_back();
    if (!seen.insert(t).second) continue;
    if (mgr_->is_term_ite(t->get_symbol())) {
      // Marked as done before the equations are encoded. They contain t, so without the mark the
      // recursion would define t again without end.
      if (ites_done_.insert(t).second) found.push_back(t);
      continue;
    }
    for (const Term_* c : *t) todo.push_back(c);
  }
  for (const Term_* t : found) {
    scopes_.back().ites.push_back(t);
    const Lit c = encode(t->get_child(0));
    const Lit l1 = encode(mgr_->make_equal(t, t->get_child(1)));
    const Lit l2 = encode(mgr_->make_equal(t, t->get_child(2)));
    add_clause({~c, l1});
    add_clause({c, l2});
  }
}

// Returns a literal that is equivalent to f under the added clauses. The memo gives a shared
// subformula one variable and one set of clauses. Negation costs no variable, as it just flips the
// literal.
Lit Solver::encode(const Term_* f) {
  auto it = memo_.find(f);
  if (it != memo_.end()) return it->second;
  const Symbol* s = f->get_symbol();
  Lit r;
  if (s == mgr_->get_true_symbol()) {
    r = true_lit_;
  } else if (s == mgr_->get_false_symbol()) {
    r = ~true_lit_;
  } else if (s == mgr_->get_not_symbol()) {
    r = ~encode(f->get_child(0));
  } else if (s == mgr_->get_and_symbol() || s == mgr_->get_or_symbol() ||
             s == mgr_->get_iff_symbol()) {
    const Lit a = encode(f->get_child(0));
    const Lit b = encode(f->get_child(1));
    int v = -1;
    dpll_->make_proxy(f, &v);
    r = Lit(v, false);
    if (s == mgr_->get_and_symbol()) {
      // Both directions are stated, because r may be used with either sign. For "and", r forces a
      // and b, and a with b forces r; the other two connectives are treated likewise.
      add_clause({~r, a});
      add_clause({~r, b});
      add_clause({r, ~a, ~b});
    } else if (s == mgr_->get_or_symbol()) {
      add_clause({~r, a, b});
      add_clause({r, ~a});
      add_clause({r, ~b});
    } else {
      add_clause({~r, ~a, b});
      add_clause({~r, a, ~b});
      add_clause({r, a, b});
      add_clause({r, ~a, ~b});
    }
  } else {
    r = atom_lit(f);
  }
  memo_[f] = r;
  scopes_.back().encoded.push_back(f);
  return r;
}

void Solver::assert_formula(const Term_* f) {
  build();
  // The formula is kept as a term besides its clauses, so that check_model can evaluate it
  // independently of the encoding.
  scopes_.back().asserted.push_back(f);
  add_clause({encode(f)});
}

void Solver::push() {
  build();
  dpll_->push_backtrack_point();
  scopes_.emplace_back();
}

void Solver::pop() {
  build();
  if (scopes_.size() <= 1) throw Exception("pop without push", true);
  dpll_->pop_backtrack_point();
  // The clauses that gave these cached literals their meaning go away with the backtrack point. An
  // entry left behind would make encode or apply return a literal or atom that nothing defines any
  // more.
  for (const Term_* t : scopes_.back().encoded) memo_.erase(t);
  for (const Term_* t : scopes_.back().ites) ites_done_.erase(t);
  for (const Term_* t : scopes_.back().bool_args) bool_args_.erase(t);
  scopes_.pop_back();
}

bool Solver::check() {
  build();
  return dpll_->solve();
}

std::vector<const Term_*> Solver::assertions() const {
  std::vector<const Term_*> out;
  for (const Scope& s : scopes_)
    out.insert(out.end(), s.asserted.begin(), s.asserted.end());
  return out;
}

// Call this after check has returned true. It first tests that the term values fit together, as
// equalities, functions and finite sorts demand, and then evaluates the assertions from the atoms
// up. On the first mismatch it returns false and, if why is not null, stores a message there.
bool Solver::check_model(std::string* why) {
  TermManager& m = *mgr_;
  const Type* bool_type = m.get_bool_type();
  // A term without a SAT variable is reported as not known, and value then asks the theory
  // manager. A variable whose value is not l_True counts as false.
  auto sat_value = [&](const Term_* t, bool* known) {
    const int v = dpll_->proxy_for_term(t);
    *known = v >= 0;
    return v >= 0 && dpll_->get_model_value(v) == l_True;
  };
  // The value of a term: its model value, or for a Boolean term the true
  // or false constant of its SAT value.
  auto value = [&](const Term_* t) -> const Term_* {
    if (t->get_type() == bool_type) {
      bool known;
      const bool b = sat_value(t, &known);
      if (known) return b ? m.get_true_term() : m.get_false_term();
    }
    return tm_->get_model_value(t);
  };
  auto fail = [&](const std::string& msg) {
    if (why != nullptr) *why = msg;
    return false;
  };
  // Every subterm below the connectives, once.
  std::vector<const Term_*> terms;
  {
    std::vector<const Term_*> todo = assertions();
    hsh::HashSet<const Term_*> seen;
    while (!todo.empty()) {
      const Term_* t = todo.back();
      todo.pop_back();
      if (!seen.insert(t).second) continue;
      terms.push_back(t);
      for (const Term_* c : *t) todo.push_back(c);
    }
  }
  auto is_conn = [&](const Symbol* s) {
    return s == m.get_and_symbol() || s == m.get_or_symbol() ||
           s == m.get_not_symbol() || s == m.get_iff_symbol() ||
           s == m.get_true_symbol() || s == m.get_false_symbol();
  };
  // Maps a symbol with its argument values to the result value. If a and b share a value, f(a) and
  // f(b) meet at the same key and must have the same result.
  std::map<std::pair<const Symbol*, std::vector<const Term_*>>, const Term_*>
      apps;
  std::map<const Type*, std::vector<const Term_*>> by_sort;
  for (const Term_* t : terms) {
    const Symbol* s = t->get_symbol();
    if (is_conn(s)) continue;
    const Term_* v = value(t);
    if (m.is_equality(s)) {
      // Values are compared as term pointers, so two terms are equal in the model when they have
      // the very same representative.
      const bool eq = value(t->get_child(0)) == value(t->get_child(1));
      if ((v == m.get_true_term()) != eq)
        return fail("equality " + t->to_shallow_str() +
                    " disagrees with the classes");
      continue;
    }
    if (m.is_term_ite(s)) {
      const bool c = value(t->get_child(0)) == m.get_true_term();
      if (v != value(t->get_child(c ? 1 : 2)))
        return fail("if-then-else " + t->to_shallow_str());
      continue;
    }
    // A numeral must be its own value. It then continues below, because it also takes up one of
    // the values of its sort.
    if (m.is_number(s)) {
      if (v != t) return fail("numeral " + t->to_shallow_str());
    }
    if (t->get_type() != bool_type) by_sort[t->get_type()].push_back(v);
    if (t->get_arity() == 0) continue;
    std::vector<const Term_*> args;
    for (const Term_* c : *t) args.push_back(value(c));
    auto [it, fresh] = apps.emplace(std::make_pair(s, args), v);
    if (!fresh && it->second != v)
      return fail("function " + std::string(s->get_name()) +
                  " is not a function in the model");
  }
  for (auto& [sort, vals] : by_sort) {
    QNumber count;
    if (!m.is_finite_domain_type(sort, &count)) continue;
    // Sorting and removing duplicates leaves the distinct values. Three of them in a sort with two
    // elements cannot be a model, even if each equation holds.
    std::sort(vals.begin(), vals.end());
    vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
    if (count < QNumber(static_cast<long>(vals.size())))
      return fail("sort " + sort->to_str() + " holds too many values");
  }
  // The formulas under the atoms' values.
  hsh::HashMap<const Term_*, bool> val;
  // A post-order walk without recursion: the first visit marks a connective and pushes its
  // children, the second combines their results. val is kept between assertions, so shared parts
  // are evaluated once.
  std::vector<std::pair<const Term_*, bool>> stack;
  for (const Term_* f : assertions()) {
    stack.emplace_back(f, false);
    while (!stack.empty()) {
      // This copies the pair, so pushing children cannot invalidate it. For the same reason the
      // mark below is set through stack.back().
      auto [t, expanded] = stack.back();
      if (val.find(t) != val.end()) {
        stack.pop_back();
        continue;
      }
      const Symbol* s = t->get_symbol();
      if (!is_conn(s) || t->get_arity() == 0) {
        stack.pop_back();
        val[t] = s == m.get_true_symbol()    ? true
                 : s == m.get_false_symbol() ? false
                                             : value(t) == m.get_true_term();
        continue;
      }
      if (!expanded) {
        stack.back().second = true;
        for (const Term_* c : *t) stack.emplace_back(c, false);
        continue;
      }
      stack.pop_back();
      const bool a = val[t->get_child(0)];
      // Negation has one child, so b is only a filler there.
      const bool b = t->get_arity() > 1 ? val[t->get_child(1)] : false;
      val[t] = s == m.get_not_symbol()   ? !a
               : s == m.get_and_symbol() ? a && b
               : s == m.get_or_symbol()  ? a || b
                                         : a == b;
    }
    if (!val[f]) return fail("assertion " + f->to_shallow_str() + " is false");
  }
  return true;
}

const Type* Solver::parse_sort(const SExpr& e) {
  if (!e.is_list) {
    if (e.atom == "Bool") return mgr_->get_bool_type();
    if (e.atom == "Int") return mgr_->get_int_type();
    if (e.atom == "RoundingMode") return mgr_->get_fprounding_type();
    auto it = sorts_.find(e.atom);
    if (it == sorts_.end()) throw Exception("unknown sort " + e.atom, true);
    return it->second;
  }
  if (e.list.size() == 3 && e.list[0].atom == "_" && e.list[1].atom == "BitVec")
    return mgr_->get_bv_type(std::stoul(e.list[2].atom));
  // An instance of a declared sort constructor stands for a sort of its own.
  std::string name = "(";
  // The parts are parsed as sorts themselves, so the constructor name must be declared too. With
  // Pair, U and V declared, (Pair U V) is looked up under the name joined from their printed
  // forms, and the same instance gives the same type each time.
  for (const SExpr& c : e.list) {
    const Type* t = parse_sort(c.is_list ? c : c);
    name += (name.size() > 1 ? " " : "") + t->to_str();
  }
  name += ")";
  auto it = sorts_.find(name);
  if (it != sorts_.end()) return it->second;
  return sorts_[name] = mgr_->get_simple_type(name, false);
}

// Bindings live in scope, searched from the back, so an inner name hides an outer one and both
// hide declared symbols. Callees restore the length of scope before they return normally.
const Term_* Solver::parse_term(
    const SExpr& e, std::vector<std::pair<std::string, const Term_*>>& scope) {
  TermManager& m = *mgr_;
  if (!e.is_list) {
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
      if (it->first == e.atom) return it->second;
    if (e.atom == "true") return m.get_true_term();
    if (std::isdigit(static_cast<unsigned char>(e.atom[0])))
      return m.make_number(QNumber(std::stol(e.atom)));
    if (e.atom == "false") return m.get_false_term();
    auto f = funs_.find(e.atom);
    if (f != funs_.end() && f->second->get_arity() == 0)
      return m.make_constant(f->second);
    throw Exception("unknown symbol " + e.atom, true);
  }
  const std::string& head = e.list.at(0).atom;
  if (head == "let") {
    // The bound terms are all parsed before any name enters the scope, so the bindings are
    // parallel: (let ((x y) (y x)) ...) swaps the two.
    std::vector<std::pair<std::string, const Term_*>> bound;
    for (const SExpr& b : e.list.at(1).list)
      bound.emplace_back(b.list.at(0).atom, parse_term(b.list.at(1), scope));
    const std::size_t n = scope.size();
    scope.insert(scope.end(), bound.begin(), bound.end());
    const Term_* r = parse_term(e.list.at(2), scope);
    scope.resize(n);
    return r;
  }
  // Annotations and sort ascriptions are ignored, and only the inner term counts.
  if (head == "!" || head == "as") return parse_term(e.list.at(1), scope);
  auto macro = macros_.find(head);
  if (macro != macros_.end()) {
    // A macro is expanded by parsing its body again at each use, with the parameters bound to
    // arguments that were parsed in the caller's scope.
    const auto& [params, body] = macro->second;
    std::vector<std::pair<std::string, const Term_*>> bound;
    for (std::size_t i = 0; i < params.size(); ++i)
      bound.emplace_back(params[i], parse_term(e.list.at(i + 1), scope));
    const std::size_t n = scope.size();
    scope.insert(scope.end(), bound.begin(), bound.end());
    const Term_* r = parse_term(*body, scope);
    scope.resize(n);
    return r;
  }
  if (head == "_") {
    // (_ bvN w)
    const std::string& v = e.list.at(1).atom;
    // The first two characters are cut off, so (_ bv5 8) gives the number 5 with width 8.
    return m.make_bv_number(QNumber(std::stol(v.substr(2))),
                            std::stoul(e.list.at(2).atom));
  }
  std::vector<const Term_*> args;
  for (std::size_t i = 1; i < e.list.size(); ++i)
    args.push_back(parse_term(e.list[i], scope));
  const Type* bool_type = m.get_bool_type();
  // Groups to the left: (and a b c) becomes and(and(a, b), c). An empty list would throw at
  // args.at(0), so "and" and "or" deal with that case before calling it.
  auto fold = [&](auto op) {
    const Term_* r = args.at(0);
    for (std::size_t i = 1; i < args.size(); ++i) r = op(r, args[i]);
    return r;
  };
  if (head == "not") return m.make_not(args.at(0));
  if (head == "and") {
    if (args.empty()) return m.get_true_term();
    return fold([&](auto a, auto b) { return m.make_and(a, b); });
  }
  if (head == "or") {
    if (args.empty()) return m.get_false_term();
    return fold([&](auto a, auto b) { return m.make_or(a, b); });
  }
  if (head == "=>") {
    // Groups to the right, starting from the conclusion. For (=> a b c) the loop takes i = 1 and
    // then 0, giving (not a) or ((not b) or c).
    const Term_* r = args.back();
    for (std::size_t i = args.size() - 1; i-- > 0;)
      r = m.make_or(m.make_not(args[i]), r);
    return r;
  }
  if (head == "xor")
    return fold([&](auto a, auto b) { return m.make_not(m.make_iff(a, b)); });
  if (head == "=" || head == "distinct") {
    const bool eq = head == "=";
    const Term_* r = nullptr;
    auto rel = [&](const Term_* a, const Term_* b) {
      const Term_* x =
          a->get_type() == bool_type ? m.make_iff(a, b) : m.make_equal(a, b);
      return eq ? x : m.make_not(x);
    };
    // Equality links neighbours only, as transitivity gives the rest, but distinct needs each
    // pair. With three arguments that is two equalities against three negated ones.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      for (std::size_t j = i + 1; j < args.size(); ++j) {
        if (eq && j != i + 1) break;
        const Term_* x = rel(args[i], args[j]);
        r = r == nullptr ? x : m.make_and(r, x);
      }
    }
    return r == nullptr ? m.get_true_term() : r;
  }
  if (head == "<=") return m.make_leq(args.at(0), args.at(1));
  // A Boolean choice is written out as a formula that encode can handle. Other sorts keep the
  // if-then-else term, which define_ites later ties to its branches.
  if (head == "ite") {
    if (args.at(1)->get_type() == bool_type)
      return m.make_and(m.make_or(m.make_not(args[0]), args[1]),
                        m.make_or(args[0], args[2]));
    return m.make_term_ite(args[0], args[1], args[2]);
  }
  auto f = funs_.find(head);
  if (f == funs_.end()) throw Exception("unknown function " + head, true);
  return apply(f->second, args);
}

// Returns 10 for sat and 20 for unsat according to the last check-sat, or 0 if there was none.
// Commands without a branch here, such as set-logic, are skipped.
int Solver::run_script(const std::vector<SExpr>& script, std::ostream& out,
                       bool verify) {
  int last = 0;
  // Definitions without parameters act like outer let bindings: each is parsed once, later ones
  // can use earlier ones, and pop does not remove them.
  std::vector<std::pair<std::string, const Term_*>> macros;
  for (const SExpr& c : script) {
    if (!c.is_list || c.list.empty()) continue;
    const std::string& cmd = c.list[0].atom;
    if (cmd == "declare-sort") {
      declare_sort(c.list.at(1).atom);
    } else if (cmd == "declare-fun" || cmd == "declare-const") {
      build();
      std::vector<const Type*> args;
      const Type* result;
      if (cmd == "declare-fun") {
        for (const SExpr& a : c.list.at(2).list) args.push_back(parse_sort(a));
        result = parse_sort(c.list.at(3));
      } else {
        result = parse_sort(c.list.at(2));
      }
      declare_fun(c.list.at(1).atom, args, result);
    } else if (cmd == "define-fun") {
      build();
      if (!c.list.at(2).list.empty()) {
        std::vector<std::string> params;
        for (const SExpr& p : c.list[2].list)
          params.push_back(p.list.at(0).atom);
        // Only a pointer to the body is stored, so the script must stay alive and unchanged for as
        // long as the macro may be used, even after this call.
        macros_[c.list.at(1).atom] = {params, &c.list.at(4)};
        continue;
      }
      macros.emplace_back(c.list.at(1).atom, parse_term(c.list.at(4), macros));
    } else if (cmd == "assert") {
      build();
      assert_formula(parse_term(c.list.at(1), macros));
    } else if (cmd == "push" || cmd == "pop") {
      // The count defaults to 1, so (push) and (push 1) do the same.
      const int n = c.list.size() > 1 ? std::stoi(c.list[1].atom) : 1;
      for (int i = 0; i < n; ++i) cmd == "push" ? push() : pop();
    } else if (cmd == "check-sat") {
      const bool sat = check();
      out << (sat ? "sat" : "unsat") << "\n";
      last = sat ? 10 : 20;
      std::string why;
      if (sat && verify && !check_model(&why))
        throw Exception("model check failed: " + why, true);
    } else if (cmd == "exit") {
      break;
    }
  }
  return last;
}

// ---------------------------------------------------------------------------
// Generated families

std::string eq_diamond(int n) {
  // Each x(i) equals x(i+1) by way of y(i) or z(i), so n steps give 2^n paths, 8 for n = 3. Each
  // path makes x0 equal to the last x, which the final assertion denies, so the script is unsat.
  std::ostringstream s;
  s << "(set-logic QF_UF)\n(declare-sort U 0)\n";
  for (int i = 0; i <= n; ++i) s << "(declare-fun x" << i << " () U)\n";
  for (int i = 0; i < n; ++i)
    s << "(declare-fun y" << i << " () U)\n(declare-fun z" << i << " () U)\n";
  for (int i = 0; i < n; ++i)
    s << "(assert (or (and (= x" << i << " y" << i << ") (= y" << i << " x"
      << i + 1 << ")) (and (= x" << i << " z" << i << ") (= z" << i << " x"
      << i + 1 << "))))\n";
  s << "(assert (not (= x0 x" << n << ")))\n(check-sat)\n";
  return s.str();
}

// Here t(i) is f applied i times to a. Together a = t(n) and a = t(m) force a = t(g), with g the
// greatest common divisor of n and m, so the unsat form needs n and m without a common divisor: 5
// and 3 give t2 = a and then t1 = a. With sat set, n must be above 1.
std::string fn_chain(int n, int m, bool sat) {
  std::ostringstream s;
  s << "(set-logic QF_UF)\n(declare-sort U 0)\n(declare-fun a () U)\n"
       "(declare-fun f (U) U)\n(define-fun t1 () U (f a))\n";
  for (int i = 2; i <= std::max(n, m); ++i)
    s << "(define-fun t" << i << " () U (f t" << i - 1 << "))\n";
  s << "(assert (= a t" << n << "))\n";
  if (!sat) s << "(assert (= a t" << m << "))\n";
  s << "(assert (not (= a t1)))\n(check-sat)\n";
  return s.str();
}

std::string random_script(unsigned seed, int atoms, int clauses,
                          bool incremental) {
  std::mt19937 rng(seed);
  // A plain remainder of mt19937 gives the same draws for a seed with each standard library, which
  // the standard distributions do not promise. The argument must be positive, so atoms has to be
  // at least 1 when clauses are wanted.
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  std::ostringstream s;
  s << "(set-logic QF_UF)\n(declare-sort U 0)\n(declare-sort V 0)\n";
  const int nu = 3 + pick(3), nv = 2;
  for (int i = 0; i < nu; ++i) s << "(declare-fun u" << i << " () U)\n";
  for (int i = 0; i < nv; ++i) s << "(declare-fun v" << i << " () V)\n";
  s << "(declare-fun p () Bool)\n(declare-fun q () Bool)\n"
       "(declare-fun f (U) U)\n(declare-fun g (U U) U)\n"
       "(declare-fun h (U) V)\n(declare-fun P (U) Bool)\n"
       "(declare-fun k (Bool U) U)\n(declare-fun R (V Bool) Bool)\n";
  std::function<std::string(int)> term_u = [&](int d) -> std::string {
    // At depth 0 the case is forced to 0, a plain variable, which ends the recursion. Above that,
    // 0 and 6 also give a variable, so two draws in seven stop early.
    const int c = d <= 0 ? 0 : pick(7);
    switch (c) {
      case 1:
      case 2:
        return "(f " + term_u(d - 1) + ")";
      case 3:
        return "(g " + term_u(d - 1) + " " + term_u(d - 1) + ")";
      case 4:
        // The Boolean argument is either the constant p, which apply replaces by a fresh atom, or
        // an application of P, which it keeps. Both paths get exercised.
        return std::string("(k ") +
               (pick(2) ? "p" : "(P " + term_u(d - 1) + ")") + " " +
               term_u(d - 1) + ")";
      case 5:
        return "(ite " + std::string(pick(2) ? "q" : "(= u0 u1)") + " " +
               term_u(d - 1) + " " + term_u(d - 1) + ")";
      default:
        return "u" + std::to_string(pick(nu));
    }
  };
  auto term_v = [&](int d) -> std::string {
    if (pick(2) == 0) return "v" + std::to_string(pick(nv));
    return "(h " + term_u(d) + ")";
  };
  auto atom = [&]() -> std::string {
    switch (pick(6)) {
      case 0:
        return "(P " + term_u(2) + ")";
      case 1:
        return pick(2) ? "p" : "q";
      case 2:
        return "(= " + term_v(1) + " " + term_v(1) + ")";
      case 3:
        return "(R " + term_v(1) + " " + (pick(2) ? "p" : "(P u0)") + ")";
      default:
        return "(= " + term_u(2) + " " + term_u(2) + ")";
    }
  };
  // Clauses draw from a fixed pool, so the same atoms recur with both signs and the clauses
  // interact.
  std::vector<std::string> pool;
  for (int i = 0; i < atoms; ++i) pool.push_back(atom());
  auto clause = [&]() {
    std::string c = "(assert (or";
    const int n = 1 + pick(3);
    for (int i = 0; i < n; ++i) {
      const std::string& a = pool[pick(static_cast<int>(pool.size()))];
      c += pick(2) ? " (not " + a + ")" : " " + a;
    }
    return c + "))\n";
  };
  if (!incremental) {
    for (int i = 0; i < clauses; ++i) s << clause();
    s << "(check-sat)\n";
    return s.str();
  }
  // Tracks the open pushes so that no pop is written without one, which Solver::pop would reject.
  // A draw of 1 at depth 0 writes nothing, and scopes still open at the end take part in the last
  // check.
  int depth = 0;
  for (int i = 0; i < clauses; ++i) {
    s << clause();
    const int r = pick(8);
    if (r == 0) {
      s << "(push 1)\n";
      ++depth;
    } else if (r == 1 && depth > 0) {
      s << "(check-sat)\n(pop 1)\n";
      --depth;
    } else if (r == 2) {
      s << "(check-sat)\n";
    }
  }
  s << "(check-sat)\n";
  return s.str();
}

}  // namespace drvk::qfuf
