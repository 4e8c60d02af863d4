/*
 * Makes action names from a base name and a counter, and keeps the taken names in a set whose
 * bytes live in chunks. Reserving a problem's names stores just a pointer; take_reserved reads
 * them at the first request for a name, or when another problem is reserved.
 */
#include "planner/compilers/fresh_names.h"

#include <charconv>
#include <cstring>
#include <functional>

#include "planner/model/action.h"
#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"

namespace vesko::model {

namespace {

constexpr std::size_t kChunk = 1 << 16;

}  // namespace

const char* FreshActionNames::NameSet::keep(std::string_view name) {
  if (name.empty()) return "";
  // What is left of the current chunk is given up when a name does not fit; a name longer than
  // kChunk gets a chunk of its own size.
  if (name.size() > left_) {
    const std::size_t size = name.size() > kChunk ? name.size() : kChunk;
    // Only the bytes copied in are read.
    chunks_.emplace_back(new char[size]);
    free_ = chunks_.back().get();
    left_ = size;
  }
  char* at = free_;
  std::memcpy(at, name.data(), name.size());
  free_ += name.size();
  left_ -= name.size();
  return at;
}

const std::string& FreshActionNames::get_action_fresh_name(
    const std::shared_ptr<ActionImpl>& action) {
  if (released_) throw InternalError("Fresh action name asked after release");
  take_reserved();
  const std::string& base = action->name();
  // The candidate handed out last is taken: one more of the same action
  // starts past it.
  const bool same_base = last_base_ == base;
  if (last_counter_ == counter_ && same_base) ++counter_;
  candidate_.assign(base);
  while (true) {
    char digits[16];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, counter_).ptr;
    // Cuts the digits of the failed try: after "a9" the next candidate is "a10", not "a910".
    candidate_.resize(base.size());
    candidate_.append(digits, end);
    if (used_names_.insert(candidate_)) {
      if (!same_base) last_base_ = base;
      last_counter_ = counter_;
      return candidate_;
    }
    ++counter_;
  }
}

void FreshActionNames::release_names() {
  used_names_ = NameSet();
  reserved_ = nullptr;
  std::string().swap(last_base_);
  std::string().swap(candidate_);
  released_ = true;
}

void FreshActionNames::reserve_names(const ProblemInstanceImpl& p) {
  // Reads an earlier reserved problem first, as its pointer is about to be overwritten.
  take_reserved();
  reserved_ = &p;
}

void FreshActionNames::take_reserved() {
  if (reserved_ == nullptr) return;
  const ProblemInstanceImpl& p = *reserved_;
  reserved_ = nullptr;
  // Every fresh name ends in a digit of its counter, so only a name that
  // does can collide with one.
  auto reserve = [this](const std::string& name) {
    // Leaving out the other names keeps the set small.
    if (!name.empty() && name.back() >= '0' && name.back() <= '9')
      used_names_.insert(name);
  };
  for (const auto& [name, x] : p.actions()) reserve(name);
  for (const auto& [name, x] : p.fluents()) reserve(name);
  for (const auto& [name, x] : p.constants()) reserve(name);
  for (const auto& [name, x] : p.user_types()) reserve(name);
  for (const auto& [name, x] : p.instances()) reserve(name);
  for (const auto& [name, x] : p.labels()) reserve(name);
}

}  // namespace vesko::model
