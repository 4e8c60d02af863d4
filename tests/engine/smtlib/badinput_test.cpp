// Truncated and byte-mutated copies of the shared files: the reader either
// reads them or raises an engine error that names the line; it writes
// nothing to standard output.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "engine/smtlib/smtlib2parser.h"
#include "tests/engine/smtlib/corpus.h"
#include "tests/engine/smtlib/smtlib_support.h"

namespace drvk {
namespace {

// Empty when `text` reads or fails cleanly, else what went wrong.
std::string check_read(const std::string& text) {
  test_support::Manager mgr;
  try {
    SmtLib2Parser p(&mgr);
    std::istringstream in(text);
    p.parse(in);
  } catch (const Exception& e) {
    const std::string m = e.get_msg();
    if (m.find(" (line: ") == std::string::npos) return "no line in: " + m;
    return "";
  } catch (const std::exception& e) {
    return std::string("not an engine error: ") + e.what();
  }
  return "";
}

TEST(SmtlibBadInput, TruncatedAndMutatedCopies) {
  std::mt19937 rng(7);
  const char noise[] = "()|\";: \n\\#xb0_!1a-";
  int cases = 0;
  for (const auto& f : test_support::corpus_selection(1)) {
    const std::string text =
        test_support::read_file(test_support::corpus_dir() + f.path);
    if (text.size() > 200000) continue;
    SCOPED_TRACE(f.path);
    testing::internal::CaptureStdout();
    for (int k = 1; k <= 8; ++k) {
      const std::string cut = text.substr(0, text.size() * k / 9);
      EXPECT_EQ(check_read(cut), "") << "cut at " << cut.size();
      ++cases;
    }
    for (int k = 0; k < 24; ++k) {
      std::string m = text;
      const int changes = 1 + static_cast<int>(rng() % 3);
      for (int c = 0; c < changes; ++c) {
        const std::size_t at = rng() % m.size();
        m[at] = rng() % 2 == 0 ? static_cast<char>(rng() % 256)
                               : noise[rng() % (sizeof noise - 1)];
      }
      EXPECT_EQ(check_read(m), "") << m.substr(0, 2000);
      ++cases;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace drvk
