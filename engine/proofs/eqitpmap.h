#pragma once

#include "engine/terms/hashmap.h"

namespace drvk {
class Term_;
class TermManager;
}  // namespace drvk

namespace drvk::itp {

class TheoryAtomClassifier;

// How an AB-mixed equality was split: its A-side term, B-side term and the
// common term between them. The A-half is the equality of `a` and `common`,
// the B-half that of `b` and `common`.
struct EqItpInfo {
  const Term_* a = nullptr;
  const Term_* b = nullptr;
  const Term_* common = nullptr;
};

// The splits of AB-mixed equality atoms made during one interpolation. The
// attached theory classifier learns the A-half of every split as an A atom
// and the B-half as a B atom, also of splits recorded before it came.
class EqItpMap {
 public:
  using Map = hsh::HashMap<const Term_*, EqItpInfo>;

  explicit EqItpMap(TermManager* mgr) : mgr_(mgr) {}
  EqItpMap(const EqItpMap&) = delete;
  EqItpMap& operator=(const EqItpMap&) = delete;

  // Null detaches; attaching the classifier already attached does nothing.
  void set_classifier(TheoryAtomClassifier* c);
  TheoryAtomClassifier* get_classifier() const { return classifier_; }
  TermManager* get_term_manager() const { return mgr_; }

  // Replaces an earlier record of `eq`.
  void insert(const Term_* eq, const EqItpInfo& info);
  // The record of `eq`, or null when it was never split.
  const EqItpInfo* find(const Term_* eq) const {
    auto it = map_.find(eq);
    return it == map_.end() ? nullptr : &it->second;
  }
  std::size_t size() const { return map_.size(); }
  Map::ConstIter begin() const { return map_.begin(); }
  Map::ConstIter end() const { return map_.end(); }

 private:
  void add_halves(const EqItpInfo& info);

  TermManager* mgr_;
  TheoryAtomClassifier* classifier_ = nullptr;
  Map map_;
};

}  // namespace drvk::itp
