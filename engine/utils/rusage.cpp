/*
 * Reports processor time, memory use and local time, asking the kernel through getrusage and the
 * text files under /proc. The memory functions read a file into a small stack buffer and pass it
 * to a parser that works on plain text, so the parsing does not depend on the files. A source that
 * cannot be read yields 0 instead of an error.
 */
#include "engine/utils/rusage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace drvk {

double get_cpu_time_sec() {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0.0;
  return (ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6) +
         (ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6);
}

long statm_field(const char* text, size_t len, int k) {
  const char* p = text;
  if (k > 0) {
    int spaces = 0;
    for (size_t i = 0; i < len; ++i) {
      // For "90 40 12" and k = 2 the second space is at index 5, so p ends on "12".
      if (text[i] == ' ' && ++spaces == k) {
        p = text + i + 1;
        break;
      }
    }
  }
  return static_cast<int>(std::strtol(p, nullptr, 10));
}

namespace {

long read_statm_field(int k) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "/proc/%d/statm", static_cast<int>(getpid()));
  int fd = open(buf, O_RDONLY | O_NOATIME);
  if (fd < 0) fd = open(buf, O_RDONLY);  // O_NOATIME needs ownership
  if (fd < 0) return 0;
  // The buffer that held the path is reused for the contents; one byte stays free for the
  // terminator that strtol relies on.
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  return statm_field(buf, static_cast<size_t>(n), k);
}

}  // namespace

uint64_t get_mem_used_bytes() {
  static const long page_size = sysconf(_SC_PAGESIZE);
  return static_cast<uint64_t>(read_statm_field(1)) *
         static_cast<uint64_t>(page_size);
}

uint64_t get_mem_allocated_bytes() {
  long pages =
      read_statm_field(0) - (read_statm_field(2) + read_statm_field(3));
  // The three fields come from separate reads of the file and may not match one moment, so a
  // negative difference is cut to 0 before the unsigned cast could turn it into a huge number.
  if (pages < 0) pages = 0;
  return static_cast<uint64_t>(pages) *
         static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

uint64_t meminfo_total_bytes(const char* text) {
  int kb = 0;
  if (std::sscanf(text, "MemTotal: %d kB", &kb) != 1 || kb < 0) return 0;
  return static_cast<uint64_t>(kb) * 1024;
}

uint64_t get_total_system_memory_bytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char buf[256];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  return meminfo_total_bytes(buf);
}

struct tm get_local_time(const long* seconds) {
  struct tm result;
  std::memset(&result, 0, sizeof result);
  time_t t = static_cast<time_t>(*seconds);
  if (localtime_r(&t, &result) == nullptr)
    std::memset(&result, 0, sizeof result);
  return result;
}

}  // namespace drvk
