#include "planner/compilers/fresh_names.h"

#include "planner/model/action.h"
#include "planner/model/problem_instance.h"

namespace vesko::model {

const std::string& FreshActionNames::get_action_fresh_name(
    const std::shared_ptr<ActionImpl>& action) {
  take_reserved();
  const std::string& base = action->name();
  // The candidate handed out last is taken: one more of the same action
  // starts past it.
  if (last_counter_ == counter_ && last_base_ == base) ++counter_;
  while (true) {
    candidate_.assign(base);
    candidate_ += std::to_string(counter_);
    auto [it, fresh] = used_names_.insert(candidate_);
    if (fresh) {
      last_base_ = base;
      last_counter_ = counter_;
      return *it;
    }
    ++counter_;
  }
}

void FreshActionNames::reserve_names(const ProblemInstanceImpl& p) {
  take_reserved();
  reserved_ = &p;
}

void FreshActionNames::take_reserved() {
  if (reserved_ == nullptr) return;
  const ProblemInstanceImpl& p = *reserved_;
  reserved_ = nullptr;
  for (const auto& [name, x] : p.actions()) used_names_.insert(name);
  for (const auto& [name, x] : p.fluents()) used_names_.insert(name);
  for (const auto& [name, x] : p.constants()) used_names_.insert(name);
  for (const auto& [name, x] : p.user_types()) used_names_.insert(name);
  for (const auto& [name, x] : p.instances()) used_names_.insert(name);
  for (const auto& [name, x] : p.labels()) used_names_.insert(name);
}

}  // namespace vesko::model
