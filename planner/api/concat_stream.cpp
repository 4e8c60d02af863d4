// Reading several files as one stream: the buffer moves to the next source
// only when a read from the current one returns nothing, so short reads are
// harmless and empty files are skipped.

#include "planner/api/concat_stream.h"

#include <utility>

#include "planner/api/file_input.h"
#include "planner/model/errors.h"

namespace vesko {

ConcatStreamBuf::ConcatStreamBuf(std::vector<std::streambuf*> sources)
    : sources(std::move(sources)) {
  setg(buffer, buffer, buffer);
}

ConcatStreamBuf::~ConcatStreamBuf() = default;

ConcatStreamBuf::int_type ConcatStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (current < sources.size()) {
    std::streamsize n = sources[current]->sgetn(buffer, sizeof buffer);
    if (n > 0) {
      setg(buffer, buffer, buffer + n);
      return traits_type::to_int_type(*gptr());
    }
    ++current;
  }
  setg(buffer, buffer, buffer);
  return traits_type::eof();
}

ConcatIfStream::ConcatIfStream(std::vector<std::string> filenames) {
  for (const std::string& name : filenames) {
    files.push_back(std::make_unique<std::ifstream>());
    if (std::string why = api::open_input_file(*files.back(), name);
        !why.empty()) {
      InvalidParameterError err;
      err << "Input file '" << name << "' " << why << "!\n";
      throw err;
    }
  }
  std::vector<std::streambuf*> sources;
  for (const auto& f : files) sources.push_back(f->rdbuf());
  buffer = std::make_unique<ConcatStreamBuf>(std::move(sources));
  stream = std::make_unique<std::istream>(buffer.get());
}

ConcatIfStream::~ConcatIfStream() {
  stream.reset();
  buffer.reset();
  files.clear();
}

}  // namespace vesko
