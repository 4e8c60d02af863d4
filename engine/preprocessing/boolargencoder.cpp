/*
 * Rewrites a formula bottom-up so that Bool in function arguments and in array indices and
 * elements becomes a one-bit vector. The call operator runs a visitor over the formula; visit()
 * hands terms to encode(), which builds an image from the children's entries in images_, so
 * children must be done first. images_ serves one formula, while types_ and symbols_ carry over to
 * the next.
 */
#include "engine/preprocessing/boolargencoder.h"

#include "engine/preprocessing/constraintencoder.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"

namespace drvk {

bool BoolArgEncoder::is_array(const Type* t) const {
  return t->get_num_components() == 3 &&
         t->get_component(0) == mgr_->get_array_base_type();
}

// Bool itself comes back unchanged and is replaced only inside an array. An array with nothing to
// replace returns the same pointer, which callers compare: (Array Int Int) stays as it is, while
// (Array Int (Array Bool Int)) gets an inner index of width 1.
const Type* BoolArgEncoder::encoded_type(const Type* t) {
  if (!is_array(t)) return t;
  auto it = types_.find(t);
  if (it != types_.end()) return it->second;
  const Type* bool_type = mgr_->get_bool_type();
  const Type* index = t->get_component(1);
  const Type* element = t->get_component(2);
  const Type* e =
      index == bool_type ? mgr_->get_bv_type(1) : encoded_type(index);
  const Type* v =
      element == bool_type ? mgr_->get_bv_type(1) : encoded_type(element);
  const Type* r = e == index && v == element ? t : mgr_->get_array_type(e, v);
  types_[t] = r;
  return r;
}

const Term_* BoolArgEncoder::bits(const Term_* b) {
  return mgr_->make_term_ite(b, mgr_->make_bv_number(1, 1),
                             mgr_->make_bv_number(0, 1));
}

const Term_* BoolArgEncoder::encode(const Term_* t) {
  const Symbol* s = t->get_symbol();
  args_.clear();
  bool changed = false;
  bool bool_args = false;
  bool retyped_args = false;
  for (const Term_* c : *t) {
    const Term_* image = images_.find(c)->second;
    changed = changed || image != c;
    bool_args = bool_args || c->get_type() == mgr_->get_bool_type();
    retyped_args = retyped_args || image->get_type() != c->get_type();
    args_.push_back(image);
  }
  const Type* type = t->get_type();
  const Type* new_type = encoded_type(type);
  const bool uninterpreted = !mgr_->is_interpreted(s) && !mgr_->is_variable(s);
  // A predicate keeps its Bool result, since encoded_type leaves Bool alone: p(q, x) with q Bool
  // becomes .p.bits with a first argument of width 1.
  if (uninterpreted && (bool_args || retyped_args || new_type != type)) {
    // A function (or an array constant) of its own over the new sorts.
    arg_types_.clear();
    for (const Term_*& a : args_) {
      if (a->get_type() == mgr_->get_bool_type()) a = bits(a);
      arg_types_.push_back(a->get_type());
    }
    const std::string name = std::string(".") + s->get_name() + ".bits";
    const Symbol* f =
        arg_types_.empty()
            ? symbols_.get(mgr_, name, new_type)
            : symbols_.get(mgr_, name,
                           mgr_->get_function_type(arg_types_, new_type));
    return args_.empty() ? mgr_->make_constant(f) : mgr_->make_term(f, args_);
  }
  // A constant array may change sort with its element unchanged.
  if (!changed && new_type == type) return t;
  if (new_type == type && !retyped_args) return mgr_->make_term(s, args_);
  // Arrays whose sort changed.
  const Type* bool_type = mgr_->get_bool_type();
  const Type* index = nullptr;
  const Type* element = nullptr;
  // index and element are the sorts of the original operation, while args_[0] is already the
  // converted array. A read of a Bool element is compared with 1 so that the result is Bool again.
  if (mgr_->is_array_read(s, &index, &element)) {
    const Term_* i = index == bool_type ? bits(args_[1]) : args_[1];
    const Term_* r = mgr_->make_array_read(args_[0], i);
    return element == bool_type
               ? mgr_->make_equal(r, mgr_->make_bv_number(1, 1))
               : r;
  }
  if (mgr_->is_array_write(s, &index, &element)) {
    return mgr_->make_array_write(
        args_[0], index == bool_type ? bits(args_[1]) : args_[1],
        element == bool_type ? bits(args_[2]) : args_[2]);
  }
  if (mgr_->is_array_const(s, &index, &element)) {
    return mgr_->make_array_const(
        new_type, element == bool_type ? bits(args_[0]) : args_[0]);
  }
  // The arguments have changed sort, so s is not reused and the manager builds the equality from
  // them.
  if (mgr_->is_equality(s)) return mgr_->make_equal(args_[0], args_[1]);
  if (mgr_->is_term_ite(s)) {
    return mgr_->make_term_ite(args_[0], args_[1], args_[2]);
  }
  // Reached by other interpreted symbols, and by variables, whose own or argument sort changed.
  throw error("Arrays with Bool as argument are not supported");
}

int BoolArgEncoder::visit(const Term_* t, bool pre) {
  if (pre) return 2;
  const Term_* image = t;
  // A leaf of unchanged sort, such as an Int or Bool constant, is its own image; it is stored all
  // the same, as parents look it up.
  if (t->get_arity() > 0 || encoded_type(t->get_type()) != t->get_type()) {
    image = encode(t);
  }
  images_[t] = image;
  // The model gives the original the value of its image, decoded from the
  // two-valued sort for arrays.
  if (image != t && stack_ != nullptr) {
    stack_->push_rewrite(ConstrElimRewriteStep(t, image));
  }
  return 2;
}

const Term_* BoolArgEncoder::operator()(const Term_* formula) {
  // A call that ended in an error can have left entries behind.
  images_.clear();
  {
    TermVisitor<BoolArgEncoder> v(this, true, &marks_);
    v.visit(formula, true);
  }
  // The result is copied out before the table holding it is replaced or cleared.
  const Term_* r = images_.find(formula)->second;
  // Clearing walks every bucket: after a large formula a fresh table keeps
  // the many small ones that follow cheap.
  if (images_.size() > 64)
    images_ = hsh::HashMap<const Term_*, const Term_*>();
  else
    images_.clear();
  return r;
}

}  // namespace drvk
