/*
 * Turns terms into lists of bit literals, least significant first, and sends the clauses that
 * define them to a sink. `bit_blast` walks a term bottom-up and `call_hook` picks the encoder for
 * each node by its symbol's tag; nodes without an encoder become constants or fresh variables.
 * Each result goes into a cache and onto a trail, and `retract_upto` unwinds both together. Hooks
 * read their arguments from the cache, so the arguments must have bits before the hook runs. Other
 * entry points impose, copy or compare bits that the cache already holds or that they first have
 * built.
 */
#include "engine/theory/bv/wordclausifier.h"

#include <cstdlib>
#include <sstream>

#include "engine/dpll/terminationtest.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpbvcombination.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

namespace drvk {
namespace bv {

std::string to_str(BvLit l) {
  // The offset of 2 is undone for printing: literal 5 is "3" and -5 is "~3".
  if (l == 0) return "?";
  if (l == 1) return "T";
  if (l == -1) return "F";
  std::string s = l < 0 ? "~" : "";
  return s + std::to_string(std::abs(l) - 2);
}

std::string to_str(const BvLitList& bits) {
  std::string s = "[";
  // Counts down because bit 0 is stored first: the list {1, -1} prints as "[ F, T ]".
  for (std::size_t i = bits.size(); i-- > 0;) {
    s += ' ';
    s += to_str(bits[i]);
    if (i > 0) s += ',';
  }
  return s + " ]";
}

namespace {

constexpr const char* kPrefix = "BV:Word clausifier - ";

struct Registration {
  SymbolTag::tag tag;
  WordClausifier::Hook hook;
};

}  // namespace

// Starts with a logger of its own, so logging works before `set_logger` is called.
WordClausifier::WordClausifier(TermManager* m, Configuration::Theory::Bv* c)
    : mgr(m),
      config(c),
      logger(new Logger()),
      own_logger(true),
      polys(m),
      lit_pool(1024, 1.0f, 0) {
  using W = WordClausifier;
  // Tags left out of this table, such as ITE and the array operators, take the leaf path in
  // `call_hook` and get fresh bits by their type. BV_COMP has its own entry because it compares
  // words without asking the sink for a proxy.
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
      {SymbolTag::BV_COMP, &W::word_equal_noproxy},
      {SymbolTag::EQ, &W::word_equal},
      {SymbolTag::NOT, &W::bool_not},
      {SymbolTag::AND, &W::bool_and},
      {SymbolTag::OR, &W::bool_or},
      {SymbolTag::FALSE, &W::bool_false},
      {SymbolTag::TRUE, &W::bool_true},
      {SymbolTag::IFF, &W::bool_iff},
      {SymbolTag::FP_TO_SBV, &W::fp_to_sbv},
      {SymbolTag::FP_TO_UBV, &W::fp_to_ubv},
      {SymbolTag::FP_AS_IEEEBV, &W::fp_as_ieeebv},
  };
  for (const Registration& r : table) register_hook(r.tag, r.hook);
}

WordClausifier::~WordClausifier() {
  // The cache holds plain pointers into the pool, so each list has to be given back by hand.
  for (auto& entry : cache) lit_pool.release(entry.second);
  if (own_logger) delete logger;
}

void WordClausifier::set_logger(Logger* l) {
  // Only the logger made in the constructor is deleted; the one passed in stays the caller's.
  if (own_logger) delete logger;
  logger = l;
  own_logger = false;
}

bool WordClausifier::log_on(int level) const {
  return logger != nullptr && logger->get_verbosity() >= level &&
         logger->section_enabled("BV");
}

// Dereferences the logger without a test, so calls are guarded by `log_on`, which checks for null.
Logger& WordClausifier::log(int level) const {
  return (*logger)("BV") << loglevel(level) << kPrefix;
}

// ---- Cache and trail ----

void WordClausifier::register_hook(SymbolTag::tag tag, Hook h) {
  const auto idx = static_cast<std::size_t>(tag);
  // The table is indexed by tag and grows to the largest one registered; gaps are null, which
  // means no hook. Registering a tag again replaces its hook.
  if (hooks.size() <= idx) hooks.resize(idx + 1, nullptr);
  hooks[idx] = h;
}

// Null means the term has no bits. The list is held by pointer, so it stays put when the table
// grows, but it goes back to the pool once the term is retracted or cached again.
BvLitList* WordClausifier::lookup(const Term_* t) const {
  if (cache.empty()) return nullptr;
  auto it = const_cast<hsh::HashMap<const Term_*, BvLitList*>&>(cache).find(t);
  return it == cache.end() ? nullptr : it->second;
}

// Takes over the list. Caching a term again releases the old list first, so pointers from an
// earlier `lookup` of that term must not be used afterwards. Every call adds a trail entry, which
// is what lets `retract_upto` find the term.
void WordClausifier::add_to_cache(const Term_* t, ListPtr bits) {
  BvLitList*& slot = cache[t];
  if (slot != nullptr) lit_pool.release(slot);
  slot = bits.release();
  trail.push_back(t);
}

WordClausifier::ListPtr WordClausifier::new_BvLitList(const BvLitList& bits) {
  return lit_pool.make(bits);
}

WordClausifier::ListPtr WordClausifier::new_BvLitList(std::size_t n,
                                                      BvLit fill) {
  return lit_pool.make(BvLitList(n, fill));
}

bool WordClausifier::get_bits(const Term_* t, BvLitList& out) const {
  const BvLitList* v = lookup(t);
  // `out` is left as it was when the term has no bits.
  if (v == nullptr) return false;
  out = *v;
  return true;
}

void WordClausifier::retract_upto(const Term_* t) {
  // Searches from the end, so the latest entry for `t` counts. With the trail [a, null, b, c],
  // retracting to b gives pos 3 and leaves [a, null]; retracting to null gives pos 2 and leaves
  // [a].
  std::size_t pos = trail.size();
  while (pos > 0 && trail[pos - 1] != t) --pos;
  // Thrown before anything is popped, so the cache and trail are unchanged.
  if (pos == 0) {
    std::ostringstream msg;
    if (t == nullptr)
      msg << "retract_upto: no backtrack point to return to";
    else
      msg << "retract_upto: " << t->to_shallow_str() << " is not on the trail";
    throw error(msg.str());
  }
  // The bound includes the entry found, which is removed too. `pos` is at least 1, so the trail is
  // not empty when `back` is called.
  while (trail.size() >= pos) {
    const Term_* e = trail.back();
    trail.pop_back();
    // Null entries are backtrack points and have no bits. A term can also stand on the trail more
    // than once, in which case its bits may already be gone.
    if (e == nullptr || cache.empty()) continue;
    auto it = cache.find(e);
    if (it != cache.end()) {
      lit_pool.release(it->second);
      cache.erase(e);
      // Without this, `polys` could still offer the erased term as an equal one, and `call_hook`
      // would dereference a null lookup.
      polys.forget(e);
    }
  }
}

bool WordClausifier::get_new_fp_terms(std::vector<const Term_*>& out) {
  if (new_fp_terms.empty()) return false;
  // Each recorded term is handed out once; whatever `out` held before is discarded.
  out.swap(new_fp_terms);
  new_fp_terms.clear();
  return true;
}

// ---- The walk ----

BvLit WordClausifier::bit_blast(const Term_* t, ClauseSink* sink) {
  // An explicit stack replaces recursion, so deep terms do not exhaust the call stack. For (bvadd
  // x y) with nothing cached, the first visit pushes x and y, which are then encoded as y and x;
  // the second visit finds both cached and encodes the sum.
  std::vector<const Term_*> stack{t};
  // Placed ahead of the sub-terms, so that retracting to `t` also drops the sub-terms cached for
  // it.
  trail.push_back(t);
  const std::size_t mark = trail.size();
  while (!stack.empty()) {
    const Term_* u = stack.back();
    const bool cached = lookup(u) != nullptr;
    if (log_on(4))
      log(4) << "considering " << u->to_shallow_str() << " s:" << cached
             << endlog;
    // A shared sub-term can be pushed several times; later copies end here.
    if (cached) {
      stack.pop_back();
      continue;
    }
    const SymbolTag::tag tag = mgr->get_tag(u->get_symbol());
    const auto idx = static_cast<std::size_t>(tag);
    // Only terms with a hook need bits for their arguments. The arguments of a leaf such as an ITE
    // are not visited.
    if (idx < hooks.size() && hooks[idx] != nullptr) {
      bool pushed = false;
      for (const Term_* c : *u) {
        if (lookup(c) == nullptr) {
          stack.push_back(c);
          pushed = true;
        }
      }
      // The term stays on the stack below its arguments and is looked at again once they are done.
      if (pushed) continue;
    }
    stack.pop_back();
    call_hook(sink, u, tag);
  }
  // The root is cached last and so added a second entry for `t`; the one in front is enough. In
  // the example the trail goes from [t, y, x, t] to [t, y, x]. If `t` was cached already, nothing
  // was added and nothing is popped.
  if (trail.size() > mark) trail.pop_back();
  return (*lookup(t))[0];
}

void WordClausifier::call_hook(ClauseSink* sink, const Term_* t,
                               SymbolTag::tag tag) {
  // Polled once per encoded term, before any bits are made for it.
  if (termtest != nullptr) (*termtest)();
  if (log_on(3))
    log(3) << "calling a hook for " << t->to_shallow_str() << endlog;
  if (polys.is_ring_term(t)) {
    if (const Term_* e = polys.find_equal(t)) {
      if (log_on(3)) log(3) << "the bits of " << e->to_shallow_str() << endlog;
      // The bits are copied, not shared: each cache entry releases its own list, so a shared one
      // would be released twice. No hook runs, so this adds no atoms or clauses.
      add_to_cache(t, new_BvLitList(*lookup(e)));
      return;
    }
  }
  const auto idx = static_cast<std::size_t>(tag);
  if (idx < hooks.size() && hooks[idx] != nullptr) {
    (this->*hooks[idx])(sink, t);
    return;
  }
  if (log_on(1)) log(1) << "no hook for " << t->to_shallow_str() << endlog;
  // Numbers must be caught before `generic_variable`, which would give a constant free bits
  // because it looks only at the type.
  if (mgr->is_number(t->get_symbol())) {
    word_constant(sink, t);
    return;
  }
  // Covers variables and operators without a hook, as long as their type has a bit representation.
  if (generic_variable(sink, t)) return;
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
  fail(sink, t);
}

void WordClausifier::fail(ClauseSink* sink, const Term_* t) {
  (void)sink;
  throw Exception("not supported: " + t->to_shallow_str(), true);
}

bool WordClausifier::is_terminal(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  // Symbols without arguments count as terminal, numbers included.
  if (s->get_arity() == 0) return true;
  switch (mgr->get_tag(s)) {
    case SymbolTag::ITE:
    case SymbolTag::ARRAY_READ:
    case SymbolTag::ARRAY_WRITE:
      return true;
    // An unknown tag alone is not enough; the symbol must also be an uninterpreted function.
    case SymbolTag::UNKNOWN:
      return mgr->is_uninterpreted_function(s);
    default:
      return false;
  }
}

namespace {
bool is_bv_division(SymbolTag::tag tag) {
  return tag == SymbolTag::BV_UDIV || tag == SymbolTag::BV_SDIV ||
         tag == SymbolTag::BV_UREM || tag == SymbolTag::BV_SREM;
}
}  // namespace

bool has_open_value(TermManager* mgr, int div_by_zero_mode, const Term_* t) {
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  // The divisor is not inspected: in mode 1 a division by a non-zero literal counts as open too.
  if (is_bv_division(tag)) return div_by_zero_mode == 1;
  return tag == SymbolTag::FP_TO_SBV || tag == SymbolTag::FP_TO_UBV;
}

const Term_* fold_division_by_zero(TermManager* mgr, const Symbol* s,
                                   const std::vector<const Term_*>& args) {
  const SymbolTag::tag tag = mgr->get_tag(s);
  QNumber d;
  std::uint64_t w = 0;
  // The order matters: `is_number` fills `d` before its sign is read, and `is_bv_type` fills `w`
  // before it is compared. Ruling out width 0 keeps `w - 1` below from wrapping around.
  if (!is_bv_division(tag) || args.size() != 2 ||
      !mgr->is_number(args[1]->get_symbol(), &d) || d.sign() != 0 ||
      !mgr->is_bv_type(args[1]->get_type(), &w) || w == 0)
    return nullptr;
  // For width 4 this is 16 - 1 = 15, binary 1111.
  const QNumber ones = BVNumber::pow2(w) - QNumber(1);
  // (bvudiv x 0) -> ~0; (bvurem x 0), (bvsrem x 0) -> x
  if (tag == SymbolTag::BV_UDIV) return mgr->make_bv_number(ones, w);
  // Only the two remainders reach the return here, and their result is the dividend.
  if (tag != SymbolTag::BV_SDIV) return args[0];
  // (bvsdiv x 0) -> ~0 for x >= 0, 1 for x < 0
  QNumber x;
  bool negative = false;
  if (mgr->is_number(args[0]->get_symbol(), &x)) {
    // The top bit is the sign. At width 4, dividend 9 (1001) is negative and gives 1, while 5
    // (0101) gives 15.
    negative = BVNumber::test_bit(x, w - 1);
  } else {
    // The dividend is no literal, but its sign bit may still simplify to one; if not, the sign is
    // unknown and nothing is folded.
    const Term_* top = mgr->make_bv_extract(w - 1, w - 1, args[0]);
    if (!mgr->is_number(top->get_symbol(), &x)) return nullptr;
    negative = x.sign() != 0;
  }
  return negative ? mgr->make_bv_number(1, w) : mgr->make_bv_number(ones, w);
}

const Term_* make_value_term(TermManager* mgr, int div_by_zero_mode,
                             const Symbol* s,
                             const std::vector<const Term_*>& args) {
  // A null fold means that the special case does not apply, and the term is built in the ordinary
  // way below.
  if (div_by_zero_mode == 0)
    if (const Term_* v = fold_division_by_zero(mgr, s, args)) return v;
  return mgr->make_term(s, args);
}

bool WordClausifier::get_open_bit_values(const Term_* t,
                                         const std::function<int(BvLit)>& value,
                                         std::vector<int>& out) const {
  if (config == nullptr || !has_open_value(mgr, config->div_by_zero_mode, t))
    return false;
  const BvLitList* bits = lookup(t);
  if (bits == nullptr) return false;
  out.clear();
  // An unassigned literal counts as 0, so the values 1, -1, 0 come out as 1, 0, 0.
  for (BvLit b : *bits) out.push_back(value(b) == 1 ? 1 : 0);
  return true;
}

// ---- Imposed bits, copies, interface terms ----

void WordClausifier::set_bits(const Term_* t, ClauseSink* sink,
                              const BvLitList& bits) {
  // Checked first, because the loop below indexes the cached bits by the length of `bits`.
  if (bits.size() != width_of(t))
    throw error("set_bits: " + std::to_string(bits.size()) +
                " bits given for a term of width " +
                std::to_string(width_of(t)));
  const BvLitList* c = lookup(t);
  if (c == nullptr) {
    const auto idx = static_cast<std::size_t>(mgr->get_tag(t->get_symbol()));
    const bool compound =
        idx < hooks.size() && hooks[idx] != nullptr && t->get_arity() > 0;
    // A leaf has no definition to respect, so it simply adopts the given literals and no clause is
    // needed.
    if (!compound) {
      add_to_cache(t, new_BvLitList(bits));
      return;
    }
    // A compound term keeps the bits of its definition, tied to the
    // given ones below.
    bit_blast(t, sink);
    // Looked up again, since the entry has only now been made.
    c = lookup(t);
  }
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // Two clauses per bit make the cached and the given literal equivalent. If the cached bit is 1
    // (true) and the given one is 5, the first clause reduces to the unit 5 and the second is
    // already satisfied.
    clause(sink, {-(*c)[i], bits[i]});
    clause(sink, {(*c)[i], -bits[i]});
  }
}

