/*
 * Checks that text streamed into an exception reaches what() and get_msg(), that copies and
 * assignments own their text separately, and that a nested error class survives a throw. The
 * exception tests share one small nested class as their subject. The allocation tests cover the
 * typed malloc and realloc wrappers for empty, growing and impossible requests. Blocks from these
 * wrappers are released with std::free.
 */
#include "engine/utils/exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Component {
  class error : public drvk::Exception {
   public:
    explicit error(const std::string& msg) : drvk::Exception(msg, true) {}
  };
};

TEST(Exception, EmptyTextGivesEmptyWhat) {
  drvk::Exception e("", true);
  EXPECT_STREQ(e.what(), "");
}

TEST(Exception, AppendedTextIsPartOfWhat) {
  Component::error e("bad width ");
  EXPECT_STREQ(e.what(), "bad width ");
  e << 8 << " for " << std::string("bvadd");
  EXPECT_STREQ(e.what(), "bad width 8 for bvadd");
  EXPECT_EQ(e.get_msg(), "bad width 8 for bvadd");
}

TEST(Exception, ThrownCopyKeepsClassAndText) {
  try {
    // The object is built and appended to before the throw, so the throw expression has the static
    // type Component::error and the first handler can match it.
    Component::error err("unknown symbol ");
    err << "x" << 1;
    throw err;
  } catch (const Component::error& e) {
    EXPECT_STREQ(e.what(), "unknown symbol x1");
    return;
  } catch (...) {
  }
  FAIL() << "the nested error class was lost";
}

TEST(Exception, CopyIsIndependent) {
  Component::error a("one");
  Component::error b(a);
  b << " two";
  EXPECT_STREQ(a.what(), "one");
  EXPECT_STREQ(b.what(), "one two");
}

TEST(Exception, AssignmentReplacesText) {
  Component::error a("first message");
  Component::error b("second");
  a = b;
  EXPECT_STREQ(a.what(), "second");
  a << "!";
  EXPECT_STREQ(a.what(), "second!");
  EXPECT_STREQ(b.what(), "second");
}

TEST(Allocation, ZeroElementsGiveValidBlock) {
  int* p = drvk::xmalloc<int>(0);
  ASSERT_NE(p, nullptr);
  p = drvk::xrealloc(p, 0);
  ASSERT_NE(p, nullptr);
  std::free(p);
  double* q = drvk::xmalloc<double>(16);
  // Element 15 is the last of the 16, so growing to 32 must carry over the whole old block.
  q[15] = 1.5;
  q = drvk::xrealloc(q, 32);
  EXPECT_EQ(q[15], 1.5);
  std::free(q);
}

// AddressSanitizer aborts on impossible requests instead of failing them.
#ifndef __SANITIZE_ADDRESS__
TEST(Allocation, HugeRequestThrowsBadAlloc) {
  // Kept in a volatile, or clang drops the unused allocation.
  char* volatile kept = nullptr;
  EXPECT_THROW(kept = drvk::xmalloc<char>(~std::size_t{0} / 2), std::bad_alloc);
  char* p = drvk::xmalloc<char>(4);
  EXPECT_THROW(kept = drvk::xrealloc(p, ~std::size_t{0} / 2), std::bad_alloc);
  std::free(p);  // still owned after the failed resize
  (void)kept;
}
#endif

}  // namespace
