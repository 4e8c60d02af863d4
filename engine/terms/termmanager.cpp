// The term manager: construction with the standard signature, the
// term-creation path with its type checks, the core operators, numbers,
// user symbols, bound variables and the type services.
//
// Every application is built by make_term, so argument checking and the
// installed simplifier see all of them. Per-type operator symbols
// (equality, if-then-else, quantifiers) are made on first use and cached;
// their names are built in the reused name buffer, their types in the reused
// type vector.

#include "engine/terms/termmanager.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "engine/terms/termbank.h"
#include "engine/utils/entryat.h"

namespace drvk {

// Builds in dependency order: the signature takes the type universe, symbols need their types, and
// the two truth terms need their symbols. The caches and sets are already default-constructed when
// this body runs, so make_equality_symbol can be called here. It compares against bool_type_, so
// the basic types must be set before the first call to it.
TermManager::TermManager() {
  type_universe_ = new TypeUniverse();
  signature_ = new Signature(type_universe_);
  term_bank_ = new TermBank();

  bool_type_ = type_universe_->make_type("Bool");
  real_type_ = type_universe_->make_type("Real");
  int_type_ = type_universe_->make_type("Int");
  array_base_type_ = type_universe_->make_type("Array");
  bv_base_type_ = type_universe_->make_type("BitVec");
  fprounding_type_ = type_universe_->make_type("FPRounding");
  fp_base_type_ = type_universe_->make_type("FP");
  // Puts Int below Real. From here on an Int term passes the type check wherever a Real is
  // expected, and tests such as is_subtype(type, real_type_) in make_equal and make_number accept
  // both number types. The reverse does not hold: a Real term is rejected by the integer
  // operators.
  type_universe_->set_subtype(real_type_, int_type_);

  true_symbol_ = add_interpreted_symbol("true", bool_type_, SymbolTag::TRUE);
  false_symbol_ = add_interpreted_symbol("false", bool_type_, SymbolTag::FALSE);
  // The truth terms go straight to the bank with no argument array, since their arity is 0. This
  // avoids the virtual make_term, which in a constructor would not reach an override anyway.
  true_term_ = term_bank_->make_term(true_symbol_, nullptr);
  false_term_ = term_bank_->make_term(false_symbol_, nullptr);

  // Each function type is built once and shared by the symbols below that have the same shape. b1
  // and b2 are the one-argument and two-argument connective types.
  const Type* b1 = make_function_type({bool_type_}, bool_type_);
  const Type* b2 = make_function_type({bool_type_, bool_type_}, bool_type_);
  not_symbol_ = add_interpreted_symbol("not", b1, SymbolTag::NOT);
  and_symbol_ = add_interpreted_symbol("and", b2, SymbolTag::AND);
  or_symbol_ = add_interpreted_symbol("or", b2, SymbolTag::OR);
  iff_symbol_ = add_interpreted_symbol("iff", b2, SymbolTag::IFF);

  const Type* r1 = make_function_type({real_type_}, real_type_);
  const Type* r2 = make_function_type({real_type_, real_type_}, real_type_);
  const Type* rb = make_function_type({real_type_, real_type_}, bool_type_);
  // The rational and the integer version of an operator carry the same tag, so get_tag answers
  // PLUS for both. Code that must tell them apart compares the symbol pointer or looks at the
  // symbol's type.
  plus_rat_symbol_ = add_interpreted_symbol("+_rat", r2, SymbolTag::PLUS);
  times_rat_symbol_ = add_interpreted_symbol("*_rat", r2, SymbolTag::TIMES);
  divide_symbol_ = add_interpreted_symbol("/_rat", r2, SymbolTag::DIVIDE);
  leq_rat_symbol_ = add_interpreted_symbol("<=_rat", rb, SymbolTag::LEQ);
  // Made through the per-type equality family rather than directly, so it is also stored in that
  // family's cache. A later make_equality_symbol(real_type_) then returns this same symbol, named
  // "=_rat" between backquotes.
  equal_rat_symbol_ = make_equality_symbol(real_type_);

  const Type* i2 = make_function_type({int_type_, int_type_}, int_type_);
  const Type* ib = make_function_type({int_type_, int_type_}, bool_type_);
  plus_int_symbol_ = add_interpreted_symbol("+_int", i2, SymbolTag::PLUS);
  times_int_symbol_ = add_interpreted_symbol("*_int", i2, SymbolTag::TIMES);
  leq_int_symbol_ = add_interpreted_symbol("<=_int", ib, SymbolTag::LEQ);
  equal_int_symbol_ = make_equality_symbol(int_type_);

  // The one arithmetic symbol here that goes from Real to Int; because Int lies below Real, its
  // argument may be an Int term too.
  floor_symbol_ = add_interpreted_symbol(
      "floor", make_function_type({real_type_}, int_type_), SymbolTag::FLOOR);
  pi_symbol_ = add_interpreted_symbol("pi", real_type_, SymbolTag::PI);
  exp_symbol_ = add_interpreted_symbol("exp", r1, SymbolTag::EXP);
  sin_symbol_ = add_interpreted_symbol("sin", r1, SymbolTag::SIN);
  log_symbol_ = add_interpreted_symbol("log", r1, SymbolTag::LOG);
  asin_symbol_ = add_interpreted_symbol("asin", r1, SymbolTag::ASIN);
  pow_symbol_ = add_interpreted_symbol("pow", r2, SymbolTag::POW);

  // The four rounding modes are constants of their own type and have no tag to switch on. The
  // is_fprounding_ methods recognise them by pointer, and is_finite_domain_type counts them as 4,
  // so a further mode would have to change that number as well.
  fprounding_even_ = add_interpreted_symbol("fprounding_even", fprounding_type_,
                                            SymbolTag::UNKNOWN);
  fprounding_zero_ = add_interpreted_symbol("fprounding_zero", fprounding_type_,
                                            SymbolTag::UNKNOWN);
  fprounding_plus_inf_ = add_interpreted_symbol(
      "fprounding_plus_inf", fprounding_type_, SymbolTag::UNKNOWN);
  fprounding_minus_inf_ = add_interpreted_symbol(
      "fprounding_minus_inf", fprounding_type_, SymbolTag::UNKNOWN);
}

// Deletes in the reverse of the order of creation: terms refer to symbols and symbols to types, so
// whatever is referred to goes last. The installed simplifier is not touched.
TermManager::~TermManager() {
  delete term_bank_;
  delete signature_;
  delete type_universe_;
}

// Returns the buffered text and leaves the stream empty and in a good state; clear() is needed
// because str() does not reset the error flags. Callers use it twice: first to drop leftovers,
// with the result ignored, then to collect the name they wrote.
std::string TermManager::reset_name_buf() {
  std::string s = name_buf_.str();
  name_buf_.str(std::string());
  name_buf_.clear();
  return s;
}

// Lays a function type out as the application type, then the arguments, then the result. For
// (Real, Real) to Bool that is four components, with argument i at position i + 1 and the result
// last. typecheck, is_function_type and the recognisers all read types by these positions.
const Type* TermManager::make_function_type(
    std::initializer_list<const Type*> args, const Type* result) {
  tmp_types_.clear();
  tmp_types_.push_back(type_universe_->get_application_type());
  tmp_types_.insert(tmp_types_.end(), args.begin(), args.end());
  tmp_types_.push_back(result);
  return type_universe_->make_type(tmp_types_);
}

const Symbol* TermManager::add_interpreted_symbol(const char* name,
                                                  const Type* type,
                                                  SymbolTag::tag tag) {
  // Drops whatever an earlier, possibly interrupted, use left in the shared buffer, so that it
  // cannot end up in front of this name.
  reset_name_buf();
  // The name "and" becomes "`and`". The leading backquote is what is_interpreted tests, and
  // check_user_name refuses it, so make_symbol cannot declare a name from this set.
  name_buf_ << '`' << name << '`';
  const std::string text = reset_name_buf();
  const Symbol* s = signature_->add_symbol(text.c_str(), type);
  // The tag is stored twice on purpose. symbol_tags_ is the lasting table from which rebuild_facts
  // refills the slots; the slot is the quick copy that get_tag reads. With only the slot written,
  // the tag would be gone after the next rebuild.
  symbol_tags_[s] = tag;
  facts_slot(s).tag = tag;
  return s;
}

// ---- The term-creation path ----

const Term_* TermManager::make_term(const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  // Checking comes before the simplifier, so with checking on the hook sees only applications of
  // the right arity and argument types. The check also uses up the operation name recorded by the
  // calling helper.
  typecheck(s, args);
  if (simplification_enabled && simplifier != nullptr) {
    // A null answer means no opinion, and the plain application is built below. The operator
    // helpers pass tmp_args_ itself as args, so a hook that calls such helpers on this manager
    // overwrites the vector it is reading; it has to copy the arguments it still needs before
    // that.
    if (const Term_* r = (*simplifier)(s, args)) return r;
  }
  return do_make_term(s, args);
}

const Term_* TermManager::do_make_term(const Symbol* s,
                                       const std::vector<const Term_*>& args) {
  // Only a pointer is handed over, without a count, so args must have exactly as many entries as
  // the symbol's arity. Nothing on this path verifies that; typecheck does so for callers coming
  // through make_term.
  return term_bank_->make_term(s, args.empty() ? nullptr : args.data());
}

void TermManager::typecheck(const Symbol* s,
                            const std::vector<const Term_*>& args) {
  if (!typecheck_enabled) return;
  if (args.size() != s->get_arity()) {
    // The recorded name is cleared before the exception leaves. Otherwise a later make_term call
    // that records no name of its own would blame this operation in its error text.
    op_name_ = "";
    error err("wrong arity for symbol ");
    err << s->get_name() << ". expected " << s->get_arity() << ", got "
        << args.size();
    throw err;
  }
  // Keeps a name recorded by a helper, such as "make_plus", and falls back on the symbol's own
  // name when make_term was called directly.
  if (*op_name_ == '\0') op_name_ = s->get_name();
  // Component 0 is the application type, which is why argument i is compared with c[i + 1]. For
  // "<=_rat" the components are application, Real, Real, Bool, so args[0] meets c[1] and args[1]
  // meets c[2]. For a constant the loop does not run and no component is read.
  const auto& c = s->get_type()->get_components();
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      typecheck(args[i], c[i + 1], op_name_);
    }
  } catch (...) {
    // Clears the name on the failing path as well, then passes the original exception on
    // unchanged.
    op_name_ = "";
    throw;
  }
  op_name_ = "";
}

