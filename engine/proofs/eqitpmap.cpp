/*
 * Keeps one record per split equality and hands both halves to whichever classifier is attached,
 * at insertion or on attachment.
 */
#include "engine/proofs/eqitpmap.h"

#include "engine/proofs/tclassifier.h"
#include "engine/theory/iesimplifier.h"

namespace drvk::itp {

void EqItpMap::add_halves(const EqItpInfo& info) {
  classifier_->add_A_atom(make_interface_equality(mgr_, info.a, info.common));
  classifier_->add_B_atom(make_interface_equality(mgr_, info.b, info.common));
}

void EqItpMap::set_classifier(TheoryAtomClassifier* c) {
  if (c == classifier_) return;
  classifier_ = c;
  if (c == nullptr) return;
  // Splits inserted under another classifier, or under none, are replayed here.
  for (const auto& e : map_) add_halves(e.second);
}

void EqItpMap::insert(const Term_* eq, const EqItpInfo& info) {
  map_[eq] = info;
  if (classifier_ != nullptr) add_halves(info);
}

}  // namespace drvk::itp
