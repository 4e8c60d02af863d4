// Interface of the extension module _pyvesko over the planner's C API.
%module(package="pyvesko") pyvesko

%{
#include "vesko/api/vesko"
%}

// The last-error functions are used only by the call pattern below.
%ignore vesko_get_last_error_message;
%ignore vesko_reset_error_message;

// Every wrapper clears the last error, makes its one call and raises the
// host package's VeskoError when the call stored a text.
%exception {
  vesko_reset_error_message();
  $action
  {
    const char* vesko_error = vesko_get_last_error_message();
    if (vesko_error) {
      PyObject* package = PyImport_ImportModule("pyvesko");
      PyObject* error_class = NULL;
      if (package) {
        error_class = PyDict_GetItemString(PyModule_GetDict(package), "VeskoError");
        Py_DECREF(package);
      }
      if (error_class)
        PyErr_SetString(error_class, vesko_error);
      else if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, vesko_error);
      SWIG_fail;
    }
  }
}

%include "vesko/api/vesko"
