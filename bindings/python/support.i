// Helpers that the generated wrappers share: the error check of the call
// pattern, the host exception kept from a failed call-back, and the arrays
// made from host sequences.

%{
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

// Runtime entry that wraps a function as an instance method; listed at the
// head of the method table by the build.
SWIGINTERN PyObject* SWIG_PyInstanceMethod_New(PyObject* SWIGUNUSEDPARM(self),
                                               PyObject* func) {
  return PyInstanceMethod_New(func);
}

// The first host exception raised inside a call-back, kept until the module
// call that ran the call-back returns. While one is kept, the call-backs
// answer without calling the host again.
static PyObject* vesko_py_kept_type = NULL;
static PyObject* vesko_py_kept_value = NULL;
static PyObject* vesko_py_kept_traceback = NULL;

// Takes the pending host exception: kept when it is the first, else dropped.
static void vesko_py_keep_error(void) {
  if (vesko_py_kept_type) {
    PyErr_Clear();
    return;
  }
  PyErr_Fetch(&vesko_py_kept_type, &vesko_py_kept_value,
              &vesko_py_kept_traceback);
}

static bool vesko_py_has_kept_error(void) { return vesko_py_kept_type != NULL; }

// Raises the planner's stored error text as the host package's VeskoError.
// Returns false when no text is stored.
static bool vesko_py_raise_stored_error(void) {
  const char* text = vesko_get_last_error_message();
  if (!text) return false;
  PyObject* package = PyImport_ImportModule("pyvesko");
  PyObject* error_class = NULL;
  if (package) {
    error_class = PyDict_GetItemString(PyModule_GetDict(package), "VeskoError");
    Py_DECREF(package);
  }
  if (!error_class) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_RuntimeError,
                      "the package pyvesko defines no VeskoError");
    return true;
  }
  // A text that is not valid UTF-8 (a file name, say) keeps its readable part.
  PyObject* message = PyUnicode_DecodeUTF8(text, strlen(text), "replace");
  if (message) {
    PyErr_SetObject(error_class, message);
    Py_DECREF(message);
  }
  return true;
}

// The error check after a wrapper's C call: a host exception kept from a
// call-back wins over a stored text. Returns true with the exception set.
static bool vesko_py_call_failed(void) {
  if (vesko_py_kept_type) {
    PyErr_Restore(vesko_py_kept_type, vesko_py_kept_value,
                  vesko_py_kept_traceback);
    vesko_py_kept_type = vesko_py_kept_value = vesko_py_kept_traceback = NULL;
    return true;
  }
  return vesko_py_raise_stored_error();
}

// Releases a result that is not handed to the host because a call-back
// failed during the call.
template <class T>
static void vesko_py_discard(T) {}
static void vesko_py_discard(char* text) { free(text); }
static void vesko_py_discard(float* values) { delete[] values; }
#define VESKO_PY_DISCARD(record, destroy) \
  static void vesko_py_discard(record r) { \
    if (r.repr) destroy(r);                \
  }
VESKO_PY_DISCARD(vesko_env, vesko_env_destroy)
VESKO_PY_DISCARD(vesko_action, vesko_action_destroy)
VESKO_PY_DISCARD(vesko_type, vesko_type_destroy)
VESKO_PY_DISCARD(vesko_problem, vesko_problem_destroy)
VESKO_PY_DISCARD(vesko_fluent, vesko_fluent_destroy)
VESKO_PY_DISCARD(vesko_constant, vesko_constant_destroy)
VESKO_PY_DISCARD(vesko_function_value, vesko_function_value_destroy)
VESKO_PY_DISCARD(vesko_param, vesko_parameter_destroy)
VESKO_PY_DISCARD(vesko_instance, vesko_instance_destroy)
VESKO_PY_DISCARD(vesko_simulated_effect, vesko_simulated_effect_destroy)
VESKO_PY_DISCARD(vesko_ttplan, vesko_ttplan_destroy)
VESKO_PY_DISCARD(vesko_ttplan_step, vesko_ttplan_step_destroy)
VESKO_PY_DISCARD(vesko_potplan, vesko_potplan_destroy)
VESKO_PY_DISCARD(vesko_simulator, vesko_simulator_destroy)
VESKO_PY_DISCARD(vesko_state, vesko_state_destroy)
VESKO_PY_DISCARD(vesko_potplan_step, vesko_potplan_step_destroy)
VESKO_PY_DISCARD(vesko_action_iter, vesko_action_iter_destroy)
VESKO_PY_DISCARD(vesko_fluent_iter, vesko_fluent_iter_destroy)
VESKO_PY_DISCARD(vesko_constant_iter, vesko_constant_iter_destroy)
VESKO_PY_DISCARD(vesko_param_iter, vesko_param_iter_destroy)
VESKO_PY_DISCARD(vesko_instance_iter, vesko_instance_iter_destroy)
VESKO_PY_DISCARD(vesko_expr_iter, vesko_expr_iter_destroy)
VESKO_PY_DISCARD(vesko_ttplan_step_iter, vesko_ttplan_step_iter_destroy)
VESKO_PY_DISCARD(vesko_potplan_step_iter, vesko_potplan_step_iter_destroy)
#undef VESKO_PY_DISCARD

