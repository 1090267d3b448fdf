// KitStart: what it reads of the terminal and its environment (TERM's
// terminfo entry, NO_COLOR, the locale, COLORTERM, ESCDELAY) and the
// standard descriptors it finds closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/cp437.h"
#include "platform/kit.h"
#include "support/testutil.h"
#include "terminal_model.h"

namespace {

// A compiled terminfo entry with the given numbers; max_colors is the 14th.
std::string Entry(const std::string& names, int bools, std::vector<int> numbers, bool wide) {
  // The buffer starts with six 16-bit little-endian header fields, 12 bytes in all, then come
  // names, flags and numbers in that order.
  std::string e;
  auto put16 = [&](int v) { e += (char)(v & 255), e += (char)(v >> 8 & 255); };
  // The magic number tells the reader how wide each number is: 01036 for 32 bits, 0432 for 16.
  put16(wide ? 01036 : 0432);
  // The extra one counts the NUL that ends the names.
  put16((int)names.size() + 1);
  put16(bools);
  put16((int)numbers.size());
  // No string offsets and an empty string table, so the entry has no string capabilities.
  put16(0);
  put16(0);
  e += names + '\0';
  e += std::string(bools, '\1');
  // Numbers must start at an even offset: for qn-many, 12 header bytes, 21 of names and 2 flags
  // make 35, so one NUL is added.
  if (e.size() & 1) e += '\0';
  for (int n : numbers) {
    put16(n);
    // The high half repeats the sign: -1 becomes four 0xFF bytes, while 256 becomes 00 01 00 00.
    if (wide) put16(n < 0 ? -1 : 0);
  }
  return e;
}

std::vector<int> WithColours(int colours) {
  // In terminfo, -1 marks a number as absent; index 0 is the column count and index 13 max_colors.
  std::vector<int> n(15, -1);
  n[0] = 80;
  n[13] = colours;
  return n;
}

TEST(KitStart, ReadsWhatTheTerminalCanShow) {
  TempDir dir;
  mkdir("q", 0755);
  // 0x71 is the letter q: some terminfo trees name an entry's directory by the hex code of its
  // first letter.
  mkdir("71", 0755);
  dir.Write("q/qn-two", Entry("qn-two|two colours", 1, WithColours(2), false));  // odd: padded
  dir.Write("q/qn-many", Entry("qn-many|many colours", 2, WithColours(256), true));
  // Three numbers end the list before index 13, so the entry is readable but states no colours,
  // and mono is expected.
  dir.Write("q/qn-none", Entry("qn-none|no colour number", 0, {80, 24, 8}, false));
  dir.Write("71/qn-hex", Entry("qn-hex|in a hex directory", 0, WithColours(8), false));
  // An entry that cannot be parsed is expected to count like a missing one: colour, unless the
  // name itself says mono.
  dir.Write("q/qn-bad", "not an entry");
  dir.Write("q/qn-many-m",
            Entry("qn-many-m|many colours, but mono by name", 2, WithColours(256), true));
  // clang-format off
  struct Case {
    // Null stands for unset; an empty NO_COLOR must not switch colour off.
    const char* no_color;
    const char* term;
    bool mono;
  } cases[] = {
      {"1", "qn-many", true},     {"", "qn-many", false},    {nullptr, nullptr, true},
      {nullptr, "", true},        {nullptr, "dumb", true},   {nullptr, "vt100", true},
      {nullptr, "vt220", true},   {nullptr, "vt52", true},   {nullptr, "qn-two", true},
      {nullptr, "qn-none", true}, {nullptr, "qn-hex", false}, {nullptr, "qn-bad", false},
      {nullptr, "qn-nowhere", false}, {nullptr, "../q/qn-two", false},
      // A name that says mono, with or without an entry.
      {nullptr, "qn-nowhere-mono", true}, {nullptr, "qn-nowhere-m", true}, {nullptr, "qn-many-m", true},
      {nullptr, "qn-mono-not", false},    {nullptr, "qn-am", false},        {nullptr, "-m", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    Env env({{"TERMINFO", dir.path().c_str()}, {"NO_COLOR", c.no_color}, {"TERM", c.term}});
    Kit k;
    KitStart(k);
    KitStop(k);
    // Checked after KitStop, so stopping has to leave the value KitStart found.
    EXPECT_EQ(k.monoDisplay, c.mono)
        << (c.term ? c.term : "(unset)") << " NO_COLOR=" << (c.no_color ? c.no_color : "");
  }
}

TEST(KitStart, LocaleAndTrueColour) {
  // clang-format off
  struct Case {
    // The first non-empty of LC_ALL, LC_CTYPE and LANG decides alone: LC_ALL=C gives no UTF-8
    // although LANG names it, while empty values fall through to LANG.
    const char *all, *ctype, *lang, *colorterm;
    bool utf8, truecolour;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", nullptr, true, false},
      {"", "", "en_US.utf8", "truecolor", true, true},
      {"C", nullptr, "en_US.UTF-8", "24bit", false, true},
      {nullptr, "C.Utf-8", "C", "yes", true, false},
      {nullptr, nullptr, nullptr, nullptr, false, false},
      {"POSIX", nullptr, nullptr, "", false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    Env env(
        {{"LC_ALL", c.all}, {"LC_CTYPE", c.ctype}, {"LANG", c.lang}, {"COLORTERM", c.colorterm}});
    Kit k;
    KitStart(k);
    KitStop(k);
    EXPECT_EQ(k.layer.utf8, c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-")
                                    << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(k.layer.truecolour, c.truecolour) << (c.colorterm ? c.colorterm : "-");
  }
}

// ---- more of what TERM says, from entries of our own --------------------------

TEST(KitStart, ATerminalThatCannotAddressItsCursorCannotShowTheScreens) {
  TempDir dir;
  if (!Tic(dir, OwnEntries)) GTEST_SKIP() << "tic cannot compile terminfo entries";
  struct Case {
    const char* term;
    // 1 is a refusal, 0 none; a name without an entry gets the benefit of the doubt.
    int why;
  } cases[] = {{nullptr, 1},    {"", 1},         {"dumb", 1},
               {"qn-nocup", 1}, {"qn-plain", 0}, {"qn-nowhere", 0}};
  for (const Case& c : cases) {
    Env env({{"TERMINFO", dir.path().c_str()}, {"TERM", c.term}});
    Kit k;
    KitStart(k);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    k.layer.outFd = fds[1];  // a size nobody knows: only addressing counts
    k.layer.terminal = true;
    EXPECT_EQ(KitCannotShow(k), c.why) << (c.term ? c.term : "(unset)");
    k.layer.terminal = false;  // nothing is drawn: nothing to refuse
    EXPECT_EQ(KitCannotShow(k), 0) << (c.term ? c.term : "(unset)");
    KitStop(k);
    // Closed only after KitStop, because outFd still names the pipe's write end until then.
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(KitStart, EscDelayInMilliseconds) {
  struct Case {
    const char* value;
    // Only plain digits from 0 to 59999 count; a sign, a leading blank, trailing text or a larger
    // number gives the default of 100.
    int ms;
  } cases[] = {{nullptr, 100}, {"600", 600},        {"0", 0},     {"", 100},
               {"12x", 100},   {"-5", 100},         {" 30", 100}, {"59999", 59999},
               {"60000", 100}, {"99999999999", 100}};
  for (const Case& c : cases) {
    Env env({{"ESCDELAY", c.value}, {"TERM", "screen"}});
    Kit k;
    KitStart(k);
    KitStop(k);
    EXPECT_EQ(k.layer.escDelay, c.ms) << (c.value ? c.value : "(unset)");
  }
}

// A standard input closed at start is /dev/null from then on, never the
// kit's own pipe: its keys have ended.
TEST(KitStart, ClosedStandardInputIsEndedInput) {
  int in = dup(0);
  ASSERT_GE(in, 0);
  close(0);
  Kit k;
  KitStart(k);
  struct stat got, null;
  // Results go into locals and are checked after descriptor 0 is restored, since a failing ASSERT
  // returns at once and would leave the later tests without their input.
  int opened = fstat(0, &got);
  // With the input ended, the read must return Esc (27) rather than block; inputEnded is looked at
  // only after it.
  uint8_t key = KitReadKey(k);
  bool ended = k.layer.inputEnded;
  KitStop(k);
  dup2(in, 0);
  close(in);
  ASSERT_EQ(opened, 0);
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(got.st_mode));
  // The device number singles out /dev/null; a terminal is a character device too.
  EXPECT_EQ(got.st_rdev, null.st_rdev);
  EXPECT_EQ(key, 27);
  EXPECT_TRUE(ended);
}

}  // namespace