bool WordClausifier::make_bits(const Term_* t, BvLitList& out,
                               ClauseSink* sink) {
  const BvLitList* c = lookup(t);
  if (c == nullptr)
    throw error("make_bits: " + t->to_shallow_str() + " has no bits");
  out.resize(c->size());
  for (std::size_t i = 0; i < c->size(); ++i) {
    // Each output is a new variable tied to the cached bit, so the caller gets plain positive
    // literals even where the cached bit is constant or negated.
    out[i] = sink->new_atom();
    clause(sink, {-out[i], (*c)[i]});
    clause(sink, {out[i], -(*c)[i]});
  }
  return true;
}

void WordClausifier::notify_interface_term(const Term_* t, ClauseSink* sink) {
  // A term that already has bits is left alone, so repeated notices add no clauses.
  if (!is_cached(t)) bit_blast(t, sink);
}

bool WordClausifier::bit_blast_theory_eq(BvLit l, const Term_* a,
                                         const Term_* b, ClauseSink* sink) {
  if (!is_cached(a)) bit_blast(a, sink);
  if (!is_cached(b)) bit_blast(b, sink);
  // Fetched after both terms are encoded, so neither lookup can be null.
  const BvLitList* x = lookup(a);
  const BvLitList* y = lookup(b);
  // Opposite literals in one position, such as 5 and -5 or 1 and -1, make the words differ under
  // every assignment. The return comes before any clause mentions `l`, so on false the caller has
  // to deal with `l` itself.
  for (std::size_t i = 0; i < x->size(); ++i)
    if ((*x)[i] == -(*y)[i]) return false;
  const BvLit e = word_equal(sink, x, y, l_undef);
  // Together these two clauses make `l` equivalent to the circuit's output `e`.
  clause(sink, {e, -l});
  clause(sink, {-e, l});
  return true;
}

