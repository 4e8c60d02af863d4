#pragma once

#include <cstdint>

namespace vesko {

// The combining step of every model hash: folds `x` into the running hash
// `h`, in unsigned 64-bit arithmetic with wrap-around.
inline std::uint64_t hash_combine(std::uint64_t h, std::uint64_t x) {
  return h ^ (x + 0x9e3779b9 + (h << 6) + (h >> 2));
}

}  // namespace vesko