void TermManager::typecheck(const Term_* t, const Type* expected,
                            const char* context) const {
  // The test is for a subtype, not for equality: an Int term is accepted where Real is expected,
  // while a Real term where Int is expected throws.
  if (type_universe_->is_subtype(t->get_type(), expected)) return;
  error err("type error. term ");
  // The term is written in its shortened form, so that the message stays readable for deep terms.
  // The context in brackets is the operation name or the symbol's name.
  err << to_shallow_str_literal(t) << " has type " << t->get_type()->to_str()
      << ", but " << expected->to_str() << " was expected. (" << context << ")";
  throw err;
}

const Term_* TermManager::make_constant(const Symbol* s) {
  // The argument list is empty, so with checking on a symbol that takes arguments ends in the
  // wrong-arity error instead of giving a term.
  op_name_ = "make_constant";
  tmp_args_.clear();
  return make_term(s, tmp_args_);
}

const Term_* TermManager::make_uninterpreted_function(
    const Symbol* s, const std::vector<const Term_*>& args) {
  // The caller's vector is passed on directly and tmp_args_ is not used, so any number of
  // arguments works. Nothing here tests that the symbol really is uninterpreted.
  op_name_ = "make_uninterpreted_function";
  return make_term(s, args);
}

const Term_* TermManager::make_bin(const Symbol* s, const Term_* a,
                                   const Term_* b, const char* name) {
  // Same protocol as make_fixed for exactly two arguments: fill the shared vector, record the
  // name, then build.
  tmp_args_.clear();
  tmp_args_.push_back(a);
  tmp_args_.push_back(b);
  op_name_ = name;
  return make_term(s, tmp_args_);
}

