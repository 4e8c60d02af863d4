#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace drvk {

// Grows a table indexed by id to cover `id`, to at least twice its size,
// with value-initialised entries. Out of line: the callers' paths are hot.
template <class T>
[[gnu::noinline]] void grow_to_cover(std::vector<T>& v, std::uint64_t id) {
  v.resize(std::max<std::uint64_t>(id + 1, 2 * v.size()), T());
}

// The entry of `v` at `id` in a table indexed by id, grown to cover it.
template <class T>
[[gnu::always_inline]] inline typename std::vector<T>::reference entry_at(
    std::vector<T>& v, std::uint64_t id) {
  if (id >= v.size()) [[unlikely]]
    grow_to_cover(v, id);
  return v[id];
}

}  // namespace drvk
