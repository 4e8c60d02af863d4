#pragma once

#include <istream>
#include <streambuf>
#include <vector>

namespace drvk {

// A read-only buffer that reads its buffers one after the other, each
// character taken out of its own buffer, without look-ahead across them.
class multi_inbuf : public std::streambuf {
 public:
  // Not owned; append before reading starts.
  void append(std::streambuf* b) { bufs_.push_back(b); }

 protected:
  int_type underflow() override;

 private:
  std::vector<std::streambuf*> bufs_;
  std::size_t pos_ = 0;
  char ch_ = 0;
};

class multi_istream : public std::istream {
 public:
  multi_istream() : std::istream(&buf_) {}
  void append(std::streambuf* b) { buf_.append(b); }

 private:
  multi_inbuf buf_;
};

}  // namespace drvk