// Common tail of the fixed-arity operators. Only the pointer of name is stored in op_name_, so it
// has to stay valid until the check is done; the callers here pass string literals. Nested calls
// such as make_and(make_or(x, y), z) work because the inner call has finished with tmp_args_
// before the outer one fills it.
const Term_* TermManager::make_fixed(const Symbol* s, const char* name,
                                     std::initializer_list<const Term_*> args) {
  tmp_args_.assign(args.begin(), args.end());
  op_name_ = name;
  return make_term(s, tmp_args_);
}

// ---- Recognisers ----

bool TermManager::is_subtype(const Type* sub, const Type* super) const {
  return type_universe_->is_subtype(sub, super);
}

bool TermManager::is_function_type(const Type* t,
                                   std::vector<const Type*>* args,
                                   const Type** result) const {
  // Simple types are answered first, before the component list is read. On a false result the
  // output parameters stay untouched.
  if (t->is_simple()) return false;
  const auto& c = t->get_components();
  // Three components are the least a function type can have: the application type, one argument
  // and the result. The first component also tells it from other compound types, such as the
  // bit-vector ones headed by their own base type.
  if (c.size() < 3 || c[0] != type_universe_->get_application_type()) {
    return false;
  }
  // Strips the application type in front and the result at the end: application, Int, Int, Bool
  // gives the arguments Int, Int and the result Bool.
  if (args != nullptr) args->assign(c.begin() + 1, c.end() - 1);
  if (result != nullptr) *result = c.back();
  return true;
}

// Gives the writable slot for s. A slot that names another symbol, or none, is first reset to the
// defaults, so facts of an earlier holder of the same identifier do not carry over. The reference
// should be used at once, because a later call may enlarge the vector and move the slots.
TermManager::SymbolFacts& TermManager::facts_slot(const Symbol* s) {
  SymbolFacts& f = entry_at(facts_, s->get_id());
  if (f.symbol != s) f = SymbolFacts{s};
  return f;
}

void TermManager::set_number_value(const Symbol* s, const QNumber& value) {
  // The slot gets the address of the value held in the table, not a copy, and make_number uses the
  // same address as a cache key. Both rely on entries of number_values_ staying where they are
  // while other numbers are added.
  QNumber& stored = number_values_[s];
  stored = value;
  facts_slot(s).value = &stored;
}

void TermManager::rebuild_facts() {
  // Starts from nothing, so slots of symbols no longer in the tables vanish. The order of the
  // loops does not matter: facts_slot resets a slot only when its symbol differs, so each loop
  // adds its own field to what the others wrote.
  facts_.clear();
  for (const auto& [s, tag] : symbol_tags_) facts_slot(s).tag = tag;
  for (const auto& [s, value] : number_values_) facts_slot(s).value = &value;
  for (const Symbol* s : equality_symbols_) facts_slot(s).equality = true;
  for (const Symbol* s : term_ite_symbols_) facts_slot(s).term_ite = true;
}

bool TermManager::is_quantifier(SymbolTag::tag tag, const Symbol* s,
                                const Type** type) const {
  // Every tag other than FORALL selects the existential set, so callers must pass one of the two
  // quantifier tags.
  const auto& set =
      tag == SymbolTag::FORALL ? forall_symbols_ : exists_symbols_;
  if (set.find(s) == set.end()) return false;
  // A quantifier's type is application, variable type, Bool, Bool, so component 1 is the type of
  // the bound variable.
  if (type != nullptr) *type = s->get_type()->get_components()[1];
  return true;
}

bool TermManager::is_forall(const Symbol* s, const Type** type) const {
  return is_quantifier(SymbolTag::FORALL, s, type);
}

bool TermManager::is_exists(const Symbol* s, const Type** type) const {
  return is_quantifier(SymbolTag::EXISTS, s, type);
}

bool TermManager::is_quantifier(const Symbol* s, const Type** type) const {
  // A failed is_forall leaves type alone, so whichever test succeeds is the one that writes it.
  return is_forall(s, type) || is_exists(s, type);
}

bool TermManager::is_bv_type(const Type* t, std::uint64_t* width) const {
  // A bit-vector type has two components: the shared base type and a type that stands for the
  // width. The width itself is not in the type; it is found by looking the second component up in
  // type_to_width_.
  if (t->is_simple() || t->get_num_components() != 2 ||
      t->get_components()[0] != bv_base_type_) {
    return false;
  }
  const Type* wt = t->get_components()[1];
  auto it = type_to_width_.find(wt);
  // A second component that is not registered as a width makes the answer false, even though the
  // first one matched.
  if (it == type_to_width_.end()) return false;
  if (width != nullptr) *width = it->second;
  return true;
}

