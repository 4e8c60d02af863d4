# Mends the generated wrapper where the generator falls short:
# - puts the runtime's instance-method entry at the head of the method table,
#   where the generator no longer emits it;
# - makes <record>_swiginit refuse what it cannot chain (an object that is
#   no proxy, or a proxy already in the chain) instead of crashing.
#   cmake -DWRAPPER=<pyvesko_wrap.cxx> -P postprocess.cmake
file(READ "${WRAPPER}" text)

function(mend old new what)
  string(FIND "${text}" "${new}" done)
  if(NOT done EQUAL -1)
    return()
  endif()
  string(FIND "${text}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${WRAPPER}: cannot find ${what}")
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

set(head "static PyMethodDef SwigMethods[] = {\n")
mend("${head}"
     "${head}\t { \"SWIG_PyInstanceMethod_New\", SWIG_PyInstanceMethod_New, METH_O, NULL},\n"
     "the method table")

mend("      Py_DECREF(SwigPyObject_append((PyObject*) sthis, obj[1]));\n"
     "      /* A proxy already in either chain would close a loop. */
      SwigPyObject *held;
      for (held = sthis; held; held = (SwigPyObject *)held->next)
        if ((PyObject *)held == obj[1]) break;
      if (!held && SwigPyObject_Check(obj[1]))
        for (held = (SwigPyObject *)obj[1]; held; held = (SwigPyObject *)held->next)
          if (held == sthis) break;
      if (held) {
        PyErr_SetString(PyExc_TypeError, \"the proxy is already held\");
        return NULL;
      }
      PyObject *appended = SwigPyObject_append((PyObject*) sthis, obj[1]);
      if (!appended) return NULL;
      Py_DECREF(appended);\n"
     "the chaining in swiginit")

file(WRITE "${WRAPPER}" "${text}")
