// The handle records: each gets a constructor that makes an empty record
// and a destructor that releases the record and what it holds. Deleting
// makes every proxy of the record point at nothing, so that a proxy used
// after its delete is a null reference.

// The value given to <record>_repr_set must be a raw pointer, as
// <record>_repr_get returns it, or None: storing a record proxy would store
// the address of that proxy's own heap record.
%typemap(in) void* repr {
  if (!SWIG_IsOK(SWIG_ConvertPtr($input, &$1, SWIGTYPE_p_void,
                                 SWIG_POINTER_DISOWN))) {
    SWIG_exception_fail(SWIG_TypeError,
                        "in method '$symname', argument 2 of type 'void *'");
  }
}

%define VESKO_RECORD_MEMBERS(NAME)
// Results are plain copies of the record.
%feature("novaluewrapper") NAME;
// A deleted proxy has no record to read or write.
%allowexception NAME::repr;
%exception NAME::repr {
  if (arg1) {
    $action
  }
}
%exception NAME::~NAME {
  vesko_reset_error_message();
  $action
  vesko_py_forget(swig_obj[0], arg1);
  if (vesko_py_raise_stored_error()) SWIG_fail;
}
%enddef

// A record whose destroy function releases the planner object behind it.
%define VESKO_OWNING_RECORD(NAME, DESTROY)
VESKO_RECORD_MEMBERS(NAME)
%extend NAME {
  NAME() { return new NAME(); }
  ~NAME() {
    if ($self) {
      DESTROY(*$self);
      delete $self;
    }
  }
}
%enddef

// A record of an expression (owned by its environment) or lent to a
// call-back: deleting it frees only the record, and nothing while the
// call-back that it is lent to runs.
%define VESKO_PLAIN_RECORD(NAME)
VESKO_RECORD_MEMBERS(NAME)
%extend NAME {
  NAME() { return new NAME(); }
  ~NAME() {
    if (!vesko_py_is_lent($self)) delete $self;
  }
}
%enddef

VESKO_OWNING_RECORD(vesko_env, vesko_env_destroy)
VESKO_PLAIN_RECORD(vesko_expr)
VESKO_PLAIN_RECORD(vesko_vector_expr)
VESKO_OWNING_RECORD(vesko_action, vesko_action_destroy)
VESKO_OWNING_RECORD(vesko_type, vesko_type_destroy)
VESKO_OWNING_RECORD(vesko_problem, vesko_problem_destroy)
VESKO_OWNING_RECORD(vesko_fluent, vesko_fluent_destroy)
VESKO_OWNING_RECORD(vesko_constant, vesko_constant_destroy)
VESKO_OWNING_RECORD(vesko_function_value, vesko_function_value_destroy)
VESKO_OWNING_RECORD(vesko_param, vesko_parameter_destroy)
VESKO_OWNING_RECORD(vesko_instance, vesko_instance_destroy)
VESKO_OWNING_RECORD(vesko_simulated_effect, vesko_simulated_effect_destroy)
VESKO_PLAIN_RECORD(vesko_interpretation)
VESKO_OWNING_RECORD(vesko_ttplan, vesko_ttplan_destroy)
VESKO_OWNING_RECORD(vesko_ttplan_step, vesko_ttplan_step_destroy)
VESKO_OWNING_RECORD(vesko_potplan, vesko_potplan_destroy)
VESKO_OWNING_RECORD(vesko_simulator, vesko_simulator_destroy)
VESKO_OWNING_RECORD(vesko_state, vesko_state_destroy)
VESKO_PLAIN_RECORD(vesko_classical_state)
VESKO_OWNING_RECORD(vesko_potplan_step, vesko_potplan_step_destroy)
VESKO_OWNING_RECORD(vesko_action_iter, vesko_action_iter_destroy)
VESKO_OWNING_RECORD(vesko_fluent_iter, vesko_fluent_iter_destroy)
VESKO_OWNING_RECORD(vesko_constant_iter, vesko_constant_iter_destroy)
VESKO_OWNING_RECORD(vesko_param_iter, vesko_param_iter_destroy)
VESKO_OWNING_RECORD(vesko_instance_iter, vesko_instance_iter_destroy)
VESKO_OWNING_RECORD(vesko_expr_iter, vesko_expr_iter_destroy)
VESKO_OWNING_RECORD(vesko_ttplan_step_iter, vesko_ttplan_step_iter_destroy)
VESKO_OWNING_RECORD(vesko_potplan_step_iter, vesko_potplan_step_iter_destroy)
