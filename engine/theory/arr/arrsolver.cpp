// Registration of array terms and the lemma queue of the axiom-instantiation
// solver. The solver counts every told occurrence of a term, so a term
// shared by several atoms stays registered until its last atom is
// retracted; class information is always read from the EUF engine, which
// undoes its own merges, so the solver keeps no trail of its own.
//
// A complete check queues lemmas of at most one kind, in the order write,
// constant array, read over write, extensionality, and nothing while
// earlier lemmas wait; the generators live in arrlemmas.cpp.
#include "engine/theory/arr/arrsolver.h"

#include <algorithm>
#include <iostream>

#include "engine/dpll/terminationtest.h"
#include "engine/terms/termvisitor.h"
#include "engine/theory/arr/arrmodelcomputer.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/utils/logger.h"

namespace drvk::arr {

const Term_* make_read(TermManager* mgr, const Term_* a, const Term_* i) {
  if (mgr->is_array_const(a->get_symbol())) return a->get_child(0);
  struct Restore {
    TermManager* m;
    bool s;
    ~Restore() { m->simplification_enabled = s; }
  } restore{mgr, mgr->simplification_enabled};
  mgr->simplification_enabled = false;
  return mgr->make_array_read(a, i);
}

Solver::ExtLemma::ExtLemma(const Term_* x, const Term_* y) : a(x), b(y) {
  if (a != nullptr && b != nullptr && b->get_id() < a->get_id()) {
    std::swap(a, b);
  }
}

std::size_t Solver::ExtLemma_hash::operator()(const ExtLemma& e) const {
  const std::uint64_t ia = e.a != nullptr ? e.a->get_id() : 0;
  const std::uint64_t ib = e.b != nullptr ? e.b->get_id() : 0;
  return static_cast<std::size_t>((ia << 32) + ib);
}

// Registers (or removes) the terms of an atom after their children; the
// branches of a term if-then-else are not entered. Telling enters no
// registered term unless the walk is logged; removing walks the whole atom
// and removes the terms in `last`. Neither enters an irrelevant term:
// registering or removing one, or a term below it, does nothing and logs
// nothing.
class Solver::ArrTermVisitor {
 public:
  ArrTermVisitor(Solver* s, bool tell, bool logged)
      : solver(s), tell(tell), logged(logged) {}
  int visit(const Term_* t, bool pre) {
    if (solver->is_irrelevant(t)) return pre ? 1 : 2;
    const bool ite = (solver->symbol_kind(t->get_symbol()) & 2) != 0;
    auto& regs = solver->registered;
    if (pre) {
      if (tell && !logged && regs.find(t) != regs.end()) return 1;
      return ite ? 1 : 2;
    }
    if (!tell) {
      result |= solver->do_remove_term(t, last.find(t) != last.end());
      return 2;
    }
    // A term that its head and arguments leave irrelevant is registered
    // neither here nor by register_term, which would come to the same.
    if (!logged && solver->irrelevant_by_head(t)) {
      solver->set_irrelevant(t);
      return 2;
    }
    result |= solver->register_term(t, logged);
    return 2;
  }
  bool result = false;
  Solver* solver;
  bool tell;
  bool logged;
  // The terms that the removal unregisters.
  hsh::HashSet<const Term_*> last;
};

Solver::Solver(Configuration::Theory::Arr* config, TermManager* mgr,
               euf::Solver* euf)
    : config(config), term_manager(mgr), euf(euf), logger(new Logger()) {}

Solver::~Solver() {
  for (Lemma& l : lemma_queue) {
    if (l.proof != nullptr) l.proof->release();
  }
  if (last_lemma_proof != nullptr) last_lemma_proof->release();
  delete model_builder;
  if (owns_logger) delete logger;
}

void Solver::set_logger(Logger* l) {
  if (owns_logger) delete logger;
  owns_logger = false;
  logger = l;
}

Logger& Solver::log(int level, const char* section) {
  (*logger)(section) << loglevel(level) << section << " - ";
  return *logger;
}

bool Solver::is_array_type(const Type* t) const {
  return t->get_num_components() == 3 &&
         t->get_component(0) == term_manager->get_array_base_type();
}

bool Solver::proofs_on() const {
  return config->theory->config->proof_generation;
}

void Solver::poll() const {
  if (termination_test != nullptr) (*termination_test)();
}

const Term_* Solver::rep(const Term_* t) const {
  return euf->get_representative(t);
}

void Solver::class_members(const Term_* t,
                           std::vector<const Term_*>& out) const {
  out.clear();
  for (auto it = euf->congruence_class_begin(t),
            end = euf->congruence_class_end(t);
       !(it == end); ++it) {
    out.push_back(*it);
  }
}

bool Solver::add_read(const Term_* a, const Term_* r) {
  const bool first = reads[a].insert(r).second;
  if (first) {
    if (model_computer != nullptr) model_computer->notify(r->get_child(1));
    all_reads.insert(r);
  }
  return first;
}

bool Solver::add_write(const Term_* a, const Term_* w) {
  const bool first = writes_by_base[a].insert(w).second;
  if (first && model_computer != nullptr) {
    model_computer->notify(w->get_child(1));
  }
  return first;
}

namespace {

bool remove_inst(HashMultiSet<const Term_*>& s, const Term_* t) {
  if (s.find(t) == s.end()) return true;
  s.erase(t);
  return s.find(t) == s.end();
}

}  // namespace

bool Solver::remove_read(const Term_* a, const Term_* r) {
  auto it = reads.find(a);
  if (it == reads.end()) return false;
  remove_inst(it->second, r);
  if (it->second.find(r) != it->second.end()) return false;
  if (it->second.empty()) reads.erase(a);
  all_reads.erase(r);
  return true;
}

bool Solver::remove_write(const Term_* a, const Term_* w) {
  auto it = writes_by_base.find(a);
  if (it == writes_by_base.end()) return false;
  remove_inst(it->second, w);
  if (it->second.find(w) != it->second.end()) return false;
  if (it->second.empty()) writes_by_base.erase(a);
  return true;
}

bool Solver::do_tell_term(const Term_* t, bool fresh) {
  const Symbol* s = t->get_symbol();
  const bool verbose = logger->get_verbosity() >= 5;
  bool answer = false;
  if (is_array_type(s->get_output_type())) {
    if (fresh) arrays.insert(t);
    if (verbose) {
      log(5) << "tell_term: take array output: " << t->to_shallow_str() << "."
             << endlog;
    }
    answer = true;
  }
  if (term_manager->is_array_write(s)) {
    const Term_* a = t->get_child(0);
    const Term_* j = t->get_child(1);
    bool first = false;
    if (fresh) {
      first = writes.insert(t).second;
      add_write(a, t);
      const Term_* r = make_read(term_manager, t, j);
      add_read(t, r);
      if (is_array_type(j->get_type())) uf_args[j][r] = 1;
    }
    if (verbose) {
      log(5) << "tell_term: take array write:" << t->to_shallow_str() << "."
             << endlog;
    }
    if (first && write_done.insert(t).second) {
      lemma_queue.push_back(write_lemma(t, j));
    }
    auto cb = const_base.find(a);
    if (cb != const_base.end()) {
      if (verbose) log(5) << "tell_term: added constwrite" << endlog;
      const Term_* base = cb->second;
      if (fresh) const_base[t] = base;
    }
    return true;
  }
  if (term_manager->is_array_read(s)) {
    if (fresh) add_read(t->get_child(0), t);
    // An array index is a function argument of the read (and of a write's
    // own read): reads of one array at two such indices need the indices
    // told apart.
    if (fresh && is_array_type(t->get_child(1)->get_type()))
      uf_args[t->get_child(1)][t] = 1;
    if (verbose) {
      log(5) << "tell_term: take array read:" << t->to_shallow_str() << "."
             << endlog;
    }
    return true;
  }
  if (term_manager->is_array_const(s)) {
    if (verbose) log(5) << "tell_term: added const array" << endlog;
    if (!fresh) return true;
    if (const_arrays.insert(t).second) const_base[t] = t;
    if (model_computer != nullptr) model_computer->notify(t->get_child(0));
    return true;
  }
  if (t->get_arity() > 0 && term_manager->is_uninterpreted_function(s)) {
    for (std::size_t k = 0; k < t->get_arity(); ++k) {
      const Term_* x = t->get_child(k);
      if (!is_array_type(x->get_type())) continue;
      if (fresh) uf_args[x][t] = static_cast<int>(k);
      if (verbose) {
        log(5) << "tell_term: take function argument array output: "
               << x->to_shallow_str() << "." << endlog;
      }
      answer = true;
    }
  }
  return answer;
}

void Solver::remove_uf_arg(const Term_* x, const Term_* app) {
  auto it = uf_args.find(x);
  if (it == uf_args.end()) return;
  it->second.erase(app);
  if (it->second.empty()) uf_args.erase(x);
}

bool Solver::do_remove_term(const Term_* t, bool last) {
  const Symbol* s = t->get_symbol();
  const bool verbose = logger->get_verbosity() >= 5;
  bool answer = false;
  if (term_manager->is_array_write(s)) {
    if (last) {
      const Term_* a = t->get_child(0);
      remove_write(a, t);
      remove_inst(writes, t);
      const Term_* r = make_read(term_manager, t, t->get_child(1));
      remove_read(t, r);
      remove_uf_arg(t->get_child(1), r);
    }
    if (verbose) {
      log(5) << "remove_term: remove array write:" << t->to_shallow_str() << "."
             << endlog;
    }
    if (arrays.find(t) == arrays.end()) const_base.erase(t);
  } else if (term_manager->is_array_read(s)) {
    if (last) {
      remove_read(t->get_child(0), t);
      remove_uf_arg(t->get_child(1), t);
    }
    if (verbose) {
      log(5) << "remove_term: remove array read:" << t->to_shallow_str() << "."
             << endlog;
    }
    answer = true;
  } else if (term_manager->is_array_const(s)) {
    if (last && remove_inst(const_arrays, t)) const_base.erase(t);
  } else if (t->get_arity() > 0 && term_manager->is_uninterpreted_function(s)) {
    for (std::size_t k = 0; k < t->get_arity(); ++k) {
      const Term_* x = t->get_child(k);
      if (!is_array_type(x->get_type())) continue;
      if (last) remove_uf_arg(x, t);
      if (verbose) {
        log(5) << "remove_term: remove function argument array output: "
               << x->to_shallow_str() << "." << endlog;
      }
      answer = true;
    }
  }
  if (is_array_type(t->get_type())) {
    if (last) remove_inst(arrays, t);
    if (verbose) {
      log(5) << "remove_term: remove array output: " << t->to_shallow_str()
             << "." << endlog;
    }
    return true;
  }
  return answer;
}

void Solver::grow_irrelevant(std::uint64_t id) {
  irrelevant.resize(std::max<std::uint64_t>(id + 1, 2 * irrelevant.size()), 0);
}

std::uint8_t Solver::new_symbol_kind(const Symbol* s) {
  const std::uint64_t id = s->get_id();
  const TermManager* m = term_manager;
  std::uint8_t k = 1;
  if (m->is_term_ite(s)) k |= 2;
  if (is_array_type(s->get_output_type()) || m->is_array_write(s) ||
      m->is_array_read(s) || m->is_array_const(s) ||
      (s->get_arity() > 0 && m->is_uninterpreted_function(s)))
    k |= 4;
  if (id >= symbol_kinds.size())
    symbol_kinds.resize(
        std::max<std::uint64_t>(id + 1, 2 * symbol_kinds.size()), 0);
  symbol_kinds[id] = k;
  return k;
}

bool Solver::register_term(const Term_* t, bool logged) {
  auto it = registered.find(t);
  if (it != registered.end()) {
    if (logged) do_tell_term(t, false);
    return it->second.relevant;
  }
  Registration r;
  r.relevant = do_tell_term(t);
  if (!term_manager->is_term_ite(t->get_symbol())) {
    for (const Term_* c : *t) {
      if (is_irrelevant(c)) continue;
      Registration& rc = registered[c];
      ++rc.refs;
      r.relevant |= rc.relevant;
    }
  }
  if (!r.relevant) {
    set_irrelevant(t);
    return false;
  }
  registered[t] = r;
  return true;
}

// A registered term is relevant for good and an irrelevant one stays so,
// so meeting either again in the walk does what the visitor's repeated
// visit does: nothing but the answer.
bool Solver::register_unlogged(const Term_* atom) {
  bool result = false;
  walk_stack.clear();
  walk_stack.emplace_back(atom, 0);
  while (!walk_stack.empty()) {
    const auto [t, kind] = walk_stack.back();
    walk_stack.pop_back();
    if (kind != 0) {
      if (irrelevant_by_kind(t, kind)) {
        set_irrelevant(t);
      } else {
        result |= register_term(t, false);
      }
      continue;
    }
    if (is_irrelevant(t)) continue;
    auto it = registered.find(t);
    if (it != registered.end()) {
      result |= it->second.relevant;
      continue;
    }
    const std::uint8_t k = symbol_kind(t->get_symbol());
    walk_stack.emplace_back(t, k);
    if ((k & 2) != 0) continue;
    for (const Term_* c : *t)
      if (!is_irrelevant(c)) walk_stack.emplace_back(c, 0);
  }
  return result;
}

bool Solver::tell_atom(const Term_* atom) {
  const bool logged = logger->get_verbosity() >= 5;
  // The walk enters a term that is not irrelevant and, unless logged, not
  // registered. When it would enter no argument of the atom, it comes down
  // to the atom's own registration.
  const auto entered = [&](const Term_* t) {
    return !is_irrelevant(t) &&
           (logged || registered.find(t) == registered.end());
  };
  bool deep = false;
  if (entered(atom) && !term_manager->is_term_ite(atom->get_symbol())) {
    for (const Term_* c : *atom) deep = deep || entered(c);
  }
  bool result = false;
  if (deep && !logged) {
    result = register_unlogged(atom);
  } else if (deep) {
    ArrTermVisitor v(this, true, logged);
    TermVisitor<ArrTermVisitor> walk(&v, true, &atom_marks);
    walk.visit(atom, true);
    result = v.result;
  } else if (!is_irrelevant(atom)) {
    result = register_term(atom, logged);
  }
  if (!is_irrelevant(atom)) ++registered[atom].refs;
  if (logged) {
    log(5) << "tell_atom: " << atom->to_shallow_str() << ": "
           << (result ? "taken" : "passed") << endlog;
  }
  return result;
}

bool Solver::retract_atom(const Term_* atom) {
  if (is_irrelevant(atom)) {
    if (logger->get_verbosity() >= 5) {
      log(5) << "remove_atom: " << atom->to_shallow_str() << ": passed"
             << endlog;
    }
    return false;
  }
  ArrTermVisitor v(this, false, false);
  // The terms whose last holder goes, found from the atom down.
  std::vector<const Term_*> todo{atom};
  while (!todo.empty()) {
    const Term_* t = todo.back();
    todo.pop_back();
    auto it = registered.find(t);
    if (it == registered.end() || it->second.refs == 0 || --it->second.refs > 0)
      continue;
    registered.erase(t);
    v.last.insert(t);
    if (!term_manager->is_term_ite(t->get_symbol()))
      todo.insert(todo.end(), t->begin(), t->end());
  }
  TermVisitor<ArrTermVisitor> walk(&v, true, &atom_marks);
  walk.visit(atom, true);
  if (logger->get_verbosity() >= 5) {
    log(5) << "remove_atom: " << atom->to_shallow_str() << ": "
           << (v.result ? "removed" : "passed") << endlog;
  }
  return v.result;
}

bool Solver::check(bool approx) {
  if (approx || !ready) return true;
  if (!lemma_queue.empty()) return true;
  if (generate_write_lemmas()) return true;
  if (generate_const_lemmas()) return true;
  const bool row =
      config->mode == 2 ? generate_row_lemmas_frugal() : generate_row_lemmas();
  if (row) return true;
  generate_ext_lemmas();
  return true;
}

LemmaRecord Solver::get_lemma(std::vector<TheoryLit>& out) {
  Lemma l = std::move(lemma_queue.front());
  lemma_queue.pop_front();
  // A literal that the term manager built as the constant false (an index
  // equality between terms known to differ) would reach the search as an
  // unconstrained atom: drop it, the clause means the same.
  out.clear();
  for (TheoryLit x : l.lits) {
    const bool is_false = x.negated()
                              ? x.atom() == term_manager->get_true_term()
                              : x.atom() == term_manager->get_false_term();
    if (!is_false) out.push_back(x);
  }
  if (last_lemma_proof != nullptr) last_lemma_proof->release();
  last_lemma_proof = l.proof;
  if (logger->get_verbosity() >= 4) {
    Logger& lg = log(4);
    lg << "LEMMA: "
       << "[ ";
    for (TheoryLit x : out) {
      if (x.negated()) {
        lg << "(not " << outterm{term_manager, x.atom()} << ")";
      } else {
        lg << outterm{term_manager, x.atom()};
      }
      lg << " ";
    }
    lg << "]" << endlog;
  }
  LemmaRecord rec;
  rec.data = const_cast<Term_*>(l.key);
  rec.flags = only_local_lemmas ? 9 : 1;
  return rec;
}

proof::Proof* Solver::get_last_lemma_proof() {
  proof::Proof* p = last_lemma_proof;
  last_lemma_proof = nullptr;
  return p;
}

void Solver::retract_lemma(const Term_* key) {
  if (key == nullptr) return;
  if (term_manager->is_equality(key->get_symbol())) {
    ext_done.erase(ExtLemma(key->get_child(0), key->get_child(1)));
    return;
  }
  if (frugal_done.find(key) != frugal_done.end()) {
    frugal_done.erase(key);
  } else {
    write_done.erase(key);
  }
}

bool Solver::equal_in_model(const Term_* a, const Term_* b) {
  return rep(a) == rep(b);
}

void Solver::build_abstract_model() {
  log(5) << "build_abstract_model()" << endlog;
  if (model_computer == nullptr) return;
  delete model_builder;
  model_builder = new ModelBuilder(term_manager, model_computer, euf);
}

// The reads reach the classes along weak equivalence, whichever generator
// made the lemmas; the builder is refilled from the final classes.
void Solver::build_model() {
  log(5) << "build_model()" << endlog;
  if (model_builder == nullptr) return;
  delete model_builder;
  model_builder = new ModelBuilder(term_manager, model_computer, euf);
  clear_views();
  for (const Term_* r : all_reads) reach_classes(r);
  clear_views();
  model_builder->build_model();
  model_sorts.clear();
  for (const auto& [a, n] : arrays) {
    for (const Type* ty = a->get_type(); is_array_type(ty);
         ty = ty->get_component(2)) {
      model_sorts.insert(ty->get_component(1));
      model_sorts.insert(ty->get_component(2));
    }
  }
}

void Solver::reach_classes(const Term_* r) {
  const Term_* ra = rep(r->get_child(0));
  const Term_* ri = rep(r->get_child(1));
  if (ra == nullptr) return;
  start_search(view_id(ra));
  for (std::size_t q = 0; q < search_queue.size(); ++q) {
    const std::uint32_t x = search_queue[q];
    model_builder->add_read(r, views[x].rep);
    follow_steps(x, ri, false);
  }
}

const Term_* Solver::get_model_value(const Term_* t) {
  if (model_builder == nullptr) return nullptr;
  if (is_array_type(t->get_type())) return model_builder->get_value(t);
  // Index and element sorts take the values the array values are made of.
  if (model_sorts.find(t->get_type()) == model_sorts.end()) return nullptr;
  return model_builder->get_abstract_value(t);
}

TheorySolver::Stats Solver::get_stats() const {
  return {{"write lemmas added", std::to_string(num_write_lemmas)},
          {"row lemmas added", std::to_string(num_row_lemmas)},
          {"ext lemmas added", std::to_string(num_ext_lemmas)},
          {"const lemmas added", std::to_string(num_const_lemmas)}};
}

void Solver::debug_dump() const {
  std::cout << "BEGIN ARRAY DUMP\n"
            << "ARRAYS:\n";
  for (const auto& [t, n] : arrays) {
    std::cout << "  " << outterm{term_manager, t} << "\n";
  }
  std::cout << "BOWTIE:\n";
  for (const auto& [t, n] : writes) {
    std::cout << "  " << outterm{term_manager, t} << "\n";
  }
  std::cout << "READS:\n";
  for (const auto& [a, rs] : reads) {
    std::cout << "  " << outterm{term_manager, a} << ":\n";
    for (const auto& [r, n] : rs) {
      std::cout << "    " << outterm{term_manager, r} << "\n";
    }
  }
  std::cout << "END ARRAY DUMP" << std::endl;
}

}  // namespace drvk::arr
