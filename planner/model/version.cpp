/*
 * Hands out a constexpr array that lives as long as the program.
 */
#include "planner/model/version.h"

namespace vesko {

const char* vesko_version_string() {
  static constexpr char text[] = "Vesko v0.0.1";
  return text;
}

}  // namespace vesko
