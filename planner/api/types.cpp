// Group 6 of the C interface: built-in, bounded and user types, and the
// members and base types of user types. The first argument of every adder
// must be a user type: any other kind is refused, since it has no scope.

#include "planner/model/types.h"

#include <memory>

#include "planner/api/handles.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"
#include "planner/model/user_type.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;
using vesko::api::to_user_type;

namespace {

// The factory belongs to the environment and is only borrowed here. Callers use this inside their
// guarded lambda, so a failing handle conversion is covered there.
vesko::model::ModelFactory& factory_of(vesko_env env) {
  return *TO_CXX_PTR(env)->model_factory();
}

// The exact binary value of a float bound.
vesko::rational exact(float bound) {
  // Widening a float to double loses nothing, so no decimal rounding takes place: 0.5f gives 1/2,
  // but 0.1f gives 13421773/134217728 and not 1/10.
  return vesko::rational(static_cast<double>(bound));
}

}  // namespace

extern "C" {

vesko_type vesko_boolean_type(vesko_env env) {
  return guarded(vesko_type{nullptr}, [&] {
    return make_box<vesko_type>(factory_of(env).make_boolean_type());
  });
}

vesko_type vesko_integer_type(vesko_env env) {
  return guarded(vesko_type{nullptr}, [&] {
    return make_box<vesko_type>(factory_of(env).make_integer_type());
  });
}

vesko_type vesko_integer_type_lb(vesko_env env, int lower_bound) {
  return guarded(vesko_type{nullptr}, [&] {
    // The flag tells which side the single bound limits: true makes it the lower one, so 3 admits
    // 3, 4 and up.
    return make_box<vesko_type>(
        factory_of(env).make_integer_type(vesko::integer(lower_bound), true));
  });
}

vesko_type vesko_integer_type_ub(vesko_env env, int upper_bound) {
  return guarded(vesko_type{nullptr}, [&] {
    // False makes the bound an upper one, so 3 admits 3, 2 and down. A wrong flag would compile
    // and reverse the range.
    return make_box<vesko_type>(
        factory_of(env).make_integer_type(vesko::integer(upper_bound), false));
  });
}

vesko_type vesko_integer_type_lub(vesko_env env, int lower_bound,
                                  int upper_bound) {
  return guarded(vesko_type{nullptr}, [&] {
    // Both bounds are wrapped explicitly. A bare int converts to bool more readily than to a class
    // type, so an unwrapped second bound could select the one-bound overload.
    return make_box<vesko_type>(factory_of(env).make_integer_type(
        vesko::integer(lower_bound), vesko::integer(upper_bound)));
  });
}

vesko_type vesko_rational_type(vesko_env env) {
  return guarded(vesko_type{nullptr}, [&] {
    return make_box<vesko_type>(factory_of(env).make_rational_type());
  });
}

vesko_type vesko_rational_type_lb(vesko_env env, float lower_bound) {
  return guarded(vesko_type{nullptr}, [&] {
    // Fetching the factory first means a bad environment is met before the bound is converted.
    vesko::model::ModelFactory& factory = factory_of(env);
    return make_box<vesko_type>(
        factory.make_rational_type(exact(lower_bound), true));
  });
}

vesko_type vesko_rational_type_ub(vesko_env env, float upper_bound) {
  return guarded(vesko_type{nullptr}, [&] {
    vesko::model::ModelFactory& factory = factory_of(env);
    return make_box<vesko_type>(
        factory.make_rational_type(exact(upper_bound), false));
  });
}

vesko_type vesko_rational_type_lub(vesko_env env, float lower_bound,
                                   float upper_bound) {
  return guarded(vesko_type{nullptr}, [&] {
    vesko::model::ModelFactory& factory = factory_of(env);
    vesko::rational upper = exact(upper_bound);
    vesko::rational lower = exact(lower_bound);
    // The upper bound was converted first, but the factory takes the lower one first.
    return make_box<vesko_type>(factory.make_rational_type(lower, upper));
  });
}

vesko_type vesko_user_type_new(vesko_env env, const char* name) {
  return guarded(vesko_type{nullptr}, [&] {
    vesko::model::ModelFactory& factory = factory_of(env);
    // Held through the base class pointer so that the box has the same type as those
    // vesko_type_destroy releases.
    std::shared_ptr<vesko::model::TypeBase> type =
        factory.make_user_type(vesko::api::to_string(name));
    return make_box<vesko_type>(type);
  });
}

int vesko_user_type_add_action(vesko_type type, vesko_action action) {
  return guarded(-1, [&] {
    // Runs before the action is converted, so a type of the wrong kind is refused with nothing
    // added.
    auto user = to_user_type(type);
    user->add_action(TO_CXX_PTR(action));
    return 0;
  });
}

int vesko_user_type_add_fluent(vesko_type type, vesko_fluent fluent) {
  return guarded(-1, [&] {
    auto user = to_user_type(type);
    user->add_fluent(TO_CXX_PTR(fluent));
    return 0;
  });
}

int vesko_user_type_add_constant(vesko_type type, vesko_constant constant) {
  return guarded(-1, [&] {
    auto user = to_user_type(type);
    user->add_constant(TO_CXX_PTR(constant));
    return 0;
  });
}

int vesko_user_type_add_user_type(vesko_type outer, vesko_type inner) {
  return guarded(-1, [&] {
    // Here both arguments must be user types, and both are converted before the scope is changed.
    // A failure in either leaves it as it was.
    auto scope = to_user_type(outer);
    auto member = to_user_type(inner);
    scope->add_user_type(member);
    return 0;
  });
}

int vesko_user_type_add_base_type(vesko_type type, vesko_type base) {
  return guarded(-1, [&] {
    auto user = to_user_type(type);
    // Unlike the inner type above, the base goes through the general conversion, so this line does
    // not limit its kind.
    auto base_type = TO_CXX_PTR(base);
    // The result is not used, so a refusal can stop the addition only by throwing, which leaves
    // the type unchanged. The check must also precede the move below, which gives up base_type.
    vesko::model::check_new_base_type(*user, *base_type);
    user->add_base_type(std::move(base_type));
    return 0;
  });
}

// Serves built-in, bounded and user types alike, as they are boxed under their common base.
int vesko_type_destroy(vesko_type type) {
  return vesko::api::destroy_box<vesko::model::TypeBase>(type.repr);
}

}  // extern "C"
