/*
 * Supplies the program's name, version, authors and license as strings built from constants and
 * compiler macros.
 */
#include "engine/utils/version.h"

#include <gmp.h>

#include <sstream>

namespace drvk {

namespace {

const char kRelease[] = "5.0.0 (dev)";

}  // namespace

std::string program_name() { return "Dravik5"; }

std::string program_version() {
  std::ostringstream os;
  // Date and time are those of compiling this source file, not of linking the program. The GMP
  // numbers come from the header used then and need not match a shared library loaded at run time.
  os << program_name() << " version " << kRelease << " (" << __DATE__ << " "
     << __TIME__ << ", gmp " << __GNU_MP_VERSION << "."
     << __GNU_MP_VERSION_MINOR << "." << __GNU_MP_VERSION_PATCHLEVEL << ", gcc "
     << __GNUC__ << "." << __GNUC_MINOR__ << "." << __GNUC_PATCHLEVEL__
     << ", 64-bit)";
  return os.str();
}

std::string program_authors() { return "The Dravik developers"; }

std::string program_license() {
  return "Copyright (c) the Dravik developers.\n"
         "This program is distributed in the hope that it will be useful,\n"
         "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
         "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n";
}

}  // namespace drvk
