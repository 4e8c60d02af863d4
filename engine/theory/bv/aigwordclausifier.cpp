// The graph-based bit-blaster: cache, trail, dispatch, leaves, and the
// clausification of Boolean roots through the label map.
//
// Building a term only adds graph nodes; clauses come from the conversion
// of a root's cone, which labels every node it defines and treats labelled
// nodes as inputs, so logic shared between atoms is clausified once. Labels
// made while a backtrack point is open are recorded in its frame and
// dropped when it is popped; the nodes are then clausified again on their
// next use.
#include "engine/theory/bv/aigwordclausifier.h"

#include <sstream>

#include "engine/dpll/terminationtest.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpbvcombination.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

namespace drvk {
namespace bv {

namespace {

constexpr const char* kPrefix = "BV:AIG Word clausifier - ";

using Aig = AigWordClausifier::Aig;

// What the conversions see of the clausifier: the label map, the target
// sink and an optional preset literal for one node.
struct AigClauseSink {
  TermManager* mgr;
  ClauseSink* sink;
  AigWordClausifier::LabelMap* labels;
  // Null when no backtrack point is open; labels made then are recorded nowhere, so no pop drops
  // them.
  std::vector<Aig>* frame;
  // Written by the conversion as its last step: the literal of the root edge, already negated when
  // that edge is complemented.
  BvLit result;
  // Compared only while `preset_lit` is not l_undef, so the 0 it starts with never matches a node
  // by accident.
  Aig preset_edge;
  BvLit preset_lit;

