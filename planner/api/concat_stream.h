#pragma once

#include <fstream>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace vesko {

// A read-only stream buffer over several source buffers, read one after the
// other with nothing between them. It holds one block of 1024 characters at
// a time and never a whole file.
class ConcatStreamBuf : public std::streambuf {
 public:
  // The sources stay owned by the caller and must outlive the buffer.
  explicit ConcatStreamBuf(std::vector<std::streambuf*> sources);
  ~ConcatStreamBuf() override;

 protected:
  int_type underflow() override;

 private:
  std::size_t current = 0;
  std::vector<std::streambuf*> sources;
  char buffer[1024];
};

// The named files read as one input stream, in the order given.
class ConcatIfStream {
 public:
  // Opens every file; throws InvalidParameterError "Input file '<name>' does
  // not exist!" (or "is not a regular file!") and a line break for the first
  // one that cannot be read, leaving no file open.
  explicit ConcatIfStream(std::vector<std::string> filenames);
  virtual ~ConcatIfStream();
  ConcatIfStream(const ConcatIfStream&) = delete;
  ConcatIfStream& operator=(const ConcatIfStream&) = delete;

  std::istream& get_stream() { return *stream; }

 private:
  std::vector<std::unique_ptr<std::ifstream>> files;
  std::unique_ptr<ConcatStreamBuf> buffer;
  std::unique_ptr<std::istream> stream;
};

}  // namespace vesko
