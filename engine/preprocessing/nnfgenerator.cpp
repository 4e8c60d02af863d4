// Negation normal form in two iterative passes over the Boolean skeleton:
// equivalence elimination, then negation pushing. Both keep one result per
// (term, flag) pair, so shared subformulas are converted once per position
// kind. The partial elimination keys its cache on the term together with
// its top-level flag: a term kept as a top-level equivalence may also occur
// below a negation, where it must be expanded, or negation pushing would
// meet a negated equivalence.

#include "engine/preprocessing/nnfgenerator.h"

#include "engine/terms/termmanager.h"

namespace drvk {

bool NNFGenerator::is_structural(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return s == mgr_->get_and_symbol() || s == mgr_->get_or_symbol() ||
         s == mgr_->get_not_symbol() || s == mgr_->get_iff_symbol();
}

const Term_* NNFGenerator::operator()(const Term_* t) {
  return push_not(elim_iff<false>(t));
}

const Term_* NNFGenerator::apply_partial(const Term_* t) {
  return push_not(elim_iff<true>(t));
}

template <bool partial>
const Term_* NNFGenerator::elim_iff(const Term_* t) {
  elim_cache_.clear();
  stack_.clear();
  flags_.clear();
  stack_.push_back(t);
  flags_.push_back(partial);
  auto cached = [&](const Term_* u, bool f) -> const Term_* {
    if (elim_cache_.empty()) return nullptr;
    auto it = elim_cache_.find(TheoryLit(u, f));
    return it == elim_cache_.end() ? nullptr : it->second;
  };
  const Symbol* and_sym = mgr_->get_and_symbol();
  const Symbol* iff_sym = mgr_->get_iff_symbol();
  while (!stack_.empty()) {
    const Term_* u = stack_.back();
    const bool f = flags_.back();
    if (cached(u, f) != nullptr) {
      stack_.pop_back();
      flags_.pop_back();
      continue;
    }
    if (!is_structural(u)) {
      stack_.pop_back();
      flags_.pop_back();
      elim_cache_[TheoryLit(u, f)] = u;
      continue;
    }
    const bool cf = partial && f && u->get_symbol() == and_sym;
    bool pushed = false;
    for (const Term_* c : *u) {
      if (cached(c, cf) == nullptr) {
        stack_.push_back(c);
        flags_.push_back(cf);
        pushed = true;
      }
    }
    if (pushed) continue;
    stack_.pop_back();
    flags_.pop_back();
    args_.clear();
    for (const Term_* c : *u) args_.push_back(cached(c, cf));
    const Term_* r;
    if (u->get_symbol() == iff_sym) {
      const Term_* a = args_[0];
      const Term_* b = args_[1];
      if (partial && f &&
          (mgr_->is_constant(a->get_symbol()) ||
           mgr_->is_constant(b->get_symbol()))) {
        r = mgr_->make_iff(a, b);
      } else {
        r = mgr_->make_and(mgr_->make_or(mgr_->make_not(a), b),
                           mgr_->make_or(mgr_->make_not(b), a));
      }
    } else {
      std::vector<const Term_*> args(args_);
      r = mgr_->make_term(u->get_symbol(), args);
    }
    elim_cache_[TheoryLit(u, f)] = r;
  }
  const Term_* r = cached(t, partial);
  elim_cache_.clear();
  return r;
}

template const Term_* NNFGenerator::elim_iff<true>(const Term_* t);
template const Term_* NNFGenerator::elim_iff<false>(const Term_* t);

const Term_* NNFGenerator::push_not(const Term_* t) {
  neg_cache_.clear();
  stack_.clear();
  flags_.clear();
  stack_.push_back(t);
  flags_.push_back(false);
  auto cached = [&](const Term_* u, bool neg) -> const Term_* {
    if (neg_cache_.empty()) return nullptr;
    auto it = neg_cache_.find(TheoryLit(u, neg));
    return it == neg_cache_.end() ? nullptr : it->second;
  };
  const Symbol* and_sym = mgr_->get_and_symbol();
  const Symbol* or_sym = mgr_->get_or_symbol();
  const Symbol* not_sym = mgr_->get_not_symbol();
  const Symbol* iff_sym = mgr_->get_iff_symbol();
  while (!stack_.empty()) {
    const Term_* u = stack_.back();
    const bool neg = flags_.back();
    if (cached(u, neg) != nullptr) {
      stack_.pop_back();
      flags_.pop_back();
      continue;
    }
    const Symbol* s = u->get_symbol();
    // A negated equivalence has no rule; it stays a negated atom, so the
    // walk ends whatever the input.
    if (!is_structural(u) || (s == iff_sym && neg)) {
      stack_.pop_back();
      flags_.pop_back();
      neg_cache_[TheoryLit(u, neg)] = neg ? mgr_->make_not(u) : u;
      continue;
    }
    const bool cneg = s == not_sym ? !neg : (s == iff_sym ? false : neg);
    bool pushed = false;
    for (const Term_* c : *u) {
      if (cached(c, cneg) == nullptr) {
        stack_.push_back(c);
        flags_.push_back(cneg);
        pushed = true;
      }
    }
    if (pushed) continue;
    stack_.pop_back();
    flags_.pop_back();
    args_.clear();
    for (const Term_* c : *u) args_.push_back(cached(c, cneg));
    const Term_* r;
    if (s == not_sym) {
      r = args_[0];
    } else if (s == and_sym) {
      r = neg ? mgr_->make_or(args_[0], args_[1])
              : mgr_->make_and(args_[0], args_[1]);
    } else if (s == or_sym) {
      r = neg ? mgr_->make_and(args_[0], args_[1])
              : mgr_->make_or(args_[0], args_[1]);
    } else {
      r = mgr_->make_iff(args_[0], args_[1]);
    }
    neg_cache_[TheoryLit(u, neg)] = r;
  }
  const Term_* r = cached(t, false);
  neg_cache_.clear();
  return r;
}

}  // namespace drvk