// ---- Helpers ----

void WordClausifier::clause(ClauseSink* sink, std::initializer_list<BvLit> ls) {
  // Clears the shared buffer first, so literals left there cannot slip into this clause.
  sink->lits.clear();
  sink->lits.insert(sink->lits.end(), ls.begin(), ls.end());
  sink->add_clause();
}

// The result is null for an argument without bits. Hooks can dereference it because `bit_blast`
// encodes the arguments of a hooked term first.
const BvLitList* WordClausifier::child_bits(const Term_* t,
                                            std::size_t i) const {
  return lookup(t->get_child(i));
}

std::size_t WordClausifier::width_of(const Term_* t) const {
  const Type* ty = t->get_type();
  std::uint64_t w = 0, e = 0, m = 0;
  if (mgr->is_bv_type(ty, &w)) return w;
  // The two field widths plus one sign bit: 8 and 23 give 32.
  if (mgr->is_fp_type(ty, &e, &m)) return e + m + 1;
  // Two bits are enough for the four rounding modes that `fp_rounding` encodes.
  if (ty == mgr->get_fprounding_type()) return 2;
  return 1;
}

// ---- Leaves ----

bool WordClausifier::generic_variable(ClauseSink* sink, const Term_* t) {
  // Chooses the kind of leaf by type alone. For a type without bits it returns false and caches
  // nothing, which leads `call_hook` to fail.
  const Type* ty = t->get_type();
  if (mgr->is_bv_type(ty)) {
    word_variable(sink, t);
  } else if (ty == mgr->get_bool_type()) {
    bool_variable(sink, t);
  } else if (mgr->is_fp_type(ty)) {
    fp_variable(sink, t);
  } else if (ty == mgr->get_fprounding_type()) {
    fp_rounding_variable(sink, t);
  } else {
    return false;
  }
  return true;
}

