// Exact integers and rationals over Boost.Multiprecision.
//
// The library holds the digits; this file owns everything whose behaviour
// the planner promises: the text readers (their accepted syntax and error
// texts are fixed here rather than left to the library version), the
// normalisation of signs, the saturating conversions and correctly rounded
// conversion to floating point (computed from an integer quotient with a
// sticky remainder, so that the result is the nearest value, ties to even,
// including subnormals).
#include "planner/model/numbers.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <boost/rational.hpp>
#include <climits>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "planner/model/errors.h"

namespace vesko {

namespace mp = boost::multiprecision;

namespace {

// Values are made and dropped by the hundred thousand while a problem is
// compiled and searched, so each thread keeps the blocks of one size that
// it freed on a list of its own and hands them out again. Under the address
// sanitizer every block goes to the allocator, which checks its use.
#if defined(__SANITIZE_ADDRESS__)
#define VESKO_POOLED_VALUES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The `__has_feature` test sits in a nested `#if` of its own, because a preprocessor that lacks it
// could not parse the call inside the condition that asks whether it is defined.
#define VESKO_POOLED_VALUES 0
#endif
#endif
#ifndef VESKO_POOLED_VALUES
#define VESKO_POOLED_VALUES 1
#endif

// A last-in, first-out list of free blocks for one size and one thread, so no locking is needed. A
// block freed on another thread than the one that took it simply joins the freeing thread's list.
// Listed blocks go back to the allocator when the thread ends, not before. Types of equal size
// share a pool.
template <std::size_t Size>
class BlockPool {
 public:
  // Returns raw memory; the new-expression constructs the value in it. `gone_` is tested first so
  // that `pool_` is not touched after its destructor has run.
  static void* take() {
#if VESKO_POOLED_VALUES
    if (!gone_ && pool_.head_ != nullptr) {
      Free* b = pool_.head_;
      pool_.head_ = b->next;
      return b;
    }
#endif
    return ::operator new(Size);
  }
  // The value in the block is already destroyed here, so the block's own first bytes can hold the
  // link and freeing needs no extra memory.
  static void give(void* p) {
#if VESKO_POOLED_VALUES
    if (!gone_) {
      Free* b = static_cast<Free*>(p);
      b->next = pool_.head_;
      pool_.head_ = b;
      return;
    }
#endif
    ::operator delete(p);
  }

 private:
  // Overlays a block while it is on the list; the assertion below guarantees that the link fits.
  struct Free {
    Free* next;
  };
  static_assert(Size >= sizeof(Free));
  // A block freed after the thread's list is gone goes to the allocator.
  ~BlockPool() {
    // Set before the list is emptied: values destroyed later during this thread's exit, such as
    // other thread-local objects, then bypass the list in `give` and `take`.
    gone_ = true;
    while (head_ != nullptr) {
      Free* b = head_;
      head_ = b->next;
      ::operator delete(b);
    }
  }
  Free* head_ = nullptr;
  static thread_local BlockPool pool_;
  // Kept outside `pool_` as a plain bool: it has no destructor, so it can still be read after
  // `pool_` has been destroyed.
  static thread_local bool gone_;
};
template <std::size_t Size>
thread_local BlockPool<Size> BlockPool<Size>::pool_;
template <std::size_t Size>
thread_local bool BlockPool<Size>::gone_ = false;

}  // namespace

// The pool covers just this fixed-size part; a cpp_int too long for its internal storage allocates
// its limbs separately. The size argument of `operator new` is unused because the block size is
// fixed at compile time, so a larger type must not be derived from this one.
struct integer::integer_impl {
  mp::cpp_int v;

  static void* operator new(std::size_t) {
    return BlockPool<sizeof(integer_impl)>::take();
  }
  static void operator delete(void* p) {
    BlockPool<sizeof(integer_impl)>::give(p);
  }
};

// The value is kept in lowest terms with a positive denominator; equality, `compare` and
// `value_hash` all rely on that.
struct rational::rational_impl {
  mp::cpp_rational v;

