/*
 * Supplies the out-of-line tokenizer pieces: a factory that hides the delimiter template behind
 * TokenizerBase, and the white-space test.
 */
#include "engine/config/tokenizer.h"

#include <cctype>

namespace drvk::str {

TokenizerBase::~TokenizerBase() = default;

bool Tokenizer::IsSpace::operator()(char c) const {
  // Without the cast, a negative char could be undefined behaviour in isspace.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::unique_ptr<TokenizerBase> get_tokenizer(const std::string& text,
                                             const char* delims,
                                             unsigned long max_splits) {
  // A max_splits of 0 sets no limit on cuts.
  return std::make_unique<Tokenizer::TokenizerImpl<Tokenizer::IsDelim>>(
      text, Tokenizer::IsDelim{delims}, max_splits);
}

}  // namespace drvk::str
