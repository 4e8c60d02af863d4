#pragma once

#include <string_view>

namespace vesko::api {

// Stores `text` as the process-wide last error of the C interface.
void set_last_error(std::string_view text);

}  // namespace vesko::api