// The records lent to the call-backs now running, which live in their
// frames: deleting a proxy of one releases nothing.
static std::vector<void*> vesko_py_lent_records;

static bool vesko_py_is_lent(void* record) {
  for (void* lent : vesko_py_lent_records)
    if (lent == record) return true;
  return false;
}

// Makes every proxy object of `obj` that points at `record` point at
// nothing, so that a later use finds a null reference instead of freed or
// lent memory.
static void vesko_py_forget(PyObject* obj, void* record) {
  if (!record || !obj) return;
  for (SwigPyObject* proxy = SWIG_Python_GetSwigThis(obj); proxy;
       proxy = (SwigPyObject*)proxy->next) {
    if (proxy->ptr == record) proxy->ptr = NULL;
  }
}

// An owned text result: decoded strictly as UTF-8 and released either way.
// NULL with the host exception set when the text is not valid UTF-8.
static PyObject* vesko_py_owned_text(char* text) {
  if (!text) {
    Py_INCREF(Py_None);
    return Py_None;
  }
  PyObject* result = PyUnicode_DecodeUTF8(text, strlen(text), NULL);
  free(text);
  return result;
}

// A record array made from a host sequence of proxies of one record type.
// The block's head keeps the number of records, so that the count passed
// beside the array can be checked against it. Every record holds one
// pointer.
static void* vesko_py_records(PyObject* seq, swig_type_info* type,
                              const char* wrong_element) {
  if (!PySequence_Check(seq)) {
    PyErr_SetString(PyExc_TypeError, "Sequence object required");
    return NULL;
  }
  Py_ssize_t length = PySequence_Size(seq);
  if (length < 0) return NULL;
  if (length > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError, "sequence too long");
    return NULL;
  }
  size_t* head = (size_t*)malloc(sizeof(size_t) + length * sizeof(void*));
  if (!head) {
    PyErr_NoMemory();
    return NULL;
  }
  head[0] = (size_t)length;
  void** records = (void**)(head + 1);
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyObject* item = PySequence_GetItem(seq, i);
    if (!item) {
      free(head);
      return NULL;
    }
    void* record = NULL;
    int res = SWIG_ConvertPtr(item, &record, type, 0);
    Py_DECREF(item);
    // None and a deleted proxy hold no record to copy.
    if (!SWIG_IsOK(res) || !record) {
      free(head);
      PyErr_SetString(PyExc_TypeError, wrong_element);
      return NULL;
    }
    records[i] = *(void**)record;
  }
  return records;
}

static size_t vesko_py_records_length(const void* records) {
  return records ? ((const size_t*)records)[-1] : 0;
}

static void vesko_py_records_free(void* records) {
  if (records) free((size_t*)records - 1);
}

// A null-terminated array of the UTF-8 texts of a host list of str. The
// texts live in the bytes objects of `*keep`, a new tuple.
static const char** vesko_py_strings(PyObject* list, PyObject** keep) {
  if (!PyList_Check(list)) {
    PyErr_SetString(PyExc_TypeError, "not a list");
    return NULL;
  }
  Py_ssize_t length = PyList_Size(list);
  if (length > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError, "list too long");
    return NULL;
  }
  const char** texts = (const char**)malloc((length + 1) * sizeof(char*));
  PyObject* bytes = PyTuple_New(length);
  if (!texts || !bytes) {
    free(texts);
    Py_XDECREF(bytes);
    if (!PyErr_Occurred()) PyErr_NoMemory();
    return NULL;
  }
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    PyObject* encoded =
        PyUnicode_Check(item) ? PyUnicode_AsUTF8String(item) : NULL;
    if (!encoded) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_TypeError, "list must contain strings");
      free(texts);
      Py_DECREF(bytes);
      return NULL;
    }
    PyTuple_SET_ITEM(bytes, i, encoded);
    texts[i] = PyBytes_AS_STRING(encoded);
  }
  texts[length] = NULL;
  *keep = bytes;
  return texts;
}

static size_t vesko_py_strings_length(const char** texts) {
  size_t length = 0;
  if (texts)
    while (texts[length]) ++length;
  return length;
}

// Refuses a count that would make the C function read past the `length`
// elements the host gave. A count below 1 reads nothing.
static bool vesko_py_count_fits(long long count, size_t length,
                                const char* method, int argnum) {
  if (count <= 0 || (unsigned long long)count <= length) return true;
  PyErr_Format(PyExc_ValueError,
               "in method '%s', argument %d: the count %lld is larger than "
               "the %zu elements given",
               method, argnum, count, length);
  return false;
}
%}