bool TermManager::is_fp_type(const Type* t, std::uint64_t* e,
                             std::uint64_t* m) const {
  if (t->is_simple() || t->get_num_components() != 2 ||
      t->get_components()[0] != fp_base_type_) {
    return false;
  }
  // Without output pointers only the shape is tested. As soon as one of them is given, the format
  // must also be registered, so for an unregistered second component the two ways of calling can
  // answer differently.
  if (e == nullptr && m == nullptr) return true;
  auto it = type_to_format_.find(t->get_components()[1]);
  if (it == type_to_format_.end()) return false;
  if (e != nullptr) *e = it->second.exp_width;
  if (m != nullptr) *m = it->second.mant_width;
  return true;
}

const Term_* TermManager::debug_get_term(std::uint64_t id) const {
  for (const Term_* t : *term_bank_) {
    if (t->get_id() == id) return t;
  }
  return nullptr;
}

// ---- Text ----

void TermManager::write_literal(std::ostream& os, const Term_* t,
                                int depth) const {
  // Connectives are tested first and written without recursion, so a large formula is not walked.
  // The rest of the order also matters: leaves are handled before the depth limit and are
  // therefore written in full even at depth 10.
  const Symbol* s = t->get_symbol();
  if (s == and_symbol_ || s == or_symbol_ || s == iff_symbol_) {
    os << t->to_shallow_str();
  } else if (s->get_arity() == 0) {
    os << t->to_str();
  } else if (depth == 10) {
    // Ten levels below the start, a compound term is cut to its shallow text, which bounds the
    // recursion depth.
    os << t->to_shallow_str();
  } else {
    os << '(' << s->get_name();
    if (is_term_ite(s)) {
      // An if-then-else with identifier 57 on integers appears as (`ite_int`<57> _ _ _). The
      // identifier can be handed to debug_get_term to get the whole term.
      os << '<' << t->get_id() << "> _ _ _";
    } else {
      for (const Term_* c : *t) {
        os << ' ';
        write_literal(os, c, depth + 1);
      }
    }
    os << ')';
  }
}

std::string TermManager::to_shallow_str_literal(const Term_* t) const {
  std::ostringstream os;
  write_literal(os, t, 0);
  return os.str();
}

// ---- Core operators ----

const Term_* TermManager::make_not(const Term_* a) {
  return make_fixed(not_symbol_, "make_not", {a});
}
const Term_* TermManager::make_and(const Term_* a, const Term_* b) {
  return make_fixed(and_symbol_, "make_and", {a, b});
}
const Term_* TermManager::make_or(const Term_* a, const Term_* b) {
  return make_fixed(or_symbol_, "make_or", {a, b});
}
const Term_* TermManager::make_iff(const Term_* a, const Term_* b) {
  return make_fixed(iff_symbol_, "make_iff", {a, b});
}

namespace {
// Compares type pointers, so only terms of exactly type Int count. If one of the two is Real, the
// operators below choose the rational symbol, whose check then accepts the Int operand as a
// subtype.
bool both_int(const Term_* a, const Term_* b, const Type* int_type) {
  return a->get_type() == int_type && b->get_type() == int_type;
}
}  // namespace

const Term_* TermManager::make_leq(const Term_* a, const Term_* b) {
  return make_fixed(
      both_int(a, b, int_type_) ? leq_int_symbol_ : leq_rat_symbol_, "make_leq",
      {a, b});
}
const Term_* TermManager::make_plus(const Term_* a, const Term_* b) {
  // With 2 of type Int and 1/2 of type Real the rational symbol is chosen and the sum is Real;
  // with 2 and 3 the integer symbol is chosen and the sum stays Int.
  return make_fixed(
      both_int(a, b, int_type_) ? plus_int_symbol_ : plus_rat_symbol_,
      "make_plus", {a, b});
}
const Term_* TermManager::make_times(const Term_* a, const Term_* b) {
  return make_fixed(
      both_int(a, b, int_type_) ? times_int_symbol_ : times_rat_symbol_,
      "make_times", {a, b});
}
const Term_* TermManager::make_divide(const Term_* a, const Term_* b) {
  // Division has a single symbol, from Real operands to a Real result, so two Int operands are
  // accepted but the quotient is a Real term.
  return make_fixed(divide_symbol_, "make_divide", {a, b});
}
const Term_* TermManager::make_floor(const Term_* a) {
  return make_fixed(floor_symbol_, "make_floor", {a});
}
const Term_* TermManager::make_pow(const Term_* a, const Term_* b) {
  return make_fixed(pow_symbol_, "make_pow", {a, b});
}
const Term_* TermManager::make_exp(const Term_* a) {
  return make_fixed(exp_symbol_, "make_exp", {a});
}
const Term_* TermManager::make_sin(const Term_* a) {
  return make_fixed(sin_symbol_, "make_sin", {a});
}
const Term_* TermManager::make_log(const Term_* a) {
  return make_fixed(log_symbol_, "make_log", {a});
}
const Term_* TermManager::make_asin(const Term_* a) {
  return make_fixed(asin_symbol_, "make_asin", {a});
}
const Term_* TermManager::make_pi() {
  // Goes through make_term although pi is a constant, so that an installed simplifier gets to see
  // it. No operation name is recorded here.
  tmp_args_.clear();
  return make_term(pi_symbol_, tmp_args_);
}

