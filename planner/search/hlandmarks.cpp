/*
 * Derives landmarks, single facts or disjunctions, by working back from the goals, then counts how
 * many a state still has open. initialize queues the goal landmarks; for each one false at the
 * start, first_achievers relaxes from the given values until it can be true, and the conditions of
 * the actions found yield earlier landmarks and orderings. operator() builds a state's accepted
 * set from its parent's, so the parent's set has to be available first. Both phases prefer the
 * boolean layers and share landmark_terms_; value sets and a value map are the fallback.
 */
#include "planner/search/hlandmarks.h"

#include <algorithm>
#include <deque>

#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/simulated_effect.h"
#include "planner/search/hmax.h"

namespace vesko {

HLandmarks::HLandmarks(Environment& env, const Interpretation& interpretation,
                       const Dnf& goals,
                       const std::vector<ClassicalAction>& actions)
    : Heuristic(env),
      interpretation_(interpretation),
      goals_(goals),
      actions_(actions) {}

bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator, Node* e) const {
  const ValueSet& s = evaluator(e);
  // Two or more values are taken to include true; an empty set gives false.
  if (s.size() > 1) return true;
  return s.count(env_.expression_factory().make_boolean_constant(true)) != 0;
}

bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator,
                             const Dnf& dnf) const {
  // An empty conjunction can be true, while a DNF without conjunctions cannot.
  for (const auto& conjunction : dnf) {
    bool all = true;
    for (Node* l : conjunction)
      if (!can_be_true(evaluator, l)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

ValueMap HLandmarks::fluents_value(const SearchState& state) const {
  ValueMap out;
  for (const auto& [fluent, slot] : interpretation_)
    out[fluent] = state.value(slot);
  return out;
}

unsigned long HLandmarks::get_num_assignments(
    const RelaxedValues& values) const {
  // The sets only grow during relaxation, so an unchanged total means a fixpoint.
  unsigned long n = 0;
  for (const auto& [k, s] : values) n += s.size();
  return n;
}

namespace {

// The landmarks shared by the disjuncts: the disjunction of each column of
// their facts, the facts in their listed order.
template <class Disjuncts>
std::vector<Node*> columns_of(model::ExpressionFactory& f,
                              const Disjuncts& dnf) {
  // Column i gathers the i-th fact of each conjunction: {a, b} and {a, c} give the columns {a} and
  // {b, c}, hence the landmarks a and (b or c). A fact already in its column is not repeated,
  // which keeps a shared fact from becoming a disjunction.
  std::vector<std::vector<Node*>> columns;
  for (const auto& conjunction : dnf) {
    std::size_t i = 0;
    for (Node* l : conjunction) {
      if (columns.size() <= i)
        columns.push_back({l});
      else if (std::find(columns[i].begin(), columns[i].end(), l) ==
               columns[i].end())
        columns[i].push_back(l);
      ++i;
    }
  }
  std::vector<Node*> out;
  for (auto& column : columns)
    out.push_back(column.size() == 1 ? column[0] : f.make_or(column));
  return out;
}

}  // namespace

std::vector<Node*> HLandmarks::landmarks_from_dnf(const Dnf& dnf) const {
  return columns_of(env_.expression_factory(), dnf);
}

std::vector<Node*> HLandmarks::landmarks_from_dnf(
    const std::vector<ClassicalAction::Facts>& dnf) const {
  return columns_of(env_.expression_factory(), dnf);
}

std::vector<ClassicalAction> HLandmarks::first_achievers(
    Node* l, const ValueMap& values) {
  std::vector<ClassicalAction> result;
  // When the dense form declines, result is still empty, so the fallback starts from nothing.
  if (dense_first_achievers(l, values, result)) return result;
  return first_achievers_by_value_sets(l, values);
}

bool HLandmarks::dense_first_achievers(Node* l, const ValueMap& values,
                                       std::vector<ClassicalAction>& result) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (dense_ == Dense::kNo || values.empty()) return false;
  // The layers are built once, over the keys of the first non-empty values, and the outcome is
  // kept in dense_ for later calls and for operator().
  if (dense_ == Dense::kUnknown) {
    std::vector<Node*> references;
    for (const auto& [r, v] : values) references.push_back(r);
    dense_ = dense_layers_.build(f, references, actions_, false, true)
                 ? Dense::kYes
                 : Dense::kNo;
    if (dense_ == Dense::kNo) return false;
    dense_layers_.note_candidates();
  }
  // Remembers the term of each node, negative answers included; operator() reads the same map to
  // decide whether it can use the layers.
  auto term = [&](Node* e) {
    auto it = landmark_terms_.find(e);
    if (it == landmark_terms_.end())
      it = landmark_terms_.emplace(e, dense_layers_.term(e)).first;
    return it->second;
  };
  const int goal = term(l);
  if (goal < 0) return false;
  // Checked before the layers are started, because the orderings at the end need a term for each
  // landmark.
  for (Node* m : landmarks_)
    if (term(m) < 0) return false;
  unsigned long count = 0;
  if (!dense_layers_.start(values, count)) return false;
  unsigned long previous = values.size();
  for (unsigned long pass = 0; pass < HMax::kMaxPasses; ++pass) {
    if (dense_layers_.can_be_true(goal)) {
      // The candidates of the pass before: the actions whose condition
      // could be true then.
      const int before = static_cast<int>(pass) - 1;
      // If the landmark can be true at pass 0, before is -1 and no action qualifies: what holds at
      // the start has no achievers. If it first can at pass 2, the actions that were candidates by
      // pass 1 are considered.
      for (std::size_t i = 0; i < actions_.size(); ++i) {
        const int since = dense_layers_.candidate_since(i);
        if (since < 0 || since > before) continue;
        auto& added = actions_[i].predicates_added(true);
        bool adds = added.count(l) != 0;
        // A disjunction is achieved by an action that adds any one of its operands.
        if (!adds && f.is_or(l))
          for (Node* op : *l) adds = adds || added.count(op) != 0;
        if (adds) result.push_back(actions_[i]);
      }
      break;
    }
    count += dense_layers_.step();
    // Stops when a pass adds no value or the total exceeds the limit; the landmark has then not
    // been reached and result stays empty.
    if (count == previous || count > HMax::kMaxValues) break;
    previous = count;
  }
  // A pair reads as first, then later: m cannot be true yet at the point where the relaxation
  // stopped for l, so l is ordered before m.
  for (Node* m : landmarks_)
    if (!dense_layers_.can_be_true(term(m))) orderings_.insert({l, m});
  return true;
}

std::vector<ClassicalAction> HLandmarks::first_achievers_by_value_sets(
    Node* l, const ValueMap& values) {
  model::ExpressionFactory& f = env_.expression_factory();
  RelaxedValues c;
  // Each reference starts with a single value, so the total to compare the first pass with is
  // values.size().
  for (const auto& [k, v] : values) c[k] = {v};
  unsigned long previous = values.size();
  std::vector<ClassicalAction> result;
  // The relaxed application of the max heuristic, with stored targets.
  HMax relax(env_, interpretation_, {}, {});
  if (!values.empty()) {
    // Still holds the previous pass's candidates when the landmark is tested, and is empty at pass
    // 0. The pointers go into actions_, which must not be resized meanwhile.
    std::vector<ClassicalAction*> candidates;
    for (unsigned long pass = 0; pass < HMax::kMaxPasses; ++pass) {
      AllValuesEvaluator evaluator(env_, c);
      if (can_be_true(evaluator, l)) {
        for (ClassicalAction* a : candidates) {
          auto& added = a->predicates_added(true);
          bool adds = added.count(l) != 0;
          if (!adds && f.is_or(l))
            for (Node* op : *l) adds = adds || added.count(op) != 0;
          if (adds) result.push_back(*a);
        }
        break;
      }
      candidates.clear();
      for (ClassicalAction& a : actions_)
        if (can_be_true(evaluator, a.condition())) candidates.push_back(&a);
      // New values are collected apart and merged after the last candidate, so that no action
      // builds on the effects of another in the same pass.
      RelaxedValues n;
      for (ClassicalAction* a : candidates)
        relax.apply_relaxed(*a, evaluator, n, false, true);
      for (auto& [k, s] : n) c[k].insert(s.begin(), s.end());
      unsigned long count = get_num_assignments(c);
      if (count == previous || count > HMax::kMaxValues) break;
      previous = count;
    }
  }
  // The values may have grown since the last evaluator of the loop was made, so the orderings are
  // judged by a new one.
  AllValuesEvaluator evaluator(env_, c);
  Node* t = f.make_boolean_constant(true);
  for (Node* m : landmarks_)
    if (evaluator(m).count(t) == 0) orderings_.insert({l, m});
  return result;
}

namespace {

bool has_operand(Node* o, Node* x) {
  return std::find(o->begin(), o->end(), x) != o->end();
}

bool share_operand(Node* a, Node* b) {
  for (Node* x : *a)
    if (has_operand(b, x)) return true;
  return false;
}

}  // namespace

void HLandmarks::initialize(ValueMap& values) {
  // A size no set of orderings has, which makes the next evaluation rebuild the indexes.
  indexed_ = static_cast<std::size_t>(-1);
  model::ExpressionFactory& f = env_.expression_factory();
  ExpressionEvaluatorFromMap evaluator(env_, values);
  Node* fl = f.make_boolean_constant(false);
  std::deque<Node*> queue;
  for (Node* g : landmarks_from_dnf(goals_)) {
    goal_landmarks_.push_back(g);
    queue.push_back(g);
    landmarks_.insert(g);
  }
  while (!queue.empty()) {
    Node* l = queue.front();
    queue.pop_front();
    // Landmarks not false at the start need no achievers and are not traced back further.
    if (evaluator(l) != fl) continue;
    std::vector<ClassicalAction> achievers = first_achievers(l, values);
    std::vector<ClassicalAction::Facts> d;
    // The disjuncts of all achievers are pooled, so the columns run across every way of achieving
    // l. Without achievers there are no columns and the chain ends here.
    for (const ClassicalAction& a : achievers)
      d.insert(d.end(), a.dnf_condition().begin(), a.dnf_condition().end());
    for (Node* n : landmarks_from_dnf(d)) {
      if (evaluator(n) != fl) continue;
      bool fresh = true, dropped = false;
      std::vector<Node*> removed;
      for (Node* m : landmarks_) {
        if (m == n) fresh = false;
        bool n_or = f.is_or(n), m_or = f.is_or(m);
        // A new disjunction gives way to a landmark it overlaps: (a or b) is dropped if b or (b or
        // c) is present. The other way round, a new single fact a replaces (a or b), as it is the
        // stronger demand.
        if ((n_or && m_or && share_operand(n, m)) ||
            (n_or && !m_or && has_operand(n, m))) {
          dropped = true;
          break;
        }
        if (!n_or && m_or && has_operand(m, n)) removed.push_back(m);
      }
      if (dropped) continue;
      // Erased only after the scan, since erasing m inside it would invalidate the iterator.
      // Orderings that mention m go too, or its successors would wait for a landmark that can no
      // longer be accepted.
      for (Node* m : removed) {
        landmarks_.erase(m);
        for (Node* x : landmarks_) {
          orderings_.erase({x, m});
          orderings_.erase({m, x});
        }
      }
      if (fresh) {
        queue.push_back(n);
        landmarks_.insert(n);
      }
      orderings_.insert({n, l});
    }
  }
}

bool HLandmarks::start_dense(const SearchState& state) {
  ValueMap values = fluents_value(state);
  unsigned long count = 0;
  return dense_layers_.start(values, count);
}

bool HLandmarks::start_dense_from_slots(const SearchState& state) {
  if (slot_references_.empty()) {
    for (const auto& [fluent, slot] : interpretation_)
      slot_references_.emplace_back(slot, dense_layers_.reference(fluent));
    // The slots must cover exactly the references the layers start from; otherwise some would keep
    // no value of this state.
    slots_dense_ =
        slot_references_.size() == dense_layers_.initial_references() &&
        std::all_of(slot_references_.begin(), slot_references_.end(),
                    [](const auto& sr) { return sr.second >= 0; });
  }
  if (!slots_dense_) return false;
  model::ExpressionFactory& f = env_.expression_factory();
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  // A state of another size invalidates the table by slot and the comparison with last_, so the
  // slots are all read again.
  if (slot_reference_.size() != state.size()) {
    slot_reference_.assign(state.size(), -1);
    for (const auto& [slot, r] : slot_references_)
      if (slot < state.size()) slot_reference_[slot] = r;
    last_held_ = false;
  }
  // Slots outside the interpretation are passed over as a success; a value other than the two
  // boolean constants makes the whole start fail.
  auto set = [&](std::size_t slot, Node* v) {
    const int r = slot_reference_[slot];
    if (r < 0) return true;
    if (v != t && v != fl) return false;
    dense_layers_.set(r, v == t);
    return true;
  };
  bool ok = true;
  // Only when the layers resume and last_ matches their contents is it enough to write the changed
  // slots.
  if (!dense_layers_.resume() || !last_held_ || last_.size() != state.size()) {
    for (const auto& [slot, r] : slot_references_) {
      if (slot >= state.size() || !set(slot, state.value(slot))) {
        ok = false;
        break;
      }
    }
  } else {
    ok = state.each_changed_slot(last_, set);
  }
  // The layers may be partly overwritten by now and no longer match last_, so both are reset.
  if (!ok) {
    // The next evaluation starts afresh.
    dense_layers_.start();
    last_ = SearchState(0, 0);
    last_held_ = false;
    return false;
  }
  last_ = state;
  last_held_ = true;
  return true;
}

void HLandmarks::index_orderings() {
  predecessors_.clear();
  successors_.clear();
  for (const auto& [x, y] : orderings_) {
    predecessors_[y].push_back(x);
    successors_[x].push_back(y);
  }
  goal_landmark_set_.clear();
  goal_landmark_set_.insert(goal_landmarks_.begin(), goal_landmarks_.end());
  // Only the size is compared later: a change to orderings_ that keeps its size goes unnoticed
  // unless indexed_ is reset, as initialize does.
  indexed_ = orderings_.size();
}

double HLandmarks::operator()(const SearchState& state) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (indexed_ != orderings_.size()) index_orderings();
  // Returned by reference for landmarks without an entry, so it has to outlive the call.
  static const std::vector<Node*> none;
  auto listed = [](const auto& index, Node* m) -> const std::vector<Node*>& {
    auto it = index.find(m);
    return it == index.end() ? none : it->second;
  };
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  // With one value per reference the dense terms give the exact truth;
  // the values are looked up in a map only without them.
  bool dense = dense_ == Dense::kYes;
  // One landmark without a usable term rules out the layers for the whole evaluation, since holds
  // and fails look up each term with at().
  for (auto it = landmarks_.begin(); dense && it != landmarks_.end(); ++it) {
    auto term = landmark_terms_.find(*it);
    dense = term != landmark_terms_.end() && term->second >= 0;
  }
  dense = dense && start_dense(state);
  ValueMap values;
  if (!dense) values = fluents_value(state);
  ExpressionEvaluatorFromMap evaluator(env_, values);
  auto holds = [&](Node* m) {
    return dense ? dense_layers_.can_be_true(landmark_terms_.at(m))
                 : evaluator(m) == t;
  };
  // Not the opposite of holds in the map form: a value that is neither constant makes both false.
  auto fails = [&](Node* m) {
    return dense ? !dense_layers_.can_be_true(landmark_terms_.at(m))
                 : evaluator(m) == fl;
  };
  // Kept between evaluations: assigning the parent's set reuses its nodes.
  std::set<Node*>& reached = accepted_;
  if (is_initial_state(state)) {
    reached.clear();
    for (Node* m : landmarks_)
      if (holds(m) && listed(predecessors_, m).empty()) reached.insert(m);
  } else {
    const std::set<Node*>& parent = parent_reached(state);
    reached = parent;
    for (Node* m : landmarks_) {
      if (!holds(m)) continue;
      bool ready = true;
      // Tested against the parent's set, not the growing one: if x is ordered before m and both
      // first hold here, m is not accepted until a later state where it holds.
      for (Node* x : listed(predecessors_, m))
        ready = ready && parent.count(x) != 0;
      if (ready) reached.insert(m);
    }
  }
  std::size_t missing = 0;
  for (Node* m : landmarks_)
    if (!reached.count(m)) ++missing;
  // An accepted landmark that has become false counts again if it is a goal or a successor is not
  // accepted yet. With 5 landmarks, 3 accepted and one of these false and needed, the value is 2 +
  // 1 = 3.
  for (Node* x : reached) {
    if (!fails(x)) continue;
    bool needed = goal_landmark_set_.count(x) != 0;
    for (Node* b : listed(successors_, x)) needed = needed || !reached.count(b);
    if (needed) ++missing;
  }
  set_reached(state, reached);
  return static_cast<double>(missing);
}

}  // namespace vesko
