#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <iosfwd>
#include <vector>

#include <sys/single_threaded.h>

#include "engine/dpll/lit.h"

namespace drvk::dpll {

inline constexpr std::uint32_t MAX_CLAUSE_SIZE = 16777215;

// Preprocessor states of a clause that carries the extension words.
enum ClauseState : std::uint32_t {
  CLAUSE_ACTIVE = 0,
  CLAUSE_INACTIVE = 1,
  CLAUSE_IGNORED = 2,
  CLAUSE_LOCKED = 3,
  CLAUSE_DROPPED = 4,
};

// A clause: one block of 32-bit words in the clause arena, never moved.
// With n literals:
//   0        bits 0-23 size n, bits 24-31 glue (capped at 255)
//   1..n     the literals; 1 and 2 are the watched ones
//   n+1      bit 0: extension flag (words n+6 and n+7 exist)
//   n+2      bits 0-29 reference count, bit 30 learnt, bit 31 theory
//   n+3      learnt: activity (float); otherwise: signature
//   n+4,n+5  the 64-bit clause id (low word first); ids never wrap
//   n+6      extension: bits 0-29 preprocessor state, bits 30-31 marks
//   n+7      extension: preprocessor tag (activation variable or -1)
class Clause {
 public:
  Clause() = delete;
  Clause(const Clause&) = delete;
  Clause& operator=(const Clause&) = delete;

  std::uint32_t size() const { return w_[0] & MAX_CLAUSE_SIZE; }
  Lit& operator[](std::uint32_t i) { return lits()[i]; }
  Lit operator[](std::uint32_t i) const { return lits()[i]; }
  Lit* begin() { return lits(); }
  Lit* end() { return lits() + size(); }
  const Lit* begin() const { return lits(); }
  const Lit* end() const { return lits() + size(); }

  std::uint32_t glue() const { return w_[0] >> 24; }
  void set_glue(std::uint32_t g) {
    if (g > 255) g = 255;
    w_[0] = (w_[0] & MAX_CLAUSE_SIZE) | (g << 24);
  }

  bool has_extension() const { return (w_[size() + 1] & 1u) != 0; }
  std::int64_t id() const {
    std::uint32_t n = size();
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(w_[n + 5]) << 32) | w_[n + 4]);
  }

  std::uint32_t refcount() const { return w_[size() + 2] & 0x3fffffffu; }
  void retain() { ++w_[size() + 2]; }
  // Drops a reference that is known not to be the last.
  void unretain() { --w_[size() + 2]; }
  bool learnt() const { return (w_[size() + 2] & (1u << 30)) != 0; }
  bool theory() const { return (w_[size() + 2] & (1u << 31)) != 0; }
  void set_learnt(bool b) { set_bit(size() + 2, 30, b); }
  void set_theory(bool b) { set_bit(size() + 2, 31, b); }

  void set_activity(float f) { std::memcpy(&w_[size() + 3], &f, sizeof f); }
  float activity() const {
    float f;
    std::memcpy(&f, &w_[size() + 3], sizeof f);
    return f;
  }
  std::uint32_t signature() const { return w_[size() + 3]; }
  // Sets bit (var mod 32) for each literal whose variable is not `skip`.
  void compute_signature(Var skip);

  ClauseState state() const {
    return static_cast<ClauseState>(w_[size() + 6] & 0x3fffffffu);
  }
  void set_state(ClauseState s) {
    std::uint32_t& w = w_[size() + 6];
    w = (w & 0xc0000000u) | static_cast<std::uint32_t>(s);
  }
  bool queued_mark() const { return (w_[size() + 6] & (1u << 31)) != 0; }
  void set_queued_mark(bool b) { set_bit(size() + 6, 31, b); }
  Var tag() const { return has_extension() ? Var(w_[size() + 7]) : -1; }
  void set_tag(Var t) { w_[size() + 7] = static_cast<std::uint32_t>(t); }

  // Removes the literal at position i, keeping the order of the others and
  // moving the trailer down by one word.
  void remove_lit_at(std::uint32_t i);

 private:
  friend Clause* Clause_new(bool, std::int64_t, const Lit*, std::uint32_t, bool,
                            bool);
  Lit* lits() { return reinterpret_cast<Lit*>(&w_[1]); }
  const Lit* lits() const { return reinterpret_cast<const Lit*>(&w_[1]); }
  void set_bit(std::uint32_t word, int bit, bool b) {
    if (b)
      w_[word] |= (1u << bit);
    else
      w_[word] &= ~(1u << bit);
  }

  std::uint32_t w_[1];
};

// The part of the clause arena's state that taking a small block uses: the
// units reserved and handed out (unit 0 is never handed out) and the heads
// of the free lists of small blocks. Free blocks of fewer than UNITS units
// sit on one list per size, linked through their first word; larger ones in
// a map by size. Changed under the arena's guard, which a process that has
// only ever had one thread does not take.
struct ArenaSmallBlocks {
  static constexpr std::uint64_t UNITS = 64;
  std::uint64_t reserved = 0;
  std::uint64_t top = 1;
  std::uint32_t free[UNITS] = {};
};

// The process-wide store of clause blocks: one address range, reserved at
// the first allocation and grown in place, so that a block is named by a
// 32-bit reference (its offset in 8-byte units) and watches stay small.
// Blocks never move; a freed
// block is reused by a later block of the same size (or split from a larger
// one). Reference 0 is never handed out.
class ClauseArena {
 public:
  // 8-byte units addressable by a 31-bit reference (the watch keeps one bit).
  static constexpr std::uint64_t MAX_UNITS = std::uint64_t{1} << 31;

