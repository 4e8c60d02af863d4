#include "engine/dpll/clause.h"

#include <sys/mman.h>
#include <sys/single_threaded.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <type_traits>
#include <vector>

#include "engine/utils/exception.h"

namespace drvk::dpll {

std::ostream& operator<<(std::ostream& out, Lit l) {
  if (l.sign()) out << '~';
  return out << l.var();
}

namespace {

constexpr std::uint64_t SMALL_UNITS = ClauseArena::SMALL_UNITS;

// The rest of the arena's state, next to ClauseArena::SmallBlocks.
struct ArenaState {
  std::mutex lock;
  bool fixed = false;  // the range cannot grow
  // Created at the first large block given back; lives as long as the
  // process.
  std::multimap<std::uint32_t, std::uint32_t>* large_free = nullptr;
};

// Constant-initialised and trivially destructible, so that it exists before
// the first clause and after the last, and the fast paths reach it directly.
constinit ArenaState arena;
static_assert(std::is_trivially_destructible_v<ArenaState>);
constinit ClauseArena::SmallBlocks& small = ClauseArena::small_blocks();

std::multimap<std::uint32_t, std::uint32_t>& large_free(ArenaState& s) {
  if (s.large_free == nullptr)
    s.large_free = new std::multimap<std::uint32_t, std::uint32_t>;
  return *s.large_free;
}

// Holds the arena's lock while other threads may run; a process that has
// only ever had one thread takes no lock.
class ArenaGuard {
 public:
  explicit ArenaGuard(ArenaState& s)
      : lock_(__libc_single_threaded ? nullptr : &s.lock) {
    if (lock_ != nullptr) lock_->lock();
  }
  ~ArenaGuard() {
    if (lock_ != nullptr) lock_->unlock();
  }
  ArenaGuard(const ArenaGuard&) = delete;
  ArenaGuard& operator=(const ArenaGuard&) = delete;

