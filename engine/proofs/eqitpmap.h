#pragma once

#include "engine/terms/hashmap.h"

namespace drvk {
class Term_;
class TermManager;
}  // namespace drvk

namespace drvk::itp {

class TheoryAtomClassifier;

// How an AB-mixed equality was split: its A-side term, B-side term and the
// common term between them.
struct EqItpInfo {
  const Term_* a = nullptr;
  const Term_* b = nullptr;
  const Term_* common = nullptr;
};

// The splits of AB-mixed equality atoms made during one interpolation.
class EqItpMap {
 public:
  using Map = hsh::HashMap<const Term_*, EqItpInfo>;

  explicit EqItpMap(TermManager* mgr) : mgr_(mgr) {}

  void set_classifier(TheoryAtomClassifier* c) { classifier_ = c; }
  TheoryAtomClassifier* get_classifier() const { return classifier_; }
  TermManager* get_term_manager() const { return mgr_; }

  void insert(const Term_* eq, const EqItpInfo& info) { map_[eq] = info; }
  // The record of `eq`, or null when it was never split.
  const EqItpInfo* find(const Term_* eq) const {
    auto it = map_.find(eq);
    return it == map_.end() ? nullptr : &it->second;
  }
  Map::ConstIter begin() const { return map_.begin(); }
  Map::ConstIter end() const { return map_.end(); }

 private:
  TermManager* mgr_;
  TheoryAtomClassifier* classifier_ = nullptr;
  Map map_;
};

}  // namespace drvk::itp
