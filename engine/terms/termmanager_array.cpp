// Array types and the read, write and constant-array operators of the term
// manager. The symbols are cached per (index type, element type) and
// recognised by their tag; their types are read back from the symbol.

#include "engine/terms/termmanager.h"

namespace drvk {

namespace {

// These values index array_families_, which keeps one symbol cache per operator. make_array_symbol
// also branches on them and treats anything other than kRead or kWrite as the constant array.
enum { kRead = 0, kWrite = 1, kConst = 2 };

}  // namespace

// Builds the compound type (array base, index, element). The order is a contract: is_array_type
// looks for the base at position 0, and the functions below read the index type at 1 and the
// element type at 2. Function types are refused in every case, Bool only while bool_args_forbidden
// is set.
const Type* TermManager::get_array_type(const Type* index,
                                        const Type* element) {
  if (bool_args_forbidden && (index == bool_type_ || element == bool_type_)) {
    throw error("Arrays with Bool as argument are not supported");
  }
  if (is_function_type(index) || is_function_type(element)) {
    throw error("Arrays with functions as arguments are not supported");
  }
  tmp_types_.clear();
  tmp_types_.push_back(array_base_type_);
  tmp_types_.push_back(index);
  tmp_types_.push_back(element);
  return type_universe_->make_type(tmp_types_);
}

// Creates the symbol on a cache miss. With a as the array type, a read maps (a, index) to element,
// a write maps (a, index, element) to a, and a constant array maps (element) to a. A rejected pair
// throws in get_array_type before anything is cached, so it throws again on the next call.
const Symbol* TermManager::make_array_symbol(int which, const Type* index,
                                             const Type* element) {
  auto& cache = array_families_[which];
  const ArrIndex key{index, element};
  if (!cache.empty()) {
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  const Type* a = get_array_type(index, element);
  const Type* ft;
  const char* stem;
  SymbolTag::tag tag;
  if (which == kRead) {
    ft = make_function_type({a, index}, element);
    stem = "read_";
    tag = SymbolTag::ARRAY_READ;
  } else if (which == kWrite) {
    ft = make_function_type({a, index, element}, a);
    stem = "write_";
    tag = SymbolTag::ARRAY_WRITE;
  } else {
    ft = make_function_type({element}, a);
    stem = "const_";
    tag = SymbolTag::ARRAY_CONST;
  }
  const std::string name =
      stem + type_suffix(index) + "_" + type_suffix(element);
  const Symbol* s = add_interpreted_symbol(name.c_str(), ft, tag);
  cache[key] = s;
  return s;
}

const Symbol* TermManager::make_array_read_symbol(const Type* index,
                                                  const Type* element) {
  return make_array_symbol(kRead, index, element);
}

const Symbol* TermManager::make_array_write_symbol(const Type* index,
                                                   const Type* element) {
  return make_array_symbol(kWrite, index, element);
}

const Symbol* TermManager::make_array_const_symbol(const Type* index,
                                                   const Type* element) {
  return make_array_symbol(kConst, index, element);
}

namespace {

// A function type with one argument also has three components (application type, argument,
// result), so the count alone does not identify an array; the base at position 0 decides. The
// count still matters, because callers go on to read positions 1 and 2.
bool is_array_type(const Type* t, const Type* array_base) {
  return !t->is_simple() && t->get_num_components() == 3 &&
         t->get_components()[0] == array_base;
}

}  // namespace

// The array operand alone selects the symbol, through the index and element types stored in its
// type. The index term is not examined here and goes to make_fixed as given.
const Term_* TermManager::make_array_read(const Term_* a, const Term_* i) {
  const Type* at = a->get_type();
  if (!is_array_type(at, array_base_type_)) {
    error err("type error. term ");
    err << a->to_shallow_str() << " is not an array";
    throw err;
  }
  const Symbol* s =
      make_array_read_symbol(at->get_components()[1], at->get_components()[2]);
  return make_fixed(s, "make_array_read", {a, i});
}

const Term_* TermManager::make_array_write(const Term_* a, const Term_* i,
                                           const Term_* v) {
  const Type* at = a->get_type();
  if (!is_array_type(at, array_base_type_)) {
    error err("type error. term ");
    err << a->to_shallow_str() << " is not an array";
    throw err;
  }
  const Symbol* s =
      make_array_write_symbol(at->get_components()[1], at->get_components()[2]);
  return make_fixed(s, "make_array_write", {a, i, v});
}

// The caller passes the whole array type because v could supply only the element type and would
// leave the index type open.
const Term_* TermManager::make_array_const(const Type* array_type,
                                           const Term_* v) {
  if (!is_array_type(array_type, array_base_type_)) {
    error err("type error. type ");
    err << array_type->to_str() << " is not an array";
    throw err;
  }
  const Symbol* s = make_array_const_symbol(array_type->get_components()[1],
                                            array_type->get_components()[2]);
  return make_fixed(s, "make_array_const", {v});
}

// Recovers the array type from the symbol's own type. Reads and writes take the array as first
// argument, which is component 1 after the application type; a constant array takes only the
// element, so its result type is used instead. Either output pointer may be null, and both targets
// stay unwritten when the answer is false.
bool TermManager::is_array_symbol(SymbolTag::tag tag, const Symbol* s,
                                  const Type** index,
                                  const Type** element) const {
  if (get_tag(s) != tag) return false;
  const Type* at = tag == SymbolTag::ARRAY_CONST
                       ? s->get_output_type()
                       : s->get_type()->get_components()[1];
  if (index != nullptr) *index = at->get_components()[1];
  if (element != nullptr) *element = at->get_components()[2];
  return true;
}

bool TermManager::is_array_read(const Symbol* s, const Type** index,
                                const Type** element) const {
  return is_array_symbol(SymbolTag::ARRAY_READ, s, index, element);
}

bool TermManager::is_array_write(const Symbol* s, const Type** index,
                                 const Type** element) const {
  return is_array_symbol(SymbolTag::ARRAY_WRITE, s, index, element);
}

bool TermManager::is_array_const(const Symbol* s, const Type** index,
                                 const Type** element) const {
  return is_array_symbol(SymbolTag::ARRAY_CONST, s, index, element);
}

}  // namespace drvk
