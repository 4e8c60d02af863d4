// Conversion of Boolean formulas to and-inverter graphs and back. Both
// directions walk iteratively with an explicit stack and a per-call memo,
// so each distinct subterm or node is converted once per call.
#include "engine/preprocessing/termaig.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/terms/termmanager.h"
#include "engine/utils/exception.h"

namespace drvk {

// Round-trips a formula through a graph: term2aig turns it into an edge, and aig2term rebuilds a
// term from an edge. The two meet in the pair of maps filled by aig_var, where each atom gets an
// index that aig_term later looks up. Those maps outlive a call, while the memos are local to one.
// An edge is therefore meaningful only to the object whose maps and graph manager produced it, and
// that manager is deleted here only when it was created here.
TermAigSimplifier::TermAigSimplifier(TermManager* mgr, AigManager* aig)
    : mgr_(mgr),
      aig_(aig != nullptr ? aig : new AigManager()),
      own_aig_(aig == nullptr) {}

TermAigSimplifier::~TermAigSimplifier() {
  if (own_aig_) delete aig_;
}

// Both maps are written together, so they stay inverse to each other; a repeated request for the
// same term gives the same index.
TermAigSimplifier::Aig TermAigSimplifier::aig_var(const Term_* t) {
  auto it = term_to_var_.find(t);
  if (it != term_to_var_.end()) return aig_->aig_var(it->second);
  const int index = next_var_++;
  term_to_var_[t] = index;
  var_to_term_[index] = t;
  return aig_->aig_var(index);
}

// An index that aig_var has not handed out throws instead of giving null.
const Term_* TermAigSimplifier::aig_term(int index) const {
  auto it = var_to_term_.find(index);
  if (it == var_to_term_.end()) {
    throw Exception("no term for AIG variable " + std::to_string(index), true);
  }
  return it->second;
}

TermAigSimplifier::Aig TermAigSimplifier::term2aig(const Term_* root) {
  hsh::HashMap<const Term_*, Aig> memo;
  memo[mgr_->get_true_term()] = aig_->aig_true();
  memo[mgr_->get_false_term()] = aig_->aig_false();
  std::vector<const Term_*> stack{root};
  while (!stack.empty()) {
    const Term_* u = stack.back();
    // A shared subterm can be pushed by several parents before it is converted; the later copies
    // are dropped here.
    if (memo.find(u) != memo.end()) {
      stack.pop_back();
      continue;
    }
    const SymbolTag::tag tag = mgr_->get_tag(u->get_symbol());
    Aig e;
    if (tag == SymbolTag::AND || tag == SymbolTag::OR ||
        tag == SymbolTag::NOT || tag == SymbolTag::IFF) {
      bool pending = false;
      for (const Term_* a : *u) {
        if (memo.find(a) == memo.end()) {
          stack.push_back(a);
          pending = true;
        }
      }
      // u stays on the stack beneath its arguments and is looked at again once they are all in the
      // memo.
      if (pending) continue;
      const Aig e0 = memo.find(u->get_child(0))->second;
      // Only children 0 and 1 are read, so the connectives must have at most two arguments; for
      // NOT the 0 is a filler that goes unused.
      const Aig e1 =
          u->get_arity() > 1 ? memo.find(u->get_child(1))->second : 0;
      auto neg = AigManager::aig_not;
      switch (tag) {
        case SymbolTag::AND:
          e = aig_->aig_and(e0, e1);
          break;
        case SymbolTag::OR:
          e = neg(aig_->aig_and(neg(e0), neg(e1)));
          break;
        case SymbolTag::NOT:
          e = neg(e0);
          break;
        default: {
          // IFF is built as "both or neither": x is neither, y is both, and e is their
          // disjunction. For e0 true and e1 false, x and y are both false, so e is false.
          const Aig x = aig_->aig_and(neg(e0), neg(e1));
          const Aig y = aig_->aig_and(e0, e1);
          e = neg(aig_->aig_and(neg(y), neg(x)));
        }
      }
    } else {
      e = aig_var(u);
    }
    memo[u] = e;
    stack.pop_back();
  }
  return memo.find(root)->second;
}

const Term_* TermAigSimplifier::aig2term(Aig root) {
  // Keys are edges, so f and its complement f ^ 1 have separate entries. Seeding both constants
  // keeps them from reaching the leaf and AND cases below.
  hsh::HashMap<Aig, const Term_*> memo;
  memo[aig_->aig_true()] = mgr_->get_true_term();
  memo[aig_->aig_false()] = mgr_->get_false_term();
  auto term_of = [&](Aig e) -> const Term_* {
    auto it = memo.find(e);
    return it == memo.end() ? nullptr : it->second;
  };
  std::vector<Aig> stack{root};
  while (!stack.empty()) {
    const Aig f = stack.back();
    if (term_of(f) != nullptr) {
      stack.pop_back();
      continue;
    }
    const AigManager::Aig_* node = aig_->get_node(f);
    const Term_* t;
    if (AigManager::is_neg(f)) {
      // A complemented edge waits for the term of its plain edge, which is then negated.
      const Term_* s = term_of(f ^ 1);
      if (s == nullptr) {
        stack.push_back(f ^ 1);
        continue;
      }
      const Symbol* no = mgr_->get_not_symbol();
      // (not (and (not x) (not y))) -> (or x y)
      if (s->get_symbol() == mgr_->get_and_symbol() &&
          s->get_child(0)->get_symbol() == no &&
          s->get_child(1)->get_symbol() == no) {
        t = mgr_->make_or(s->get_child(0)->get_child(0),
                          s->get_child(1)->get_child(0));
      } else {
        t = mgr_->make_not(s);
      }
    } else if (AigManager::is_leaf(node)) {
      // For an input node, left holds the variable index and not an edge.
      t = aig_term(static_cast<int>(static_cast<std::int64_t>(node->left)));
    } else {
      const Term_* l = term_of(node->left);
      const Term_* r = term_of(node->right);
      if (l == nullptr || r == nullptr) {
        if (l == nullptr) stack.push_back(node->left);
        if (r == nullptr) stack.push_back(node->right);
        continue;
      }
      t = mgr_->make_and(l, r);
    }
    memo[f] = t;
    stack.pop_back();
  }
  return term_of(root);
}

std::string TermAigSimplifier::aig2str(Aig e) const {
  std::ostringstream out;
  out << aig_->aig2str(e) << '\n';
  // Lists every atom recorded so far, including those that do not occur in e.
  for (const auto& entry : var_to_term_) {
    out << entry.first << " --> " << entry.second->to_shallow_str() << '\n';
  }
  return out.str();
}

}  // namespace drvk
