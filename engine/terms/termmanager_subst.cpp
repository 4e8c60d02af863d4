// Substitution and free variables. Both walk the term DAG with the
// iterative term visitor in its visit-once mode, so depth never limits
// them. The substitution map doubles as the memo: after a call it holds the
// image of every subterm visited.

#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"

namespace drvk {

namespace {

// Restores a flag when the scope ends, also by an exception.
class FlagRestorer {
 public:
  FlagRestorer(bool& flag, bool value) : flag_(flag), saved_(flag) {
    flag_ = value;
  }
  ~FlagRestorer() { flag_ = saved_; }

 private:
  bool& flag_;
  bool saved_;
};

// Keys are replaced whole; every other term is rebuilt from the images of
// its children through make_term, last argument first.
class SubstCallback {
 public:
  SubstCallback(TermManager* mgr, TermManager::TermMap& map)
      : mgr_(mgr), map_(map) {}

  int visit(const Term_* t, bool pre) {
    const bool is_key = map_.find(t) != map_.end();
    if (pre) return is_key ? 1 : 2;
    if (is_key) return 2;
    args_.clear();
    for (const Term_* c : *t) args_.push_back(map_.find(c)->second);
    const Term_* image = mgr_->make_term(t->get_symbol(), args_);
    map_[t] = image;
    return 2;
  }

 private:
  TermManager* mgr_;
  TermManager::TermMap& map_;
  std::vector<const Term_*> args_;
};

}  // namespace

const Term_* TermManager::substitute(const Term_* t, TermMap& map,
                                     std::vector<bool>& marks, bool check) {
  if (check) {
    for (const auto& e : map) {
      if (!is_subtype(e.second->get_type(), e.first->get_type())) {
        throw error("substitution between terms of incompatible types");
      }
    }
  }
  FlagRestorer restore(typecheck_enabled, check);
  SubstCallback cb(this, map);
  TermVisitor<SubstCallback> visitor(&cb, true, &marks);
  visitor.visit(t, true);
  return map.find(t)->second;
}

const Term_* TermManager::substitute(const Term_* t,
                                     const std::vector<const Term_*>& from,
                                     const std::vector<const Term_*>& to,
                                     TermMap& map, std::vector<bool>& marks) {
  if (from.size() != to.size()) {
    throw error("Incompatible arguments to substitute");
  }
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (typecheck_enabled &&
        !is_subtype(to[i]->get_type(), from[i]->get_type())) {
      throw error("substitution between terms of incompatible types");
    }
    map[from[i]] = to[i];
  }
  return substitute(t, map, marks, false);
}

const Term_* TermManager::substitute(const Term_* t,
                                     const std::vector<const Term_*>& from,
                                     const std::vector<const Term_*>& to) {
  TermMap map;
  return substitute(t, from, to, map, visit_marks_);
}

int FreeVariableVisitorCallback::visit(const Term_* t, bool pre) {
  if (result_.find(t) != result_.end()) return 1;
  if (pre) return 2;
  scratch_.clear();
  const Symbol* head = t->get_symbol();
  if (mgr_->is_variable(head)) {
    scratch_.insert(head);
  } else if (mgr_->is_quantifier(head)) {
    auto body = result_.find(t->get_child(1));
    if (body != result_.end()) {
      for (const Symbol* s : body->second) scratch_.insert(s);
      scratch_.erase(t->get_child(0)->get_symbol());
    }
  } else {
    for (const Term_* c : *t) {
      auto it = result_.find(c);
      if (it == result_.end()) continue;
      for (const Symbol* s : it->second) scratch_.insert(s);
    }
  }
  if (!scratch_.empty()) result_[t] = scratch_;
  return 2;
}

TermManager::FreeVarSetMap TermManager::get_free_variable_set_map(
    const Term_* t) {
  FreeVariableVisitorCallback cb(this);
  std::vector<bool> marks;
  TermVisitor<FreeVariableVisitorCallback> visitor(&cb, true, &marks);
  visitor.visit(t, false);
  return cb.get_free_variable_set_map();
}

TermManager::FreeVarMap TermManager::get_free_variable_map(const Term_* t) {
  FreeVarMap out;
  for (const auto& e : get_free_variable_set_map(t)) {
    auto& v = out[e.first];
    v.assign(e.second.begin(), e.second.end());
  }
  return out;
}

}  // namespace drvk
