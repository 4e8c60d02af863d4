/*
 * Checks a logger by sending messages through it and comparing the exact text that reaches its
 * stream. The first tests write to a string stream held by Capture and cover verbosity, muting and
 * named sections. The last one also needs a real terminal, so it opens a pseudo-terminal pair,
 * logs to the slave end and reads the result back from the master end.
 */
#include "engine/utils/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <sstream>
#include <string>

namespace {

using drvk::endlog;
using drvk::flushlog;
using drvk::loglevel;
using drvk::ttylog;

struct Capture {
  Capture() { log.set_stream(&out); }
  drvk::Logger log;
  std::ostringstream out;
};

TEST(Logger, LevelsAgainstVerbosity) {
  Capture c;
  c.log << loglevel(1) << "dropped" << endlog;
  c.log << loglevel(0) << "kept " << 42 << endlog;
  c.log << "default level" << endlog;
  // A level below zero is dropped even at the starting verbosity 0, where level 0 passes.
  c.log << loglevel(-1) << "negative" << endlog;
  c.log.set_verbosity(2);
  c.log << loglevel(2) << "verbose" << endlog;
  c.log << loglevel(3) << "too verbose" << endlog;
  EXPECT_EQ(c.out.str(), "kept 42\ndefault level\nverbose\n");
}

TEST(Logger, TtyMuteLastsOneMessage) {
  Capture c;
  // Verbosity 5 would let level 1 through, so it is ttylog that keeps "muted" out of the string
  // stream.
  c.log.set_verbosity(5);
  c.log << ttylog << loglevel(1) << "muted" << endlog;
  // flushlog does not end the message: no newline is written, and the next text joins the same
  // line.
  c.log << "next" << flushlog;
  c.log << " starts at level 0" << endlog;
  EXPECT_EQ(c.out.str(), "next starts at level 0\n");
}

TEST(Logger, Sections) {
  Capture c;
  EXPECT_TRUE(c.log.section_enabled(""));
  EXPECT_FALSE(c.log.section_enabled("DPLL"));
  c.log("DPLL") << "off" << endlog;
  c.log.enable_section("DPLL");
  c.log.enable_section("DPLL");
  c.log("DPLL") << "on" << endlog;
  c.log("LA") << "other" << endlog;
  c.log << "unsectioned" << endlog;
  c.log.disable_section("DPLL");
  // Disabling a section twice, or one that was not enabled, must pass without effect.
  c.log.disable_section("DPLL");
  c.log.disable_section("NEVER");
  c.log("DPLL") << "off again" << endlog;
  // The switch overrides the set of names without changing it: "LA" prints although it was not
  // enabled, and is silent again once the switch is off.
  c.log.enable_all_sections(true);
  c.log("LA") << "all" << endlog;
  c.log.enable_all_sections(false);
  c.log("LA") << "set again" << endlog;
  EXPECT_EQ(c.out.str(), "on\nunsectioned\nall\n");
  std::string name = "EUF";
  c.log.enable_section(name.c_str());
  name = "XXX";  // the logger keeps its own copy
  EXPECT_TRUE(c.log.section_enabled("EUF"));
}

TEST(Logger, SpinnerOnlyOnTerminals) {
  Capture c;
  c.log.enable_interactive_progress(true);
  c.log.show_interactive_progress();
  c.log << "text" << endlog;
  c.log << "more" << endlog;
  EXPECT_EQ(c.out.str(), "text\nmore\n");

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    // The buffer takes over the descriptor and closes it at the end of this block, so the slave
    // needs no close() of its own.
    __gnu_cxx::stdio_filebuf<char> buf(slave, std::ios::out);
    std::ostream tty(&buf);
    drvk::Logger log;
    log.set_stream(&tty);
    for (int i = 0; i < 5; ++i) log.show_interactive_progress();  // off
    log.enable_interactive_progress(true);
    // The five calls made while progress was off must not advance the spinner: the first frame
    // drawn here is still "-".
    for (int i = 0; i < 5; ++i) log.show_interactive_progress();
    log << "msg" << endlog;
    log.show_interactive_progress();
    log << "x" << endlog;
    tty.flush();
  }
  // The terminal turns "\n" into "\r\n" on the way out.
  std::string got;
  char chunk[256];
  ssize_t n;
  usleep(10000);
  while ((n = read(master, chunk, sizeof chunk)) > 0) {
    got.append(chunk, static_cast<size_t>(n));
    if (got.find("x") != std::string::npos) break;
  }
  close(master);
  // The fifth frame is "-" again and "msg" follows it directly, while after the sixth frame, "\",
  // the text starts with "\r" to overwrite it.
  EXPECT_EQ(got, "\r-\r\\\r|\r/\r-msg\r\n\r\\\rx\r\n");
}

}  // namespace