  bool has_label(Aig e) const { return labels->contains(e); }
  BvLit label(Aig e) const { return labels->find(e); }
  // At most `n` nodes get a label in this conversion.
  void expect_labels(std::size_t n) { sink->expect_atoms(n); }
  // The root's node takes the preset literal when there is one; other nodes get a new atom. The
  // edge also goes into the open frame, which is how pop_backtrack_point finds the label again.
  void set_label(Aig e) {
    const BvLit l = preset_lit != l_undef && e == preset_edge
                        ? preset_lit
                        : sink->new_atom();
    labels->set(e, l);
    if (frame != nullptr) frame->push_back(e);
  }
  // Called for every literal of every clause.
  [[gnu::always_inline]] void add_literal(Aig e, bool negated) {
    // `e` has to be a labelled node edge, with its sign passed apart in `negated`. An unlabelled
    // edge would yield `none`, which is not a literal and must not reach a clause.
    const BvLit l = labels->find(e);
    sink->lits.push_back(negated ? -l : l);
  }
};

struct Registration {
  SymbolTag::tag tag;
  AigWordClausifier::Hook hook;
};

}  // namespace

// `c` may be null, which selects the Tseitin conversion. The logger made here belongs to the
// object until set_logger replaces it.
AigWordClausifier::AigWordClausifier(TermManager* m,
                                     Configuration::Theory::Bv* c, bool ite)
    : config(c),
      cut_cnf(c != nullptr && c->bit_blast_mode == 2),
      mgr(m),
      logger(new Logger()),
      own_logger(true),
      polys(m),
      list_pool(1024, 1.0f, 0) {
  using W = AigWordClausifier;
  const Registration table[] = {
      {SymbolTag::BV_NOT, &W::word_not},
      {SymbolTag::BV_OR, &W::word_or},
      {SymbolTag::BV_AND, &W::word_and},
      {SymbolTag::BV_XOR, &W::word_xor},
      {SymbolTag::BV_LSHR, &W::word_lsr},
      {SymbolTag::BV_ASHR, &W::word_asr},
      {SymbolTag::BV_LSHL, &W::word_lsl},
      {SymbolTag::BV_ROL, &W::word_rol},
      {SymbolTag::BV_ROR, &W::word_ror},
      {SymbolTag::BV_EXTRACT, &W::word_sel},
      {SymbolTag::BV_CONCAT, &W::word_concat},
      {SymbolTag::BV_ZEXT, &W::word_zext},
      {SymbolTag::BV_SEXT, &W::word_sext},
      {SymbolTag::BV_NEG, &W::word_neg},
      {SymbolTag::BV_ADD, &W::word_add},
      {SymbolTag::BV_SUB, &W::word_sub},
      {SymbolTag::BV_MUL, &W::word_mul},
      {SymbolTag::BV_SDIV, &W::word_sdiv},
      {SymbolTag::BV_SREM, &W::word_srem},
      {SymbolTag::BV_UDIV, &W::word_udiv},
      {SymbolTag::BV_UREM, &W::word_urem},
      {SymbolTag::BV_ULT, &W::word_ult},
      {SymbolTag::BV_ULE, &W::word_ule},
      {SymbolTag::BV_SLT, &W::word_slt},
      {SymbolTag::BV_SLE, &W::word_sle},
      {SymbolTag::BV_COMP, &W::word_equal},
      {SymbolTag::EQ, &W::word_equal},
      {SymbolTag::NOT, &W::bool_not},
      {SymbolTag::AND, &W::bool_and},
      {SymbolTag::OR, &W::bool_or},
      {SymbolTag::IFF, &W::bool_iff},
      {SymbolTag::FALSE, &W::bool_false},
      {SymbolTag::TRUE, &W::bool_true},
      {SymbolTag::FP_TO_SBV, &W::fp_to_sbv},
      {SymbolTag::FP_TO_UBV, &W::fp_to_ubv},
      {SymbolTag::FP_AS_IEEEBV, &W::fp_as_ieeebv},
  };
  for (const Registration& r : table) register_hook(r.tag, r.hook);
  // Without this hook an if-then-else term falls through call_hook to generic_variable and gets
  // fresh inputs, its children left unbuilt.
  if (ite) register_hook(SymbolTag::ITE, &W::word_ite);
}

AigWordClausifier::~AigWordClausifier() {
  // The cache holds bare pointers taken out of their pool handles, so no handle gives these lists
  // back; it has to be done by hand.
  for (auto& entry : cache) list_pool.release(entry.second);
  if (own_logger) delete logger;
}

// A logger passed in stays the caller's: the destructor deletes only the one made by the
// constructor.
void AigWordClausifier::set_logger(Logger* l) {
  if (own_logger) delete logger;
  logger = l;
  own_logger = false;
}

bool AigWordClausifier::log_on(int level) const {
  return logger != nullptr && logger->get_verbosity() >= level &&
         logger->section_enabled("BV");
}

// Dereferences the logger unchecked, so call it only after log_on has returned true for the level.
// Testing first also spares building the message text.
Logger& AigWordClausifier::log(int level) const {
  return (*logger)("BV") << loglevel(level) << kPrefix;
}

std::string AigWordClausifier::outaiglist(const AigList& l) const {
  std::string s = "[";
  // Index 0 is the least significant bit, so counting down prints the word with its highest bit
  // first.
  for (std::size_t i = l.size(); i-- > 0;) {
    if (l[i] == 0)
      s += " <NULL>";
    else
      s += ' ' + std::to_string(AigManager::get_id(l[i]));
    s += ',';
  }
  return s + " ]";
}

// ---- Cache and trail ----

void AigWordClausifier::register_hook(SymbolTag::tag tag, Hook h) {
  const auto idx = static_cast<std::size_t>(tag);
  if (hooks.size() <= idx) hooks.resize(idx + 1, nullptr);
  hooks[idx] = h;
}

bool AigWordClausifier::has_hook(const Term_* t) const {
  const auto idx = static_cast<std::size_t>(mgr->get_tag(t->get_symbol()));
  return idx < hooks.size() && hooks[idx] != nullptr;
}

// Never inserts. The list stays owned by the cache: the pointer is good until the term is
// retracted or add_to_cache replaces its list. Adding other terms does not move it, as the map
// stores only pointers.
AigWordClausifier::AigList* AigWordClausifier::lookup(const Term_* t) const {
  if (cache.empty()) return nullptr;
  auto it = const_cast<hsh::HashMap<const Term_*, AigList*>&>(cache).find(t);
  return it == cache.end() ? nullptr : it->second;
}

const AigWordClausifier::AigList* AigWordClausifier::child(
    const Term_* t, std::size_t i) const {
  return lookup(t->get_child(i));
}

// Takes the list over from its handle. A list the term already had goes back to the pool, and the
// term is put on the trail again, so the trail can hold duplicates.
void AigWordClausifier::add_to_cache(const Term_* t, ListPtr list) {
  AigList*& slot = cache[t];
  if (slot != nullptr) list_pool.release(slot);
  slot = list.release();
  trail.push_back(t);
}

// Drops `t` itself and everything after its last occurrence. With the trail [a, b, c],
// retract_upto(b) finds pos = 2, sets stop = 1 and leaves [a]. Labels are not touched.
void AigWordClausifier::retract_upto(const Term_* t) {
  std::size_t stop = 0;
  if (t != nullptr) {
    std::size_t pos = trail.size();
    while (pos > 0 && trail[pos - 1] != t) --pos;
    if (pos == 0)
      throw error("retract_upto: " + t->to_shallow_str() +
                  " is not on the trail");
    stop = pos - 1;
  }
  while (trail.size() > stop) {
    const Term_* e = trail.back();
    trail.pop_back();
    if (cache.empty()) continue;
    auto it = cache.find(e);
    // A term that is on the trail twice has lost its list at the first visit, so a missing entry
    // is normal here.
    if (it != cache.end()) {
      list_pool.release(it->second);
      cache.erase(e);
      // call_hook copies the bits of whatever term `polys` reports as equal, so a term without a
      // list must not remain known there.
      polys.forget(e);
    }
  }
}

void AigWordClausifier::pop_backtrack_point() {
  if (frames.empty())
    throw error("pop_backtrack_point: no backtrack point to return to");
  // Only labels go; the cached lists and the graph nodes stay.
  for (const Aig e : frames.back()) labels.erase(e);
  frames.pop_back();
}

bool AigWordClausifier::get_new_fp_terms(std::vector<const Term_*>& out) {
  if (new_fp_terms.empty()) return false;
  // The swap replaces whatever `out` held; its old content lands in the member and is cleared
  // next. When nothing is new, `out` is left as it was.
  out.swap(new_fp_terms);
  new_fp_terms.clear();
  return true;
}

// Records the edge in the open frame just as the conversion's sink does, so labels given directly
// are undone by the same pop.
void AigWordClausifier::set_label(Aig node, BvLit l) {
  labels.set(node, l);
  if (!frames.empty()) frames.back().push_back(node);
}

// ---- Building ----

AigWordClausifier::AigList* AigWordClausifier::bit_blast_term(const Term_* t) {
  std::vector<const Term_*> stack{t};
  // The marker goes in before the subterms, so that retract_upto(t) also drops what was built for
  // `t`. For t = f(a, b) with nothing cached the trail grows to [t, b, a, t], and the last entry
  // is removed at the end.
  trail.push_back(t);
  const std::size_t mark = trail.size();
  while (!stack.empty()) {
    const Term_* u = stack.back();
    const bool cached = lookup(u) != nullptr;
    if (log_on(4))
      log(4) << "considering " << u->to_shallow_str() << " s:" << cached
             << endlog;
    if (cached) {
      stack.pop_back();
      continue;
    }
    const SymbolTag::tag tag = mgr->get_tag(u->get_symbol());
    const auto idx = static_cast<std::size_t>(tag);
    // Only a term with a hook needs its children's lists. A term without one is a constant or a
    // leaf, and its arguments are not visited.
    if (idx < hooks.size() && hooks[idx] != nullptr) {
      bool pushed = false;
      for (const Term_* c : *u) {
        if (lookup(c) == nullptr) {
          stack.push_back(c);
          pushed = true;
        }
      }
      // `u` stays on the stack below its children and is looked at again once they are done. A
      // child pushed twice is found cached the second time and popped.
      if (pushed) continue;
    }
    stack.pop_back();
    // The hook has to cache a list for `u`. Otherwise a parent waiting on the stack would find it
    // missing and push it again without end.
    call_hook(u, tag);
  }
  AigList* list = lookup(t);
  // The last entry is the one add_to_cache made for `t`, a duplicate of the marker. If `t` was
  // cached on entry nothing was added and the marker stays.
  if (trail.size() > mark) trail.pop_back();
  return list;
}

void AigWordClausifier::call_hook(const Term_* t, SymbolTag::tag tag) {
  if (termtest != nullptr) (*termtest)();
  if (log_on(3))
    log(3) << "calling a hook for " << t->to_shallow_str() << endlog;
  if (polys.is_ring_term(t)) {
    if (const Term_* e = polys.find_equal(t)) {
      if (log_on(3)) log(3) << "the bits of " << e->to_shallow_str() << endlog;
      // The bits are copied into a list of its own, because each cache slot is released
      // separately; sharing one list would release it twice. The equal term must still be cached
      // here.
      add_to_cache(t, new_AigList(*lookup(e)));
      return;
    }
  }
  const auto idx = static_cast<std::size_t>(tag);
  if (idx < hooks.size() && hooks[idx] != nullptr) {
    (this->*hooks[idx])(t);
    return;
  }
  if (log_on(1)) log(1) << "no hook for " << t->to_shallow_str() << endlog;
  // Tested before generic_variable, which goes by type alone and would give a bit-vector constant
  // unconstrained inputs.
  if (mgr->is_number(t->get_symbol())) {
    word_constant(t);
    return;
  }
  if (generic_variable(t)) return;
  if (log_on(1)) {
    const Type* ty = t->get_type();
    log(1) << "Trying to bitblast the unsuported term " << t->to_shallow_str()
           << " type:" << ty->to_str()
           << " symbol:" << t->get_symbol()->get_name()
           << " number:" << int(mgr->is_number(t->get_symbol()))
           << " function:" << int(mgr->is_function_type(ty))
           << " bv:" << int(mgr->is_bv_type(ty))
           << " bool:" << int(ty == mgr->get_bool_type()) << endlog;
  }
  fail(t);
}

void AigWordClausifier::fail(const Term_* t) {
  throw Exception("not supported! " + t->to_shallow_str(), true);
}

// Decided from the symbol alone, without looking at the hooks: an if-then-else counts as terminal
// even when the constructor registered an encoder for it.
bool AigWordClausifier::is_terminal(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  if (s->get_arity() == 0) return true;
  switch (mgr->get_tag(s)) {
    case SymbolTag::ITE:
    case SymbolTag::ARRAY_READ:
    case SymbolTag::ARRAY_WRITE:
      return true;
    case SymbolTag::UNKNOWN:
      return mgr->is_uninterpreted_function(s);
    default:
      return false;
  }
}

std::size_t AigWordClausifier::width_of(const Term_* t) const {
  const Type* ty = t->get_type();
  std::uint64_t w = 0, e = 0, m = 0;
  if (mgr->is_bv_type(ty, &w)) return w;
  // Exponent and mantissa bits plus one for the sign: e = 8 and m = 23 give 32.
  if (mgr->is_fp_type(ty, &e, &m)) return e + m + 1;
  if (ty == mgr->get_fprounding_type()) return 2;
  return 1;
}

// ---- Leaves ----

bool AigWordClausifier::generic_variable(const Term_* t) {
  if (log_on(3)) log(3) << "generic variable " << t->to_shallow_str() << endlog;
  const Type* ty = t->get_type();
  if (mgr->is_bv_type(ty)) {
    word_variable(t);
  } else if (ty == mgr->get_bool_type()) {
    add_to_cache(t, new_AigList(1, fresh_input()));
  } else if (mgr->is_fp_type(ty)) {
    fp_variable(t);
  } else if (ty == mgr->get_fprounding_type()) {
    fp_rounding_variable(t);
  } else {
    return false;
  }
  return true;
}

void AigWordClausifier::word_variable(const Term_* t) {
  if (log_on(3)) log(3) << "word_variable " << t->to_shallow_str() << endlog;
  const std::size_t n = width_of(t);
  ListPtr v = new_AigList(n, 0);
  // The inputs have no labels yet. They get literals when a conversion reaches them or set_bits
  // names them.
  for (std::size_t i = 0; i < n; ++i) (*v)[i] = fresh_input();
  add_to_cache(t, std::move(v));
}

void AigWordClausifier::word_constant(const Term_* t) {
  if (log_on(3)) log(3) << "word_constant " << t->to_shallow_str() << endlog;
  QNumber value;
  mgr->is_number(t->get_symbol(), &value);
  const std::size_t n = width_of(t);
  // All bits start false and the set ones are overwritten: the value 5 at width 4 becomes true,
  // false, true, false from index 0 up.
  ListPtr v = new_AigList(n, aig.aig_false());
  for (std::size_t i = 0; i < n; ++i)
    if (BVNumber::test_bit(value, i)) (*v)[i] = aig.aig_true();
  if (log_on(3))
    log(3) << "Constant " << t->to_shallow_str() << ": " << outaiglist(*v)
           << endlog;
  add_to_cache(t, std::move(v));
}

void AigWordClausifier::fp_variable(const Term_* t) {
  if (log_on(3)) log(3) << "fp_variable " << t->to_shallow_str() << endlog;
  const std::size_t n = width_of(t);
  ListPtr v = new_AigList(n, 0);
  for (std::size_t i = 0; i < n; ++i) (*v)[i] = fresh_input();
  // With no floating-point side attached, the term is queued for get_new_fp_terms and its inputs
  // stay unlabelled. Otherwise that side is told of the term first and then asked for its
  // literals, which become the labels of the inputs.
  if (fp_comb == nullptr) {
    new_fp_terms.push_back(t);
  } else {
    BvLitList lits;
    fp_comb->tell_term(t);
    fp_comb->get_bits(t, lits);
    for (std::size_t i = 0; i < n && i < lits.size(); ++i)
      set_label((*v)[i], lits[i]);
  }
  add_to_cache(t, std::move(v));
}

AigWordClausifier::AigList AigWordClausifier::fp_rounding(int mode) const {
  const Aig F = aig.aig_false(), T = aig.aig_true();
  // The low bit of the mode comes first: mode 2 gives {false, true}.
  return {(mode & 1) != 0 ? T : F, (mode & 2) != 0 ? T : F};
}

void AigWordClausifier::fp_rounding_variable(const Term_* t) {
  if (log_on(3))
    log(3) << "fp_rounding_variable " << t->to_shallow_str() << endlog;
  const Symbol* s = t->get_symbol();
  // Stays -1 for a symbol that is none of the four constants, which is then treated as a variable.
  int mode = -1;
  if (mgr->is_fprounding_even(s)) mode = 0;
  if (mgr->is_fprounding_zero(s)) mode = 1;
  if (mgr->is_fprounding_plus_inf(s)) mode = 2;
  if (mgr->is_fprounding_minus_inf(s)) mode = 3;
  if (mode >= 0) {
    add_to_cache(t, new_AigList(fp_rounding(mode)));
    return;
  }
  // A rounding-mode variable has the floating-point side's bits, as a
  // floating-point leaf has.
  fp_variable(t);
}

// ---- Clausification ----

void AigWordClausifier::emit(ClauseSink* sink,
                             std::initializer_list<BvLit> ls) {
  // The sink's literal buffer is shared with the conversions, so leftovers must go before a new
  // clause is written.
  sink->lits.clear();
  sink->lits.insert(sink->lits.end(), ls.begin(), ls.end());
  sink->add_clause();
}

// Adds only the clauses that define the cone. The root is not asserted: a caller that wants it
// true has to emit the returned literal as a unit clause, as make_bits does.
BvLit AigWordClausifier::clausify(Aig root, ClauseSink* sink, BvLit preset) {
  AigClauseSink s{
      mgr,     sink, &labels, frames.empty() ? nullptr : &frames.back(),
      l_undef, 0,    l_undef};
  const Aig node = root & ~Aig{1};
  // A node that already has a label keeps it and the preset is ignored, so the caller must then
  // tie the two literals itself.
  if (preset != l_undef && !labels.contains(node)) {
    s.preset_edge = node;
    // The preset is meant for the root edge, while the label belongs to the node. For the
    // complemented edge 7 and preset 9, node edge 6 is labelled -9 and the result is -(-9) = 9.
    s.preset_lit = AigManager::is_neg(root) ? -preset : preset;
  }
  if (cut_cnf)
    aig.aig2cnf_ls(root, s);
  else
    aig.aig2cnf_tseitin(root, s);
  return s.result;
}

BvLit AigWordClausifier::bit_blast(const Term_* t, ClauseSink* sink) {
  const Aig e = bit_blast(t);
  // Constant roots return here, before any proxy is asked for and without adding a clause.
  if (e == aig.aig_true()) return l_true;
  if (e == aig.aig_false()) return l_false;
  BvLit p = l_undef;
  if (!sink->get_proxy(t, &p)) p = l_undef;
  BvLit preset = l_undef;
  // When the node is still unlabelled, the proxy becomes its label directly, which saves an extra
  // atom and the two linking clauses below.
  if (p != l_undef && !labels.contains(e & ~Aig{1})) {
    preset = p;
    p = l_undef;
  }
  if (log_on(4)) log(4) << "bit blasting term: " << t->get_id() << endlog;
  const BvLit r = clausify(e, sink, preset);
  // Reached with a proxy only if the node had a literal before; the two clauses make both literals
  // equivalent.
  if (p != l_undef) {
    emit(sink, {-r, p});
    emit(sink, {-p, r});
    return p;
  }
  return r;
}

// Returns false, emitting nothing about `l`, when the two words can never be equal. Otherwise `l`
// becomes equivalent to their equality, or a unit clause if they are equal in any case.
bool AigWordClausifier::bit_blast_theory_eq(BvLit l, const Term_* a,
                                            const Term_* b, ClauseSink* sink) {
  // Checking the cache first keeps bit_blast_term from leaving another marker on the trail. `x`
  // stays valid while `b` is built, since the cache moves pointers and not lists.
  const AigList* x = is_cached(a) ? lookup(a) : bit_blast_term(a);
  const AigList* y = is_cached(b) ? lookup(b) : bit_blast_term(b);
  const Aig e = word_equal(x, y)->front();
  if (e == aig.aig_false()) return false;
  if (e == aig.aig_true()) {
    emit(sink, {l});
    return true;
  }
  // Has to be read before clausify, which labels the node in any case.
  const bool labelled = labels.contains(e & ~Aig{1});
  const BvLit r = clausify(e, sink, labelled ? l_undef : l);
  if (labelled) {
    emit(sink, {-r, l});
    emit(sink, {-l, r});
  }
  return true;
}

// Builds the bits only; clauses follow when some root uses them.
void AigWordClausifier::notify_interface_term(const Term_* t, ClauseSink*) {
  if (!is_cached(t)) bit_blast_term(t);
}

bool AigWordClausifier::get_bits(const Term_* t, BvLitList& out) const {
  if (has_hook(t)) return false;
  const AigList* l = lookup(t);
  if (l == nullptr) return false;
  out.assign(l->size(), l_undef);
  for (std::size_t i = 0; i < l->size(); ++i) {
    const Aig e = (*l)[i];
    // The label is looked up under the exact edge. The false edge is the complement of the true
    // node and is not found through that node's label, so it is settled by the constant tests.
    if (const BvLit l = labels.find(e); l != LabelMap::none)
      out[i] = l;
    else if (e == aig.aig_false())
      out[i] = l_false;
    else if (e == aig.aig_true())
      out[i] = l_true;
  }
  return true;
}

// A node with a label takes its literal's value, an input without one 0
// (no clause constrains it), and an AND node the conjunction of its edges.
bool AigWordClausifier::get_open_bit_values(
    const Term_* t, const std::function<int(BvLit)>& value,
    std::vector<int>& out) const {
  if (config == nullptr || !has_open_value(mgr, config->div_by_zero_mode, t))
    return false;
  const AigList* list = lookup(t);
  if (list == nullptr) return false;
  // Keyed by node without the complement mark and kept across all bits of the term, so logic
  // shared between bits is evaluated once.
  hsh::HashMap<Aig, int> node_value;
  // The node must have been evaluated already; a complemented edge flips its value.
  auto edge_value = [&](Aig e) {
    return node_value.find(e & ~Aig{1})->second ^
           (AigManager::is_neg(e) ? 1 : 0);
  };
  std::vector<Aig> stack;
  out.clear();
  for (const Aig bit : *list) {
    stack.push_back(bit & ~Aig{1});
    while (!stack.empty()) {
      const Aig e = stack.back();
      if (node_value.find(e) != node_value.end()) {
        stack.pop_back();
        continue;
      }
      const AigManager::Aig_* n = aig.get_node(e);
      int v = 0;
      const BvLit label = labels.find(e);
      if (e == aig.aig_true()) {
        v = 1;
      } else if (label != LabelMap::none) {
        // Any answer other than 1 counts as 0.
        v = value(label) == 1 ? 1 : 0;
      } else if (!AigManager::is_leaf(n)) {
        const Aig l = n->left & ~Aig{1}, r = n->right & ~Aig{1};
        const bool lk = node_value.find(l) != node_value.end();
        const bool rk = node_value.find(r) != node_value.end();
        // The node stays on the stack until both children have values, then it is visited again.
        // The explicit stack keeps deep graphs from exhausting the call stack.
        if (!lk || !rk) {
          if (!lk) stack.push_back(l);
          if (!rk) stack.push_back(r);
          continue;
        }
        v = edge_value(n->left) & edge_value(n->right);
      }
      node_value[e] = v;
      stack.pop_back();
    }
    out.push_back(edge_value(bit));
  }
  return true;
}

// The term must be cached already; it is not built here. Its bits get a second set of inputs whose
// literals are returned.
bool AigWordClausifier::make_bits(const Term_* t, BvLitList& out,
                                  ClauseSink* sink) {
  const AigList* list = lookup(t);
  if (list == nullptr)
    throw error("make_bits: " + t->to_shallow_str() + " has no bits");
  ListPtr fresh = new_AigList(list->size(), 0);
  for (Aig& e : *fresh) e = fresh_input();
  const Aig e = word_equal(fresh.get(), list)->front();
  // The unit clause forces every fresh input to equal the term's bit; the conversion labels the
  // inputs it meets on the way.
  emit(sink, {clausify(e, sink, l_undef)});
  out.assign(fresh->size(), l_undef);
  bool all = true;
  for (std::size_t i = 0; i < fresh->size(); ++i) {
    const BvLit l = labels.find((*fresh)[i]);
    // An input the conversion gave no label stays l_undef in `out` and turns the result to false.
    if (l == LabelMap::none)
      all = false;
    else
      out[i] = l;
  }
  return all;
}

// A compound term keeps the bits of its definition: fresh inputs labelled
// with the given literals are tied to them by the equality cone. A leaf
// takes the literals as the labels of its inputs.
void AigWordClausifier::set_bits(const Term_* t, ClauseSink* sink,
                                 const BvLitList& bits) {
  if (bits.size() != width_of(t))
    throw error("set_bits: " + std::to_string(bits.size()) +
                " bits given for a term of width " +
                std::to_string(width_of(t)));
  if (has_hook(t) && t->get_arity() > 0) {
    const AigList* list = is_cached(t) ? lookup(t) : bit_blast_term(t);
    ListPtr given = new_AigList(list->size(), 0);
    for (std::size_t i = 0; i < given->size(); ++i) {
      (*given)[i] = fresh_input();
      // Labelled before the conversion runs, which takes labelled nodes as its inputs and so
      // writes its clauses over the given literals.
      set_label((*given)[i], bits[i]);
    }
    const Aig e = word_equal(given.get(), list)->front();
    emit(sink, {clausify(e, sink, l_undef)});
    return;
  }
  if (!is_cached(t)) {
    if (!generic_variable(t)) fail(t);
    const AigList* list = lookup(t);
    for (std::size_t i = 0; i < bits.size(); ++i)
      set_label((*list)[i], bits[i]);
    return;
  }
  BvLitList current;
  if (!get_bits(t, current)) return;
  const AigList* list = lookup(t);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // An input without a label occurs in no clause yet, so naming it is enough. One that has a
    // literal already keeps it and is made equivalent to the given one by two clauses.
    if (current[i] == l_undef) {
      set_label((*list)[i], bits[i]);
    } else {
      emit(sink, {-current[i], bits[i]});
      emit(sink, {current[i], -bits[i]});
    }
  }
}

}  // namespace bv
}  // namespace drvk
