// Temporary stubs of the functions not written yet.

#include "planner/api/handles.h"
#include "vesko/api/vesko"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {

// Answers the C interface in one uniform way: each function hands its own name to
// vesko::api::not_yet and, if that call returns, gives back a constant chosen by its return type.
// An int result is -1, a double is -1.0, unsigned int and long int are 0, a pointer is null, and a
// handle is braced around nullptr. Arguments are not read and no state is kept between calls, so
// no result depends on the input or on the order of calls. The unread parameters are the reason
// the unused-parameter warning is switched off above.
int vesko_env_is_error(vesko_env env) {
  // The literal is not tied to the function by the compiler. When a function is renamed, its
  // literal has to be changed with it, or not_yet is given the old name.
  vesko::api::not_yet("vesko_env_is_error");
  // -1 is nonzero, so a caller that writes if (vesko_env_is_error(env)) takes the error branch,
  // for a null handle and a non-null one alike. A caller that compares with == 1 skips that
  // branch.
  return -1;
}

// C linkage rules out overloading by parameter type, so the check cannot be one shared name. Each
// handle type has its own function with the type spelled out in the name.
int vesko_problem_is_error(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_is_error");
  return -1;
}

int vesko_type_is_error(vesko_type type) {
  vesko::api::not_yet("vesko_type_is_error");
  return -1;
}

int vesko_fluent_is_error(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_is_error");
  return -1;
}

int vesko_constant_is_error(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_is_error");
  return -1;
}

int vesko_function_value_is_error(vesko_function_value value) {
  vesko::api::not_yet("vesko_function_value_is_error");
  return -1;
}

int vesko_action_is_error(vesko_action action) {
  vesko::api::not_yet("vesko_action_is_error");
  return -1;
}

int vesko_simulated_effect_is_error(vesko_simulated_effect effect) {
  vesko::api::not_yet("vesko_simulated_effect_is_error");
  return -1;
}

int vesko_instance_is_error(vesko_instance instance) {
  vesko::api::not_yet("vesko_instance_is_error");
  return -1;
}

int vesko_param_is_error(vesko_param param) {
  vesko::api::not_yet("vesko_param_is_error");
  return -1;
}

int vesko_expr_is_error(vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_error");
  return -1;
}

int vesko_ttplan_is_error(vesko_ttplan plan) {
  vesko::api::not_yet("vesko_ttplan_is_error");
  return -1;
}

int vesko_ttplan_step_is_error(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_is_error");
  return -1;
}

int vesko_potplan_is_error(vesko_potplan plan) {
  vesko::api::not_yet("vesko_potplan_is_error");
  return -1;
}

int vesko_potplan_step_is_error(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_is_error");
  return -1;
}

// Takes a vesko_state, the handle the simulator functions return and accept. The callbacks and
// vesko_state_get_value use vesko_classical_state instead.
int vesko_state_is_error(vesko_state state) {
  vesko::api::not_yet("vesko_state_is_error");
  return -1;
}

int vesko_simulator_is_error(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_simulator_is_error");
  return -1;
}

// An iterator and the element it yields are checked by different functions: this one takes the
// iterator, and vesko_fluent_is_error takes what vesko_fluent_iter_next returns.
int vesko_fluent_iter_is_error(vesko_fluent_iter iter) {
  vesko::api::not_yet("vesko_fluent_iter_is_error");
  return -1;
}

int vesko_constant_iter_is_error(vesko_constant_iter iter) {
  vesko::api::not_yet("vesko_constant_iter_is_error");
  return -1;
}

int vesko_action_iter_is_error(vesko_action_iter iter) {
  vesko::api::not_yet("vesko_action_iter_is_error");
  return -1;
}

int vesko_instance_iter_is_error(vesko_instance_iter iter) {
  vesko::api::not_yet("vesko_instance_iter_is_error");
  return -1;
}

int vesko_param_iter_is_error(vesko_param_iter iter) {
  vesko::api::not_yet("vesko_param_iter_is_error");
  return -1;
}

int vesko_expr_iter_is_error(vesko_expr_iter iter) {
  vesko::api::not_yet("vesko_expr_iter_is_error");
  return -1;
}

int vesko_ttplan_step_iter_is_error(vesko_ttplan_step_iter iter) {
  vesko::api::not_yet("vesko_ttplan_step_iter_is_error");
  return -1;
}

int vesko_potplan_step_iter_is_error(vesko_potplan_step_iter iter) {
  vesko::api::not_yet("vesko_potplan_step_iter_is_error");
  return -1;
}

// In C before C23, empty parentheses leave the parameters unspecified, while (void) states that
// there are none. In C++ the two forms mean the same, so (void) suits both languages.
vesko_env vesko_env_new(void) {
  vesko::api::not_yet("vesko_env_new");
  // The handle is built from nullptr and returned by value. Nothing is allocated here, so two
  // calls give two equal null handles.
  return vesko_env{nullptr};
}

// The handle arrives by value, so the caller's variable holds the same pointer after the call. A
// second call with the same handle gives -1 again.
int vesko_env_destroy(vesko_env env) {
  vesko::api::not_yet("vesko_env_destroy");
  return -1;
}

// Takes no env, unlike the option setters that follow. The level is not range-checked: 0, -5 and
// 100 all give -1.
int vesko_set_logging_level(int level) {
  vesko::api::not_yet("vesko_set_logging_level");
  return -1;
}

// A boolean travels as an int, which makes this signature identical to that of
// vesko_env_set_integer_option. Calling the wrong one of the two compiles without complaint.
int vesko_env_set_boolean_option(vesko_env env, const char* name, int value) {
  vesko::api::not_yet("vesko_env_set_boolean_option");
  return -1;
}

int vesko_env_set_integer_option(vesko_env env, const char* name, int value) {
  vesko::api::not_yet("vesko_env_set_integer_option");
  return -1;
}

// A double argument is narrowed to float at the call: 0.1 arrives as about 0.100000001.
int vesko_env_set_float_option(vesko_env env, const char* name, float value) {
  vesko::api::not_yet("vesko_env_set_float_option");
  return -1;
}

int vesko_env_set_string_option(vesko_env env, const char* name,
                                const char* value) {
  vesko::api::not_yet("vesko_env_set_string_option");
  return -1;
}

// The array is a bare pointer, so its length has to come separately in count. Neither is looked at
// here: a null values with a count of 3 gives the same -1 as a filled array.
int vesko_env_set_vector_string_option(vesko_env env, const char* name,
                                       const char** values, int count) {
  vesko::api::not_yet("vesko_env_set_vector_string_option");
  return -1;
}

// Six arrays are passed, each as a pointer directly followed by its int count. The counts all have
// the same type, so two of them swapped by mistake still compile; keep the pairs in the declared
// order.
vesko_problem vesko_problem_new(vesko_env env, vesko_action* actions,
                                int action_count, vesko_fluent* fluents,
                                int fluent_count, vesko_constant* constants,
                                int constant_count, vesko_instance* instances,
                                int instance_count, vesko_type* types,
                                int type_count, vesko_expr* expressions,
                                int expression_count) {
  vesko::api::not_yet("vesko_problem_new");
  // A null problem can be handed on to the other problem functions in this interface, because none
  // of them reads it. vesko_problem_get_actions, for example, answers it with a null iterator.
  return vesko_problem{nullptr};
}

int vesko_problem_destroy(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_destroy");
  return -1;
}

// No file is opened, so an existing path, a wrong path and a null filename all give the same null
// handle. errno therefore tells the caller nothing about the result.
vesko_problem vesko_parse_anml(vesko_env env, const char* filename) {
  vesko::api::not_yet("vesko_parse_anml");
  return vesko_problem{nullptr};
}