  static void* operator new(std::size_t) {
    return BlockPool<sizeof(rational_impl)>::take();
  }
  static void operator delete(void* p) {
    BlockPool<sizeof(rational_impl)>::give(p);
  }
};

namespace {

const char* const kUnexpectedContent =
    "Unexpected content found while parsing character string.";

[[noreturn]] void throw_unreadable_rational(const std::string& text) {
  throw std::runtime_error("Could not parse the string \"" + text +
                           "\" as a valid rational number.");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_letter(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The integer reader: optional "-", then "0x"/"0X" and hexadecimal digits,
// or a leading "0" and octal digits, or decimal digits.
mp::cpp_int read_integer(const std::string& text) {
  // An absent digit sequence reads as zero: "", "-" and "0x" all give 0. A leading "+" is not
  // accepted and fails the digit check. "-0x1F" gives -31 and "010" gives 8.
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && text[i] == '-') {
    negative = true;
    ++i;
  }
  unsigned radix = 10;
  if (i < n && text[i] == '0') {
    if (i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      radix = 16;
      i += 2;
    } else {
      // A lone "0" also comes this way: its zero is taken as the octal prefix, no digits remain,
      // and the value stays 0.
      radix = 8;
      i += 1;
    }
  }
  // Checking each digit before the library sees the text keeps the error ours: "09" fails here,
  // since 9 is no octal digit.
  for (std::size_t j = i; j < n; ++j) {
    const char c = text[j];
    bool ok = false;
    if (radix == 16)
      ok = is_digit(c) || is_hex_letter(c);
    else if (radix == 8)
      ok = c >= '0' && c <= '7';
    else
      ok = is_digit(c);
    if (!ok) throw std::runtime_error(kUnexpectedContent);
  }
  mp::cpp_int v = 0;
  if (i < n) {
    if (radix == 10) {
      v = mp::cpp_int(text.substr(i));
    } else {
      // The library reads the prefixed form; the digits are checked above.
      v = mp::cpp_int((radix == 16 ? "0x" : "0") + text.substr(i));
    }
  }
  if (negative) v = -v;
  return v;
}

// Drops the leading zeros after an optional "-", so that the integer reader
// sees a decimal text.
std::string as_decimal(const std::string& text) {
  // "-007" becomes "-7". A text of zeros alone becomes empty, which `read_integer` takes as 0.
  // "0x1F" becomes "x1F", which it rejects, so hexadecimal is unavailable in this mode.
  std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
  std::size_t z = i;
  while (z < text.size() && text[z] == '0') ++z;
  return text.substr(0, i) + text.substr(z);
}

// End of the run of characters the rational reader collects for one part.
std::size_t collect_part(const std::string& text, std::size_t pos) {
  // A coarse scan that decides where a part ends, not whether it is valid: signs and "x" pass at
  // any position, and "1-2" is collected whole, to be rejected by `read_integer`. Letters a to f
  // count only once an "x" has been seen.
  bool hex = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (is_digit(c) || c == '+' || c == '-') continue;
    if (c == 'x' || c == 'X') {
      hex = true;
      continue;
    }
    if (hex && is_hex_letter(c)) continue;
    break;
  }
  return pos;
}

// Moves the sign to the numerator before the library reduces the fraction: 3/-6 becomes -3/6 and
// then -1/2. A zero denominator is caught first.
mp::cpp_rational make_normalised(mp::cpp_int n, mp::cpp_int d) {
  if (d == 0) throw boost::bad_rational();
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return mp::cpp_rational(n, d);
}

// The rational reader; `decimal` makes every part a base-10 text.
mp::cpp_rational read_rational(const std::string& text, bool decimal) {
  // For "3/4" the numerator ends at 1 and the denominator starts at 2. An empty part reads as 0,
  // so "" is 0 while "3/" has a zero denominator and throws `bad_rational`.
  const std::size_t num_end = collect_part(text, 0);
  std::string num = text.substr(0, num_end);
  std::string den = "1";
  std::size_t end = num_end;
  if (end < text.size() && text[end] == '/') {
    end = collect_part(text, num_end + 1);
    den = text.substr(num_end + 1, end - num_end - 1);
  }
  // Both parts must use up the whole text; "3/4/5" stops at the second slash and is refused.
  if (end != text.size()) throw_unreadable_rational(text);
  // Without this step `read_integer` would take a leading zero as the octal prefix, and "010/3"
  // would be 8/3 instead of 10/3.
  if (decimal) {
    num = as_decimal(num);
    den = as_decimal(den);
  }
  return make_normalised(read_integer(num), read_integer(den));
}

// Depends on the order of its arguments, so the same limbs in another order generally mix to
// another code. Overflow wraps, as the type is unsigned.
std::size_t combine(std::size_t h, std::size_t x) {
  return h ^ (x + 0x9e3779b9 + (h << 6) + (h >> 2));
}

// The limbs hold the magnitude alone, so the sign is mixed in last to tell 5 from -5. The incoming
// `h` lets a caller chain several numbers into one code.
std::size_t hash_digits(const mp::cpp_int& v, std::size_t h) {
  const auto& b = v.backend();
  for (unsigned i = 0; i < b.size(); ++i)
    h = combine(h, static_cast<std::size_t>(b.limbs()[i]));
  return combine(h, v.sign() < 0 ? 1 : 0);
}

// Expects a non-negative value; the callers reject or negate negative ones first. Anything above
// 64 bits is cut off: 2^64 + 5 gives 5.
unsigned long low_bits(const mp::cpp_int& magnitude) {
  const mp::cpp_int mask = (mp::cpp_int(1) << 64) - 1;
  return static_cast<unsigned long>(mp::cpp_int(magnitude & mask));
}

// The bounds are compared as big integers before the cast, so the cast itself always fits: 2^40 as
// an int gives the largest int.
template <class T>
T saturate(const mp::cpp_int& v) {
  if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}

// Nearest floating-point value of n/d (d > 0), ties to even.
template <class F>
F to_floating(const mp::cpp_int& n, const mp::cpp_int& d) {
  // Zero leaves first because `msb` is undefined for it.
  if (n == 0) return F(0);
  constexpr int p = std::numeric_limits<F>::digits;  // 53 or 24
  // Exponent of the smallest subnormal: -1021 - 53 = -1074 for double, -125 - 24 = -149 for float.
  constexpr int min_ulp = std::numeric_limits<F>::min_exponent - p;
  constexpr int max_exp = std::numeric_limits<F>::max_exponent - 1;
  const bool negative = n < 0;
  const mp::cpp_int a = negative ? mp::cpp_int(-n) : n;
  // Bit lengths; their difference gives the quotient's size to within one bit, which is enough to
  // choose the scaling below.
  const long la = static_cast<long>(mp::msb(a)) + 1;
  const long lb = static_cast<long>(mp::msb(d)) + 1;
  // q = floor(a * 2^k / d) has p + 2 or p + 3 bits.
  const long k = p + 2 - (la - lb);
  // Whichever side needs it is shifted left, so no bits are lost before the division. For 1/3 as a
  // double, k is 55 - (1 - 2) = 56, and q = floor(2^56 / 3) has 55 bits with r = 1.
  mp::cpp_int q, r;
  if (k >= 0)
    mp::divide_qr(mp::cpp_int(a << k), d, q, r);
  else
    mp::divide_qr(a, mp::cpp_int(d << -k), q, r);
  const long e = static_cast<long>(mp::msb(q)) - k;  // value in [2^e, 2^e+1)
  // Anything of 2^(max_exp + 1) or more is infinite. A value just below that limit which rounds up
  // passes this test and overflows to infinity in `ldexp` instead.
  if (e > max_exp) {
    return negative ? -std::numeric_limits<F>::infinity()
                    : std::numeric_limits<F>::infinity();
  }
  // `u` is the exponent of the last bit kept. Normally p bits remain; the lower bound leaves fewer
  // for subnormals, possibly none. For 1/3, e = -2, u = -54 and drop = 2.
  const long u = std::max<long>(e - (p - 1), min_ulp);
  const long drop = u + k;  // at least 2
  mp::cpp_int mant = q >> drop;
  const mp::cpp_int rest = q - (mant << drop);
  const mp::cpp_int half = mp::cpp_int(1) << (drop - 1);
  // A nonzero `r` means the true value lies slightly above `q`, so an apparent tie goes up. An
  // exact tie rounds to the even mantissa: 2^-1075 as a double has mant = 0 and rest equal to
  // half, and becomes 0.
  if (rest > half || (rest == half && (r != 0 || mp::bit_test(mant, 0))))
    ++mant;
  // Both steps are exact: `mant` is at most 2^p, even after a carry, and `u` is not below the
  // smallest subnormal's exponent. Rounding therefore happens once, above.
  F result = std::ldexp(static_cast<F>(mant), static_cast<int>(u));
  return negative ? -result : result;
}

// Integer division truncates toward zero, so a negative value with a remainder needs one step
// down: -7/2 gives -3, then -4.
mp::cpp_int floor_of(const mp::cpp_rational& v) {
  const mp::cpp_int& n = mp::numerator(v);
  const mp::cpp_int& d = mp::denominator(v);
  mp::cpp_int q = n / d;
  if (n < 0 && q * d != n) --q;
  return q;
}

// Takes the width off the stream, as standard inserters do, so the string inserter that follows
// does not pad again. Padding goes on the left unless `left` is set; `internal` is treated like
// `right`, without splitting the sign from the digits.
std::string padded(std::ostream& os, const std::string& text) {
  const std::streamsize width = os.width();
  os.width(0);
  if (width <= 0 || static_cast<std::streamsize>(text.size()) >= width)
    return text;
  const std::string fill(static_cast<std::size_t>(width) - text.size(),
                         os.fill());
  if ((os.flags() & std::ios_base::adjustfield) == std::ios_base::left)
    return text + fill;
  return fill + text;
}

}  // namespace

// ---------------------------------------------------------------- integer

integer::integer() : impl_(new integer_impl{}) {}
integer::integer(int v) : impl_(new integer_impl{mp::cpp_int(v)}) {}
integer::integer(long v) : impl_(new integer_impl{mp::cpp_int(v)}) {}
integer::integer(unsigned long v) : impl_(new integer_impl{mp::cpp_int(v)}) {}
integer::integer(unsigned v) : impl_(new integer_impl{mp::cpp_int(v)}) {}
integer::integer(long long v) : impl_(new integer_impl{mp::cpp_int(v)}) {}
integer::integer(unsigned long long v)
    : impl_(new integer_impl{mp::cpp_int(v)}) {}
integer::integer(const std::string& text)
    : impl_(new integer_impl{read_integer(text)}) {}
// Copies the digits into a new impl, so two integers do not share state and the in-place operators
// affect their own object alone.
integer::integer(const integer& other)
    : impl_(new integer_impl(*other.impl_)) {}
// Adopts an impl the caller has just made, without copying it; the arithmetic operators return
// their results through this.
integer::integer(integer_impl* impl) : impl_(impl) {}
integer::~integer() = default;

// Writes into the existing impl instead of taking a new block, so a reference to the impl stays
// valid across an assignment.
integer& integer::operator=(const integer& other) {
  if (this != &other) impl_->v = other.impl_->v;
  return *this;
}

integer& integer::operator+=(const integer& o) {
  impl_->v += o.impl_->v;
  return *this;
}
integer& integer::operator-=(const integer& o) {
  impl_->v -= o.impl_->v;
  return *this;
}
integer& integer::operator*=(const integer& o) {
  impl_->v *= o.impl_->v;
  return *this;
}
// Truncates toward zero: -7 / 2 is -3. The zero test comes before any change, so a failed division
// leaves the value as it was.
integer& integer::operator/=(const integer& o) {
  if (o.impl_->v == 0) throw std::overflow_error("Integer Division by zero.");
  impl_->v /= o.impl_->v;
  return *this;
}
integer& integer::operator++() {
  ++impl_->v;
  return *this;
}
integer& integer::operator--() {
  --impl_->v;
  return *this;
}
integer integer::operator++(int) {
  integer old(*this);
  ++impl_->v;
  return old;
}
integer integer::operator--(int) {
  integer old(*this);
  --impl_->v;
  return old;
}
integer integer::operator-() const {
  if (impl_->v == 0) return integer();
  return integer(new integer_impl{-impl_->v});
}

// The sum is an expression template, evaluated directly into the new impl's number; neither
// operand is copied first.
integer operator+(const integer& a, const integer& b) {
  return integer(new integer::integer_impl{a.impl_->v + b.impl_->v});
}
integer operator-(const integer& a, const integer& b) {
  return integer(new integer::integer_impl{a.impl_->v - b.impl_->v});
}
integer operator*(const integer& a, const integer& b) {
  return integer(new integer::integer_impl{a.impl_->v * b.impl_->v});
}
// Goes through `/=` so that the zero check and its error text exist in one place.
integer operator/(const integer& a, const integer& b) {
  integer r(a);
  r /= b;
  return r;
}

bool operator==(const integer& a, const integer& b) {
  return a.impl_->v == b.impl_->v;
}
bool operator!=(const integer& a, const integer& b) {
  return a.impl_->v != b.impl_->v;
}
bool operator<(const integer& a, const integer& b) {
  return a.impl_->v < b.impl_->v;
}
bool operator>(const integer& a, const integer& b) {
  return a.impl_->v > b.impl_->v;
}
bool operator<=(const integer& a, const integer& b) {
  return a.impl_->v <= b.impl_->v;
}
bool operator>=(const integer& a, const integer& b) {
  return a.impl_->v >= b.impl_->v;
}

// The library's power takes an `unsigned` exponent. Beyond that range just the bases 0, 1 and -1
// have a result that can be stored, and -1 needs the exponent's parity; other bases throw.
integer integer::pow(unsigned long e) const {
  const mp::cpp_int& v = impl_->v;
  if (e > std::numeric_limits<unsigned>::max()) {
    if (v == 0 || v == 1) return *this;
    if (v == -1) return (e % 2 == 0) ? integer(1) : integer(-1);
    throw std::overflow_error("Exponent too large.");
  }
  return integer(new integer_impl{mp::pow(v, static_cast<unsigned>(e))});
}

integer::operator int() const { return saturate<int>(impl_->v); }
integer::operator long() const { return saturate<long>(impl_->v); }
// Unlike the signed conversions this one does not saturate: a value over 64 bits keeps its low
// bits, and a negative one throws.
integer::operator unsigned long() const {
  if (impl_->v < 0)
    throw std::range_error(
        "Attempt to assign a negative value to an unsigned type.");
  return low_bits(impl_->v);
}
// An integer is the fraction v/1, so it shares the rounding of rationals: 2^53 + 1 is a tie and
// gives 2^53.
integer::operator double() const {
  return to_floating<double>(impl_->v, mp::cpp_int(1));
}
integer::operator float() const {
  return to_floating<float>(impl_->v, mp::cpp_int(1));
}

std::string integer::str() const { return impl_->v.str(); }
int integer::sign() const { return impl_->v.sign(); }
std::size_t integer::value_hash() const { return hash_digits(impl_->v, 0); }

// Passing the stream's flags to `str` makes base, base prefix and plus sign follow the
// manipulators; a digit count of 0 asks for all digits.
std::ostream& operator<<(std::ostream& os, const integer& v) {
  return os << padded(os, v.impl_->v.str(0, os.flags()));
}

// Collects the longest run of characters allowed for the stream's base, then hands it to
// `read_integer`. In decimal mode a leading zero still selects octal there, so "010" reads as 8.
std::istream& operator>>(std::istream& is, integer& v) {
  const bool hex =
      (is.flags() & std::ios_base::basefield) == std::ios_base::hex;
  const bool oct =
      (is.flags() & std::ios_base::basefield) == std::ios_base::oct;
  const std::string allowed = oct   ? "+-01234567"
                              : hex ? "+-xXabcdefABCDEF0123456789"
                                    : "+-0123456789";
  std::string s;
  const std::istream::sentry ok(is);
  if (ok) {
    while (true) {
      // Peeking leaves the first character outside the set in the stream for the next reader.
      const auto c = is.peek();
      if (c == std::istream::traits_type::eof()) {
        is.setstate(std::ios_base::eofbit);
        break;
      }
      if (allowed.find(static_cast<char>(c)) == std::string::npos) break;
      s.push_back(static_cast<char>(is.get()));
    }
  }
  // Nothing usable was found: the stream fails and `v` keeps its old value.
  if (s.empty()) {
    if (!is.fail()) is.setstate(std::ios_base::failbit);
    return is;
  }
  // `read_integer` picks the radix from the text, not from the stream, so the prefix is added
  // after the sign: in hex mode "-ff" becomes "-0xff", and in octal mode "17" becomes "017", which
  // is 15.
  const std::size_t digits = s.find_first_not_of("+-");
  if (digits != std::string::npos) {
    if (hex && !(s[digits] == '0' && digits + 1 < s.size() &&
                 (s[digits + 1] == 'x' || s[digits + 1] == 'X')))
      s.insert(digits, "0x");
    if (oct && s[digits] != '0') s.insert(digits, "0");
  }
  // A collected run that is no integer, such as "1-2", throws from here instead of setting the
  // fail bit; `v` is unchanged, but the characters have been consumed.
  v.impl_->v = read_integer(s);
  return is;
}

// ---------------------------------------------------------------- rational

rational::rational() : impl_(new rational_impl{}) {}
rational::rational(int v) : impl_(new rational_impl{mp::cpp_rational(v)}) {}
rational::rational(long v) : impl_(new rational_impl{mp::cpp_rational(v)}) {}
rational::rational(unsigned long v)
    : impl_(new rational_impl{mp::cpp_rational(v)}) {}
rational::rational(unsigned v)
    : impl_(new rational_impl{mp::cpp_rational(v)}) {}
rational::rational(long long v)
    : impl_(new rational_impl{mp::cpp_rational(v)}) {}
rational::rational(unsigned long long v)
    : impl_(new rational_impl{mp::cpp_rational(v)}) {}
rational::rational(const integer& v)
    : impl_(new rational_impl{mp::cpp_rational(v.impl_->v)}) {}
rational::rational(const integer& n, const integer& d)
    : impl_(new rational_impl{make_normalised(n.impl_->v, d.impl_->v)}) {}

// Takes the exact binary value of `x`, not the shortest decimal that prints like it: 0.1 does not
// become 1/10.
rational::rational(double x) : impl_(new rational_impl{}) {
  if (!std::isfinite(x))
    throw std::runtime_error(
        "Cannot convert a non-finite number to an integer.");
  int e = 0;
  const double m = std::frexp(x, &e);  // x = m * 2^e, 0.5 <= |m| < 1
  // m carries at most 53 significant bits, so the scaled value is exact.
  const long long s = static_cast<long long>(std::ldexp(m, 53));
  // Now x = s * 2^e with an integer `s`. For 0.75, s is 0.75 * 2^53 and e is -53, so the fraction
  // s / 2^53 reduces to 3/4.
  e -= 53;
  mp::cpp_int n(s), d(1);
  if (e >= 0)
    n <<= e;
  else
    d <<= -e;
  impl_->v = make_normalised(n, d);
}

// Prefixes count here: "010" is 8, whereas `rational_from_string` reads it as 10.
rational::rational(const std::string& text)
    : impl_(new rational_impl{read_rational(text, false)}) {}
rational::rational(const char* text)
    : impl_(new rational_impl{read_rational(string_from_c(text), false)}) {}
rational::rational(const rational& other)
    : impl_(new rational_impl(*other.impl_)) {}
rational::rational(rational_impl* impl) : impl_(impl) {}
rational::~rational() = default;

rational& rational::operator=(const rational& other) {
  if (this != &other) impl_->v = other.impl_->v;
  return *this;
}

rational& rational::operator+=(const rational& o) {
  impl_->v += o.impl_->v;
  return *this;
}
rational& rational::operator-=(const rational& o) {
  impl_->v -= o.impl_->v;
  return *this;
}
rational& rational::operator*=(const rational& o) {
  impl_->v *= o.impl_->v;
  return *this;
}
rational& rational::operator/=(const rational& o) {
  if (o.impl_->v == 0) throw std::overflow_error("Divide by zero.");
  impl_->v /= o.impl_->v;
  return *this;
}
rational& rational::operator++() {
  impl_->v += 1;
  return *this;
}
rational& rational::operator--() {
  impl_->v -= 1;
  return *this;
}
rational rational::operator++(int) {
  rational old(*this);
  impl_->v += 1;
  return old;
}
rational rational::operator--(int) {
  rational old(*this);
  impl_->v -= 1;
  return old;
}
rational rational::operator-() const {
  return rational(new rational_impl{-impl_->v});
}

namespace {

// The parts of a value, read in place.
const mp::cpp_int& numerator_of(const mp::cpp_rational& a) {
  return a.backend().data().numerator();
}
const mp::cpp_int& denominator_of(const mp::cpp_rational& a) {
  return a.backend().data().denominator();
}
// Whether both are integers, whose sum or difference needs no common
// denominator: the library's general path divides by greatest common
// divisors even then.
bool both_integers(const mp::cpp_rational& a, const mp::cpp_rational& b) {
  return denominator_of(a) == 1 && denominator_of(b) == 1;
}

}  // namespace

// With both denominators 1 the result is an integer, already in lowest terms, so it is built from
// the numerators alone.
rational operator+(const rational& a, const rational& b) {
  const mp::cpp_rational& x = a.impl_->v;
  const mp::cpp_rational& y = b.impl_->v;
  if (both_integers(x, y))
    return rational(new rational::rational_impl{
        mp::cpp_rational(mp::cpp_int(numerator_of(x) + numerator_of(y)))});
  return rational(new rational::rational_impl{x + y});
}
rational operator-(const rational& a, const rational& b) {
  const mp::cpp_rational& x = a.impl_->v;
  const mp::cpp_rational& y = b.impl_->v;
  if (both_integers(x, y))
    return rational(new rational::rational_impl{
        mp::cpp_rational(mp::cpp_int(numerator_of(x) - numerator_of(y)))});
  return rational(new rational::rational_impl{x - y});
}
rational operator*(const rational& a, const rational& b) {
  return rational(new rational::rational_impl{a.impl_->v * b.impl_->v});
}
rational operator/(const rational& a, const rational& b) {
  rational r(a);
  r /= b;
  return r;
}

// Both are in lowest terms with positive denominators, so equal values
// have equal parts; the library's own test works on copies.
bool operator==(const rational& a, const rational& b) {
  return numerator_of(a.impl_->v) == numerator_of(b.impl_->v) &&
         denominator_of(a.impl_->v) == denominator_of(b.impl_->v);
}
bool operator!=(const rational& a, const rational& b) { return !(a == b); }
namespace {

// -1, 0 or 1 as a is below, equal to or above b. Denominators are
// positive, so a/b < c/d is a*d < c*b; equal denominators, integers above
// all, compare their numerators alone, and differing signs decide at
// once. The library's own order divides.
int compare(const mp::cpp_rational& a, const mp::cpp_rational& b) {
  const mp::cpp_int& an = numerator_of(a);
  const mp::cpp_int& ad = denominator_of(a);
  const mp::cpp_int& bn = numerator_of(b);
  const mp::cpp_int& bd = denominator_of(b);
  // Parts of one limb each, the usual case, compare in machine words: the
  // products of two limbs fit in twice their width.
  if (an.backend().size() == 1 && ad.backend().size() == 1 &&
      bn.backend().size() == 1 && bd.backend().size() == 1) {
    using wide = unsigned __int128;
    const bool na = an.backend().sign(), nb = bn.backend().sign();
    const auto am = an.backend().limbs()[0], bm = bn.backend().limbs()[0];
    // Zero is recognised by its magnitude, which puts it between the negative and positive values.
    const int sa = am == 0 ? 0 : na ? -1 : 1;
    const int sb = bm == 0 ? 0 : nb ? -1 : 1;
    if (sa != sb) return sa < sb ? -1 : 1;
    // Cross products of magnitudes. For -1/2 and -1/3 they are 1 * 3 and 1 * 2, so the first
    // magnitude is larger; the return below flips that for negatives, and -1/2 comes out smaller.
    const wide left = wide(am) * bd.backend().limbs()[0];
    const wide right = wide(bm) * ad.backend().limbs()[0];
    const int magnitude = left < right ? -1 : left > right ? 1 : 0;
    return sa < 0 ? -magnitude : magnitude;
  }
  if (ad == bd) return an.compare(bn);
  const int sa = an.sign(), sb = bn.sign();
  if (sa != sb) return sa < sb ? -1 : 1;
  // Signs are equal here, but the products carry them, so a plain signed comparison is enough and
  // no flip is needed.
  const mp::cpp_int left = an * bd, right = bn * ad;
  return left.compare(right);
}

}  // namespace

bool operator<(const rational& a, const rational& b) {
  return compare(a.impl_->v, b.impl_->v) < 0;
}
bool operator>(const rational& a, const rational& b) {
  return compare(a.impl_->v, b.impl_->v) > 0;
}
bool operator<=(const rational& a, const rational& b) {
  return compare(a.impl_->v, b.impl_->v) <= 0;
}
bool operator>=(const rational& a, const rational& b) {
  return compare(a.impl_->v, b.impl_->v) >= 0;
}

integer rational::numerator() const {
  return integer(new integer::integer_impl{mp::numerator(impl_->v)});
}
integer rational::denominator() const {
  return integer(new integer::integer_impl{mp::denominator(impl_->v)});
}
bool rational::is_integer() const { return denominator_of(impl_->v) == 1; }

// The quotient is truncated toward zero before it is saturated: -7/2 gives -3.
rational::operator int() const {
  return saturate<int>(
      mp::cpp_int(mp::numerator(impl_->v) / mp::denominator(impl_->v)));
}
rational::operator long() const {
  return saturate<long>(
      mp::cpp_int(mp::numerator(impl_->v) / mp::denominator(impl_->v)));
}
rational::operator unsigned long() const {
  const mp::cpp_int q = mp::numerator(impl_->v) / mp::denominator(impl_->v);
  // Tested after truncation, so -1/2 converts to 0 and does not throw, while -3/2 does.
  if (q < 0)
    throw std::range_error(
        "Attempt to assign a negative value to an unsigned type.");
  return low_bits(q);
}
rational::operator double() const {
  return to_floating<double>(mp::numerator(impl_->v),
                             mp::denominator(impl_->v));
}
rational::operator float() const {
  return to_floating<float>(mp::numerator(impl_->v), mp::denominator(impl_->v));
}

std::string rational::str() const {
  const mp::cpp_int& d = mp::denominator(impl_->v);
  std::string s = mp::numerator(impl_->v).str();
  if (d != 1) s += "/" + d.str();
  return s;
}
int rational::sign() const { return impl_->v.sign(); }
// Chains the numerator's code into the denominator's. Equal values get equal codes because both
// parts are in lowest terms.
std::size_t rational::value_hash() const {
  return hash_digits(denominator_of(impl_->v),
                     hash_digits(numerator_of(impl_->v), 0));
}

// The two parts are joined before padding, so a field width applies to the whole fraction and not
// to its numerator.
std::ostream& operator<<(std::ostream& os, const rational& v) {
  const mp::cpp_int& d = mp::denominator(v.impl_->v);
  std::string s = mp::numerator(v.impl_->v).str(0, os.flags());
  if (d != 1) s += "/" + d.str(0, os.flags());
  return os << padded(os, s);
}

// Takes a whole word up to white space, so a trailing character is not left in the stream as it is
// for integers: "3/4," throws.
std::istream& operator>>(std::istream& is, rational& v) {
  std::string word;
  if (is >> word) {
    v.impl_->v = read_rational(word, false);
  } else if (word.empty() && !is.fail()) {
    is.setstate(std::ios_base::failbit);
  }
  return is;
}

namespace {

// A plain decimal text of at most 18 digits, the usual number of a problem:
// an optional "-", digits, and optionally "." and at least one more digit.
// Its value as numerator and a power of ten; false for any other text,
// which the general reader takes.
bool read_plain_decimal(const std::string& text, long long& num,
                        long long& den) {
  // "-12.50" gives num = -1250 and den = 100, which the caller's rational reduces to -25/2. The
  // outputs are written just on success.
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  long long v = 0, scale = 1;
  int digits = 0, after = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // Eighteen digits keep both `v` and `scale` within 10^18, which fits a long long. Leading
    // zeros count toward the limit. A second point also ends up here and is refused.
    if (!is_digit(c) || ++digits > 18) return false;
    v = v * 10 + (c - '0');
    if (point) {
      scale *= 10;
      ++after;
    }
  }
  if (digits == 0 || (point && after == 0)) return false;
  num = negative ? -v : v;
  den = scale;
  return true;
}

}  // namespace

