// Group 7 of the C interface: parameters, fluents, constants, function
// values, actions and instances. Arguments are converted in a fixed order
// per function, so the first bad one decides the stored message.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "planner/api/handles.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/user_type.h"
#include "vesko/api/vesko"

using vesko::api::destroy_box;
using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;
using vesko::api::to_objects;
using vesko::api::to_string;
using vesko::api::to_strings;

using FunctionValues =
    std::map<std::string, std::shared_ptr<vesko::model::FunctionValueImpl>>;

extern "C" {

// Needs no environment: the parameter is built directly with make_shared, while fluents,
// constants, actions and instances go through the environment's model factory. The type handle is
// converted before the name, so a bad type is the one reported when both are bad.
vesko_param vesko_parameter_new(const char* name, vesko_type type) {
  // The first argument of guarded is what the caller gets when the body throws, here a handle
  // whose repr is null.
  return guarded(vesko_param{nullptr}, [&] {
    auto t = TO_CXX_PTR(type);
    return make_box<vesko_param>(
        std::make_shared<vesko::model::ParameterImpl>(to_string(name), t));
  });
}

// The type argument of destroy_box has to match what the creating function put in the box, because
// repr alone does not carry the type.
int vesko_parameter_destroy(vesko_param param) {
  return destroy_box<vesko::model::ParameterImpl>(param.repr);
}

vesko_fluent vesko_fluent_new(vesko_env env, const char* name, vesko_type type,
                              const char** path, int path_count,
                              vesko_param* params, int param_count) {
  return guarded(vesko_fluent{nullptr}, [&] {
    // The path and then the parameters are converted before env and type, and the name comes last,
    // inside the factory call. With a bad parameter handle and a bad env, the message is about the
    // parameter.
    std::vector<std::string> scopes = to_strings(path, path_count);
    auto parameters = to_objects(params, param_count);
    vesko::Environment* e = TO_CXX_PTR(env);
    auto t = TO_CXX_PTR(type);
    return make_box<vesko_fluent>(e->model_factory()->make_fluent(
        to_string(name), t, scopes, parameters));
  });
}

int vesko_fluent_destroy(vesko_fluent fluent) {
  return destroy_box<vesko::model::FluentImpl>(fluent.repr);
}

vesko_constant vesko_constant_new(vesko_env env, const char* name,
                                  vesko_type type, const char** path,
                                  int path_count, vesko_param* params,
                                  int param_count, vesko_function_value value) {
  return guarded(vesko_constant{nullptr}, [&] {
    std::vector<std::string> scopes = to_strings(path, path_count);
    auto parameters = to_objects(params, param_count);
    // make_constant takes a table of function values, so the single value is wrapped in a table
    // with one entry. vesko_constant_field_new calls the same factory method with one entry per
    // distinct instance name.
    FunctionValues values{{"", TO_CXX_PTR(value)}};
    vesko::Environment* e = TO_CXX_PTR(env);
    auto t = TO_CXX_PTR(type);
    return make_box<vesko_constant>(e->model_factory()->make_constant(
        to_string(name), t, scopes, parameters, values));
  });
}

// instances and values are parallel arrays, and both need at least count elements. With count 2,
// instances {a, b} and values {v, w}, the table maps the name of a to v and the name of b to w.
vesko_constant vesko_constant_field_new(
    vesko_env env, const char* name, vesko_type type, const char** path,
    int path_count, vesko_param* params, int param_count,
    vesko_instance* instances, vesko_function_value* values, int count) {
  return guarded(vesko_constant{nullptr}, [&] {
    std::vector<std::string> scopes = to_strings(path, path_count);
    auto parameters = to_objects(params, param_count);
    FunctionValues table;
    // A count of zero or less skips the loop and passes an empty table to the factory.
    for (int k = 0; k < count; ++k) {
      auto value = TO_CXX_PTR(values[k]);
      auto instance = TO_CXX_PTR(instances[k]);
      // The key is the instance's name, not its handle: two instances with the same name share one
      // entry, and the later value replaces the earlier one. The map sorts by name, so the order
      // of the arrays is not kept.
      table[instance->name()] = value;
    }
    vesko::Environment* e = TO_CXX_PTR(env);
    auto t = TO_CXX_PTR(type);
    return make_box<vesko_constant>(e->model_factory()->make_constant(
        to_string(name), t, scopes, parameters, table));
  });
}

int vesko_constant_destroy(vesko_constant constant) {
  return destroy_box<vesko::model::ConstantImpl>(constant.repr);
}

vesko_function_value vesko_function_value_new(void) {
  return guarded(vesko_function_value{nullptr}, [] {
    return make_box<vesko_function_value>(
        std::make_shared<vesko::model::FunctionValueImpl>());
  });
}

vesko_function_value vesko_function_value_new_default_value(
    vesko_expr default_value) {
  return guarded(vesko_function_value{nullptr}, [&] {
    vesko::Node* value = TO_CXX_PTR(default_value);
    return make_box<vesko_function_value>(
        std::make_shared<vesko::model::FunctionValueImpl>(value));
  });
}

// Returns 0 on success and 1 on failure, so callers must compare with 0 and not look for a
// negative code. The change is made on the object behind the handle, and every other handle to
// that object sees it.
int vesko_function_value_add_assignment(vesko_function_value value,
                                        vesko_expr* args, int arg_count,
                                        vesko_expr result) {
  return guarded(1, [&] {
    // The argument tuple, the function value and the result are all converted before
    // add_assignment runs, so a bad handle among them leaves the function value as it was.
    std::vector<vesko::Node*> tuple = vesko::api::to_nodes(args, arg_count);
    auto table = TO_CXX_PTR(value);
    table->add_assignment(tuple, TO_CXX_PTR(result));
    return 0;
  });
}

// Uses the same codes as vesko_function_value_add_assignment: 0 for success, 1 for failure.
int vesko_function_value_set_default_value(vesko_function_value value,
                                           vesko_expr default_value) {
  return guarded(1, [&] {
    auto table = TO_CXX_PTR(value);
    table->default_value(TO_CXX_PTR(default_value));
    return 0;
  });
}

int vesko_function_value_destroy(vesko_function_value value) {
  return destroy_box<vesko::model::FunctionValueImpl>(value.repr);
}

vesko_action vesko_action_new(vesko_env env, const char* name,
                              const char** path, int path_count,
                              vesko_param* params, int param_count,
                              vesko_expr* expressions, int expression_count,
                              vesko_simulated_effect* effects,
                              int effect_count) {
  return guarded(vesko_action{nullptr}, [&] {
    std::vector<std::string> scopes = to_strings(path, path_count);
    auto parameters = to_objects(params, param_count);
    // The expressions are handed over as one flat list in array order; nothing here sorts them by
    // role.
    std::vector<vesko::Node*> body =
        vesko::api::to_nodes(expressions, expression_count);
    std::vector<std::shared_ptr<vesko::model::SimulatedEffectImpl>> simulated;
    // The handles are unboxed one by one in array order. An effect_count of zero or less gives an
    // empty list, which is how an action without simulated effects is made.
    for (int i = 0; i < effect_count; ++i)
      simulated.push_back(vesko::api::unbox<vesko::model::SimulatedEffectImpl>(
          effects[i].repr));
    vesko::Environment* e = TO_CXX_PTR(env);
    return make_box<vesko_action>(e->model_factory()->make_action(
        to_string(name), scopes, false, parameters, body, simulated));
  });
}

int vesko_action_destroy(vesko_action action) {
  return destroy_box<vesko::model::ActionImpl>(action.repr);
}

vesko_instance vesko_instance_new(vesko_env env, const char* name,
                                  vesko_type type) {
  return guarded(vesko_instance{nullptr}, [&] {
    // Only a user type has instances; another kind is refused.
    auto t = vesko::api::to_user_type(type);
    // The environment is looked at only after the type has been accepted, so a refused type hides
    // a bad env.
    vesko::Environment* e = TO_CXX_PTR(env);
    return make_box<vesko_instance>(
        e->model_factory()->make_instance(to_string(name), t));
  });
}

int vesko_instance_destroy(vesko_instance instance) {
  return destroy_box<vesko::model::InstanceImpl>(instance.repr);
}

}  // extern "C"
