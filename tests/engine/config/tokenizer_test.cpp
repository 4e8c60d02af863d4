/*
 * Checks that the tokenizer splits on single delimiter characters, keeps empty tokens and reports
 * each token's start offset, both through get_tokenizer and through a whitespace predicate.
 */
#include "engine/config/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drvk::str {
namespace {

std::vector<std::string> tokens(TokenizerBase& t) {
  std::vector<std::string> out;
  for (auto p = t.begin(); p != t.end(); ++p) out.push_back(*p);
  return out;
}

TEST(Tokenizer, DelimiterCases) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    const char* delims;
    // Zero sets no limit; otherwise the text after that many splits stays whole, so "a,b,c,d" with
    // 2 gives "a", "b", "c,d".
    unsigned long max_splits;
    V expected;
  } cases[] = {
      {"a,,b", ",", 0, V{"a", "", "b"}},
      {"a,", ",", 0, V{"a", ""}},
      {",a", ",", 0, V{"", "a"}},
      {"", ",", 0, V{""}},
      {"abc", ",", 0, V{"abc"}},
      {"k=v=w", "=", 1, V{"k", "v=w"}},
      {"k=", "=", 1, V{"k", ""}},
      {"a;b,c", ",;", 0, V{"a", "b", "c"}},
      {"a,b,c,d", ",", 2, V{"a", "b", "c,d"}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    auto t = get_tokenizer(text, c.delims, c.max_splits);
    EXPECT_EQ(tokens(*t), c.expected) << c.text;
  }
}

TEST(Tokenizer, WhiteSpaceCases) {
  using V = std::vector<std::string>;
  // Runs of whitespace are not merged: the two spaces in "a  b" enclose an empty token.
  const struct {
    const char* text;
    V expected;
  } cases[] = {
      {"a  b", V{"a", "", "b"}},
      {"a ", V{"a", ""}},
      {"a\tb\nc", V{"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    Tokenizer::TokenizerImpl<Tokenizer::IsSpace> t(text, Tokenizer::IsSpace{});
    EXPECT_EQ(tokens(t), c.expected) << c.text;
  }
}

TEST(Tokenizer, PositionsAreTokenStarts) {
  std::string text = "ab,c,,d";
  auto t = get_tokenizer(text, ",", 0);
  EXPECT_EQ(t->begin().offset(), 0u);
  EXPECT_EQ(t->next_pos(), 3u);
  EXPECT_EQ(t->cur_token(), "c");
  // The empty token between the commas at 4 and 5 starts at 5, the offset of the second comma.
  EXPECT_EQ(t->next_pos(), 5u);
  EXPECT_EQ(t->cur_token(), "");
  EXPECT_EQ(t->next_pos(), 6u);
  EXPECT_EQ(t->cur_token(), "d");
  EXPECT_EQ(t->next_pos(), TokenizerBase::npos);
  // Stepping past the end is repeatable and leaves the last token current.
  EXPECT_EQ(t->next_pos(), TokenizerBase::npos);
  EXPECT_EQ(t->cur_token(), "d");
}

}  // namespace
}  // namespace drvk::str
