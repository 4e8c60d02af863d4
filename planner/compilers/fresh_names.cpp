#include "planner/compilers/fresh_names.h"

#include "planner/model/action.h"
#include "planner/model/problem_instance.h"

namespace vesko::model {

const std::string& FreshActionNames::get_action_fresh_name(
    const std::shared_ptr<ActionImpl>& action) {
  while (true) {
    auto [it, fresh] =
        used_names_.insert(action->name() + std::to_string(counter_));
    if (fresh) return *it;
    ++counter_;
  }
}

void FreshActionNames::reserve_names(const ProblemInstanceImpl& p) {
  for (const auto& [name, x] : p.actions()) used_names_.insert(name);
  for (const auto& [name, x] : p.fluents()) used_names_.insert(name);
  for (const auto& [name, x] : p.constants()) used_names_.insert(name);
  for (const auto& [name, x] : p.user_types()) used_names_.insert(name);
  for (const auto& [name, x] : p.instances()) used_names_.insert(name);
  for (const auto& [name, x] : p.labels()) used_names_.insert(name);
}

}  // namespace vesko::model