void WordClausifier::word_variable(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "word_variable " << t->to_shallow_str() << endlog;
  const std::size_t n = width_of(t);
  ListPtr v = new_BvLitList(n, l_undef);
  // Atoms are requested from bit 0 upwards.
  for (std::size_t i = 0; i < n; ++i) (*v)[i] = sink->new_atom();
  add_to_cache(t, std::move(v));
}

void WordClausifier::bool_variable(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "bool variable " << t->to_shallow_str() << endlog;
  ListPtr v = new_BvLitList(1, sink->new_atom());
  if (log_on(4))
    log(4) << "Variable " << t->to_shallow_str() << ": " << to_str(*v)
           << endlog;
  add_to_cache(t, std::move(v));
}

void WordClausifier::fp_variable(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "fp_variable " << t->to_shallow_str() << endlog;
  if (fp_comb != nullptr) {
    BvLitList v;
    // The combination is told of the term before its bits are requested, and those bits are used
    // in place of fresh ones, so both sides work on the same literals.
    fp_comb->tell_term(t);
    fp_comb->get_bits(t, v);
    add_to_cache(t, new_BvLitList(v));
    return;
  }
  const std::size_t n = width_of(t);
  ListPtr v = new_BvLitList(n, l_undef);
  for (std::size_t i = 0; i < n; ++i) (*v)[i] = sink->new_atom();
  add_to_cache(t, std::move(v));
  // Without a combination the bits are unconstrained here, so the term is recorded for
  // `get_new_fp_terms` to pass on.
  new_fp_terms.push_back(t);
}