const Term_* TermManager::make_equal(const Term_* a, const Term_* b) {
  const Type* A = a->get_type();
  // Where Boolean arguments are allowed, the simplifications of their reads
  // and writes and the model's comparisons of their values equate them.
  if (A == bool_type_ && !bool_args_forbidden) return make_iff(a, b);
  // The choice follows the type of the first operand. Outside the number types, b must fit the
  // type of a or make_term reports a type error. A Boolean a gets this far only while
  // bool_args_forbidden is set, and then make_equality_symbol throws.
  const Symbol* s;
  if (is_subtype(A, real_type_)) {
    s = both_int(a, b, int_type_) ? equal_int_symbol_ : equal_rat_symbol_;
  } else {
    s = make_equality_symbol(A);
  }
  return make_fixed(s, "make_equal", {a, b});
}

const Term_* TermManager::make_term_ite(const Term_* c, const Term_* a,
                                        const Term_* b) {
  const Type* A = a->get_type();
  // As for make_equal: reads of Boolean elements choose between formulas.
  if (A == bool_type_ && !bool_args_forbidden) {
    // Expresses the choice as (not c or a) and (c or b). With c true the second part holds and a
    // remains; with c false the first part holds and b remains. Each inner call is finished with
    // the shared argument vector before the outer one loads its own.
    return make_and(make_or(make_not(c), a), make_or(c, b));
  }
  const Symbol* s;
  if (is_subtype(A, real_type_)) {
    // Branches 1 and 1/2 give the Real symbol, which takes the Int branch as a subtype. Only two
    // Int branches keep the result Int.
    s = make_term_ite_symbol(both_int(a, b, int_type_) ? int_type_
                                                       : real_type_);
  } else {
    s = make_term_ite_symbol(A);
  }
  return make_fixed(s, "make_term_ite", {c, a, b});
}

std::string TermManager::type_suffix(const Type* t) const {
  // The two number types get the short suffixes also used by the fixed operator names, giving
  // "=_rat" and "+_rat" side by side. Other types contribute their full text.
  if (t == real_type_) return "rat";
  if (t == int_type_) return "int";
  return t->to_str();
}

const Symbol* TermManager::make_typed_family_symbol(
    const char* prefix, SymbolTag::tag tag, const Type* t,
    const std::vector<const Type*>& arg_types, const Type* result,
    hsh::HashSet<const Symbol*>& members,
    hsh::HashMap<const Type*, const Symbol*>& cache) {
  // Finds or creates the one symbol of this family for type t. For prefix "ite_" and type Int the
  // name is "ite_int" between backquotes, and the type is application, Bool, Int, Int, Int.
  if (!cache.empty()) {
    auto it = cache.find(t);
    if (it != cache.end()) return it->second;
  }
  // arg_types must not be tmp_types_ itself, since the vector is emptied here before the arguments
  // are copied into it.
  tmp_types_.clear();
  tmp_types_.push_back(type_universe_->get_application_type());
  tmp_types_.insert(tmp_types_.end(), arg_types.begin(), arg_types.end());
  tmp_types_.push_back(result);
  const Type* ft = type_universe_->make_type(tmp_types_);
  const std::string name = prefix + type_suffix(t);
  const Symbol* s = add_interpreted_symbol(name.c_str(), ft, tag);
  // The symbol is recorded in both containers: members serves the recognisers and rebuild_facts,
  // cache serves the lookup by type at the top. They have to change together.
  members.insert(s);
  cache[t] = s;
  return s;
}

const Symbol* TermManager::make_equality_symbol(const Type* t) {
  // Boolean equality has its own symbol, iff, which make_equal uses when Boolean arguments are
  // allowed; a second one is refused here.
  if (t == bool_type_) throw error("Equality arguments can't be Boolean");
  // A known symbol is found before an argument list is built for it.
  auto it = equality_symbol_cache_.find(t);
  const Symbol* s =
      it != equality_symbol_cache_.end()
          ? it->second
          : make_typed_family_symbol("=_", SymbolTag::EQ, t, {t, t}, bool_type_,
                                     equality_symbols_, equality_symbol_cache_);
  // Set on every call, whether the symbol was just made or found in the cache, so the slot and
  // equality_symbols_ agree.
  facts_slot(s).equality = true;
  return s;
}

const Symbol* TermManager::make_term_ite_symbol(const Type* t) {
  if (t == bool_type_) throw error("Term-ITE arguments can't be Boolean");
  auto it = term_ite_symbol_cache_.find(t);
  const Symbol* s = it != term_ite_symbol_cache_.end()
                        ? it->second
                        : make_typed_family_symbol(
                              "ite_", SymbolTag::ITE, t, {bool_type_, t, t}, t,
                              term_ite_symbols_, term_ite_symbol_cache_);
  // Mirrors membership in term_ite_symbols_ into the slot, the only place is_term_ite looks.
  facts_slot(s).term_ite = true;
  return s;
}

const Symbol* TermManager::make_quantifier_symbol(SymbolTag::tag tag,
                                                  const Type* t) {
  // A tag other than FORALL ends in the existential family. In both families the bound variable is
  // the first argument and the body, a Bool, the second.
  if (tag == SymbolTag::FORALL) {
    return make_typed_family_symbol("forall_", tag, t, {t, bool_type_},
                                    bool_type_, forall_symbols_,
                                    forall_symbol_cache_);
  }
  return make_typed_family_symbol("exists_", tag, t, {t, bool_type_},
                                  bool_type_, exists_symbols_,
                                  exists_symbol_cache_);
}

const Symbol* TermManager::make_forall_symbol(const Type* t) {
  return make_quantifier_symbol(SymbolTag::FORALL, t);
}

const Symbol* TermManager::make_exists_symbol(const Type* t) {
  return make_quantifier_symbol(SymbolTag::EXISTS, t);
}

