#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace drvk::str {

// Cuts a text into tokens at delimiter characters. Empty tokens count: a
// pass yields one token more than the cuts it makes, so an empty text gives
// one empty token. The text is not copied and must outlive the tokenizer.
// A tokenizer serves one pass:
//
//   for (const std::string& tok : *tokenizer) ...
class TokenizerBase {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The offset at which the current token starts; npos at the end.
  class Position {
   public:
    Position(TokenizerBase* t, std::size_t offset) : t_(t), offset_(offset) {}
    std::size_t offset() const { return offset_; }
    const std::string& operator*() const { return t_->cur_token(); }
    Position& operator++() {
      offset_ = t_->next_pos();
      return *this;
    }
    bool operator==(const Position& o) const = default;

   private:
    TokenizerBase* t_;
    std::size_t offset_;
  };

  virtual ~TokenizerBase();

  // Produces the first token; returns the position of offset 0.
  virtual Position begin() = 0;
  virtual Position end() = 0;
  // Produces the next token and returns its start, or npos when the text
  // was already exhausted.
  virtual std::size_t next_pos() = 0;
  virtual const std::string& cur_token() const = 0;
};

class Tokenizer {
 public:
  // Delimiters are the given characters.
  struct IsDelim {
    std::string delims;
    bool operator()(char c) const {
      return delims.find(c) != std::string::npos;
    }
  };
  // Delimiters are the white-space characters of isspace.
  struct IsSpace {
    bool operator()(char c) const;
  };

  // With `max_splits` n > 0, at most n cuts are made and the last token is
  // the whole remainder, delimiters included.
  template <class IsDelimiter>
  class TokenizerImpl : public TokenizerBase {
   public:
    TokenizerImpl(const std::string& text, IsDelimiter pred,
                  std::size_t max_splits = 0)
        : text_(&text), pred_(std::move(pred)), max_splits_(max_splits) {}

    Position begin() override {
      step();
      return Position(this, 0);
    }
    Position end() override { return Position(this, npos); }
    std::size_t next_pos() override {
      if (next_ == npos) return npos;
      return step();
    }
    const std::string& cur_token() const override { return token_; }

   private:
    // Produces the token starting at the next offset; returns that offset.
    std::size_t step();

    const std::string* text_;
    IsDelimiter pred_;
    std::size_t max_splits_;
    std::size_t splits_ = 0;
    std::string token_;
    std::size_t next_ = 0;
  };
};

// A delimiter tokenizer over `text` with a copy of `delims`.
std::unique_ptr<TokenizerBase> get_tokenizer(const std::string& text,
                                             const char* delims,
                                             unsigned long max_splits);

template <class IsDelimiter>
std::size_t Tokenizer::TokenizerImpl<IsDelimiter>::step() {
  const std::string& s = *text_;
  std::size_t p = next_;
  if (max_splits_ != 0 && splits_ >= max_splits_) {
    token_ = p < s.size() ? s.substr(p) : std::string();
    next_ = npos;
    return p;
  }
  if (p >= s.size()) {
    token_.clear();
    next_ = npos;
    return p;
  }
  for (std::size_t i = p; i < s.size(); ++i) {
    if (pred_(s[i])) {
      token_.assign(s, p, i - p);
      next_ = i + 1;
      ++splits_;
      return p;
    }
  }
  token_.assign(s, p);
  next_ = npos;
  return p;
}

}  // namespace drvk::str
