/*
 * Checks the engine's version banner, terminal detection and resource figures against the running
 * system. Terminal detection is tried on streams with and without a file behind them, then on a
 * pseudo-terminal opened for the test. Live process figures get only loose bounds, since they vary
 * from run to run, while the text parsers behind them are fed fixed strings with exact answers.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/utils/rusage.h"
#include "engine/utils/terminal.h"
#include "engine/utils/version.h"

namespace {

TEST(Version, BannerNamesTheEngineAndItsBuild) {
  std::string v = drvk::program_version();
  EXPECT_EQ(v.substr(0, v.find(' ')), drvk::program_name());
  EXPECT_EQ(drvk::program_name(), "Dravik5");
  EXPECT_NE(v.find(" version "), std::string::npos);
  EXPECT_NE(v.find(", gmp "), std::string::npos);
  EXPECT_NE(v.find(", gcc "), std::string::npos);
  // The suffix is exactly 9 characters long.
  EXPECT_EQ(v.substr(v.size() - 9), ", 64-bit)");
  EXPECT_FALSE(drvk::program_authors().empty());
  EXPECT_NE(drvk::program_license().find('\n'), std::string::npos);
}

// A pseudo-terminal: the slave side is a terminal, the master reads what was
// written to it.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after grantpt and unlockpt. On failure `slave` stays -1, which
    // the test takes as a reason to skip, and the destructor still closes an opened master.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  int master = -1, slave = -1;
};

TEST(Terminal, OnlyFileStreamsOnATerminalCount) {
  // Expected even when run from a terminal: while synchronized with C stdio, libstdc++ gives these
  // streams buffers that are not file buffers.
  EXPECT_FALSE(drvk::is_terminal(std::cout));
  EXPECT_FALSE(drvk::is_terminal(std::cin));
  std::ostringstream s;
  EXPECT_FALSE(drvk::is_terminal(s));
  std::ostream none(nullptr);
  EXPECT_FALSE(drvk::is_terminal(none));

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    __gnu_cxx::stdio_filebuf<char> buf(file, std::ios::out);
    std::ostream out(&buf);
    EXPECT_FALSE(drvk::is_terminal(out));
  }
  // A stdio_filebuf built on a FILE* does not close it, hence the explicit fclose.
  std::fclose(file);

  Pty pty;
  if (pty.slave < 0) GTEST_SKIP() << "no pseudo-terminal";
  // Built on a descriptor, the buffer closes it when destroyed. The dup gives it one of its own
  // and leaves `slave` to Pty.
  __gnu_cxx::stdio_filebuf<char> obuf(dup(pty.slave), std::ios::out);
  std::ostream out(&obuf);
  EXPECT_TRUE(drvk::is_terminal(out));
  __gnu_cxx::stdio_filebuf<char> ibuf(dup(pty.slave), std::ios::in);
  std::istream in(&ibuf);
  EXPECT_TRUE(drvk::is_terminal(in));
}

TEST(Resources, ProcessAndMachineFigures) {
  double t0 = drvk::get_cpu_time_sec();
  // Volatile keeps the loop from being optimized away.
  volatile double x = 0;
  for (int i = 0; i < 2000000; ++i) x = x + i;
  EXPECT_GE(drvk::get_cpu_time_sec(), t0);
  EXPECT_GT(drvk::get_mem_used_bytes(), 0u);
  EXPECT_GT(drvk::get_mem_allocated_bytes(), 0u);
  EXPECT_GT(drvk::get_total_system_memory_bytes(), drvk::get_mem_used_bytes());

  const char statm[] = "1000 200 30 4 0 500 0\n";
  EXPECT_EQ(drvk::statm_field(statm, sizeof statm - 1, 0), 1000);
  EXPECT_EQ(drvk::statm_field(statm, sizeof statm - 1, 1), 200);
  EXPECT_EQ(drvk::statm_field(statm, sizeof statm - 1, 3), 4);
  // Field 4 is absent from this two-field text, and the result is then the first field, 77.
  const char short_statm[] = "77 5";
  EXPECT_EQ(drvk::statm_field(short_statm, sizeof short_statm - 1, 4), 77);

  // The kB figure is scaled by 1024: 16777216 * 1024 = 17179869184.
  EXPECT_EQ(
      drvk::meminfo_total_bytes("MemTotal:       16777216 kB\nMemFree: 1"),
      17179869184u);
  EXPECT_EQ(drvk::meminfo_total_bytes("MemFree: 5 kB\n"), 0u);

  // One year after the epoch. West of UTC this still falls in 1970, so the expected fields come
  // from localtime_r, not from constants.
  long when = 86400L * 365;
  struct tm t = drvk::get_local_time(&when);
  time_t tt = when;
  struct tm want;
  localtime_r(&tt, &want);
  EXPECT_EQ(t.tm_year, want.tm_year);
  EXPECT_EQ(t.tm_yday, want.tm_yday);
  EXPECT_EQ(t.tm_hour, want.tm_hour);
}

}  // namespace
