// Copying types, symbols and terms from another term manager. Every piece
// is re-created through this manager's own constructors, so the result is
// an ordinary term here: hash-consed, checked and simplified like any
// other. Operator symbols are re-created from their family's parameters
// (read with the source's recogniser), numbers from their values, user
// symbols by name.

#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"

namespace drvk {

// One copy call's context: caches from source to destination objects.
class TermCopyCallback {
 public:
  // Seeds the cache so that the built-in types map straight to the destination's own objects and
  // never reach the by-name branch of copy_type. The application type is included because it heads
  // each function type, and a copied function type must begin with the destination's one.
  TermCopyCallback(TermManager* dst, const TermManager* src,
                   const TermManager::TermMap& subst)
      : dst_(dst), src_(src), subst_(subst) {
    types_[src->bool_type_] = dst->bool_type_;
    types_[src->real_type_] = dst->real_type_;
    types_[src->int_type_] = dst->int_type_;
    types_[src->get_fprounding_type()] = dst->get_fprounding_type();
    types_[src->type_universe_->get_application_type()] =
        dst->type_universe_->get_application_type();
  }

  const Type* copy_type(const Type* t);
  const Symbol* copy_symbol(const Symbol* s);
  int visit(const Term_* t, bool pre);

  // Valid only for a term that has already been visited, since the result of find is dereferenced
  // without a test.
  const Term_* image(const Term_* t) const { return terms_.find(t)->second; }

 private:
  const Symbol* copy_family_symbol(const Symbol* s, SymbolTag::tag tag);

