// Dispatch of the standard simplifier: the functor of the head's tag (or
// the plain application when the tag has none), then one cached step of the
// inner normaliser on whatever the functor returned.
#include "engine/preprocessing/stdtermsimplifier.h"

#include <algorithm>

#include "engine/utils/entryat.h"
#include "engine/utils/exception.h"

namespace drvk {

StdTermSimplifier::StdTermSimplifier(TermManager* mgr)
    : mgr_(mgr), normalizer_(mgr) {
  try {
    termsimpl::register_standard_simplifications(mgr, this);
  } catch (...) {
    for (auto& entry : functors_) delete entry.second;
    throw;
  }
}

StdTermSimplifier::~StdTermSimplifier() {
  for (auto& entry : functors_) delete entry.second;
}

void StdTermSimplifier::register_simplification(SymbolTag::tag tag,
                                                simpl_fun* f) {
  if (!functors_.empty() && functors_.find(tag) != functors_.end()) {
    throw Exception(
        "simplification for " + SymbolTag::to_str(tag) + " already registered",
        true);
  }
  functors_.insert({tag, f});
}

void StdTermSimplifier::register_normalization(TermNormalizer::norm_fun* rule) {
  normalizer_.register_rule(rule);
}

bool StdTermSimplifier::keeps(const Term_* t) const {
  if (t->get_id() < kept_.size() && kept_[t->get_id()]) return true;
  if (t->get_arity() == 0) return false;
  auto it = functors_.find(mgr_->get_tag(t->get_symbol()));
  return it != functors_.end() && it->second->keeps(mgr_, t) &&
         normalizer_.leaves(t);
}

const Term_* StdTermSimplifier::operator()(
    const Symbol* s, const std::vector<const Term_*>& args) {
  if (args.empty()) return nullptr;
  // The functors may rewrite `args` in place: the input is kept aside.
  constexpr std::size_t kSaved = 4;
  const Term_* input[kSaved];
  const std::size_t n = args.size();
  if (n <= kSaved) std::copy(args.begin(), args.end(), input);
  const SymbolTag::tag tag = mgr_->get_tag(s);
  auto it = functors_.find(tag);
  const Term_* t;
  if (it == functors_.end()) {
    t = mgr_->do_make_term(s, args);
  } else {
    if (depth_ == arg_copies_.size()) arg_copies_.emplace_back();
    std::vector<const Term_*>& own = arg_copies_[depth_];
    own.assign(args.begin(), args.end());
    struct Depth {
      std::size_t& d;
      explicit Depth(std::size_t& depth) : d(depth) { ++d; }
      ~Depth() { --d; }
    } depth(depth_);
    t = (*it->second)(mgr_, s, own);
  }
  t = normalizer_.norm_single(t);
  if (n <= kSaved && t->get_symbol() == s &&
      std::equal(input, input + n, t->begin())) {
    entry_at(kept_, t->get_id()) = true;
  }
  return t;
}

}  // namespace drvk