 private:
  std::mutex* lock_;
};

std::uint64_t units_of(std::uint64_t words) { return (words + 1) / 2; }

// The range starts small at an address far below the usual mappings and
// grows in place, so that a run under an address-space limit pays only for
// what it uses; where the kernel does not give that address, the whole
// range is reserved at once, as large as it can be.
constexpr std::uint64_t FIRST_UNITS = std::uint64_t{1} << 22;  // 32 MB
char* const ARENA_HINT = reinterpret_cast<char*>(std::uintptr_t{1} << 44);

void* map_range(void* at, std::uint64_t units, int flags) {
  return mmap(at, units * 8, PROT_READ | PROT_WRITE,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | flags, -1, 0);
}

char* reserve_first(ArenaState& s) {
  void* p = map_range(ARENA_HINT, FIRST_UNITS, 0);
  if (p == ARENA_HINT) {
    small.reserved = FIRST_UNITS;
    return ARENA_HINT;
  }
  if (p != MAP_FAILED) munmap(p, FIRST_UNITS * 8);
  for (std::uint64_t units = ClauseArena::MAX_UNITS; units >= (1u << 25);
       units /= 4) {
    p = map_range(nullptr, units, 0);
    if (p != MAP_FAILED) {
      small.reserved = units;
      s.fixed = true;
      return static_cast<char*>(p);
    }
  }
  throw std::bad_alloc();
}

// Extends the range in place to hold `needed` units: double it, or, when
// that much cannot be had, only what is needed, in whole 2 MB steps.
bool grow_range(ArenaState& s, char* base, std::uint64_t needed) {
  constexpr std::uint64_t STEP = std::uint64_t{1} << 18;
  needed = (needed + STEP - 1) / STEP * STEP;
  if (s.fixed || needed > ClauseArena::MAX_UNITS) return false;
  const std::uint64_t want =
      std::min(std::max(needed, 2 * small.reserved), ClauseArena::MAX_UNITS);
  for (std::uint64_t to : {want, needed}) {
    char* end = base + small.reserved * 8;
    void* p = map_range(end, to - small.reserved, MAP_FIXED_NOREPLACE);
    if (p == end) {
      small.reserved = to;
      return true;
    }
    if (p != MAP_FAILED) munmap(p, (to - small.reserved) * 8);
  }
  return false;
}

// A literal's bit in a clause's signature.
std::uint32_t signature_bit(Lit l) { return 1u << (l.var() & 31); }

// The next `units` at the top of the range, which has room for them.
std::uint32_t take_top(std::uint64_t units) {
  const auto ref = static_cast<std::uint32_t>(small.top);
  small.top += units;
  return ref;
}

// allocate for the first block, a large block, or a range that must grow;
// the free list of a small block's size is empty. The caller holds the
// guard.
[[gnu::noinline]] std::uint32_t allocate_slow(ArenaState& s, char*& base,
                                              std::uint64_t units) {
  if (base == nullptr) base = reserve_first(s);
  if (units >= SMALL_UNITS && s.large_free != nullptr) {
    std::multimap<std::uint32_t, std::uint32_t>& large = *s.large_free;
    if (auto it = large.lower_bound(static_cast<std::uint32_t>(units));
        it != large.end()) {
      // Best fit; the rest of the block goes back to the free lists.
      const std::uint32_t ref = it->second;
      const std::uint64_t rest = it->first - units;
      large.erase(it);
      if (rest > 0) {
        const auto tail = static_cast<std::uint32_t>(ref + units);
        if (rest < SMALL_UNITS) {
          *reinterpret_cast<std::uint32_t*>(ClauseArena::at(tail)) =
              small.free[rest];
          small.free[rest] = tail;
        } else {
          large.emplace(static_cast<std::uint32_t>(rest), tail);
        }
      }
      return ref;
    }
  }
  if (units > small.reserved - small.top &&
      !grow_range(s, base, small.top + units))
    throw std::bad_alloc();
  return take_top(units);
}

// allocate under the guard.
[[gnu::noinline]] std::uint32_t* allocate_guarded(std::uint64_t words) {
  ArenaGuard guard(arena);
  if (std::uint32_t* w = ClauseArena::take_small(words)) return w;
  return reinterpret_cast<std::uint32_t*>(ClauseArena::at(
      allocate_slow(arena, ClauseArena::base_ref(), units_of(words))));
}

// allocate: while the process has one thread, a small block is taken
// without the guard.
std::uint32_t* allocate_words(std::uint64_t words) {
  if (__libc_single_threaded)
    if (std::uint32_t* w = ClauseArena::take_small(words)) return w;
  return allocate_guarded(words);
}

// Puts a block on its free list; the caller holds the guard.
[[gnu::always_inline]] inline void free_block(ArenaState& s,
                                              std::uint32_t* block,
                                              std::uint64_t words) {
  const std::uint64_t units = units_of(words);
  const std::uint32_t ref =
      ClauseArena::ref_of(reinterpret_cast<Clause*>(block));
  if (units < SMALL_UNITS) {
    *block = small.free[units];
    small.free[units] = ref;
  } else {
    large_free(s).emplace(static_cast<std::uint32_t>(units), ref);
  }
}

}  // namespace

std::uint32_t* ClauseArena::allocate(std::uint64_t words) {
  return allocate_words(words);
}

void ClauseArena::deallocate(std::uint32_t* block, std::uint64_t words) {
  ArenaGuard guard(arena);
  free_block(arena, block, words);
}

void release_all(std::initializer_list<const std::vector<Clause*>*> lists) {
  ArenaGuard guard(arena);
  for (const auto* l : lists)
    for (Clause* c : *l) {
      if (c->refcount() == 1)
        free_block(arena, reinterpret_cast<std::uint32_t*>(c),
                   block_words(c->size(), c->has_extension()));
      else
        c->unretain();
    }
}

std::uint64_t ClauseArena::bytes_used() {
  ArenaGuard guard(arena);
  return (small.top - 1) * 8;
}

Clause* Clause_new(bool extension, std::int64_t id, const Lit* lits,
                   std::uint32_t n, bool learnt, bool theory) {
  return write_clause(allocate_words(block_words(n, extension)), extension, id,
                      lits, n, learnt, theory);
}

void throw_clause_size(std::size_t n) {
  Exception err("max clause size exceeded (size: ", true);
  err << n << ", max: " << MAX_CLAUSE_SIZE << ")";
  throw err;
}

void Clause::compute_signature(Var skip) {
  std::uint32_t sig = 0;
  for (Lit l : *this)
    if (l.var() != skip) sig |= signature_bit(l);
  w_[size() + 3] = sig;
}

void Clause::remove_lit_at(std::uint32_t i) {
  std::uint32_t n = size();
  std::uint32_t total = block_words(n, has_extension());
  std::memmove(&w_[1 + i], &w_[2 + i], sizeof(std::uint32_t) * (total - 2 - i));
  w_[0] = (w_[0] & ~MAX_CLAUSE_SIZE) | (n - 1);
}

std::ostream& operator<<(std::ostream& out, const Clause& c) {
  out << 'C' << c.id();
  if (c.learnt()) out << 'L';
  if (c.theory()) out << 'T';
  out << '(';
  for (std::uint32_t i = 0; i < c.size(); ++i) {
    if (i > 0) out << ' ';
    out << c[i];
  }
  out << " S:";
  if (!c.has_extension()) {
    out << 'A';
  } else {
    static const char* letters = "ANILD";
    if (c.state() <= CLAUSE_DROPPED) out << letters[c.state()];
  }
  out << " L:" << c.tag() << " lrnt:" << (c.learnt() ? 1 : 0) << ')';
  return out;
}

}  // namespace drvk::dpll
