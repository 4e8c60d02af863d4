/* The engine as one shared library, for the C programs that the C call
   tracer writes: they compile against the header and link with it. */
#include "engine/api/sorvane"