const Term_* TermManager::make_quantifier(SymbolTag::tag tag, const Term_* v,
                                          const Term_* f) {
  // This test does not depend on typecheck_enabled. The type check could not replace it, because
  // an ordinary constant of the right type would pass there.
  if (!is_variable(v->get_symbol())) {
    error err("type error. term ");
    err << v->to_shallow_str() << " is not a variable";
    throw err;
  }
  const Symbol* s = make_quantifier_symbol(tag, v->get_type());
  tmp_args_.clear();
  tmp_args_.push_back(v);
  tmp_args_.push_back(f);
  return make_term(s, tmp_args_);
}

const Term_* TermManager::make_forall(const Term_* v, const Term_* f) {
  // The name is recorded before the symbol is made and is still in place when make_term runs its
  // check, so a body that is not Bool is reported under "make_forall".
  op_name_ = "make_forall";
  return make_quantifier(SymbolTag::FORALL, v, f);
}

const Term_* TermManager::make_exists(const Term_* v, const Term_* f) {
  op_name_ = "make_exists";
  return make_quantifier(SymbolTag::EXISTS, v, f);
}

const Term_* TermManager::existentially_quantify(
    const Term_* f, const std::vector<const Term_*>& xs) {
  // With nothing to bind, the formula is returned as it is and no variables are created.
  if (xs.empty()) return f;
  std::vector<const Term_*> vars;
  for (const Term_* x : xs) {
    // Every term gets a new variable named after its head symbol: for "x" that is "'x", or "'x_0"
    // if "'x" is taken.
    vars.push_back(
        make_named_variable(x->get_symbol()->get_name(), x->get_type()));
  }
  const Term_* r = substitute(f, xs, vars);
  // Wraps from the last variable to the first, so for xs = {x, y} the result is exists x. exists
  // y. f. The test i-- > 0 lets the unsigned index stop cleanly after 0.
  for (std::size_t i = vars.size(); i-- > 0;) r = make_exists(vars[i], r);
  return r;
}

// ---- Numbers ----

const Term_* TermManager::make_number(const QNumber& q) {
  if (!number_cache_.empty()) {
    // The address of the caller's number is good enough for a lookup, because the cache hashes and
    // compares the numbers behind the pointers.
    auto it = number_cache_.find(&q);
    if (it != number_cache_.end()) return it->second;
  }
  const std::string text = q.to_str();
  const Symbol* s = signature_->get_symbol(text.c_str());
  if (s != nullptr) {
    // The text is already a symbol in the signature. It can stand for the number only if it is a
    // constant of type Int or Real; anything else is an error.
    if (s->get_arity() != 0 || !is_subtype(s->get_type(), real_type_)) {
      error err("a symbol for ");
      err << text << " already exists, but it has the wrong type: "
          << s->get_type()->to_str();
      throw err;
    }
    // A symbol of that name declared by other means gets its value.
    if (number_values_.find(s) == number_values_.end()) set_number_value(s, q);
  } else {
    // The value decides the type: 5 becomes an Int constant, 1/2 a Real one.
    s = signature_->add_symbol(text.c_str(),
                               q.is_integer() ? int_type_ : real_type_);
    set_number_value(s, q);
  }
  // Built directly in the bank: a constant has no arguments to check, and the simplifier is not
  // asked about numbers.
  const Term_* t = term_bank_->make_term(s, nullptr);
  // The cache key has to be the address of the stored value. The address of q would dangle once
  // the caller's number is gone.
  const QNumber& stored = number_values_[s];
  number_cache_[&stored] = t;
  return t;
}

const Term_* TermManager::make_number(int n) {
  return make_number(QNumber(static_cast<long>(n)));
}

const Symbol* TermManager::make_int_modular_congruence_symbol(
    const QNumber& m) {
  // Looking in the cache before validating is sound because only moduli that passed the test below
  // are ever stored.
  if (!int_mod_congr_cache_.empty()) {
    auto it = int_mod_congr_cache_.find(m);
    if (it != int_mod_congr_cache_.end()) return it->second;
  }
  // Accepts positive integers only, so 0, -2 and 1/2 all throw.
  if (!m.is_integer() || m.sign() <= 0) {
    error err("invalid modulus in make_int_modular_congruence_symbol: ");
    err << m.to_str();
    throw err;
  }
  const std::string name = "int_mod_congr_" + m.to_str();
  const Symbol* s = add_interpreted_symbol(
      name.c_str(), make_function_type({int_type_, int_type_}, bool_type_),
      SymbolTag::INT_MOD_CONGR);
  // Recorded in both directions: by symbol for is_int_modular_congruence, by modulus for the
  // lookup above.
  int_mod_congr_moduli_[s] = m;
  int_mod_congr_cache_[m] = s;
  return s;
}

const Term_* TermManager::make_int_modular_congruence(const QNumber& m,
                                                      const Term_* a,
                                                      const Term_* b) {
  const Symbol* s = make_int_modular_congruence_symbol(m);
  // The symbol takes Int arguments only, so with checking on a Real operand is a type error.
  return make_fixed(s, "make_int_modular_congruence", {a, b});
}

bool TermManager::is_int_modular_congruence(const Symbol* s,
                                            QNumber* modulus) const {
  auto it = int_mod_congr_moduli_.find(s);
  if (it == int_mod_congr_moduli_.end()) return false;
  if (modulus != nullptr) *modulus = it->second;
  return true;
}

// ---- User symbols, bound variables and type services ----

namespace {

// Reads a run of decimal digits at `i` as a number's name writes it: no
// leading zero, and "0" only where zero may stand; false otherwise.
bool skip_digits(const std::string& s, std::size_t& i, bool zero_allowed) {
  // i moves past the digits even when the answer is false, so callers stop at a failure and do not
  // reuse the position.
  const std::size_t start = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == start) return false;
  // For "0" the run has length 1 and passes only with zero_allowed; "05" starts with 0 and has
  // length 2, so it fails; "10" passes either way.
  return s[start] != '0' || (zero_allowed && i - start == 1);
}

}  // namespace

