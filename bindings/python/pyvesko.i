// Interface of the extension module _pyvesko over the planner's C API: one
// host function per C function (the destroy functions are reached through
// delete_<record>), six entries per handle record, and the installers of
// host call-backs.
%module(package="pyvesko") pyvesko

%{
#include "vesko/api/vesko"
%}

%include "support.i"

// The last-error functions serve only the call pattern below.
%ignore vesko_get_last_error_message;
%ignore vesko_reset_error_message;
%rename("$ignore", regexmatch$name="^vesko_.*_destroy$") "";

// Every wrapper clears the last error, makes its one call and raises the
// host package's VeskoError when the call stored a text.
%exception {
  vesko_reset_error_message();
  $action
  if (vesko_py_call_failed()) {
    vesko_py_discard(result);
    SWIG_fail;
  }
}

// The functions that the host package wraps further.
%rename(_vesko_env_set_vector_string_option) vesko_env_set_vector_string_option;
%rename(_vesko_problem_new) vesko_problem_new;
%rename(_vesko_fluent_new) vesko_fluent_new;
%rename(_vesko_constant_new) vesko_constant_new;
%rename(_vesko_constant_field_new) vesko_constant_field_new;
%rename(_vesko_function_value_add_assignment) vesko_function_value_add_assignment;
%rename(_vesko_action_new) vesko_action_new;
%rename(_vesko_expr_make_fluent_reference) vesko_expr_make_fluent_reference;
%rename(_vesko_type_get_integer_lower_bound) vesko_type_get_integer_lower_bound;
%rename(_vesko_type_get_integer_upper_bound) vesko_type_get_integer_upper_bound;
%rename(_vesko_type_get_rational_lower_bound) vesko_type_get_rational_lower_bound;
%rename(_vesko_type_get_rational_upper_bound) vesko_type_get_rational_upper_bound;
%rename(_vesko_problem_get_actions) vesko_problem_get_actions;
%rename(_vesko_problem_get_expressions) vesko_problem_get_expressions;
%rename(_vesko_problem_get_fluents) vesko_problem_get_fluents;
%rename(_vesko_problem_get_constants) vesko_problem_get_constants;
%rename(_vesko_problem_get_instances) vesko_problem_get_instances;
%rename(_vesko_problem_get_user_type_instances) vesko_problem_get_user_type_instances;
%rename(_vesko_action_get_expressions) vesko_action_get_expressions;
%rename(_vesko_action_get_parameters) vesko_action_get_parameters;
%rename(_vesko_fluent_get_parameters) vesko_fluent_get_parameters;
%rename(_vesko_constant_get_parameters) vesko_constant_get_parameters;
%rename(_vesko_expr_get_rational_constant) vesko_expr_get_rational_constant;
%rename(_vesko_expr_get_integer_constant) vesko_expr_get_integer_constant;
%rename(_vesko_simulated_effect_new) vesko_simulated_effect_new;
%rename(_vesko_ttplan_step_new) vesko_ttplan_step_new;
%rename(_vesko_ttplan_step_new_object_action) vesko_ttplan_step_new_object_action;
%rename(_vesko_ttplan_get_steps) vesko_ttplan_get_steps;
%rename(_vesko_potplan_add_step) vesko_potplan_add_step;
%rename(_vesko_potplan_add_step_object_action) vesko_potplan_add_step_object_action;
%rename(_vesko_do_tsimple_planning) vesko_do_tsimple_planning;
%rename(_vesko_do_ftp_planning) vesko_do_ftp_planning;

%include "records.i"
%include "typemaps.i"

%include "vesko/api/vesko"

%include "callbacks.i"
