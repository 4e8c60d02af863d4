#pragma once

#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>

namespace drvk {

// A stream buffer over a C file that someone else opened and closes,
// through a buffer of 8192 bytes. Destruction flushes and detaches it.
class FileStreamBuf : public std::streambuf {
 public:
  explicit FileStreamBuf(std::FILE* f) : file_(f) {
    setg(buf_, buf_, buf_);
    setp(buf_, buf_ + sizeof(buf_));
  }
  ~FileStreamBuf() override { sync(); }
  FileStreamBuf(const FileStreamBuf&) = delete;
  FileStreamBuf& operator=(const FileStreamBuf&) = delete;

 protected:
  int_type underflow() override {
    std::size_t n = std::fread(buf_, 1, sizeof(buf_), file_);
    if (n == 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(*gptr());
  }
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    if (n == 0) return 0;
    if (std::fwrite(pbase(), 1, n, file_) != n) return -1;
    setp(buf_, buf_ + sizeof(buf_));
    return std::fflush(file_) == 0 ? 0 : -1;
  }

 private:
  std::FILE* file_;
  char buf_[8192];
};

// Input from a caller's open file; the file stays open.
class file_istream : public std::istream {
 public:
  explicit file_istream(std::FILE* f) : std::istream(nullptr), buf_(f) {
    rdbuf(&buf_);
  }

 private:
  FileStreamBuf buf_;
};

// Output to a caller's open file; flushed, not closed, on destruction.
class file_ostream : public std::ostream {
 public:
  explicit file_ostream(std::FILE* f) : std::ostream(nullptr), buf_(f) {
    rdbuf(&buf_);
  }
  ~file_ostream() override { flush(); }

 private:
  FileStreamBuf buf_;
};

}  // namespace drvk