// Numbers write their digits without leading zeros and have no zero
// widths, so names such as "05" or "0_0" stay free.
bool TermManager::is_number_name(const std::string& name) {
  std::size_t i = 0;
  const bool negative = i < name.size() && name[i] == '-';
  if (negative) ++i;
  // A zero may stand alone, but not after a minus sign, so "0" is a number name and "-0" is not.
  if (!skip_digits(name, i, !negative)) return false;
  if (i == name.size()) return true;
  if (name[i] == '/') {
    ++i;
    // A denominator must be a nonzero run that ends the name. Lowest terms are not required: "2/4"
    // counts as a number name too.
    return skip_digits(name, i, false) && i == name.size();
  }
  if (negative) return false;
  // Allows one or two underscore parts, as in "5_8" and "1065353216_8_23". In "1_2_3_4" the loop
  // stops before "_4", so the position check after it gives false.
  for (int parts = 0; parts < 2 && i < name.size() && name[i] == '_'; ++parts) {
    ++i;
    if (!skip_digits(name, i, false)) return false;
  }
  return i == name.size();
}

void TermManager::check_user_name(const std::string& name) const {
  if (name.empty()) throw error("Empty name for symbol");
  // The first character classifies a symbol: a backquote marks interpreted symbols and an
  // apostrophe marks variables, so a user symbol with either would be mistaken by is_interpreted
  // or is_variable.
  if (name[0] == '`' || name[0] == '\'') {
    error err("Symbols can't start with the \"");
    err << name[0] << "\" character";
    throw err;
  }
  // Numbers are found by name, so a user symbol must not take one.
  if (is_number_name(name)) {
    error err("Symbol names can't be number names: ");
    err << name;
    throw err;
  }
}

const Symbol* TermManager::make_symbol(const std::string& name,
                                       const Type* type) {
  check_user_name(name);
  return signature_->add_symbol(name.c_str(), type);
}

std::string TermManager::get_unused_symbol_name(const std::string& base) {
  // A free base name is returned unchanged. Otherwise variants are tried from the stored number,
  // which starts at 0: "x", then "x_0", then "x_1". The name is not reserved, so a second call
  // before the symbol is declared returns the same text.
  if (signature_->get_symbol(base.c_str()) == nullptr) return base;
  std::uint64_t& next = next_variant_[base];
  for (;; ++next) {
    reset_name_buf();
    name_buf_ << base << '_' << next;
    std::string candidate = reset_name_buf();
    if (signature_->get_symbol(candidate.c_str()) == nullptr) {
      return candidate;
    }
  }
}

const Symbol* TermManager::make_unique_symbol(const std::string& name,
                                              const Type* type) {
  // The chosen name still passes check_user_name in make_symbol, so a reserved first character is
  // refused here too.
  return make_symbol(get_unused_symbol_name(name), type);
}

const Term_* TermManager::make_fresh_variable(const Type* type) {
  reset_name_buf();
  // Gives "'1", "'2" and so on. make_named_variable refuses names starting with a digit, which
  // keeps this series apart from the named variables.
  name_buf_ << '\'' << fresh_var_counter_++;
  const std::string name = reset_name_buf();
  if (signature_->get_symbol(name.c_str()) != nullptr) {
    error err("impossible to create variable ");
    err << name << ", because there's already a symbol with the same name";
    throw err;
  }
  if (is_function_type(type)) {
    throw error("Higher-order variables are not supported");
  }
  const Symbol* s = signature_->add_symbol(name.c_str(), type);
  return term_bank_->make_term(s, nullptr);
}

const Term_* TermManager::make_named_variable(const std::string& name,
                                              const Type* type) {
  // A leading digit belongs to the fresh variables, whose names are an apostrophe and a number.
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
    throw error("Variable names can't start with a number");
  }
  if (is_function_type(type)) {
    throw error("Higher-order variables are not supported");
  }
  // The apostrophe is added before the search for a free name, so the variable "'x" does not
  // compete with a user symbol "x".
  const std::string unique = get_unused_symbol_name("'" + name);
  const Symbol* s = signature_->add_symbol(unique.c_str(), type);
  return term_bank_->make_term(s, nullptr);
}

const Type* TermManager::get_simple_type(const std::string& name,
                                         bool lookup_only) {
  // With lookup_only an unknown name gives null and nothing is created. The constructor does not
  // enter its standard types in this table.
  auto it = simple_types_.find(name);
  if (it != simple_types_.end()) return it->second;
  if (lookup_only) return nullptr;
  const Type* t = type_universe_->make_type(name);
  simple_types_[name] = t;
  return t;
}

const Type* TermManager::get_function_type(const std::vector<const Type*>& args,
                                           const Type* result) {
  tmp_types_.clear();
  tmp_types_.push_back(type_universe_->get_application_type());
  for (const Type* a : args) {
    if (is_function_type(a))
      throw error("Higher-order functions not supported");
    // Only arguments are restricted; a Bool result is allowed, which is how predicates are
    // declared.
    if (bool_args_forbidden && a == bool_type_) {
      throw error("Functions with Bool arguments not supported");
    }
    tmp_types_.push_back(a);
  }
  if (is_function_type(result)) {
    throw error("Higher-order functions not supported");
  }
  tmp_types_.push_back(result);
  return type_universe_->make_type(tmp_types_);
}

