#pragma once

#include <cstdlib>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>

namespace drvk {

// Base of every error raised inside the engine. The message is collected in
// a stream, so a thrower can append values after construction:
//
//   TermManager::error err("bad argument ");
//   err << t;
//   throw err;
//
// Components derive a nested `error` class from it; the C interface catches
// Exception at its boundary and keeps what().
class Exception : public std::exception {
 public:
  // `raise_assertion` calls dump_msg_and_raise_assertion() once the message
  // is written; every engine site passes true.
  Exception(const std::string& msg, bool raise_assertion);
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);
  ~Exception() override;

  // The text written so far. The reference stays valid until the next call.
  const std::string& get_msg() const;

  // get_msg() as characters; never throws (empty text when it cannot build
  // the message).
  const char* what() const noexcept override;

  // Hook for debugging builds; does nothing.
  void dump_msg_and_raise_assertion();

  // The message stream; values written to it become part of the message.
  std::ostream& msg_stream() { return stream_; }

 private:
  std::ostringstream stream_;
  mutable std::string cached_;
};

// Appends a value to the message of any engine error, keeping its class so
// that the chain ends in the thrower's own type.
template <class E, class T>
requires std::is_base_of_v<Exception, E> E& operator<<(E& e, const T& value) {
  e.msg_stream() << value;
  return e;
}

// Raw array allocation that never returns null: a zero-byte request is made
// as one byte and failure throws std::bad_alloc. Release with std::free.
template <class T>
T* xmalloc(std::size_t n) {
  std::size_t bytes = n * sizeof(T);
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

// Resizes `p` like std::realloc; on failure throws std::bad_alloc and `p`
// stays valid and owned by the caller.
template <class T>
T* xrealloc(T* p, std::size_t n) {
  std::size_t bytes = n * sizeof(T);
  void* q = std::realloc(p, bytes == 0 ? 1 : bytes);
  if (q == nullptr) throw std::bad_alloc();
  return static_cast<T*>(q);
}

}  // namespace drvk
