/*
 * Samples the numbering from both ends and the middle, so adding or moving a tag ahead of a
 * sampled one fails here; the values just outside 0 to 81 must give an empty text.
 */
#include <gtest/gtest.h>

#include "engine/terms/symboltag.h"

namespace drvk {
namespace {

TEST(SymbolTag, Texts) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "SymbolTag::UNKNOWN"},
               {3, "SymbolTag::AND"},
               {30, "SymbolTag::BV_UDIV"},
               {56, "SymbolTag::FP_CAST"},
               {71, "SymbolTag::INT_FROM_UBV"},
               {81, "SymbolTag::EXISTS"},
               {82, ""},
               {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(SymbolTag::to_str(static_cast<SymbolTag::tag>(c.value)), c.text)
        << c.value;
  }
  EXPECT_EQ(SymbolTag::EXISTS, 81);
  EXPECT_EQ(SymbolTag::FP_ISNAN, 63);
}

}  // namespace
}  // namespace drvk