// The mode number in binary, low bit first: mode 1 is {true, false} and mode 2 is {false, true}.
// Any other number gives undefined bits, so callers must pass 0 to 3.
BvLitList WordClausifier::fp_rounding(int mode) {
  switch (mode) {
    case 0:
      return {l_false, l_false};
    case 1:
      return {l_true, l_false};
    case 2:
      return {l_false, l_true};
    case 3:
      return {l_true, l_true};
    default:
      return {l_undef, l_undef};
  }
}

void WordClausifier::fp_rounding_variable(ClauseSink* sink, const Term_* t) {
  if (log_on(3))
    log(3) << "fp_rounding_variable " << t->to_shallow_str() << endlog;
  const Symbol* s = t->get_symbol();
  // Stays -1 when the symbol is none of the four constant modes, which marks it as a variable.
  int mode = -1;
  if (mgr->is_fprounding_even(s)) mode = 0;
  if (mgr->is_fprounding_zero(s)) mode = 1;
  if (mgr->is_fprounding_plus_inf(s)) mode = 2;
  if (mgr->is_fprounding_minus_inf(s)) mode = 3;
  if (mode >= 0) {
    add_to_cache(t, new_BvLitList(fp_rounding(mode)));
    return;
  }
  // A rounding-mode variable is a floating-point leaf of two bits.
  fp_variable(sink, t);
}

