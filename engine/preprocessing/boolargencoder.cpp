#include "engine/preprocessing/boolargencoder.h"

#include "engine/preprocessing/constraintencoder.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"

namespace drvk {

bool BoolArgEncoder::has_bool_array_sort(const Type* t) const {
  while (t->get_num_components() == 3 &&
         t->get_component(0) == mgr_->get_array_base_type()) {
    if (t->get_component(1) == mgr_->get_bool_type() ||
        t->get_component(2) == mgr_->get_bool_type()) {
      return true;
    }
    t = t->get_component(2);
  }
  return false;
}

const Term_* BoolArgEncoder::encode(const Term_* t) {
  const Symbol* s = t->get_symbol();
  args_.clear();
  bool changed = false;
  bool bool_args = false;
  for (const Term_* c : *t) {
    const Term_* image = images_.find(c)->second;
    changed = changed || image != c;
    bool_args = bool_args || c->get_type() == mgr_->get_bool_type();
    args_.push_back(image);
  }
  if (!bool_args || mgr_->is_interpreted(s) || mgr_->is_variable(s)) {
    return changed ? mgr_->make_term(s, args_) : t;
  }
  const Type* bit = mgr_->get_bv_type(1);
  const Term_* one = mgr_->make_bv_number(1, 1);
  const Term_* zero = mgr_->make_bv_number(0, 1);
  types_.clear();
  for (const Term_*& a : args_) {
    if (a->get_type() == mgr_->get_bool_type()) {
      a = mgr_->make_term_ite(a, one, zero);
      types_.push_back(bit);
    } else {
      types_.push_back(a->get_type());
    }
  }
  const Symbol* f =
      symbols_.get(mgr_, std::string(".") + s->get_name() + ".bits",
                   mgr_->get_function_type(types_, s->get_output_type()));
  const Term_* image = mgr_->make_term(f, args_);
  if (stack_ != nullptr) stack_->push_rewrite(ConstrElimRewriteStep(t, image));
  return image;
}

int BoolArgEncoder::visit(const Term_* t, bool pre) {
  if (pre) return 2;
  if (has_bool_array_sort(t->get_type())) {
    throw error("Arrays with Bool as argument are not supported");
  }
  images_[t] = t->get_arity() == 0 ? t : encode(t);
  return 2;
}

const Term_* BoolArgEncoder::operator()(const Term_* formula) {
  images_.clear();
  {
    TermVisitor<BoolArgEncoder> v(this, true);
    v.visit(formula, true);
  }
  const Term_* r = images_.find(formula)->second;
  images_.clear();
  return r;
}

}  // namespace drvk
