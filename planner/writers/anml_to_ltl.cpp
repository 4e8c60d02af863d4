/*
 * Resolves names and time anchors by looking them up in the encoder's tables. The tables are read
 * during a walk and not on construction, so a translator may be made before the encoder has filled
 * them, but can translate only afterwards. The walk methods share the action pointer, where null
 * stands for the problem itself.
 */
#include "planner/writers/anml_to_ltl.h"

#include <utility>

#include "planner/model/action.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/numbers.h"
#include "planner/writers/ltl_encoder.h"
#include "planner/writers/ltl_expression_factory.h"

namespace vesko::ltl {

namespace {

template <class Table>
Node* lookup(const Table& table, const std::string& name, const char* what) {
  // Looked up with find, so an unknown name raises an error that quotes it and adds no null entry
  // to the table.
  auto it = table.find(name);
  if (it == table.end()) {
    InternalError err("The encoder has no ");
    err << what << " '" << name << "'";
    throw err;
  }
  return it->second;
}

}  // namespace

AnmlToLtl::AnmlToLtl(Environment& env, LtlEncoder& encoder,
                     std::shared_ptr<model::ActionImpl> action)
    : AnmlToSmv(env, encoder.ltl_factory()),
      encoder_(encoder),
      action_(std::move(action)) {}

AnmlToLtl::~AnmlToLtl() = default;

// Needs an action: walk_start and walk_end test action_ before they call this.
Node* AnmlToLtl::start_var() const {
  return lookup(encoder_.start_vars(), action_->name(), "start of action");
}

Node* AnmlToLtl::duration_var() const {
  if (action_ == nullptr)
    throw InternalError("A duration outside an action has no translation");
  return lookup(encoder_.duration_vars(), action_->name(),
                "duration of action");
}

Node* AnmlToLtl::walk_start(Node*) const {
  if (action_ == nullptr) return ltl_.make_rational_constant(rational(0));
  return start_var();
}

Node* AnmlToLtl::walk_end(Node*) const {
  if (action_ == nullptr) return encoder_.end_of_time_var();
  // With start S and duration D the end is the term S + D; no variable is looked up for it.
  return ltl_.make_plus(start_var(), duration_var());
}

Node* AnmlToLtl::walk_duration(Node*) const { return duration_var(); }

Node* AnmlToLtl::walk_fluent_reference(Node* e) const {
  return lookup(encoder_.fluent_vars(),
                expression_factory_.get_fluent_from_reference(e)->name(),
                "fluent");
}

Node* AnmlToLtl::walk_instance_reference(Node* e) const {
  return lookup(encoder_.instance_values(),
                expression_factory_.get_instance_from_reference(e)->name(),
                "instance");
}

}  // namespace vesko::ltl
