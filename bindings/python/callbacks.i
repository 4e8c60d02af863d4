// Host callables as custom heuristics and simulated effects. The C API
// calls PythonHeuristic or PythonCallBack with the callable as its user
// data; they hand the host proxies of the records lent for the call, which
// point at nothing once the call-back returns.
//
// A callable that raises (or, as a heuristic, returns no number) does not
// stop the planner: its first exception is kept and raised when the module
// call that ran it returns, and the host is not called again until then.
// The last error text that module calls inside the callable leave behind is
// cleared, so that it is not taken for a failure of the outer call.

%{
// Calls the host callable with `args`, a new tuple, and releases the tuple.
// The result is NULL when the host was not called or raised.
static PyObject* vesko_py_call_host(void* callable, PyObject* args) {
  if (!args) return NULL;
  PyObject* result = PyObject_Call((PyObject*)callable, args, NULL);
  Py_DECREF(args);
  return result;
}

// Starts a call-back: its records, copied into its frame, are lent.
static void vesko_py_lend(void** records, int count) {
  vesko_py_lent_records.insert(vesko_py_lent_records.end(), records,
                               records + count);
}

// Ends a call-back: the lent proxies stop pointing at the frame's records,
// a host exception is kept and the callable's last error text is cleared.
static void vesko_py_end_call_back(PyObject** proxies, void** records,
                                   int count) {
  if (PyErr_Occurred()) vesko_py_keep_error();
  for (int k = 0; k < count; ++k) {
    vesko_py_forget(proxies[k], records[k]);
    Py_XDECREF(proxies[k]);
  }
  vesko_py_lent_records.resize(vesko_py_lent_records.size() - count);
  vesko_reset_error_message();
}

static double PythonHeuristic(vesko_classical_state s, vesko_interpretation i,
                              void* clientdata) {
  if (vesko_py_has_kept_error()) return -1.0;
  vesko_classical_state state = s;
  vesko_interpretation interpretation = i;
  PyObject* proxies[2] = {
      SWIG_NewPointerObj(&state, SWIGTYPE_p_vesko_classical_state, 0),
      SWIG_NewPointerObj(&interpretation, SWIGTYPE_p_vesko_interpretation, 0)};
  void* records[2] = {&state, &interpretation};
  vesko_py_lend(records, 2);
  PyObject* result = NULL;
  if (proxies[0] && proxies[1])
    result = vesko_py_call_host(
        clientdata, Py_BuildValue("(O, O)", proxies[0], proxies[1]));
  double value = -1.0;
  if (result) {
    value = PyFloat_AsDouble(result);
    Py_DECREF(result);
    if (PyErr_Occurred()) value = -1.0;
  }
  vesko_py_end_call_back(proxies, records, 2);
  return value;
}

static void PythonCallBack(vesko_classical_state s, vesko_interpretation i,
                           vesko_vector_expr p, vesko_vector_expr v,
                           void* clientdata) {
  if (vesko_py_has_kept_error()) return;
  vesko_classical_state state = s;
  vesko_interpretation interpretation = i;
  vesko_vector_expr arguments = p;
  vesko_vector_expr values = v;
  PyObject* proxies[4] = {
      SWIG_NewPointerObj(&state, SWIGTYPE_p_vesko_classical_state, 0),
      SWIG_NewPointerObj(&interpretation, SWIGTYPE_p_vesko_interpretation, 0),
      SWIG_NewPointerObj(&arguments, SWIGTYPE_p_vesko_vector_expr, 0),
      SWIG_NewPointerObj(&values, SWIGTYPE_p_vesko_vector_expr, 0)};
  void* records[4] = {&state, &interpretation, &arguments, &values};
  vesko_py_lend(records, 4);
  if (proxies[0] && proxies[1] && proxies[2] && proxies[3]) {
    PyObject* result = vesko_py_call_host(
        clientdata, Py_BuildValue("(O, O, O, O)", proxies[0], proxies[1],
                                  proxies[2], proxies[3]));
    Py_XDECREF(result);
  }
  vesko_py_end_call_back(proxies, records, 4);
}

static vesko_ttplan py_vesko_do_ftp_planning_with_custom_heuristic(
    vesko_problem problem, PyObject* pyfunc) {
  return vesko_do_ftp_planning_with_custom_heuristic(problem, PythonHeuristic,
                                                     pyfunc);
}

static vesko_potplan py_vesko_do_tsimple_planning_with_custom_heuristic(
    vesko_problem problem, PyObject* pyfunc) {
  return vesko_do_tsimple_planning_with_custom_heuristic(
      problem, PythonHeuristic, pyfunc);
}

// The effect may outlive every handle of the host and the C API says not
// when its last holder goes, so the callable is kept for the process.
static vesko_simulated_effect py_vesko_simulated_effect_new(vesko_expr timing,
                                                            vesko_expr* fluents,
                                                            int length,
                                                            PyObject* pyfunc) {
  vesko_simulated_effect effect =
      vesko_simulated_effect_new(timing, fluents, length, PythonCallBack, pyfunc);
  if (!vesko_get_last_error_message()) Py_INCREF(pyfunc);
  return effect;
}
%}

vesko_simulated_effect py_vesko_simulated_effect_new(vesko_expr timing,
                                                     vesko_expr* fluents,
                                                     int length,
                                                     PyObject* pyfunc);
vesko_ttplan py_vesko_do_ftp_planning_with_custom_heuristic(
    vesko_problem problem, PyObject* pyfunc);
vesko_potplan py_vesko_do_tsimple_planning_with_custom_heuristic(
    vesko_problem problem, PyObject* pyfunc);