  TermManager* dst_;
  const TermManager* src_;
  // Held by reference, so the map must outlive this object. The callers with nothing to substitute
  // therefore keep a named empty map.
  const TermManager::TermMap& subst_;
  TermManager::TermMap terms_;
  hsh::HashMap<const Type*, const Type*> types_;
  hsh::HashMap<const Symbol*, const Symbol*> symbols_;
  std::vector<const Term_*> args_;
};

// The bit-vector and array tests precede the general compound branch. Going through get_bv_type
// also records the width in the destination's tables, which get_width_from_type needs. Arrays pass
// through get_array_type, so the destination's own bans on argument types apply and may throw.
const Type* TermCopyCallback::copy_type(const Type* t) {
  auto it = types_.find(t);
  if (it != types_.end()) return it->second;
  std::uint64_t w, e, m;
  const Type* copy;
  if (src_->is_bv_type(t, &w)) {
    copy = dst_->get_bv_type(w);
  } else if (!t->is_simple() && t->get_num_components() == 3 &&
             t->get_components()[0] == src_->array_base_type_) {
    const Type* element = copy_type(t->get_components()[2]);
    const Type* index = copy_type(t->get_components()[1]);
    copy = dst_->get_array_type(index, element);
  } else if (src_->is_fp_type(t, &e, &m)) {
    copy = dst_->get_fp_type(e, m);
  } else if (t->is_simple()) {
    copy = dst_->get_simple_type(t->get_name(), false);
  } else {
    // The list is local because copy_type calls itself for each component; a shared buffer would
    // be overwritten by the nested calls.
    std::vector<const Type*> components;
    for (const Type* c : t->get_components()) {
      components.push_back(copy_type(c));
    }
    copy = dst_->type_universe_->make_type(components);
  }
  types_[t] = copy;
  return copy;
}

// The tag picks the case, the source's recogniser reads the parameters, and the destination's
// constructor builds the matching symbol. An extraction [7:4] of width 16 travels as a = 7, b = 4,
// c = 16. Types among the parameters are copied first. Null means that no family claimed the
// symbol, and copy_symbol then tries its other routes.
const Symbol* TermCopyCallback::copy_family_symbol(const Symbol* s,
                                                   SymbolTag::tag tag) {
  std::uint64_t a, b, c, d;
  const Type* ti;
  const Type* te;
  QNumber q;
  switch (tag) {
    case SymbolTag::EQ:
      if (src_->is_equality(s, &ti)) {
        return dst_->make_equality_symbol(copy_type(ti));
      }
      break;
    case SymbolTag::ITE:
      if (src_->is_term_ite(s, &ti)) {
        return dst_->make_term_ite_symbol(copy_type(ti));
      }
      break;
    case SymbolTag::INT_MOD_CONGR:
      if (src_->is_int_modular_congruence(s, &q)) {
        return dst_->make_int_modular_congruence_symbol(q);
      }
      break;
    case SymbolTag::BV_CONCAT:
      if (src_->is_bv_concat(s, &a, &b)) {
        return dst_->make_bv_concat_symbol(a, b);
      }
      break;
    case SymbolTag::BV_EXTRACT:
      if (src_->is_bv_extract(s, &a, &b, &c)) {
        return dst_->make_bv_extract_symbol(a, b, c);
      }
      break;
// The cases are generated from the same lists that define the families, so a member added to a
// list is also copied.
#define DRVK_COPY_WIDTH(member, stem, tg)                                 \
  case SymbolTag::tg:                                                     \
    if (src_->is_##member(s, &a)) return dst_->make_##member##_symbol(a); \
    break;
      DRVK_BV_WIDTH_FAMILIES(DRVK_COPY_WIDTH)
#undef DRVK_COPY_WIDTH
#define DRVK_COPY_INDEX1(member, stem, tg)       \
  case SymbolTag::tg:                            \
    if (src_->is_##member(s, &a, &b)) {          \
      return dst_->make_##member##_symbol(a, b); \
    }                                            \
    break;
      DRVK_BV_INDEX1_FAMILIES(DRVK_COPY_INDEX1)
#undef DRVK_COPY_INDEX1
#define DRVK_COPY_FORMAT(member, stem, tg)       \
  case SymbolTag::tg:                            \
    if (src_->is_##member(s, &a, &b)) {          \
      return dst_->make_##member##_symbol(a, b); \
    }                                            \
    break;
      DRVK_FP_FORMAT_FAMILIES(DRVK_COPY_FORMAT)
#undef DRVK_COPY_FORMAT
    case SymbolTag::ARRAY_READ:
    case SymbolTag::ARRAY_WRITE:
    case SymbolTag::ARRAY_CONST:
      if (src_->is_array_symbol(tag, s, &ti, &te)) {
        const Type* element = copy_type(te);
        const Type* index = copy_type(ti);
        if (tag == SymbolTag::ARRAY_READ) {
          return dst_->make_array_read_symbol(index, element);
        }
        if (tag == SymbolTag::ARRAY_WRITE) {
          return dst_->make_array_write_symbol(index, element);
        }
        return dst_->make_array_const_symbol(index, element);
      }
      break;
    case SymbolTag::FP_CAST:
      if (src_->is_fp_cast(s, &a, &b, &c, &d)) {
        return dst_->make_fp_cast_symbol(a, b, c, d);
      }
      break;
    case SymbolTag::FP_FROM_SBV:
      if (src_->is_fp_from_sbv(s, &a, &b, &c)) {
        return dst_->make_fp_from_sbv_symbol(a, b, c);
      }
      break;
    case SymbolTag::FP_FROM_UBV:
      if (src_->is_fp_from_ubv(s, &a, &b, &c)) {
        return dst_->make_fp_from_ubv_symbol(a, b, c);
      }
      break;
    case SymbolTag::FP_TO_SBV:
      if (src_->is_fp_to_sbv(s, &a, &b, &c)) {
        return dst_->make_fp_to_sbv_symbol(a, b, c);
      }
      break;
    case SymbolTag::FP_TO_UBV:
      if (src_->is_fp_to_ubv(s, &a, &b, &c)) {
        return dst_->make_fp_to_ubv_symbol(a, b, c);
      }
      break;
    case SymbolTag::FP_AS_IEEEBV:
      if (src_->is_fp_as_ieeebv(s, &a, &b)) {
        return dst_->make_fp_as_ieeebv_symbol(a, b);
      }
      break;
    case SymbolTag::FP_FROM_IEEEBV:
      if (src_->is_fp_from_ieeebv(s, &a, &b)) {
        return dst_->make_fp_from_ieeebv_symbol(a, b);
      }
      break;
    case SymbolTag::FORALL:
      if (src_->is_forall(s, &ti)) {
        return dst_->make_forall_symbol(copy_type(ti));
      }
      break;
    case SymbolTag::EXISTS:
      if (src_->is_exists(s, &ti)) {
        return dst_->make_exists_symbol(copy_type(ti));
      }
      break;
    default:
      break;
  }
  return nullptr;
}

// Tries the cheapest source first: this call's cache, then a destination symbol of the same name,
// then the operator families. What remains is either a number, rebuilt from its value, or a symbol
// declared by name with a copied type.
const Symbol* TermCopyCallback::copy_symbol(const Symbol* s) {
  auto it = symbols_.find(s);
  if (it != symbols_.end()) return it->second;
  const Symbol* copy = dst_->signature_->get_symbol(s->get_name());
  if (copy == nullptr) copy = copy_family_symbol(s, src_->get_tag(s));
  if (copy == nullptr) {
    QNumber q;
    std::uint64_t w, e, m;
    if (src_->is_number(s, &q)) {
      const Type* t = s->get_output_type();
      // The value alone does not identify a number: 5 as an 8-bit vector and 5 as an arithmetic
      // number need different symbols, so the output type chooses the constructor.
      if (src_->is_bv_type(t, &w)) {
        copy = dst_->make_bv_number(q, w)->get_symbol();
      } else if (src_->is_fp_type(t, &e, &m)) {
        copy = dst_->make_fp_bits_number(q, e, m)->get_symbol();
      } else {
        copy = dst_->make_number(q)->get_symbol();
      }
    } else {
      copy = dst_->make_symbol(s->get_name(), copy_type(s->get_type()));
    }
  }
  symbols_[s] = copy;
  return copy;
}

// The pre call intercepts substituted terms: it records the replacement as the image and returns
// 1, while other terms return 2. The post call builds the image from the images of the children.
int TermCopyCallback::visit(const Term_* t, bool pre) {
  if (pre) {
    auto it = subst_.find(t);
    if (it == subst_.end()) return 2;
    terms_[t] = it->second;
    return 1;
  }
  // Keeps the replacement recorded in the pre call; copying the term here would overwrite it.
  if (subst_.find(t) != subst_.end()) return 2;
  const Symbol* s = copy_symbol(t->get_symbol());
  args_.clear();
  // Relies on the children having been visited before their parent, since a missing image would
  // dereference the end iterator.
  for (const Term_* c : *t) args_.push_back(terms_.find(c)->second);
  const Term_* image = dst_->make_term(s, args_);
  terms_[t] = image;
  return 2;
}

// Keys of map are terms of source, while its values must already belong to this manager, because
// they are used unchanged as arguments of new terms here.
const Term_* TermManager::copy_term_with_subst(const TermManager& source,
                                               const Term_* t,
                                               const TermMap& map) {
  TermCopyCallback cb(this, &source, map);
  std::vector<bool> marks;
  TermVisitor<TermCopyCallback> visitor(&cb, true, &marks);
  visitor.visit(t, false);
  return cb.image(t);
}

const Term_* TermManager::copy_term(const TermManager& source, const Term_* t) {
  const TermMap empty;
  return copy_term_with_subst(source, t, empty);
}

// One callback and one visitor serve the whole list, so subterms shared between entries have a
// single image. Images are appended to out in input order, and what out already holds is kept.
// use_own_marks selects this manager's visit_marks_ instead of a local vector.
void TermManager::copy_terms(const TermManager& source,
                             const std::vector<const Term_*>& terms,
                             std::vector<const Term_*>& out,
                             bool use_own_marks) {
  const TermMap empty;
  TermCopyCallback cb(this, &source, empty);
  std::vector<bool> local;
  TermVisitor<TermCopyCallback> visitor(&cb, true,
                                        use_own_marks ? &visit_marks_ : &local);
  for (const Term_* t : terms) {
    visitor.visit(t, true);
    out.push_back(cb.image(t));
  }
}

// The shared callback lets symbols with common argument types reuse the types copied earlier in
// the list. Results are appended to out, one per input, duplicates included.
void TermManager::copy_symbols(const TermManager& source,
                               const std::vector<const Symbol*>& symbols,
                               std::vector<const Symbol*>& out) {
  const TermMap empty;
  TermCopyCallback cb(this, &source, empty);
  for (const Symbol* s : symbols) out.push_back(cb.copy_symbol(s));
}

void TermManager::copy_types(const TermManager& source,
                             const std::vector<const Type*>& types,
                             std::vector<const Type*>& out) {
  const TermMap empty;
  TermCopyCallback cb(this, &source, empty);
  for (const Type* t : types) out.push_back(cb.copy_type(t));
}

}  // namespace drvk
