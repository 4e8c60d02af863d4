#pragma once

#include <string>

namespace drvk {

// "Dravik5".
std::string program_name();
// One line: name, release, build date and time, GMP and compiler versions.
std::string program_version();
std::string program_authors();
std::string program_license();

}  // namespace drvk
