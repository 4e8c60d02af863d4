#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

// Key hashing of the engine's hash tables. Hash values reach the tables
// unchanged (bucket = hash modulo a prime), so every functor here is the
// key's own formula without further mixing. Terms hash by identifier, never
// by address, so term-keyed tables iterate the same way in every run.

namespace drvk {

class Term_;

namespace hsh {

// Key extractor of sets: the element is the key.
template <class T>
struct GetKey_identity {
  const T& operator()(const T& v) const { return v; }
};

// Key extractor of maps: the key is the pair's `first`.
template <class K, class V>
struct GetKey_pair {
  const K& operator()(const std::pair<K, V>& v) const { return v.first; }
};

// The string hash shared by C strings and std::string: h = 5 * h + c over
// the characters up to the first NUL, each taken as a signed byte.
inline std::size_t hash_cstring(const char* s) {
  std::uint64_t h = 0;
  for (; *s != '\0'; ++s) {
    h = 5 * h + static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<signed char>(*s)));
  }
  return h;
}

// Default hash, one definition per key type.
template <class T, class Enable = void>
struct hash;

// Object pointers hash by address.
template <class T>
struct hash<T*, void> {
  std::size_t operator()(T* p) const {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p));
  }
};

// A term hashes by its identifier, the first field of the node.
template <>
struct hash<const Term_*, void> {
  std::size_t operator()(const Term_* t) const {
    return *reinterpret_cast<const std::uint64_t*>(t);
  }
};
template <>
struct hash<Term_*, void> {
  std::size_t operator()(const Term_* t) const {
    return *reinterpret_cast<const std::uint64_t*>(t);
  }
};

template <>
struct hash<const char*, void> {
  std::size_t operator()(const char* s) const { return hash_cstring(s); }
};
template <>
struct hash<char*, void> {
  std::size_t operator()(const char* s) const { return hash_cstring(s); }
};
template <>
struct hash<std::string, void> {
  std::size_t operator()(const std::string& s) const {
    return hash_cstring(s.c_str());
  }
};

// Integers: signed types are sign-extended, unsigned ones zero-extended.
template <class T>
struct hash<T, std::enable_if_t<std::is_integral_v<T>>> {
  std::size_t operator()(T v) const {
    if constexpr (std::is_signed_v<T>) {
      return static_cast<std::size_t>(static_cast<std::int64_t>(v));
    } else {
      return static_cast<std::size_t>(static_cast<std::uint64_t>(v));
    }
  }
};

// Enumerations hash to the enumerator's numeric value.
template <class T>
struct hash<T, std::enable_if_t<std::is_enum_v<T>>> {
  std::size_t operator()(T v) const {
    using U = std::underlying_type_t<T>;
    return hash<U>()(static_cast<U>(v));
  }
};

}  // namespace hsh

// Hash of a record key that carries its own `hash()`.
template <class T>
struct Hasher {
  std::size_t operator()(const T& v) const {
    return static_cast<std::size_t>(v.hash());
  }
};

}  // namespace drvk