// Decimal reading: "[-]int.frac" is int + frac / 10^k for k fraction
// digits, computed exactly; the sign applies to the whole value. A text
// without a point (or ending in its only point) goes to the rational reader,
// whose parts are read in base 10 here, so "010" is ten.
rational rational_from_string(const std::string& text) {
  long long num = 0, den = 1;
  if (read_plain_decimal(text, num, den))
    return rational(new rational::rational_impl{mp::cpp_rational(num, den)});
  // Reached by fractions, long numbers and malformed texts. "5." has no digits after its point and
  // goes to the rational reader, which rejects the point.
  const std::size_t point = text.find('.');
  if (point == std::string::npos || point + 1 == text.size())
    return rational(new rational::rational_impl{read_rational(text, true)});
  const bool negative = !text.empty() && text[0] == '-';
  const std::string whole =
      text.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
  for (char c : whole)
    if (!is_digit(c)) throw std::runtime_error(kUnexpectedContent);
  std::string fraction = text.substr(point + 1);
  // The digit count is taken before the leading zeros go, so the scale stays right: "050" is 50 /
  // 10^3. The zeros must go because the library would read the digits as octal.
  const std::size_t k = fraction.size();
  const std::size_t nonzero = fraction.find_first_not_of('0');
  fraction = nonzero == std::string::npos ? "" : fraction.substr(nonzero);
  for (char c : fraction)
    if (!is_digit(c)) throw_unreadable_rational(fraction);
  // An empty whole part reads as 0, and `as_decimal` keeps a leading zero from selecting octal.
  mp::cpp_rational v(read_integer(as_decimal(whole)));
  if (!fraction.empty()) {
    const mp::cpp_int scale =
        mp::pow(mp::cpp_int(10), static_cast<unsigned>(k));
    v += mp::cpp_rational(mp::cpp_int(fraction), scale);
  }
  // Applied last because a whole part of 0 cannot carry the sign to the fraction.
  if (negative) v = -v;
  return rational(new rational::rational_impl{v});
}

