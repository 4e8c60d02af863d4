/*
 * Keeps an error's text in a string stream that stays writable after construction. Since copies
 * rebuild their stream from get_msg(), text appended before a copy or a throw by value is kept in
 * it.
 */
#include "engine/utils/exception.h"

namespace drvk {

Exception::Exception(const std::string& msg, bool raise_assertion)
    : stream_(std::ios_base::out) {
  stream_ << msg;
  if (raise_assertion) dump_msg_and_raise_assertion();
}

Exception::Exception(const Exception& other)
    : std::exception(other), stream_(std::ios_base::out) {
  stream_ << other.get_msg();
}

Exception& Exception::operator=(const Exception& other) {
  if (this == &other) return *this;
  std::exception::operator=(other);
  stream_.str(std::string());
  // str() replaces only the text; clear() drops the stream's error bits, which would make the next
  // write fail.
  stream_.clear();
  stream_ << other.get_msg();
  return *this;
}

Exception::~Exception() = default;

const std::string& Exception::get_msg() const {
  cached_ = stream_.str();
  return cached_;
}

const char* Exception::what() const noexcept {
  try {
    return get_msg().c_str();
  } catch (...) {
    return "";
  }
}

void Exception::dump_msg_and_raise_assertion() {}

}  // namespace drvk
