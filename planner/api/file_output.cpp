// Replacing output files only after the text is complete: a failure while
// rendering or writing leaves an existing file as it was. The new file is
// made with O_EXCL beside the target, so the rename stays on one file
// system and never follows a planted link. As with writing in place, a
// target that is a link is replaced where it points, and an existing file
// keeps its permissions. A target that exists and is not a regular file (a
// FIFO, a device) cannot be replaced without destroying it, so it is
// written in place, before any regular file is replaced.

#include "planner/api/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vesko::api {
namespace {

bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The file that writing to `name` would change: the end of its chain of
// links, or `name` itself.
std::string resolved(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(name, ec)) return name;
  std::filesystem::path target = std::filesystem::weakly_canonical(name, ec);
  return ec ? name : target.string();
}

// A new file beside `target` holding `text`, with the permissions of an
// existing `target`; its name, or "" on failure.
std::string write_beside(const std::string& target, const std::string& text) {
  static std::atomic<unsigned long> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = target + ".tmp." + std::to_string(::getpid()) + "." +
                       std::to_string(counter++);
    int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    bool ok = write_all(fd, text);
    struct stat existing;
    if (ok && ::stat(target.c_str(), &existing) == 0)
      ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
      ::unlink(name.c_str());
      return "";
    }
    return name;
  }
  return "";
}

// Whether `target` exists and is no regular file.
bool is_special(const std::string& target) {
  struct stat info;
  return ::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool write_in_place(const std::string& target, const std::string& text) {
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write_all(fd, text);
  return (::close(fd) == 0) && ok;
}

}  // namespace

std::string replace_files(
    const std::vector<std::pair<std::string, std::string>>& outputs) {
  // written[i] is the new file for target i, or "" for a target written in
  // place.
  std::vector<std::string> targets, written;
  auto discard = [&written](std::size_t from) {
    for (std::size_t j = from; j < written.size(); ++j)
      if (!written[j].empty()) ::unlink(written[j].c_str());
  };
  for (const auto& [name, text] : outputs) {
    targets.push_back(resolved(name));
    // An existing file that may not be written stays as it is.
    if (::access(targets.back().c_str(), F_OK) == 0 &&
        ::access(targets.back().c_str(), W_OK) != 0) {
      discard(0);
      return name;
    }
    if (is_special(targets.back())) {
      written.emplace_back();
      continue;
    }
    std::string fresh = write_beside(targets.back(), text);
    if (fresh.empty()) {
      discard(0);
      return name;
    }
    written.push_back(fresh);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (written[i].empty() && !write_in_place(targets[i], outputs[i].second)) {
      discard(0);
      return outputs[i].first;
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!written[i].empty() &&
        std::rename(written[i].c_str(), targets[i].c_str()) != 0) {
      discard(i);
      return outputs[i].first;
    }
  }
  return "";
}

}  // namespace vesko::api