// The domain file comes first and the problem file second. Both are const char*, so the compiler
// does not notice if they are swapped.
vesko_problem vesko_parse_pddl(vesko_env env, const char* domain_filename,
                               const char* problem_filename) {
  vesko::api::not_yet("vesko_parse_pddl");
  return vesko_problem{nullptr};
}

// Nothing is created or overwritten on disk; the int result is the only thing a caller can go by.
int vesko_dump_anml(vesko_problem problem, const char* filename) {
  vesko::api::not_yet("vesko_dump_anml");
  return -1;
}

int vesko_dump_pddl(vesko_problem problem, const char* domain_filename,
                    const char* problem_filename) {
  vesko::api::not_yet("vesko_dump_pddl");
  return -1;
}

// In a plain C condition -1 counts as true, so if (vesko_problem_has_temporal_uncertainty(p))
// enters its branch for any problem. Test for == 1 or < 0 to tell a yes from this result.
int vesko_problem_has_temporal_uncertainty(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_has_temporal_uncertainty");
  return -1;
}

// Returns a plain char*, where the name getters return const char*. The result is null and must be
// tested before use, since passing null to printf for %s is undefined.
char* vesko_problem_get_anml(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_anml");
  return nullptr;
}

char* vesko_problem_get_pddl(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_pddl");
  return nullptr;
}

char* vesko_problem_get_ltl(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_ltl");
  return nullptr;
}

// The result is a separate handle, not the one passed in. Writing problem =
// vesko_problem_ground(problem, 1, 0) replaces the caller's handle with null, and if that was its
// last copy the problem can no longer be destroyed. The two int flags can also be swapped
// unnoticed.
vesko_problem vesko_problem_ground(vesko_problem problem, int ground_fluents,
                                   int prune_actions) {
  vesko::api::not_yet("vesko_problem_ground");
  return vesko_problem{nullptr};
}

vesko_problem vesko_problem_flatten(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_flatten");
  return vesko_problem{nullptr};
}

// Both arguments are vesko_problem, with the problem first and the bounding one second. The
// compiler cannot catch a swap.
vesko_problem vesko_problem_bound(vesko_problem problem,
                                  vesko_problem bounding_problem) {
  vesko::api::not_yet("vesko_problem_bound");
  return vesko_problem{nullptr};
}

// This and its neighbours take a problem and return a problem, so calls can be nested. A null from
// an inner call is passed outward unread and the outer call gives null again, so the last result
// shows the failure of the whole chain.
vesko_problem vesko_problem_temporal_uncertainty_compiler(
    vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_temporal_uncertainty_compiler");
  return vesko_problem{nullptr};
}

vesko_problem vesko_problem_intermediate_effects_compiler(
    vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_intermediate_effects_compiler");
  return vesko_problem{nullptr};
}

vesko_problem vesko_problem_usertype_fluents_compiler(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_usertype_fluents_compiler");
  return vesko_problem{nullptr};
}

vesko_type vesko_boolean_type(vesko_env env) {
  vesko::api::not_yet("vesko_boolean_type");
  return vesko_type{nullptr};
}

vesko_type vesko_integer_type(vesko_env env) {
  vesko::api::not_yet("vesko_integer_type");
  return vesko_type{nullptr};
}

// C has neither overloads nor default arguments, so the choice of bounds is made by function name:
// none, lower, upper, or both.
vesko_type vesko_integer_type_lb(vesko_env env, int lower_bound) {
  vesko::api::not_yet("vesko_integer_type_lb");
  return vesko_type{nullptr};
}

vesko_type vesko_integer_type_ub(vesko_env env, int upper_bound) {
  vesko::api::not_yet("vesko_integer_type_ub");
  return vesko_type{nullptr};
}

// The lower bound comes first. The two are not compared, so the pairs 1, 10 and 10, 1 both give a
// null type.
vesko_type vesko_integer_type_lub(vesko_env env, int lower_bound,
                                  int upper_bound) {
  vesko::api::not_yet("vesko_integer_type_lub");
  return vesko_type{nullptr};
}

vesko_type vesko_rational_type(vesko_env env) {
  vesko::api::not_yet("vesko_rational_type");
  return vesko_type{nullptr};
}

// Bounds come in as float here, but the matching getters report a rational bound as two long int
// values.
vesko_type vesko_rational_type_lb(vesko_env env, float lower_bound) {
  vesko::api::not_yet("vesko_rational_type_lb");
  return vesko_type{nullptr};
}

// A float holds 24 significant bits, so not every whole number survives the call: 16777217 arrives
// as 16777216.
vesko_type vesko_rational_type_ub(vesko_env env, float upper_bound) {
  vesko::api::not_yet("vesko_rational_type_ub");
  return vesko_type{nullptr};
}

vesko_type vesko_rational_type_lub(vesko_env env, float lower_bound,
                                   float upper_bound) {
  vesko::api::not_yet("vesko_rational_type_lub");
  return vesko_type{nullptr};
}

// The name is not looked up or recorded. Two calls with the same name give equal null handles, and
// so do two calls with different names.
vesko_type vesko_user_type_new(vesko_env env, const char* name) {
  vesko::api::not_yet("vesko_user_type_new");
  return vesko_type{nullptr};
}

// In this family the type being extended comes first and the thing added second. The result is an
// int rather than a new handle, so a caller that ignores it has no other sign of failure.
int vesko_user_type_add_action(vesko_type type, vesko_action action) {
  vesko::api::not_yet("vesko_user_type_add_action");
  return -1;
}

int vesko_user_type_add_fluent(vesko_type type, vesko_fluent fluent) {
  vesko::api::not_yet("vesko_user_type_add_fluent");
  return -1;
}

int vesko_user_type_add_constant(vesko_type type, vesko_constant constant) {
  vesko::api::not_yet("vesko_user_type_add_constant");
  return -1;
}

// Both arguments are vesko_type, so only their order separates the outer type from the inner one.
int vesko_user_type_add_user_type(vesko_type outer, vesko_type inner) {
  vesko::api::not_yet("vesko_user_type_add_user_type");
  return -1;
}

// The extended type comes first and its base second, again with one shared parameter type. Passing
// the same type twice is not detected, because the handles are not compared.
int vesko_user_type_add_base_type(vesko_type type, vesko_type base) {
  vesko::api::not_yet("vesko_user_type_add_base_type");
  return -1;
}

int vesko_type_destroy(vesko_type type) {
  vesko::api::not_yet("vesko_type_destroy");
  return -1;
}

// No env is passed, unlike in vesko_fluent_new, vesko_constant_new and vesko_action_new.
vesko_param vesko_parameter_new(const char* name, vesko_type type) {
  vesko::api::not_yet("vesko_parameter_new");
  return vesko_param{nullptr};
}

int vesko_parameter_destroy(vesko_param param) {
  vesko::api::not_yet("vesko_parameter_destroy");
  return -1;
}

// Two arrays are passed with their counts: the path strings first, then the parameters. Neither
// pointer is followed, so null arrays with zero counts and filled arrays lead to the same result.
vesko_fluent vesko_fluent_new(vesko_env env, const char* name, vesko_type type,
                              const char** path, int path_count,
                              vesko_param* params, int param_count) {
  vesko::api::not_yet("vesko_fluent_new");
  return vesko_fluent{nullptr};
}

int vesko_fluent_destroy(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_destroy");
  return -1;
}

// Repeats the parameter list of vesko_fluent_new and adds the value at the end, as a
// vesko_function_value rather than a vesko_expr. A single expression therefore has to be wrapped
// first, for instance by vesko_function_value_new_default_value.
vesko_constant vesko_constant_new(vesko_env env, const char* name,
                                  vesko_type type, const char** path,
                                  int path_count, vesko_param* params,
                                  int param_count, vesko_function_value value) {
  vesko::api::not_yet("vesko_constant_new");
  return vesko_constant{nullptr};
}

