/*
 * Holds the factory and the type through weak links, so a fluent keeps neither alive, and once
 * shared it leaves the factory on destruction.
 */
#include "planner/model/fluent.h"

#include "planner/model/declarations.h"
#include "planner/model/model_factory.h"
#include "planner/model/types.h"

namespace vesko::model {

FluentImpl::FluentImpl(ModelFactory& factory, const std::string& name,
                       std::shared_ptr<TypeBase> type,
                       const std::vector<std::string>& path)
    : factory_(factory.get_shared_ptr()),
      name_(name),
      type_(type),
      boolean_(type != nullptr && type->is_boolean()),
      path_(path) {}

FluentImpl::~FluentImpl() {
  if (!shared_) return;
  if (auto factory = factory_.lock()) factory->remove_fluent(this);
}

std::shared_ptr<TypeBase> FluentImpl::type() const { return lock_type(type_); }

// Parameters enter both equality and the hash, so add them before the fluent is used as an
// interning key.
void FluentImpl::add_parameter(std::shared_ptr<ParameterImpl> p) {
  append_parameter(parameters_, std::move(p), "fluent");
}

bool FluentImpl::operator==(const FluentImpl& other) const {
  return name_ == other.name_ && path_ == other.path_ &&
         parameters_ == other.parameters_ && same_weak_type(type_, other.type_);
}

// The type is left out: fluents differing only in type share a hash and operator== separates them.
std::size_t FluentHash::operator()(const FluentImpl* f) const {
  return hash_declaration(f->name(), f->path(), f->parameters());
}

}  // namespace vesko::model
