// Sets of actions that may start in one step ("ftp-diamond" 0 or more).
//
// Every set of pairwise non-mutex actions of at most L actions (any size
// for L = 0) is enumerated once, depth first over an explicit stack: a set
// is only extended by actions numbered above all of its members, and the
// set extended by the highest-numbered action is on top. Each unordered
// pair is tested at most once.

#include <deque>
#include <unordered_map>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/log.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/problem_instance.h"
#include "planner/temporal/ftp.h"
#include "planner/temporal/static_pruning.h"
#include "planner/timing/timing.h"

namespace vesko::tp::ftp {

namespace {

struct PairHash {
  std::size_t operator()(
      const std::pair<model::ActionImpl*, model::ActionImpl*>& p) const {
    auto a =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.first));
    auto b =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.second));
    return static_cast<std::size_t>(a ^
                                    (b + 0x9e3779b9ULL + (a << 6) + (a >> 2)));
  }
};

// The time point of an event: the first operand of its interval.
Node* time_point(const Event* e) {
  Node* interval = e->expression() != nullptr ? e->expression()->child(0)
                                              : e->simulated_effect()->timing;
  return interval->child(0);
}

}  // namespace

void FtpPlanner::build_openable_sets() {
  auto& config = env_.configuration();
  std::int64_t d = config.get_integer_value("ftp-diamond");
  if (d < 0) return;
  model::ExpressionFreeVars walker(env_);
  if (Log::reporting_level_ >= INFO) {
    Log line(INFO);
    *Log::stream_ << " -> FTP Diamond is enabled!";
  }
  // The additive heuristics relax only the actions that can run, and know
  // no other; an action that never can is in no valid plan.
  std::shared_ptr<model::ProblemInstanceImpl> live =
      searches_reachable_actions_only() ? without_static_dead_actions(problem_)
                                        : problem_;
  std::vector<ActionPtr> numbering;
  std::deque<std::pair<ActionSet, std::uint64_t>> stack;
  for (const auto& a : actions_) {
    if (live->actions().count(a->name()) == 0) continue;
    numbering.push_back(a);
    stack.push_back({ActionSet{a}, numbering.size()});
  }
  std::uint64_t limit =
      static_cast<std::uint64_t>(config.get_integer_value("ftp-diamond"));
  std::unordered_map<std::pair<model::ActionImpl*, model::ActionImpl*>, bool,
                     PairHash>
      cache;
  while (!stack.empty()) {
    auto [set, next] = std::move(stack.back());
    stack.pop_back();
    if (openable_sets_.size() + stack.size() >= kMaxOpenableSets) {
      InternalError err("ftp-diamond ");
      err << d << " opens more than " << kMaxOpenableSets
          << " sets of actions; bound their size with a positive value";
      throw err;
    }
    openable_sets_.push_back(set);
    if (limit != 0 && set.size() >= limit) continue;
    for (std::uint64_t k = next; k < numbering.size(); ++k) {
      const ActionPtr& b = numbering[k];
      bool rejected = false;
      for (const auto& a : set) {
        auto key = std::make_pair(a.get(), b.get());
        auto it = cache.find(key);
        bool m = it != cache.end()
                     ? it->second
                     : (cache[key] = action_mutex_relation(a, b, walker));
        if (m) {
          rejected = true;
          break;
        }
      }
      if (rejected) continue;
      ActionSet bigger = set;
      bigger.insert(b);
      stack.push_back({std::move(bigger), k + 1});
    }
  }
  if (Log::reporting_level_ >= INFO) {
    Log line(INFO);
    *Log::stream_ << " -> The compressed branching factor for action opening "
                     "will be "
                  << openable_sets_.size() << ".";
  }
}

bool FtpPlanner::action_mutex_relation(
    ActionPtr a, ActionPtr b, model::ExpressionFreeVars& free_vars) const {
  auto& f = env_.expression_factory();
  if (Log::reporting_level_ >= DEBUG) {
    Log line(DEBUG);
    *Log::stream_ << "   -> Comparing actions " << a->name() << " and "
                  << b->name();
  }
  const auto& A = action_events_.at(a);
  const auto& B = action_events_.at(b);
  std::size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    auto [fa, ca] = timing(f, time_point(A[i]));
    auto [fb, cb] = timing(f, time_point(B[j]));
    if (!fa) {
      ++i;
      if (!fb) ++j;
    } else if (!fb) {
      ++j;
    } else if (ca == cb) {
      if (A[i]->kind() == EventKind::EFFECT &&
          B[j]->kind() == EventKind::EFFECT) {
        auto Fa = A[i]->fluent(f, free_vars);
        auto Fb = B[j]->fluent(f, free_vars);
        for (Node* x : Fa) {
          if (Fb.count(x) == 0) continue;
          if (Log::reporting_level_ >= DEBUG) {
            Log line(DEBUG);
            *Log::stream_ << "     -> They are mutex because of "
                          << print_expression(x) << " is affected at time ["
                          << print_expression(time_point(A[i])) << "]";
          }
          return true;
        }
      }
      ++i;
      ++j;
    } else if (ca < cb) {
      ++i;
    } else {
      ++j;
    }
  }
  if (Log::reporting_level_ >= DEBUG) {
    Log line(DEBUG);
    *Log::stream_ << "   -> They are NOT mutex!";
  }
  return false;
}

}  // namespace vesko::tp::ftp
