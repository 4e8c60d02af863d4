/*
 * Packs search states into fixed-width bit records and turns them back into states. Packing first
 * numbers each slot's value, which may widen every record, then takes a free or new record and
 * writes the numbers into it. Unpacking looks the numbers up in the same per-slot value lists.
 * Those lists only grow, so a number once given keeps its meaning.
 */
#include "planner/search/state_codes.h"

#include <algorithm>

namespace vesko {

namespace {

// Slots with more values than this find them through a hash index.
constexpr std::size_t kScanned = 16;

// Rounds up to whole words: 100 slots of 2 bits need 200 bits, hence 4 words. The minimum of one
// keeps the divisions by the record size valid for a store without slots.
std::size_t words_for(std::size_t slots, unsigned width) {
  return std::max<std::size_t>(1, (slots * width + 63) / 64);
}

}  // namespace

StateCodes::StateCodes(std::size_t slots)
    : slots_(slots),
      words_(words_for(slots, 1)),
      values_(slots),
      first_two_(2 * slots, nullptr),
      index_(slots),
      codes_(slots),
      unpacked_(slots) {}

std::uint32_t StateCodes::number_slow(std::size_t i, Node* v) {
  std::vector<Node*>& values = values_[i];
  std::uint32_t code;
  if (values.size() <= kScanned) {
    auto it = std::find(values.begin(), values.end(), v);
    if (it != values.end()) return static_cast<std::uint32_t>(it - values.begin());
    code = static_cast<std::uint32_t>(values.size());
    values.push_back(v);
    if (code < 2) first_two_[2 * i + code] = v;
    // The 17th value files all 17 in the index at once; from then on the size test sends every
    // look-up to the index.
    if (values.size() > kScanned)
      for (std::uint32_t k = 0; k < values.size(); ++k)
        index_[i].emplace(values[k], k);
  } else {
    // A new value's number is the list's size before the push, so list and index agree on it.
    auto [it, fresh] =
        index_[i].try_emplace(v, static_cast<std::uint32_t>(values.size()));
    if (!fresh) return it->second;
    code = it->second;
    values.push_back(v);
  }
  while (code > mask_) widen();
  return code;
}

// Widths stay powers of two, so no field straddles two words. A slot's fifth value has number 4,
// which exceeds the 2-bit mask 3 and takes the width to 4. Released records are converted too, so
// record numbers still match their positions.
void StateCodes::widen() {
  const unsigned old_width = width_;
  const std::uint64_t old_mask = mask_;
  const std::size_t old_words = words_;
  const std::size_t records = data_.size() / old_words;
  width_ *= 2;
  mask_ = width_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width_) - 1;
  words_ = words_for(slots_, width_);
  std::vector<std::uint64_t> data(records * words_, 0);
  for (std::size_t r = 0; r < records; ++r) {
    const std::uint64_t* from = data_.data() + r * old_words;
    std::uint64_t* to = data.data() + r * words_;
    for (std::size_t i = 0; i < slots_; ++i) {
      const std::size_t bit = i * old_width;
      put(to, i,
          static_cast<std::uint32_t>((from[bit / 64] >> (bit % 64)) & old_mask));
    }
  }
  data_.swap(data);
}

std::uint32_t StateCodes::pack(const SearchState& s) {
  // Numbering first: it may widen the records.
  for (std::size_t i = 0; i < slots_; ++i) codes_[i] = number(i, s.value(i));
  const std::uint32_t r = allocate();
  std::uint64_t* rec = record(r);
  for (std::size_t i = 0; i < slots_; ++i) put(rec, i, codes_[i]);
  return r;
}

template <class Value>
std::uint32_t StateCodes::pack_from(std::uint32_t from,
                                    const std::vector<unsigned long>& changed,
                                    Value value) {
  if (codes_.size() < changed.size()) codes_.resize(changed.size());
  for (std::size_t k = 0; k < changed.size(); ++k)
    codes_[k] = number(changed[k], value(k));
  // Allocating may move the record storage, so both pointers are taken only afterwards. The parent
  // must not have been released, or this call could hand out and zero that very record.
  const std::uint32_t r = allocate();
  std::uint64_t* rec = record(r);
  const std::uint64_t* parent = record(from);
  for (std::size_t k = 0; k < words_; ++k) rec[k] = parent[k];
  for (std::size_t k = 0; k < changed.size(); ++k)
    put(rec, changed[k], codes_[k]);
  return r;
}

std::uint32_t StateCodes::pack_changed(
    std::uint32_t from, const SearchState& s,
    const std::vector<unsigned long>& changed) {
  return pack_from(from, changed,
                   [&](std::size_t k) { return s.value(changed[k]); });
}

std::uint32_t StateCodes::pack_changed(
    std::uint32_t from, const std::vector<unsigned long>& changed,
    const std::vector<Node*>& values) {
  return pack_from(from, changed, [&](std::size_t k) { return values[k]; });
}

void StateCodes::unpack(std::uint32_t r, SearchState& s) {
  const std::uint64_t* rec = record(r);
  if (width_ == 1) {
    // A one-bit field is its own offset into the slot's pair, which avoids following a separate
    // list for each slot.
    for (std::size_t i = 0; i < slots_; ++i)
      unpacked_[i] = first_two_[2 * i + ((rec[i / 64] >> (i % 64)) & 1)];
  } else {
    for (std::size_t i = 0; i < slots_; ++i)
      unpacked_[i] = values_[i][get(rec, i)];
  }
  s.assign_values(unpacked_.data(), slots_);
}

}  // namespace vesko