  // A block of `words` 32-bit words, 8-byte aligned; throws std::bad_alloc
  // when the range is exhausted or cannot be reserved.
  static std::uint32_t* allocate(std::uint64_t words);
  // Gives back a block of `words` words obtained from allocate (a block that
  // shrank may be given back with its smaller size).
  static void deallocate(std::uint32_t* block, std::uint64_t words);

  static std::uint32_t ref_of(const Clause* c) {
    return static_cast<std::uint32_t>(
        (reinterpret_cast<const char*>(c) - base_) >> 3);
  }
  static Clause* at(std::uint32_t ref) {
    return reinterpret_cast<Clause*>(base_ + (std::uintptr_t{ref} << 3));
  }
  static const char* base() { return base_; }
  // The base itself, for the allocator.
  static char*& base_ref() { return base_; }
  // Bytes of the range in use: handed out or on a free list.
  static std::uint64_t bytes_used();

  static constexpr std::uint64_t SMALL_UNITS = ArenaSmallBlocks::UNITS;
  using SmallBlocks = ArenaSmallBlocks;
  static constexpr SmallBlocks& small_blocks() { return small_; }
  // A small block of `words` words from its free list or the top of the
  // range; null when the block is large, or the range not yet reserved or
  // full. The caller holds the arena's guard, or the process has only ever
  // had one thread.
  static std::uint32_t* take_small(std::uint64_t words) {
    const std::uint64_t units = (words + 1) / 2;
    if (base_ == nullptr || units >= SMALL_UNITS) return nullptr;
    std::uint32_t ref = small_.free[units];
    if (ref != 0) {
      small_.free[units] = *reinterpret_cast<std::uint32_t*>(at(ref));
    } else if (units <= small_.reserved - small_.top) {
      ref = static_cast<std::uint32_t>(small_.top);
      small_.top += units;
    } else {
      return nullptr;
    }
    return reinterpret_cast<std::uint32_t*>(at(ref));
  }

 private:
  static inline char* base_ = nullptr;
  static constinit inline SmallBlocks small_{};
};

// A new clause with reference count 1, glue 0, the literals in the given
// order; a learnt clause gets activity 0, any other its signature; with the
// extension the state is active and the tag -1. Throws drvk::Exception when
// there are more than MAX_CLAUSE_SIZE literals (nothing is allocated).
Clause* Clause_new(bool extension, std::int64_t id, const Lit* lits,
                   std::uint32_t n, bool learnt, bool theory);
// Throws the size error of Clause_new for n literals.
[[noreturn]] void throw_clause_size(std::size_t n);

// The arena words of a clause block with n literals: the header, the
// literals, and the extension's words when it has one.
inline std::uint32_t block_words(std::uint32_t n, bool extension) {
  return n + (extension ? 8 : 6);
}

// Writes the clause of Clause_new into the block at w.
[[gnu::always_inline]] inline Clause* write_clause(
    std::uint32_t* w, bool extension, std::int64_t id, const Lit* lits,
    std::uint32_t n, bool learnt, bool theory) {
  w[0] = n;
  // The literals, and in the same pass the signature that
  // compute_signature(-1) gives.
  std::uint32_t sig = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Lit l = lits[i];
    w[1 + i] = static_cast<std::uint32_t>(l.code());
    if (l.var() != -1) sig |= 1u << (l.var() & 31);
  }
  w[n + 1] = extension ? 1u : 0u;
  w[n + 2] = 1u | (learnt ? (1u << 30) : 0u) | (theory ? (1u << 31) : 0u);
  w[n + 3] = learnt ? 0u : sig;
  auto uid = static_cast<std::uint64_t>(id);
  w[n + 4] = static_cast<std::uint32_t>(uid);
  w[n + 5] = static_cast<std::uint32_t>(uid >> 32);
  if (extension) {
    w[n + 6] = CLAUSE_ACTIVE;
    w[n + 7] = static_cast<std::uint32_t>(-1);
  }
  return reinterpret_cast<Clause*>(w);
}

// Clause_new on a vector; while the process has one thread, a small block
// is taken without the guard and filled inline.
[[gnu::always_inline]] inline Clause* Clause_new(bool extension,
                                                 std::int64_t id,
                                                 const std::vector<Lit>& lits,
                                                 bool learnt, bool theory) {
  if (lits.size() > MAX_CLAUSE_SIZE) throw_clause_size(lits.size());
  const auto n = static_cast<std::uint32_t>(lits.size());
  if (__libc_single_threaded)
    if (std::uint32_t* w = ClauseArena::take_small(block_words(n, extension)))
      return write_clause(w, extension, id, lits.data(), n, learnt, theory);
  return Clause_new(extension, id, lits.data(), n, learnt, theory);
}

// Drops one reference and frees the block at 0.
inline void release(Clause* c) {
  if (c->refcount() == 1) {
    ClauseArena::deallocate(reinterpret_cast<std::uint32_t*>(c),
                            block_words(c->size(), c->has_extension()));
    return;
  }
  reinterpret_cast<std::uint32_t*>(c)[c->size() + 2]--;
}

// release on every clause of the lists, under one hold of the arena.
void release_all(std::initializer_list<const std::vector<Clause*>*> lists);

// "C", the id, "L" if learnt, "T" if theory, "(", the literals, " S:" and the
// state letter, " L:" and the tag, " lrnt:" and the learnt flag, ")".
std::ostream& operator<<(std::ostream& out, const Clause& c);

}  // namespace drvk::dpll