void WordClausifier::word_constant(ClauseSink* sink, const Term_* t) {
  (void)sink;
  if (log_on(3)) log(3) << "word_constant " << t->to_shallow_str() << endlog;
  QNumber value;
  mgr->is_number(t->get_symbol(), &value);
  const Type* ty = t->get_type();
  // Used for numbers that are neither bit-vectors nor floating-point values.
  std::size_t n = 1;
  std::uint64_t w = 0, e = 0, m = 0;
  if (mgr->is_bv_type(ty, &w))
    n = w;
  else if (mgr->is_fp_type(ty, &e, &m))
    n = e + m + 1;
  // Starts with all bits false and sets the ones. Value 5 at width 4 becomes {true, false, true,
  // false} and prints as "[ F, T, F, T ]".
  ListPtr v = new_BvLitList(n, l_false);
  for (std::size_t i = 0; i < n; ++i)
    if (BVNumber::test_bit(value, i)) (*v)[i] = l_true;
  if (log_on(3))
    log(3) << "Constant " << t->to_shallow_str() << ": " << to_str(*v)
           << endlog;
  add_to_cache(t, std::move(v));
}

void WordClausifier::bool_true(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "bool true " << t->to_shallow_str() << endlog;
  add_to_cache(t, new_BvLitList(1, l_true));
}

