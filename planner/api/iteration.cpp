// Group 21 of the C interface: the next and destroy functions of the eight
// iterators. A next at the end returns the error handle and stores nothing,
// as often as it is called.

#include "planner/api/iterators.h"

#include "planner/api/handles.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "vesko/api/vesko"

namespace vesko::api {
namespace {

// The shared step of the iterators over name tables. T has to be the element type the iterator was
// created for, since the cast from void is unchecked, and R the record whose box holds a T. A null
// iterator raises an error, while the end gives the null handle without one.
template <class R, class T>
R next_by_name(void* repr) {
  if (repr == nullptr) raise_deref_error();
  auto* it = static_cast<NameTableIter<T>*>(repr);
  if (it->position == it->table->end()) return R{nullptr};
  // The box is made before the position moves on, so if its allocation throws, the iterator still
  // stands on the same element and a later call can return it.
  R element = make_box<R>(it->position->second);
  ++it->position;
  return element;
}

}  // namespace
}  // namespace vesko::api

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::raise_deref_error;

extern "C" {

// The null handle stands for both the end and a failure; of the two, a failure alone sets the last
// error. The returned box belongs to the caller and is released separately from the iterator.
vesko_action vesko_action_iter_next(vesko_action_iter iter) {
  return guarded(vesko_action{nullptr}, [&] {
    return vesko::api::next_by_name<vesko_action, vesko::model::ActionImpl>(
        iter.repr);
  });
}

vesko_fluent vesko_fluent_iter_next(vesko_fluent_iter iter) {
  return guarded(vesko_fluent{nullptr}, [&] {
    return vesko::api::next_by_name<vesko_fluent, vesko::model::FluentImpl>(
        iter.repr);
  });
}

vesko_constant vesko_constant_iter_next(vesko_constant_iter iter) {
  return guarded(vesko_constant{nullptr}, [&] {
    return vesko::api::next_by_name<vesko_constant, vesko::model::ConstantImpl>(
        iter.repr);
  });
}

vesko_expr vesko_expr_iter_next(vesko_expr_iter iter) {
  return guarded(vesko_expr{nullptr}, [&] {
    if (iter.repr == nullptr) raise_deref_error();
    auto* it = static_cast<vesko::api::ExprIter*>(iter.repr);
    if (it->position >= it->expressions->size()) return vesko_expr{nullptr};
    // The postfix increment uses the old position and then advances: two expressions come back as
    // elements 0 and 1, and the third call stops at the size test. Expression handles are not
    // boxes, so the caller has no box to release for them.
    return vesko_expr{*(it->expressions->begin() + it->position++)};
  });
}

vesko_param vesko_param_iter_next(vesko_param_iter iter) {
  return guarded(vesko_param{nullptr}, [&] {
    if (iter.repr == nullptr) raise_deref_error();
    auto* it = static_cast<vesko::api::ParamIter*>(iter.repr);
    // The position stops at the size and is not advanced further, so repeated calls at the end
    // keep returning null.
    if (it->position >= it->parameters->size()) return vesko_param{nullptr};
    return make_box<vesko_param>((*it->parameters)[it->position++]);
  });
}

vesko_instance vesko_instance_iter_next(vesko_instance_iter iter) {
  return guarded(vesko_instance{nullptr}, [&] {
    return vesko::api::next_by_name<vesko_instance, vesko::model::InstanceImpl>(
        iter.repr);
  });
}

// Walks a table of time entries, each with a list of steps: `entry` is the current time and
// `position` the next step within it. For lists of 2, 0 and 1 steps, the calls return both steps
// of the first entry, then the single step of the third, then null.
vesko_ttplan_step vesko_ttplan_step_iter_next(vesko_ttplan_step_iter iter) {
  return guarded(vesko_ttplan_step{nullptr}, [&] {
    if (iter.repr == nullptr) raise_deref_error();
    auto* it = static_cast<vesko::api::TTStepIter*>(iter.repr);
    // Skip exhausted time entries (an entry may in principle be empty).
    while (it->entry != it->steps->end() &&
           it->position >= it->entry->second.size()) {
      ++it->entry;
      // The position counts within one entry, so it has to restart with the next one; otherwise
      // that entry's first steps would be passed over.
      it->position = 0;
    }
    // The loop stops either at the end of the table or on an entry with a step left, so past this
    // test the index below is in range.
    if (it->entry == it->steps->end()) return vesko_ttplan_step{nullptr};
    return make_box<vesko_ttplan_step>(it->entry->second[it->position++]);
  });
}

vesko_potplan_step vesko_potplan_step_iter_next(vesko_potplan_step_iter iter) {
  return guarded(vesko_potplan_step{nullptr}, [&] {
    if (iter.repr == nullptr) raise_deref_error();
    auto* it = static_cast<vesko::api::POTStepIter*>(iter.repr);
    if (it->position == it->steps->end()) return vesko_potplan_step{nullptr};
    // The increment binds more tightly than the dereference: the iterator moves on, and the step
    // it pointed to before is boxed.
    return make_box<vesko_potplan_step>(*it->position++);
  });
}

// Deletes the iterator but not the handles it returned, which hold references of their own. The
// cast has to name the type it was created with so that the right destructor runs. Deleting null
// does nothing, so the error handle gives 0 as well. The handle is passed by value, so the
// caller's copy still holds the old address and must not be used again.
int vesko_action_iter_destroy(vesko_action_iter iter) {
  delete static_cast<vesko::api::NameTableIter<vesko::model::ActionImpl>*>(
      iter.repr);
  return 0;
}

int vesko_fluent_iter_destroy(vesko_fluent_iter iter) {
  delete static_cast<vesko::api::NameTableIter<vesko::model::FluentImpl>*>(
      iter.repr);
  return 0;
}

int vesko_constant_iter_destroy(vesko_constant_iter iter) {
  delete static_cast<vesko::api::NameTableIter<vesko::model::ConstantImpl>*>(
      iter.repr);
  return 0;
}

int vesko_expr_iter_destroy(vesko_expr_iter iter) {
  delete static_cast<vesko::api::ExprIter*>(iter.repr);
  return 0;
}

int vesko_param_iter_destroy(vesko_param_iter iter) {
  delete static_cast<vesko::api::ParamIter*>(iter.repr);
  return 0;
}

int vesko_instance_iter_destroy(vesko_instance_iter iter) {
  delete static_cast<vesko::api::NameTableIter<vesko::model::InstanceImpl>*>(
      iter.repr);
  return 0;
}

// The steps already returned stay usable after this, because each was given its own box by
// make_box().
int vesko_ttplan_step_iter_destroy(vesko_ttplan_step_iter iter) {
  delete static_cast<vesko::api::TTStepIter*>(iter.repr);
  return 0;
}

int vesko_potplan_step_iter_destroy(vesko_potplan_step_iter iter) {
  delete static_cast<vesko::api::POTStepIter*>(iter.repr);
  return 0;
}

}  // extern "C"
