// Group 1 of the C interface: the process-wide last error and the version.

#include "planner/api/errors.h"

#include <optional>
#include <string>

#include "planner/model/version.h"
#include "vesko/api/vesko"

namespace vesko::api {
namespace {

std::optional<std::string>& last_error() {
  static std::optional<std::string> text;
  return text;
}

}  // namespace

void set_last_error(std::string_view text) { last_error().emplace(text); }

}  // namespace vesko::api

extern "C" {

const char* vesko_get_last_error_message(void) {
  const auto& text = vesko::api::last_error();
  return text ? text->c_str() : nullptr;
}

const char* vesko_get_version(void) { return vesko::vesko_version_string(); }

void vesko_reset_error_message(void) { vesko::api::last_error().reset(); }

}  // extern "C"