void WordClausifier::bool_false(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "bool false " << t->to_shallow_str() << endlog;
  add_to_cache(t, new_BvLitList(1, l_false));
}

void WordClausifier::bool_not(ClauseSink*, const Term_* t) {
  if (log_on(3)) log(3) << "bool not " << t->to_shallow_str() << endlog;
  // Negation only flips the literal, so it costs neither an atom nor a clause.
  add_to_cache(t, new_BvLitList(1, bit_not((*child_bits(t, 0))[0])));
}

void WordClausifier::bool_and(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "bool and  " << t->to_shallow_str() << endlog;
  // Reads exactly two arguments, so the connective has to be binary.
  const BvLit r = bit_and(sink, (*child_bits(t, 0))[0], (*child_bits(t, 1))[0]);
  add_to_cache(t, new_BvLitList(1, r));
}

void WordClausifier::bool_or(ClauseSink* sink, const Term_* t) {
  if (log_on(3)) log(3) << "bool or " << t->to_shallow_str() << endlog;
  const BvLit r = bit_or(sink, (*child_bits(t, 0))[0], (*child_bits(t, 1))[0]);
  add_to_cache(t, new_BvLitList(1, r));
}

void WordClausifier::bool_iff(ClauseSink* sink, const Term_* t) {
  const BvLit r =
      -bit_xor(sink, (*child_bits(t, 0))[0], (*child_bits(t, 1))[0]);
  add_to_cache(t, new_BvLitList(1, r));
}

void WordClausifier::word_equal_term(ClauseSink* sink, const Term_* t,
                                     bool use_proxy) {
  if (log_on(3)) log(3) << "word equal B.." << t->to_shallow_str() << endlog;
  const BvLitList* x = child_bits(t, 0);
  const BvLitList* y = child_bits(t, 1);
  BvLit p = l_undef;
  // Without a proxy `p` is undefined, and the circuit is free to choose its own output literal.
  if (use_proxy && !sink->get_proxy(t, &p)) p = l_undef;
  BvLit e = word_equal(sink, x, y, p);
  // The circuit may return something other than the proxy, for example a constant. With p = 7 and
  // e = -1 the first clause is satisfied and the second reduces to the unit -7, which fixes the
  // atom to false.
  if (p != l_undef && e != p) {
    clause(sink, {-e, p});
    clause(sink, {-p, e});
    // The proxy is what gets cached, so later users of this term refer to the same variable as the
    // sink's consumer.
    e = p;
  }
  add_to_cache(t, new_BvLitList(1, e));
}

void WordClausifier::fp_as_ieeebv(ClauseSink*, const Term_* t) {
  // Reinterpreting the value changes no bit, but the term needs a list of its own because each
  // cache entry is released separately.
  add_to_cache(t, new_BvLitList(*child_bits(t, 0)));
}

}  // namespace bv
}  // namespace drvk
