# Puts the runtime's instance-method entry at the head of the generated
# method table, where the generator no longer emits it.
#   cmake -DWRAPPER=<pyvesko_wrap.cxx> -P add_runtime_entry.cmake
set(head "static PyMethodDef SwigMethods[] = {\n")
set(entry "\t { \"SWIG_PyInstanceMethod_New\", SWIG_PyInstanceMethod_New, METH_O, NULL},\n")
file(READ "${WRAPPER}" text)
string(FIND "${text}" "${head}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no method table in ${WRAPPER}")
endif()
string(FIND "${text}" "${head}${entry}" done)
if(done EQUAL -1)
  string(REPLACE "${head}" "${head}${entry}" text "${text}")
  file(WRITE "${WRAPPER}" "${text}")
endif()