// instances and values share the single count at the end. Arrays of different lengths cannot be
// described by this signature, so a caller has to keep the two equally long.
vesko_constant vesko_constant_field_new(
    vesko_env env, const char* name, vesko_type type, const char** path,
    int path_count, vesko_param* params, int param_count,
    vesko_instance* instances, vesko_function_value* values, int count) {
  vesko::api::not_yet("vesko_constant_field_new");
  return vesko_constant{nullptr};
}

int vesko_constant_destroy(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_destroy");
  return -1;
}

// Start of a chain of calls: the handle goes on to vesko_function_value_add_assignment or
// vesko_function_value_set_default_value and then into vesko_constant_new. Each of those accepts
// the null handle without reading it.
vesko_function_value vesko_function_value_new(void) {
  vesko::api::not_yet("vesko_function_value_new");
  return vesko_function_value{nullptr};
}

vesko_function_value vesko_function_value_new_default_value(
    vesko_expr default_value) {
  vesko::api::not_yet("vesko_function_value_new_default_value");
  return vesko_function_value{nullptr};
}

// The argument array and its count come before the result expression. The array is not copied
// here, so this call places no demand on how long it lives.
int vesko_function_value_add_assignment(vesko_function_value value,
                                        vesko_expr* args, int arg_count,
                                        vesko_expr result) {
  vesko::api::not_yet("vesko_function_value_add_assignment");
  return -1;
}

// Nothing is stored, so a set followed by vesko_function_value_get_default_value does not
// round-trip: the getter gives a null expression whatever was passed in.
int vesko_function_value_set_default_value(vesko_function_value value,
                                           vesko_expr default_value) {
  vesko::api::not_yet("vesko_function_value_set_default_value");
  return -1;
}

int vesko_function_value_destroy(vesko_function_value value) {
  vesko::api::not_yet("vesko_function_value_destroy");
  return -1;
}

// Three arrays follow the name and path, each with its own int count: parameters, expressions,
// simulated effects. As in vesko_problem_new, swapped counts compile.
vesko_action vesko_action_new(vesko_env env, const char* name,
                              const char** path, int path_count,
                              vesko_param* params, int param_count,
                              vesko_expr* expressions, int expression_count,
                              vesko_simulated_effect* effects,
                              int effect_count) {
  vesko::api::not_yet("vesko_action_new");
  return vesko_action{nullptr};
}

int vesko_action_destroy(vesko_action action) {
  vesko::api::not_yet("vesko_action_destroy");
  return -1;
}

vesko_instance vesko_instance_new(vesko_env env, const char* name,
                                  vesko_type type) {
  vesko::api::not_yet("vesko_instance_new");
  return vesko_instance{nullptr};
}

int vesko_instance_destroy(vesko_instance instance) {
  vesko::api::not_yet("vesko_instance_destroy");
  return -1;
}

// Takes exactly two operands, so three have to be nested, as in vesko_expr_make_or(env, a,
// vesko_expr_make_or(env, b, c)). The inner null handle then becomes an operand of the outer call,
// which gives null too.
vesko_expr vesko_expr_make_or(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_or");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_and(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_and");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_not(vesko_env env, vesko_expr a) {
  vesko::api::not_yet("vesko_expr_make_not");
  return vesko_expr{nullptr};
}

// Operand order carries meaning, since a implies b is not the same as b implies a. Both have the
// same type, so a swap goes unnoticed by the compiler.
vesko_expr vesko_expr_make_imply(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_imply");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_iff(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_iff");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_equals(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_equals");
  return vesko_expr{nullptr};
}

// The four ordering comparisons share one signature. Exchanging the operands is the same as
// calling the mirrored function: a < b says what b > a says.
vesko_expr vesko_expr_make_lt(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_lt");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_le(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_le");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_gt(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_gt");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_ge(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_ge");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_times(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_times");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_plus(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_plus");
  return vesko_expr{nullptr};
}

// The divisor is not inspected. A constant zero as b gives the same null handle as any other
// operand.
vesko_expr vesko_expr_make_div(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_div");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_minus(vesko_env env, vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_make_minus");
  return vesko_expr{nullptr};
}