// Rounds to `n` decimal places by scaling with 10^n and choosing between floor `f` and ceiling
// `c`. For 1.234 and n = 2, y is 123.4, c - y = 0.6 exceeds y - f = 0.4, and the result is 1.23.
// Ties take the ceiling: with n = 0, 2.5 gives 3 and -2.5 gives -2.
rational round(const rational& x, unsigned long n) {
  const mp::cpp_rational m(integer(10).pow(n).impl().v);
  const mp::cpp_rational y = x.impl().v * m;
  const mp::cpp_int f = floor_of(y);
  const mp::cpp_int c = mp::denominator(y) == 1 ? f : mp::cpp_int(f + 1);
  const mp::cpp_int r =
      (mp::cpp_rational(c) - y > y - mp::cpp_rational(f)) ? f : c;
  return rational(new rational::rational_impl{mp::cpp_rational(r) / m});
}

}  // namespace vesko

// Uses the low 64 bits of the magnitude, so 5, -5 and 2^64 + 5 share a code and equality has to
// separate them. `value_hash` mixes in all limbs and the sign.
std::size_t std::hash<vesko::integer>::operator()(
    const vesko::integer& v) const {
  const auto& b = v.impl().v;
  return vesko::low_bits(b < 0 ? boost::multiprecision::cpp_int(-b) : b);
}

// Hashes the truncated quotient, so a rational that is an integer gets the same code as that
// `integer`. Values with the same whole part collide: 0, 1/3 and -1/2 all hash to 0.
std::size_t std::hash<vesko::rational>::operator()(
    const vesko::rational& v) const {
  namespace mp = boost::multiprecision;
  const mp::cpp_int q = mp::numerator(v.impl().v) / mp::denominator(v.impl().v);
  return vesko::low_bits(q < 0 ? mp::cpp_int(-q) : q);
}