const Type* TermManager::get_compound_type(
    const std::vector<const Type*>& components) {
  for (const Type* c : components) {
    if (is_function_type(c) || (bool_args_forbidden && c == bool_type_)) {
      throw error("Higher-order compound types not supported");
    }
  }
  // The components are passed on in the given order, so the caller supplies the base type in front
  // itself.
  return type_universe_->make_type(components);
}

const Type* TermManager::get_supertype(const Type* a, const Type* b) const {
  // Returns the wider of two related types: Int and Real give Real in either order. Types without
  // a relation throw.
  if (is_subtype(a, b)) return b;
  if (is_subtype(b, a)) return a;
  error err("unrelated types: ");
  err << a->to_str() << " and " << b->to_str();
  throw err;
}

bool TermManager::is_finite_domain_type(const Type* t, QNumber* count) const {
  std::uint64_t w, e, m;
  if (t == bool_type_) {
    if (count != nullptr) *count = 2;
    return true;
  }
  if (is_bv_type(t, &w)) {
    // The number of bit patterns: width 8 gives 2^8 = 256.
    if (count != nullptr) BVNumber::pow2(w, count);
    return true;
  }
  if (t == fprounding_type_) {
    if (count != nullptr) *count = 4;
    return true;
  }
  if (count != nullptr && is_fp_type(t, &e, &m)) {
    BVNumber::pow2(e + m + 1, count);
  }
  return false;
}

// ---- Stream adaptors ----

namespace {

// A small SMT-LIB 2 writer: standard operator names by tag, numbers in
// SMT-LIB form, other symbols by name without backquotes.
void write_smtlib(std::ostream& os, const TermManager& mgr, const Term_* t) {
  // Numbers come first because the names of sized constants, such as "5_8", are not what SMT-LIB
  // expects.
  const Symbol* s = t->get_symbol();
  QNumber q;
  std::uint64_t w;
  if (s->get_arity() == 0 && mgr.is_number(s, &q)) {
    if (mgr.is_bv_type(s->get_type(), &w)) {
      // The value 5 at width 8 is written as (_ bv5 8).
      os << "(_ bv" << q << ' ' << w << ')';
      return;
    }
    // Floating-point constants are skipped here and written further down by symbol name.
    if (!mgr.is_fp_type(s->get_type())) {
      // Sign and fraction become operators around unsigned numerals: -1/2 gives (- (/ 1 2)) and -3
      // gives (- 3).
      const bool neg = q.sign() < 0;
      const QNumber a = neg ? q.neg() : q;
      if (neg) os << "(- ";
      if (a.is_integer()) {
        os << a;
      } else {
        os << "(/ " << a.get_num() << ' ' << a.get_den() << ')';
      }
      if (neg) os << ')';
      return;
    }
  }
  // Because the integer and rational operators share their tags, both come out under the same
  // standard name, for example "+".
  const char* name = nullptr;
  switch (mgr.get_tag(s)) {
    case SymbolTag::TRUE:
      name = "true";
      break;
    case SymbolTag::FALSE:
      name = "false";
      break;
    case SymbolTag::AND:
      name = "and";
      break;
    case SymbolTag::OR:
      name = "or";
      break;
    case SymbolTag::NOT:
      name = "not";
      break;
    case SymbolTag::IFF:
      name = "=";
      break;
    case SymbolTag::PLUS:
      name = "+";
      break;
    case SymbolTag::TIMES:
      name = "*";
      break;
    case SymbolTag::DIVIDE:
      name = "/";
      break;
    case SymbolTag::LEQ:
      name = "<=";
      break;
    case SymbolTag::EQ:
      name = "=";
      break;
    case SymbolTag::ITE:
      name = "ite";
      break;
    case SymbolTag::FLOOR:
      name = "to_int";
      break;
    default:
      break;
  }
  // Declared outside the branch because name may point into it until the end of the function.
  std::string stripped;
  if (name == nullptr) {
    stripped = s->get_name();
    // Turns "`sin`" into "sin". The length test keeps a name made of one backquote from being
    // taken for a quoted pair.
    if (stripped.size() >= 2 && stripped.front() == '`' &&
        stripped.back() == '`') {
      stripped = stripped.substr(1, stripped.size() - 2);
    }
    name = stripped.c_str();
  }
  if (s->get_arity() == 0) {
    os << name;
    return;
  }
  os << '(' << name;
  // Children are written in full each time they occur, so a subterm shared by several parents is
  // repeated in the output. Recursion goes as deep as the term.
  for (const Term_* c : *t) {
    os << ' ';
    write_smtlib(os, mgr, c);
  }
  os << ')';
}

}  // namespace

namespace {
// One pointer for the whole program, used for the terms of all managers. Null selects the built-in
// writer.
OuttermWriter outterm_writer = nullptr;
}  // namespace

void set_outterm_writer(OuttermWriter w) { outterm_writer = w; }

std::ostream& operator<<(std::ostream& os, const outterm& o) {
  // Tested before the manager is touched, so a null term prints without needing one.
  if (o.term == nullptr) return os << "<NULL>";
  if (outterm_writer != nullptr) {
    outterm_writer(os, o.mgr, o.term);
    return os;
  }
  write_smtlib(os, *o.mgr, o.term);
  return os;
}

std::ostream& operator<<(std::ostream& os, const outshallowterm& o) {
  // Prints exactly what outterm prints for the same term.
  return os << outterm{o.mgr, o.term};
}

std::ostream& operator<<(std::ostream& os, const outtermlist& o) {
  // Two terms print as "[ a b ]" and an empty list as "[ ]". The list pointer is dereferenced
  // without a test.
  os << "[ ";
  for (const Term_* t : *o.terms) os << outterm{o.mgr, t} << ' ';
  return os << ']';
}

}  // namespace drvk
