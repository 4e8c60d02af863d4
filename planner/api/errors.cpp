// Group 1 of the C interface: the process-wide last error and the version.

#include "planner/api/errors.h"

#include <cstdlib>
#include <cstring>

#include "planner/model/version.h"
#include "vesko/api/vesko"

namespace {

// A strdup copy, or null when no failure is stored.
char* last_error_message = nullptr;

}  // namespace

void vesko_set_last_error_message(const char* text) {
  // Copy before freeing: the text may be the stored one.
  char* copy = strdup(text != nullptr ? text : "");
  std::free(last_error_message);
  last_error_message = copy;
}

extern "C" {

const char* vesko_get_last_error_message(void) { return last_error_message; }

const char* vesko_get_version(void) { return vesko::vesko_version_string(); }

void vesko_reset_error_message(void) {
  std::free(last_error_message);
  last_error_message = nullptr;
}

}  // extern "C"
