/*
 * Indexes constraints by the terms whose bounds bear on them. Clauses are filed straight from
 * their bounds, while a literal's atom is walked with an explicit stack down to the terms treated
 * as opaque.
 */
#include "engine/theory/fp/fpicdepmanager.h"

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::fp {

void FpIntervalConstraintDepManager::register_constraint(
    const FpConstraint* c) {
  if (const auto* bc = dynamic_cast<const FpBoundsConstraint*>(c)) {
    // A clause such as x >= 1 or x <= 0 lands twice in the list of x.
    for (const FpBoundElement& b : *bc) watch_[b.term()].push_back(c);
    return;
  }
  const Term_* atom = static_cast<const FpTLitConstraint*>(c)->lit.atom();
  std::vector<const Term_*> stack{atom};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    // Shared subterms are expanded once, which also files the literal at most once per leaf.
    if (!seen.insert(t).second) continue;
    bool leaf =
        t->get_arity() == 0 || tm_->is_uninterpreted_function(t->get_symbol());
    switch (tm_->get_tag(t->get_symbol())) {
      case SymbolTag::ITE:
      case SymbolTag::ARRAY_READ:
      case SymbolTag::FP_FROM_SBV:
      case SymbolTag::FP_FROM_UBV:
        leaf = true;
        break;
      default:
        break;
    }
    if (leaf) {
      watch_[t].push_back(c);
      continue;
    }
    // Not reached for leaves, so the arguments of an if-then-else get no watch through it.
    for (const Term_* s : *t) stack.push_back(s);
  }
}

const std::vector<const FpConstraint*>* FpIntervalConstraintDepManager::watches(
    const Term_* t) const {
  auto it = watch_.find(t);
  return it == watch_.end() ? nullptr : &it->second;
}

}  // namespace drvk::fp
