// Conversions beyond the generator's own: owned texts, record sequences,
// string lists, counts checked against what was given, out-parameters, the
// simulator's state vector and the arguments with defaults.

// A char* result is the caller's: strict UTF-8, always released. A
// const char* result stays with the planner and keeps the default
// conversion (undecodable bytes become surrogate escapes).
%typemap(out) char* {
  $result = vesko_py_owned_text($1);
  if (!$result) SWIG_fail;
}

// Every text argument is read by the C function (a name, a path, an option
// value, a number's text): None is refused before the call.
%typemap(check) const char* {
  if (!$1) {
    SWIG_exception_fail(SWIG_TypeError,
                        "in method '$symname', argument $argnum ($1_name) "
                        "of type 'char const *' may not be None");
  }
}

// A host sequence of proxies of one record type, copied into a record array
// that lives for the call.
%define VESKO_SEQUENCE(RECORD, NAME)
%typemap(in) RECORD* NAME {
  $1 = (RECORD*)vesko_py_records(
      $input, $descriptor(RECORD*),
      "Invalid type for argument, " #RECORD " object expected");
  if (!$1) SWIG_fail;
}
%typemap(freearg) RECORD* NAME { vesko_py_records_free($1); }
%enddef

VESKO_SEQUENCE(vesko_action, actions)
VESKO_SEQUENCE(vesko_fluent, fluents)
VESKO_SEQUENCE(vesko_constant, constants)
VESKO_SEQUENCE(vesko_instance, instances)
VESKO_SEQUENCE(vesko_type, types)
VESKO_SEQUENCE(vesko_expr, expressions)
VESKO_SEQUENCE(vesko_expr, args)
VESKO_SEQUENCE(vesko_expr, fluents)
VESKO_SEQUENCE(vesko_expr, params)
VESKO_SEQUENCE(vesko_param, params)
VESKO_SEQUENCE(vesko_simulated_effect, effects)

// The values of a constant field: one function-value record, or None.
%typemap(in) vesko_function_value* values (void* argp = 0) {
  if (!SWIG_IsOK(SWIG_ConvertPtr($input, &argp, $1_descriptor, 0))) {
    SWIG_exception_fail(SWIG_TypeError,
                        "in method '$symname', argument $argnum of type "
                        "'vesko_function_value []'");
  }
  $1 = (vesko_function_value*)argp;
}

// A host list of str as a null-terminated array of UTF-8 texts.
%typemap(in) const char** (PyObject* keep = NULL) {
  $1 = ($1_ltype)vesko_py_strings($input, &keep);
  if (!$1) SWIG_fail;
}
%typemap(freearg) const char** {
  free((void*)$1);
  Py_XDECREF(keep$argnum);
}

// Each count that follows an array may not exceed what the array holds.
%define VESKO_COUNTED(ARRAY, COUNT)
%typemap(check) (ARRAY, COUNT) {
  if (!vesko_py_count_fits($2, vesko_py_records_length($1), "$symname",
                           $argnum + 1))
    SWIG_fail;
}
%enddef

VESKO_COUNTED(vesko_action* actions, int action_count)
VESKO_COUNTED(vesko_fluent* fluents, int fluent_count)
VESKO_COUNTED(vesko_constant* constants, int constant_count)
VESKO_COUNTED(vesko_instance* instances, int instance_count)
VESKO_COUNTED(vesko_type* types, int type_count)
VESKO_COUNTED(vesko_expr* expressions, int expression_count)
VESKO_COUNTED(vesko_expr* args, int arg_count)
VESKO_COUNTED(vesko_expr* args, unsigned int arg_count)
VESKO_COUNTED(vesko_expr* fluents, int fluent_count)
VESKO_COUNTED(vesko_expr* fluents, int length)
VESKO_COUNTED(vesko_expr* params, unsigned int param_count)
VESKO_COUNTED(vesko_param* params, int param_count)
VESKO_COUNTED(vesko_simulated_effect* effects, int effect_count)

%define VESKO_COUNTED_STRINGS(ARRAY, COUNT)
%typemap(check) (ARRAY, COUNT) {
  if (!vesko_py_count_fits($2, vesko_py_strings_length((const char**)$1), "$symname",
                           $argnum + 1))
    SWIG_fail;
}
%enddef

VESKO_COUNTED_STRINGS(const char** path, int path_count)
VESKO_COUNTED_STRINGS(const char** values, int count)

// A constant field reads `count` instances and as many value records, of
// which the host gives at most one.
%typemap(check) (vesko_instance* instances, vesko_function_value* values,
                 int count) {
  if (!vesko_py_count_fits($3, vesko_py_records_length($1), "$symname",
                           $argnum + 2) ||
      !vesko_py_count_fits($3, $2 ? 1 : 0, "$symname", $argnum + 2))
    SWIG_fail;
}

// The argument sequence of a fluent or constant reference may be left out.
%typemap(default) (vesko_expr* args, unsigned int arg_count) {
  $1 = NULL;
  $2 = 0;
}

// Out-parameters: the host receives [status, value...].
%typemap(in, numinputs=0) long int* (long int out = 0) { $1 = &out; }
%typemap(argout) long int* {
  PyObject* value = PyLong_FromLong(*$1);
  if (!value) SWIG_fail;
  $result = SWIG_Python_AppendOutput($result, value);
}

// The state vector: exactly `count` host floats, never more than the
// simulator's state holds. The array was made with new[].
%typemap(out) float* vesko_get_state_values {
  int size = vesko_get_state_size(arg1);
  if (!vesko_py_count_fits((long long)arg3, size > 0 ? (size_t)size : 0,
                           "$symname", 3) ||
      (!$1 && arg3 > 0)) {
    delete[] $1;
    SWIG_fail;
  }
  $result = PyList_New((Py_ssize_t)arg3);
  for (size_t k = 0; $result && k < arg3; ++k) {
    PyObject* value = PyFloat_FromDouble($1[k]);
    if (!value) Py_CLEAR($result);
    else PyList_SET_ITEM($result, k, value);
  }
  delete[] $1;
  if (!$result) SWIG_fail;
}

// Call-back pointers: the C API calls them, so null is refused.
%typemap(check) double (*heuristic)(vesko_classical_state, vesko_interpretation,
                                    void*),
                void (*function)(vesko_classical_state, vesko_interpretation,
                                 vesko_vector_expr, vesko_vector_expr, void*) {
  if (!$1) {
    SWIG_exception_fail(SWIG_ValueError,
                        "invalid null call-back in method '$symname', "
                        "argument $argnum");
  }
}

// Arguments with defaults.
%typemap(default) int ground_fluents "$1 = 0;"
%typemap(default) int prune_actions "$1 = 1;"
%typemap(default) int fluents, int running_actions, int is_applicable,
                  int was_applied, int will_be_applicable, int constants,
                  int goals, int temporal_network "$1 = 1;"
%typemap(default) int heuristic, int makespan, int cache_capacity "$1 = 0;"
