/*
 * Builds an error's text in a stream that can grow until the throw, and renders it when what() is
 * called.
 */
#include "planner/model/errors.h"

#include <stdexcept>

namespace vesko {

VeskoError::VeskoError(const std::string& kind, const std::string& message)
    : kind_(kind) {
  stream_ << kind << ": " << message;
}

VeskoError::VeskoError(const VeskoError& other)
    : std::exception(other), kind_(other.kind_) {
  // A string stream cannot be copied, so the source's text is written into a fresh one.
  stream_ << other.stream_.str();
}

VeskoError::~VeskoError() = default;

const char* VeskoError::what() const noexcept {
  try {
    text_ = stream_.str();
  } catch (...) {
    // Out of memory: the last text stays.
  }
  return text_.c_str();
}

std::string string_from_c(const char* text) {
  if (text == nullptr)
    throw std::logic_error("basic_string::_M_construct null not valid");
  return std::string(text);
}

}  // namespace vesko