// The target comes first and the value second, both as vesko_expr. vesko_expr_make_in_assign has
// the same signature, so the function name alone selects the form.
vesko_expr vesko_expr_make_assign(vesko_env env, vesko_expr target,
                                  vesko_expr value) {
  vesko::api::not_yet("vesko_expr_make_assign");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_in_assign(vesko_env env, vesko_expr target,
                                     vesko_expr value) {
  vesko::api::not_yet("vesko_expr_make_in_assign");
  return vesko_expr{nullptr};
}

// The open, closed, left-open and right-open forms differ only in name; all take env, lower,
// upper. The bounds are not compared, so a lower bound above the upper one is not reported
// separately.
vesko_expr vesko_expr_make_open_interval(vesko_env env, vesko_expr lower,
                                         vesko_expr upper) {
  vesko::api::not_yet("vesko_expr_make_open_interval");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_closed_interval(vesko_env env, vesko_expr lower,
                                           vesko_expr upper) {
  vesko::api::not_yet("vesko_expr_make_closed_interval");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_left_open_interval(vesko_env env, vesko_expr lower,
                                              vesko_expr upper) {
  vesko::api::not_yet("vesko_expr_make_left_open_interval");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_right_open_interval(vesko_env env, vesko_expr lower,
                                               vesko_expr upper) {
  vesko::api::not_yet("vesko_expr_make_right_open_interval");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_point_interval(vesko_env env, vesko_expr point) {
  vesko::api::not_yet("vesko_expr_make_point_interval");
  return vesko_expr{nullptr};
}

// The interval comes before the expression it applies to. Both are vesko_expr, so the order has to
// be checked by eye.
vesko_expr vesko_expr_make_temporal_expression(vesko_env env,
                                               vesko_expr interval,
                                               vesko_expr expression) {
  vesko::api::not_yet("vesko_expr_make_temporal_expression");
  return vesko_expr{nullptr};
}

// The anchors need no operands, only the env. Start, end and duration anchors all come back as
// null handles and cannot be told apart by their pointers.
vesko_expr vesko_expr_make_start_anchor(vesko_env env) {
  vesko::api::not_yet("vesko_expr_make_start_anchor");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_end_anchor(vesko_env env) {
  vesko::api::not_yet("vesko_expr_make_end_anchor");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_duration_anchor(vesko_env env) {
  vesko::api::not_yet("vesko_expr_make_duration_anchor");
  return vesko_expr{nullptr};
}

// True and false both give a null expression here, so comparing the two results does not
// distinguish them.
vesko_expr vesko_expr_make_true(vesko_env env) {
  vesko::api::not_yet("vesko_expr_make_true");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_false(vesko_env env) {
  vesko::api::not_yet("vesko_expr_make_false");
  return vesko_expr{nullptr};
}

// The width of long int depends on the platform: 64 bits on 64-bit Linux, 32 on Windows. A value
// such as 3000000000 fits only the first.
vesko_expr vesko_expr_make_integer_constant(vesko_env env, long int value) {
  vesko::api::not_yet("vesko_expr_make_integer_constant");
  return vesko_expr{nullptr};
}

// The denominator is not checked: 1 over 0 gives the same null handle as 1 over 2.
vesko_expr vesko_expr_make_rational_constant(vesko_env env, long int numerator,
                                             long int denominator) {
  vesko::api::not_yet("vesko_expr_make_rational_constant");
  return vesko_expr{nullptr};
}

// The parameter is a double in spite of the name. Most decimal fractions are already rounded when
// they arrive: 0.1 is about 0.1000000000000000055.
vesko_expr vesko_expr_make_rational_constant_from_float(vesko_env env,
                                                        double value) {
  vesko::api::not_yet("vesko_expr_make_rational_constant_from_float");
  return vesko_expr{nullptr};
}

// arg_count is unsigned here, while vesko_fluent_get_arity returns an int. Passing its -1 straight
// on turns it into 4294967295 with a 32-bit int, so the arity has to be tested for a negative
// value first.
vesko_expr vesko_expr_make_fluent_reference(vesko_env env, vesko_fluent fluent,
                                            vesko_expr* args,
                                            unsigned int arg_count) {
  vesko::api::not_yet("vesko_expr_make_fluent_reference");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_constant_reference(vesko_env env,
                                              vesko_constant constant,
                                              vesko_expr* args,
                                              unsigned int arg_count) {
  vesko::api::not_yet("vesko_expr_make_constant_reference");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_parameter_reference(vesko_env env,
                                               vesko_param param) {
  vesko::api::not_yet("vesko_expr_make_parameter_reference");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_instance_reference(vesko_env env,
                                              vesko_instance instance) {
  vesko::api::not_yet("vesko_expr_make_instance_reference");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_contains(vesko_env env, vesko_expr expression) {
  vesko::api::not_yet("vesko_expr_make_contains");
  return vesko_expr{nullptr};
}

// The label is neither copied nor kept, so its buffer may be reused once the call is over.
vesko_expr vesko_expr_make_contains_with_label(vesko_env env,
                                               vesko_expr expression,
                                               const char* label) {
  vesko::api::not_yet("vesko_expr_make_contains_with_label");
  return vesko_expr{nullptr};
}

vesko_expr vesko_expr_make_contains_with_duration(vesko_env env,
                                                  vesko_expr expression,
                                                  vesko_expr duration) {
  vesko::api::not_yet("vesko_expr_make_contains_with_duration");
  return vesko_expr{nullptr};
}

// The object comes first and the member second, both as vesko_expr.
vesko_expr vesko_expr_make_scoping(vesko_env env, vesko_expr object,
                                   vesko_expr member) {
  vesko::api::not_yet("vesko_expr_make_scoping");
  return vesko_expr{nullptr};
}

int vesko_env_get_warnings_num(vesko_env env) {
  vesko::api::not_yet("vesko_env_get_warnings_num");
  // A count of -1 behaves differently by index type. With an int index, i < -1 is false at once
  // and a loop ends; with an unsigned index, -1 converts to 4294967295 and the loop runs on.
  // vesko_env_get_warning takes an unsigned index, which invites the second form.
  return -1;
}

const char* vesko_env_get_warning(vesko_env env, unsigned int index) {
  vesko::api::not_yet("vesko_env_get_warning");
  // The index is not checked against a count. Index 0 and an index far past the end both give
  // null.
  return nullptr;
}

// The name getters report failure as null, not as an empty string. strcmp and strlen are undefined
// on null, so the pointer has to be tested first.
const char* vesko_action_get_name(vesko_action action) {
  vesko::api::not_yet("vesko_action_get_name");
  return nullptr;
}

const char* vesko_fluent_get_name(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_get_name");
  return nullptr;
}

const char* vesko_constant_get_name(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_get_name");
  return nullptr;
}

const char* vesko_type_get_name(vesko_type type) {
  vesko::api::not_yet("vesko_type_get_name");
  return nullptr;
}

int vesko_type_is_finite_domain(vesko_type type) {
  vesko::api::not_yet("vesko_type_is_finite_domain");
  return -1;
}

// This and the integer, rational and user tests all return a nonzero value for the same type. An
// if / else-if chain using plain conditions therefore stops at whichever test it tries first.
int vesko_type_is_boolean(vesko_type type) {
  vesko::api::not_yet("vesko_type_is_boolean");
  return -1;
}

int vesko_type_is_integer(vesko_type type) {
  vesko::api::not_yet("vesko_type_is_integer");
  return -1;
}

int vesko_type_is_rational(vesko_type type) {
  vesko::api::not_yet("vesko_type_is_rational");
  return -1;
}

int vesko_type_is_user(vesko_type type) {
  vesko::api::not_yet("vesko_type_is_user");
  return -1;
}

// Being nonzero, this result lets a guarded caller go on to the bound getters, which return -1 and
// leave their outputs alone.
int vesko_type_has_lower_bound(vesko_type type) {
  vesko::api::not_yet("vesko_type_has_lower_bound");
  return -1;
}

int vesko_type_has_upper_bound(vesko_type type) {
  vesko::api::not_yet("vesko_type_has_upper_bound");
  return -1;
}

// The bound goes through a pointer because the return value is taken up by the status. *value is
// not written: a caller that sets it to 7 still finds 7 afterwards, so the status has to be
// checked before the value is read.
int vesko_type_get_integer_lower_bound(vesko_type type, long int* value) {
  vesko::api::not_yet("vesko_type_get_integer_lower_bound");
  return -1;
}

int vesko_type_get_integer_upper_bound(vesko_type type, long int* value) {
  vesko::api::not_yet("vesko_type_get_integer_upper_bound");
  return -1;
}

// A rational needs two outputs, and both are left as they were. Locals that were not initialised
// stay indeterminate, and reading them after a -1 is an error in the caller.
int vesko_type_get_rational_lower_bound(vesko_type type, long int* numerator,
                                        long int* denominator) {
  vesko::api::not_yet("vesko_type_get_rational_lower_bound");
  return -1;
}

int vesko_type_get_rational_upper_bound(vesko_type type, long int* numerator,
                                        long int* denominator) {
  vesko::api::not_yet("vesko_type_get_rational_upper_bound");
  return -1;
}

const char* vesko_param_get_name(vesko_param param) {
  vesko::api::not_yet("vesko_param_get_name");
  return nullptr;
}

const char* vesko_instance_get_name(vesko_instance instance) {
  vesko::api::not_yet("vesko_instance_get_name");
  return nullptr;
}

// The type can go straight into the type functions, as in
// vesko_type_get_name(vesko_fluent_get_type(fluent)). A null type passes through and the name
// comes out null.
vesko_type vesko_fluent_get_type(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_get_type");
  return vesko_type{nullptr};
}

// An arity of 0 means no parameters, so -1 stays distinct from it. Test for < 0 before using the
// number as a length.
int vesko_fluent_get_arity(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_get_arity");
  return -1;
}

vesko_type vesko_constant_get_type(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_get_type");
  return vesko_type{nullptr};
}

int vesko_constant_get_arity(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_get_arity");
  return -1;
}

vesko_function_value vesko_constant_get_value(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_get_value");
  return vesko_function_value{nullptr};
}

// The name mentions j before i, but the parameters run i then j: the assignment index first, the
// parameter index second. Both are unsigned, so a swap compiles.
vesko_expr vesko_function_value_get_jth_param_of_ith_assignment(
    vesko_function_value value, unsigned int i, unsigned int j) {
  vesko::api::not_yet("vesko_function_value_get_jth_param_of_ith_assignment");
  return vesko_expr{nullptr};
}

// arg_count is a signed int here, unlike in the expression builders for fluent and constant
// references.
vesko_expr vesko_function_value_get_assignment(vesko_function_value value,
                                               vesko_expr* args,
                                               int arg_count) {
  vesko::api::not_yet("vesko_function_value_get_assignment");
  return vesko_expr{nullptr};
}

vesko_expr vesko_function_value_get_default_value(vesko_function_value value) {
  vesko::api::not_yet("vesko_function_value_get_default_value");
  return vesko_expr{nullptr};
}

vesko_type vesko_param_get_type(vesko_param param) {
  vesko::api::not_yet("vesko_param_get_type");
  return vesko_type{nullptr};
}

vesko_type vesko_instance_get_type(vesko_instance instance) {
  vesko::api::not_yet("vesko_instance_get_type");
  return vesko_type{nullptr};
}

// Read as a plain condition, -1 says the problem is flat, and a caller that flattens only when
// this is false skips vesko_problem_flatten.
int vesko_problem_is_flat(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_is_flat");
  return -1;
}

// Elements are reached in three steps: get the iterator here, draw from it with
// vesko_action_iter_next, and end with vesko_action_iter_destroy. With the null iterator the first
// draw already gives a null action, so a loop that stops on null does no passes.
vesko_action_iter vesko_problem_get_actions(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_actions");
  return vesko_action_iter{nullptr};
}

vesko_expr_iter vesko_problem_get_expressions(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_expressions");
  return vesko_expr_iter{nullptr};
}

vesko_fluent_iter vesko_problem_get_fluents(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_fluents");
  return vesko_fluent_iter{nullptr};
}

vesko_constant_iter vesko_problem_get_constants(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_constants");
  return vesko_constant_iter{nullptr};
}

vesko_instance_iter vesko_problem_get_instances(vesko_problem problem) {
  vesko::api::not_yet("vesko_problem_get_instances");
  return vesko_instance_iter{nullptr};
}

// The type is not compared with anything, so each type gives the same null iterator.
vesko_instance_iter vesko_problem_get_user_type_instances(vesko_problem problem,
                                                          vesko_type type) {
  vesko::api::not_yet("vesko_problem_get_user_type_instances");
  return vesko_instance_iter{nullptr};
}

vesko_expr_iter vesko_action_get_expressions(vesko_action action) {
  vesko::api::not_yet("vesko_action_get_expressions");
  return vesko_expr_iter{nullptr};
}

vesko_param_iter vesko_action_get_parameters(vesko_action action) {
  vesko::api::not_yet("vesko_action_get_parameters");
  return vesko_param_iter{nullptr};
}

vesko_param_iter vesko_fluent_get_parameters(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_get_parameters");
  return vesko_param_iter{nullptr};
}

vesko_param_iter vesko_constant_get_parameters(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_get_parameters");
  return vesko_param_iter{nullptr};
}

// The kind tests take the env together with the expression, whereas vesko_expr_get_arity and
// vesko_expr_get_child take the expression alone. As each kind test returns -1, code that
// dispatches on truth treats any expression as the first kind it asks about.
int vesko_expr_is_or(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_or");
  return -1;
}

int vesko_expr_is_and(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_and");
  return -1;
}

int vesko_expr_is_not(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_not");
  return -1;
}

int vesko_expr_is_imply(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_imply");
  return -1;
}

int vesko_expr_is_iff(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_iff");
  return -1;
}

int vesko_expr_is_equals(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_equals");
  return -1;
}

int vesko_expr_is_lt(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_lt");
  return -1;
}

int vesko_expr_is_le(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_le");
  return -1;
}

int vesko_expr_is_gt(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_gt");
  return -1;
}

int vesko_expr_is_ge(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_ge");
  return -1;
}

int vesko_expr_is_times(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_times");
  return -1;
}

int vesko_expr_is_plus(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_plus");
  return -1;
}

int vesko_expr_is_div(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_div");
  return -1;
}

int vesko_expr_is_minus(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_minus");
  return -1;
}

int vesko_expr_is_assign(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_assign");
  return -1;
}

int vesko_expr_is_in_assign(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_in_assign");
  return -1;
}

int vesko_expr_is_open_interval(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_open_interval");
  return -1;
}

int vesko_expr_is_closed_interval(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_closed_interval");
  return -1;
}

int vesko_expr_is_left_open_interval(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_left_open_interval");
  return -1;
}

int vesko_expr_is_right_open_interval(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_right_open_interval");
  return -1;
}

int vesko_expr_is_point_interval(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_point_interval");
  return -1;
}

int vesko_expr_is_temporal_expression(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_temporal_expression");
  return -1;
}

int vesko_expr_is_start_anchor(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_start_anchor");
  return -1;
}

int vesko_expr_is_end_anchor(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_end_anchor");
  return -1;
}

int vesko_expr_is_duration_anchor(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_duration_anchor");
  return -1;
}

int vesko_expr_is_boolean_constant(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_boolean_constant");
  return -1;
}

int vesko_expr_is_rational_constant(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_rational_constant");
  return -1;
}

// A negated guard does not fire: !(-1) is 0, so if (!vesko_expr_is_integer_constant(env, e))
// return; falls through to the code that reads the constant.
int vesko_expr_is_integer_constant(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_integer_constant");
  return -1;
}

int vesko_expr_is_fluent_reference(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_fluent_reference");
  return -1;
}

int vesko_expr_is_constant_reference(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_constant_reference");
  return -1;
}

int vesko_expr_is_parameter_reference(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_parameter_reference");
  return -1;
}

int vesko_expr_is_instance_reference(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_instance_reference");
  return -1;
}

// One test covers three builders: the plain form, the one with a label and the one with a
// duration.
int vesko_expr_is_contains(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_is_contains");
  return -1;
}

// Belongs with vesko_expr_is_fluent_reference. That test does not rule anything out here, so the
// returned handle has to be checked as well.
vesko_fluent vesko_expr_get_fluent(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_fluent");
  return vesko_fluent{nullptr};
}

vesko_constant vesko_expr_get_constant(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_constant");
  return vesko_constant{nullptr};
}

vesko_param vesko_expr_get_parameter(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_parameter");
  return vesko_param{nullptr};
}

vesko_instance vesko_expr_get_instance(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_instance");
  return vesko_instance{nullptr};
}

// Value and failure share the return value, unlike in the rational and integer getters, which use
// output pointers. Read as a condition, -1 looks like true, so compare with 0 and 1.
int vesko_expr_get_boolean_constant(vesko_env env, vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_boolean_constant");
  return -1;
}

// The numerator and denominator are left untouched when -1 comes back. A denominator that the
// caller set to 0 beforehand is still 0, so dividing without looking at the status divides by
// zero.
int vesko_expr_get_rational_constant(vesko_env env, vesko_expr expr,
                                     long int* numerator,
                                     long int* denominator) {
  vesko::api::not_yet("vesko_expr_get_rational_constant");
  return -1;
}

int vesko_expr_get_integer_constant(vesko_env env, vesko_expr expr,
                                    long int* value) {
  vesko::api::not_yet("vesko_expr_get_integer_constant");
  return -1;
}

char* vesko_expr_get_anml(vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_anml");
  return nullptr;
}

unsigned int vesko_expr_get_hash(vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_hash");
  // The type is unsigned, so -1 would turn into 4294967295. 0 is also a possible ordinary hash
  // value, which means a caller cannot recognise it as a failure.
  return 0;
}

// Combined with the constant hash this matters for hash tables. Every expression hashes to 0 and
// lands in one bucket, and -1 read as true says equal, so a second, different expression is taken
// for the first.
int vesko_expr_equality(vesko_expr a, vesko_expr b) {
  vesko::api::not_yet("vesko_expr_equality");
  return -1;
}

char* vesko_fluent_get_anml(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_get_anml");
  return nullptr;
}

unsigned int vesko_fluent_get_hash(vesko_fluent fluent) {
  vesko::api::not_yet("vesko_fluent_get_hash");
  return 0;
}

// The handles are not compared, so a pair of equal fluents and a pair of different ones both give
// -1. Neither == 1 nor == 0 matches it.
int vesko_fluent_equality(vesko_fluent a, vesko_fluent b) {
  vesko::api::not_yet("vesko_fluent_equality");
  return -1;
}

char* vesko_constant_get_anml(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_get_anml");
  return nullptr;
}

unsigned int vesko_constant_get_hash(vesko_constant constant) {
  vesko::api::not_yet("vesko_constant_get_hash");
  return 0;
}

int vesko_constant_equality(vesko_constant a, vesko_constant b) {
  vesko::api::not_yet("vesko_constant_equality");
  return -1;
}

unsigned int vesko_action_get_hash(vesko_action action) {
  vesko::api::not_yet("vesko_action_get_hash");
  return 0;
}

int vesko_action_equality(vesko_action a, vesko_action b) {
  vesko::api::not_yet("vesko_action_equality");
  return -1;
}

// Asks about one action, while vesko_problem_has_temporal_uncertainty asks about a whole problem.
// The two are not connected here; each returns its own -1.
int vesko_action_is_temporally_uncertain(vesko_action action) {
  vesko::api::not_yet("vesko_action_is_temporally_uncertain");
  return -1;
}

unsigned int vesko_instance_get_hash(vesko_instance instance) {
  vesko::api::not_yet("vesko_instance_get_hash");
  return 0;
}

int vesko_instance_equality(vesko_instance a, vesko_instance b) {
  vesko::api::not_yet("vesko_instance_equality");
  return -1;
}

// A constant 0 keeps the one rule a hash has to obey, that equal objects hash alike, but it does
// nothing to spread different ones apart.
unsigned int vesko_param_get_hash(vesko_param param) {
  vesko::api::not_yet("vesko_param_get_hash");
  return 0;
}

int vesko_param_equality(vesko_param a, vesko_param b) {
  vesko::api::not_yet("vesko_param_equality");
  return -1;
}

unsigned int vesko_type_get_hash(vesko_type type) {
  vesko::api::not_yet("vesko_type_get_hash");
  return 0;
}

int vesko_type_equality(vesko_type a, vesko_type b) {
  vesko::api::not_yet("vesko_type_equality");
  return -1;
}

// The count is signed while the index of vesko_expr_get_child is unsigned. Store the count in an
// int and check its sign before walking the children.
int vesko_expr_get_arity(vesko_expr expr) {
  vesko::api::not_yet("vesko_expr_get_arity");
  return -1;
}

// The index is not bounds-checked. An int of -1 passed as index arrives as 4294967295 and gives
// the same null handle as 0.
vesko_expr vesko_expr_get_child(vesko_expr expr, unsigned int index) {
  vesko::api::not_yet("vesko_expr_get_child");
  return vesko_expr{nullptr};
}

// vesko_vector_expr is the type a simulated effect callback receives twice. Adding returns a
// status, and with -1 the vector has not grown through this call.
int vesko_vector_add_expr(vesko_vector_expr vector, vesko_expr expr) {
  vesko::api::not_yet("vesko_vector_add_expr");
  return -1;
}

vesko_expr vesko_vector_get_expr(vesko_vector_expr vector, unsigned int index) {
  vesko::api::not_yet("vesko_vector_get_expr");
  return vesko_expr{nullptr};
}

// The argument called fluent is a vesko_expr, not a vesko_fluent. A caller holding a vesko_fluent
// has to wrap it first with vesko_expr_make_fluent_reference.
vesko_expr vesko_state_get_value(vesko_classical_state state,
                                 vesko_interpretation interpretation,
                                 vesko_expr fluent) {
  vesko::api::not_yet("vesko_state_get_value");
  return vesko_expr{nullptr};
}

// The callback returns void, so it has no return value for reporting an error. user_data has the
// type of the callback's last parameter. Neither pointer is stored and the callback is not
// invoked, so this call needs neither of them to outlive it.
vesko_simulated_effect vesko_simulated_effect_new(
    vesko_expr timing, vesko_expr* fluents, int fluent_count,
    void (*function)(vesko_classical_state, vesko_interpretation,
                     vesko_vector_expr, vesko_vector_expr, void*),
    void* user_data) {
  vesko::api::not_yet("vesko_simulated_effect_new");
  return vesko_simulated_effect{nullptr};
}

int vesko_simulated_effect_destroy(vesko_simulated_effect effect) {
  vesko::api::not_yet("vesko_simulated_effect_destroy");
  return -1;
}

// Takes the problem rather than an env, unlike vesko_ttplan_new.
vesko_ttplan vesko_parse_ttplan(vesko_problem problem, const char* filename) {
  vesko::api::not_yet("vesko_parse_ttplan");
  return vesko_ttplan{nullptr};
}

vesko_ttplan vesko_ttplan_new(vesko_env env) {
  vesko::api::not_yet("vesko_ttplan_new");
  return vesko_ttplan{nullptr};
}

// Start time and duration are text, not numbers, and are not parsed here. The step is made without
// naming a plan; vesko_ttplan_add_step is the call that joins the two.
vesko_ttplan_step vesko_ttplan_step_new(const char* start_time,
                                        vesko_action action, vesko_expr* params,
                                        unsigned int param_count,
                                        const char* duration,
                                        vesko_expr post_condition) {
  vesko::api::not_yet("vesko_ttplan_step_new");
  return vesko_ttplan_step{nullptr};
}

// Same list as vesko_ttplan_step_new with the object added last. It needs a name of its own
// because C linkage allows no second overload.
vesko_ttplan_step vesko_ttplan_step_new_object_action(
    const char* start_time, vesko_action action, vesko_expr* params,
    unsigned int param_count, const char* duration, vesko_expr post_condition,
    vesko_instance object) {
  vesko::api::not_yet("vesko_ttplan_step_new_object_action");
  return vesko_ttplan_step{nullptr};
}

// With -1 the step has not been attached by this call, so the caller still has its handle to deal
// with.
int vesko_ttplan_add_step(vesko_ttplan plan, vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_add_step");
  return -1;
}

// -1 is neither empty nor filled: both == 0 and > 0 are false for it, so a caller that tests only
// those two falls through both.
int vesko_ttplan_get_size(vesko_ttplan plan) {
  vesko::api::not_yet("vesko_ttplan_get_size");
  return -1;
}

char* vesko_ttplan_get_string(vesko_ttplan plan) {
  vesko::api::not_yet("vesko_ttplan_get_string");
  return nullptr;
}

vesko_ttplan_step_iter vesko_ttplan_get_steps(vesko_ttplan plan) {
  vesko::api::not_yet("vesko_ttplan_get_steps");
  return vesko_ttplan_step_iter{nullptr};
}

// The time comes back as text, so a caller converts it. atof and strtod are undefined on null,
// which makes the null test necessary first.
char* vesko_ttplan_step_get_start_time(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_get_start_time");
  return nullptr;
}

char* vesko_ttplan_step_get_duration(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_get_duration");
  return nullptr;
}

vesko_action vesko_ttplan_step_get_action(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_get_action");
  return vesko_action{nullptr};
}

// Signed count, unsigned index in vesko_ttplan_step_get_parameter: the same pairing as with
// expression children, and the same need to look at the sign first.
int vesko_ttplan_step_get_num_parameters(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_get_num_parameters");
  return -1;
}

vesko_expr vesko_ttplan_step_get_parameter(vesko_ttplan_step step,
                                           unsigned int index) {
  vesko::api::not_yet("vesko_ttplan_step_get_parameter");
  return vesko_expr{nullptr};
}

vesko_instance vesko_ttplan_step_get_instance(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_get_instance");
  return vesko_instance{nullptr};
}

vesko_expr vesko_ttplan_step_get_post_condition(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_get_post_condition");
  return vesko_expr{nullptr};
}

// Plans and steps have separate destroy functions. This call does not touch the steps that were
// passed to vesko_ttplan_add_step.
int vesko_ttplan_destroy(vesko_ttplan plan) {
  vesko::api::not_yet("vesko_ttplan_destroy");
  return -1;
}

int vesko_ttplan_step_destroy(vesko_ttplan_step step) {
  vesko::api::not_yet("vesko_ttplan_step_destroy");
  return -1;
}

vesko_potplan vesko_potplan_new(vesko_env env) {
  vesko::api::not_yet("vesko_potplan_new");
  return vesko_potplan{nullptr};
}

// Creates and attaches in one call, where a ttplan needs vesko_ttplan_step_new and then
// vesko_ttplan_add_step. The result is a step handle rather than a status, so failure shows as
// null and not as a negative number.
vesko_potplan_step vesko_potplan_add_step(vesko_potplan plan, const char* delay,
                                          vesko_action action,
                                          vesko_expr* params,
                                          unsigned int param_count,
                                          const char* duration,
                                          vesko_expr post_condition) {
  vesko::api::not_yet("vesko_potplan_add_step");
  return vesko_potplan_step{nullptr};
}

vesko_potplan_step vesko_potplan_add_step_object_action(
    vesko_potplan plan, const char* delay, vesko_action action,
    vesko_expr* params, unsigned int param_count, const char* duration,
    vesko_expr post_condition, vesko_instance object) {
  vesko::api::not_yet("vesko_potplan_add_step_object_action");
  return vesko_potplan_step{nullptr};
}

int vesko_potplan_get_size(vesko_potplan plan) {
  vesko::api::not_yet("vesko_potplan_get_size");
  return -1;
}

char* vesko_potplan_get_string(vesko_potplan plan) {
  vesko::api::not_yet("vesko_potplan_get_string");
  return nullptr;
}

vesko_potplan_step_iter vesko_potplan_get_steps(vesko_potplan plan) {
  vesko::api::not_yet("vesko_potplan_get_steps");
  return vesko_potplan_step_iter{nullptr};
}

// Needs the plan as well as the step. A null iterator does not mean the step comes first; it is
// the answer for every step.
vesko_potplan_step_iter vesko_potplan_get_predecessors(
    vesko_potplan plan, vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_get_predecessors");
  return vesko_potplan_step_iter{nullptr};
}

char* vesko_potplan_step_get_delay_time(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_get_delay_time");
  return nullptr;
}

long int vesko_potplan_step_get_id(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_get_id");
  // 0 is returned for every step, so ids cannot serve as keys: two different steps would overwrite
  // each other in a map. Unlike the int getters this gives no negative value to test for.
  return 0;
}

char* vesko_potplan_step_get_duration(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_get_duration");
  return nullptr;
}

vesko_action vesko_potplan_step_get_action(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_get_action");
  return vesko_action{nullptr};
}

int vesko_potplan_step_get_num_parameters(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_get_num_parameters");
  return -1;
}

vesko_expr vesko_potplan_step_get_parameter(vesko_potplan_step step,
                                            unsigned int index) {
  vesko::api::not_yet("vesko_potplan_step_get_parameter");
  return vesko_expr{nullptr};
}

vesko_instance vesko_potplan_step_get_instance(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_get_instance");
  return vesko_instance{nullptr};
}

vesko_expr vesko_potplan_step_get_post_condition(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_get_post_condition");
  return vesko_expr{nullptr};
}

int vesko_potplan_destroy(vesko_potplan plan) {
  vesko::api::not_yet("vesko_potplan_destroy");
  return -1;
}

int vesko_potplan_step_destroy(vesko_potplan_step step) {
  vesko::api::not_yet("vesko_potplan_step_destroy");
  return -1;
}

// Converts in one direction, and vesko_ttplan_from_potplan in the other. The plan passed in is not
// consumed, so the caller keeps its handle, and a round trip through both ends in null.
vesko_potplan vesko_potplan_from_ttplan(vesko_ttplan plan) {
  vesko::api::not_yet("vesko_potplan_from_ttplan");
  return vesko_potplan{nullptr};
}

vesko_ttplan vesko_ttplan_from_potplan(vesko_potplan plan) {
  vesko::api::not_yet("vesko_ttplan_from_potplan");
  return vesko_ttplan{nullptr};
}

// The horizon is not range-checked; 0 and negative values give the same null plan. A null result
// therefore does not show that the problem has no solution within the horizon.
vesko_ttplan vesko_do_smt_planning(vesko_problem problem,
                                   long int max_horizon) {
  vesko::api::not_yet("vesko_do_smt_planning");
  return vesko_ttplan{nullptr};
}

// The planners differ in what they return: this one and vesko_do_iw_planning give a potplan, the
// smt and ftp ones a ttplan. Code that switches planner has to change the plan type or convert.
vesko_potplan vesko_do_tsimple_planning(vesko_problem problem) {
  vesko::api::not_yet("vesko_do_tsimple_planning");
  return vesko_potplan{nullptr};
}

// The heuristic takes a state, an interpretation and a void*, the type user_data has, and returns
// a double. It is not called here, so side effects a caller expects from it, such as counting
// states, do not occur.
vesko_potplan vesko_do_tsimple_planning_with_custom_heuristic(
    vesko_problem problem,
    double (*heuristic)(vesko_classical_state, vesko_interpretation, void*),
    void* user_data) {
  vesko::api::not_yet("vesko_do_tsimple_planning_with_custom_heuristic");
  return vesko_potplan{nullptr};
}

vesko_potplan vesko_do_iw_planning(vesko_problem problem) {
  vesko::api::not_yet("vesko_do_iw_planning");
  return vesko_potplan{nullptr};
}

vesko_ttplan vesko_do_ftp_planning(vesko_problem problem) {
  vesko::api::not_yet("vesko_do_ftp_planning");
  return vesko_ttplan{nullptr};
}

vesko_ttplan vesko_do_ftp_planning_with_custom_heuristic(
    vesko_problem problem,
    double (*heuristic)(vesko_classical_state, vesko_interpretation, void*),
    void* user_data) {
  vesko::api::not_yet("vesko_do_ftp_planning_with_custom_heuristic");
  return vesko_ttplan{nullptr};
}

// Accepts only a ttplan, so a potplan has to go through vesko_ttplan_from_potplan first. The -1 is
// nonzero and would pass as valid in a plain condition; compare with 1.
int vesko_ttplan_validate(vesko_problem problem, vesko_ttplan plan) {
  vesko::api::not_yet("vesko_ttplan_validate");
  return -1;
}

// Twelve int arguments follow the problem, and the compiler cannot tell one from another. Leaving
// one out is an error, but swapping two is not, so check each call against this order.
vesko_simulator vesko_new_simulator(vesko_env env, vesko_problem problem,
                                    int max_plan_size, int fluents,
                                    int running_actions, int is_applicable,
                                    int was_applied, int will_be_applicable,
                                    int constants, int goals,
                                    int temporal_network, int heuristic,
                                    int makespan, int cache_capacity) {
  vesko::api::not_yet("vesko_new_simulator");
  return vesko_simulator{nullptr};
}

int vesko_simulator_destroy(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_simulator_destroy");
  return -1;
}

int vesko_state_destroy(vesko_state state) {
  vesko::api::not_yet("vesko_state_destroy");
  return -1;
}

vesko_state vesko_get_initial_state(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_initial_state");
  return vesko_state{nullptr};
}

// Takes one state and returns another. Writing state = vesko_do_step(...) overwrites the old
// handle, so keep it if vesko_state_destroy is still to be called on it. The action is an unsigned
// number here, not a vesko_action handle.
vesko_state vesko_do_step(vesko_simulator simulator, vesko_state state,
                          unsigned int action, int flag) {
  vesko::api::not_yet("vesko_do_step");
  return vesko_state{nullptr};
}

// A known name and an unknown one give the same -1. Used unchecked as an array index, it addresses
// the element before the start.
int vesko_simulator_get_goal_index(vesko_simulator simulator,
                                   const char* name) {
  vesko::api::not_yet("vesko_simulator_get_goal_index");
  return -1;
}

int vesko_simulator_get_constant_index(vesko_simulator simulator,
                                       const char* name) {
  vesko::api::not_yet("vesko_simulator_get_constant_index");
  return -1;
}

// The size queries from here on take only the simulator, so they can be asked before any state
// exists. Adding them up without a check gives a negative total: three results of -1 sum to -3.
int vesko_get_fluent_number(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_fluent_number");
  return -1;
}

int vesko_get_action_number(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_action_number");
  return -1;
}

int vesko_get_is_applicable_number(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_is_applicable_number");
  return -1;
}

int vesko_get_was_applied_number(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_was_applied_number");
  return -1;
}

int vesko_get_will_be_applicable_number(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_will_be_applicable_number");
  return -1;
}

int vesko_get_constant_number(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_constant_number");
  return -1;
}

int vesko_get_goal_number(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_goal_number");
  return -1;
}

int vesko_get_tn_vec_size(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_tn_vec_size");
  return -1;
}

// Has to be checked before it is passed as count to vesko_get_state_values. That parameter is a
// size_t, so -1 becomes the largest size_t value.
int vesko_get_state_size(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_get_state_size");
  return -1;
}

// The floats come back as a pointer with no length attached; the only length is the count the
// caller passed in. With null returned, even element 0 must not be read.
float* vesko_get_state_values(vesko_simulator simulator, vesko_state state,
                              size_t count) {
  vesko::api::not_yet("vesko_get_state_values");
  return nullptr;
}

// In while (!vesko_simulation_done(simulator, state)) the condition is !(-1), which is 0, so the
// loop body does not run even once.
int vesko_simulation_done(vesko_simulator simulator, vesko_state state) {
  vesko::api::not_yet("vesko_simulation_done");
  return -1;
}

int vesko_state_goal_eval(vesko_state state) {
  vesko::api::not_yet("vesko_state_goal_eval");
  return -1;
}

// -1.0 is exact in binary, so == -1.0 works as a test, but it is also a believable reward. Summed
// unchecked over 10 steps it gives -10.0.
double vesko_simulation_reward(vesko_simulator simulator, vesko_state state,
                               vesko_state next_state) {
  vesko::api::not_yet("vesko_simulation_reward");
  return -1.0;
}

// -1.0 is below zero, so a search that prefers the smallest value would rank this state ahead of
// one valued 0. Each state gets the same number, and no order among states follows from it.
double vesko_get_heuristic_value(vesko_simulator simulator, vesko_state state) {
  vesko::api::not_yet("vesko_get_heuristic_value");
  return -1.0;
}

// Read as conditions, this and vesko_simulation_is_action_never_applicable are both true for the
// same action, although they contradict each other. Compare with 1 before acting on either.
int vesko_simulation_is_action_applicable(vesko_simulator simulator,
                                          vesko_state state,
                                          unsigned int action) {
  vesko::api::not_yet("vesko_simulation_is_action_applicable");
  return -1;
}

// Takes no state, unlike the applicable and running tests, so the question concerns the simulator
// as a whole.
int vesko_simulation_is_action_never_applicable(vesko_simulator simulator,
                                                unsigned int action) {
  vesko::api::not_yet("vesko_simulation_is_action_never_applicable");
  return -1;
}

int vesko_simulation_is_action_running(vesko_simulator simulator,
                                       vesko_state state, unsigned int action) {
  vesko::api::not_yet("vesko_simulation_is_action_running");
  return -1;
}

// Returns a status and no state. A caller that wants to begin again gets its state from
// vesko_get_initial_state.
int vesko_simulator_reset(vesko_simulator simulator) {
  vesko::api::not_yet("vesko_simulator_reset");
  return -1;
}

// Both limits are size_t and unsigned, so a caller that passes -1 sends the largest possible
// value. The order is expanded first, recorded second, and a swap compiles.
char* vesko_simulator_get_memory_from_a_ftp_run(vesko_simulator simulator,
                                                size_t expanded_limit,
                                                size_t recorded_limit) {
  vesko::api::not_yet("vesko_simulator_get_memory_from_a_ftp_run");
  return nullptr;
}

// The iterator comes by value and there is no separate call that asks for more elements, so the
// returned handle is the only signal a loop can use. Here it is null from the first call.
vesko_action vesko_action_iter_next(vesko_action_iter iter) {
  vesko::api::not_yet("vesko_action_iter_next");
  return vesko_action{nullptr};
}

vesko_fluent vesko_fluent_iter_next(vesko_fluent_iter iter) {
  vesko::api::not_yet("vesko_fluent_iter_next");
  return vesko_fluent{nullptr};
}

vesko_constant vesko_constant_iter_next(vesko_constant_iter iter) {
  vesko::api::not_yet("vesko_constant_iter_next");
  return vesko_constant{nullptr};
}

// Serves the expressions of a problem and those of an action, since both getters return the same
// iterator type.
vesko_expr vesko_expr_iter_next(vesko_expr_iter iter) {
  vesko::api::not_yet("vesko_expr_iter_next");
  return vesko_expr{nullptr};
}

vesko_param vesko_param_iter_next(vesko_param_iter iter) {
  vesko::api::not_yet("vesko_param_iter_next");
  return vesko_param{nullptr};
}

vesko_instance vesko_instance_iter_next(vesko_instance_iter iter) {
  vesko::api::not_yet("vesko_instance_iter_next");
  return vesko_instance{nullptr};
}

vesko_ttplan_step vesko_ttplan_step_iter_next(vesko_ttplan_step_iter iter) {
  vesko::api::not_yet("vesko_ttplan_step_iter_next");
  return vesko_ttplan_step{nullptr};
}

// Draws from the iterators of both vesko_potplan_get_steps and vesko_potplan_get_predecessors.
vesko_potplan_step vesko_potplan_step_iter_next(vesko_potplan_step_iter iter) {
  vesko::api::not_yet("vesko_potplan_step_iter_next");
  return vesko_potplan_step{nullptr};
}

// Takes the iterator only. Elements already drawn from it are separate handles and are not
// affected by this call.
int vesko_action_iter_destroy(vesko_action_iter iter) {
  vesko::api::not_yet("vesko_action_iter_destroy");
  return -1;
}

int vesko_fluent_iter_destroy(vesko_fluent_iter iter) {
  vesko::api::not_yet("vesko_fluent_iter_destroy");
  return -1;
}

int vesko_constant_iter_destroy(vesko_constant_iter iter) {
  vesko::api::not_yet("vesko_constant_iter_destroy");
  return -1;
}

int vesko_expr_iter_destroy(vesko_expr_iter iter) {
  vesko::api::not_yet("vesko_expr_iter_destroy");
  return -1;
}

int vesko_param_iter_destroy(vesko_param_iter iter) {
  vesko::api::not_yet("vesko_param_iter_destroy");
  return -1;
}

int vesko_instance_iter_destroy(vesko_instance_iter iter) {
  vesko::api::not_yet("vesko_instance_iter_destroy");
  return -1;
}

int vesko_ttplan_step_iter_destroy(vesko_ttplan_step_iter iter) {
  vesko::api::not_yet("vesko_ttplan_step_iter_destroy");
  return -1;
}

// As with the other destroy calls, the result is the same for a null iterator and a non-null one,
// so -1 does not tell the caller which of the two it passed.
int vesko_potplan_step_iter_destroy(vesko_potplan_step_iter iter) {
  vesko::api::not_yet("vesko_potplan_step_iter_destroy");
  return -1;
}

}  // extern "C"
