// Terminal input decoded into DOS key bytes, and the kit's key reading.
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/keyfeed.h"
#include "platform/kit.h"
#include "platform/linux/keys.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes input arriving in chunks, as the kit does: after each chunk as far
// as the bytes allow, then once more with nothing left to come. strings: the
// entry's key strings (none by default).
Bytes Decode(const std::vector<std::string>& chunks, const KeyStrings& strings = KeyStrings{}) {
  std::string pend;
  Bytes keys;
  auto run = [&](bool final) {
    while (!pend.empty()) {
      uint8_t out[2] = {0xEE, 0xEE};
      int n = -1;
      int used = DecodeKey(strings, (const uint8_t*)pend.data(), (int)pend.size(), final, out, n);
      EXPECT_GE(n, 0);
      EXPECT_LE(n, 2);
      if (used == 0) {
        EXPECT_FALSE(final) << "nothing consumed from final input";
        return;
      }
      EXPECT_LE(used, (int)pend.size());
      keys.insert(keys.end(), out, out + n);
      pend.erase(0, used);
    }
  };
  for (const std::string& c : chunks) {
    pend += c;
    run(false);
  }
  run(true);
  return keys;
}

struct KeyCase {
  const char* what;
  std::string in;
  Bytes keys;
};

// clang-format off
const KeyCase KeyCases[] = {
    {"xterm Up", "\33[A", {0, 72}},
    {"xterm Down", "\33[B", {0, 80}},
    {"xterm Right", "\33[C", {0, 77}},
    {"xterm Left", "\33[D", {0, 75}},
    {"xterm Home", "\33[H", {0, 71}},
    {"xterm End", "\33[F", {0, 79}},
    {"xterm application Up", "\33OA", {0, 72}},
    {"xterm application Left", "\33OD", {0, 75}},
    {"xterm application Home", "\33OH", {0, 71}},
    {"xterm application End", "\33OF", {0, 79}},
    {"xterm F1", "\33OP", {0, 59}},
    {"xterm F4", "\33OS", {0, 62}},
    {"xterm F5", "\33[15~", {0, 63}},
    {"xterm F6", "\33[17~", {0, 64}},
    {"xterm F10", "\33[21~", {0, 68}},
    {"xterm Insert", "\33[2~", {0, 82}},
    {"xterm Delete", "\33[3~", {0, 83}},
    {"xterm PgUp", "\33[5~", {0, 73}},
    {"xterm PgDn", "\33[6~", {0, 81}},
    {"VT220 F1", "\33[11~", {0, 59}},
    {"VT220 F3", "\33[13~", {0, 61}},
    {"tmux and screen Home", "\33[1~", {0, 71}},
    {"tmux and screen End", "\33[4~", {0, 79}},
    {"rxvt Home", "\33[7~", {0, 71}},
    {"rxvt End", "\33[8~", {0, 79}},
    {"rxvt F4", "\33[14~", {0, 62}},
    {"Linux console F1", "\33[[A", {0, 59}},
    {"Linux console F5", "\33[[E", {0, 63}},
    {"keypad Enter", "\33OM", {13}},
    {"keypad 0 and 9", "\33Op\33Oy", {'0', '9'}},
    {"keypad plus and star", "\33Ok\33Oj", {'+', '*'}},
    {"lone Esc", "\33", {27}},
    {"Esc typed twice", "\33\33", {27, 27}},
    {"DEL is Backspace", "\x7F", {8}},
    {"Ctrl+H is Backspace", "\x08", {8}},
    {"Enter", "\r", {13}},
    {"line feed as Enter", "\n", {13}},
    {"Ctrl+C", "\x03", {3}},
    {"NUL is Ctrl+@", std::string(1, '\0'), {0, 3}},
    {"letters", "aZ", {'a', 'Z'}},
    {"a umlaut", "\xC3\xA4", {0x84}},
    {"e acute", "\xC3\xA9", {0x82}},
    {"sharp s", "\xC3\x9F", {0xE1}},
    {"three-byte character code page 437 has", "\xE2\x96\x91", {0xB0}},
    {"euro sign dropped", "\xE2\x82\xAC" "a", {'a'}},
    {"four-byte character dropped", "\xF0\x9F\x98\x80" "b", {'b'}},
    {"broken UTF-8 keeps the next key", "\xC3" "a", {'a'}},
    {"stray continuation byte dropped", "\x9F" "a", {'a'}},
    {"modified arrow dropped, letter survives", "\33[1;5Ax", {'x'}},
    {"device report dropped, letter survives", "\33[?1;2cx", {'x'}},
    {"unknown SS3 dropped, letter survives", "\33O2Px", {'x'}},
    {"unknown CSI then a known one", "\33[99~\33[A", {0, 72}},
    {"Alt combination dropped", "\33xy", {'y'}},
    {"Alt+P and a letter", "\33Px", {'x'}},
    {"a late answer of the terminal (its cursor's shape) dropped", "\33P1$r2 q\33\\x", {'x'}},
    {"an answer broken off by a key keeps the key", "\33P1$r\33[A", {0, 72}},
    {"sequence broken by Enter", "\33[1\r", {13}},
};
// clang-format on

TEST(DecodeKey, TableWholeAndSplitAtEveryByte) {
  for (const KeyCase& c : KeyCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode({c.in}), c.keys);
    for (size_t at = 1; at < c.in.size(); at++) {
      SCOPED_TRACE("split at " + std::to_string(at));
      EXPECT_EQ(Decode({c.in.substr(0, at), c.in.substr(at)}), c.keys);
    }
  }
}

TEST(DecodeKey, WaitsForTheRestOfASequence) {
  struct Case {
    std::string in;
  } cases[] = {{"\33"},  {"\33["},  {"\33[1"}, {"\33[1;5"},
               {"\33O"}, {"\33[["}, {"\xC3"},  {"\xE2\x96"}};
  for (const Case& c : cases) {
    uint8_t out[2];
    int n = -1;
    EXPECT_EQ(DecodeKey(KeyStrings{}, (const uint8_t*)c.in.data(), (int)c.in.size(), false, out, n),
              0)
        << c.in;
    EXPECT_EQ(n, 0);
  }
}

// ---- through the kit, with a pipe as the terminal's input -----------------

class PipeKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    KitInitHeadless(k);
    ASSERT_EQ(pipe(fds), 0);
    k.layer.inFd = fds[0];
  }
  void TearDown() override {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(fds[1], s.data(), s.size()), (ssize_t)s.size());
  }
  void EndInput() {
    close(fds[1]);
    fds[1] = -1;
  }
  Bytes Read(int n) {
    Bytes b;
    for (int i = 0; i < n; i++) b.push_back(KitReadKey(k));
    return b;
  }
  Kit k;
  int fds[2];
};

TEST_F(PipeKeys, SequencesLoneEscAndEndOfInput) {
  Type("\33[Ax\33");
  EXPECT_EQ(Read(4), (Bytes{0, 72, 'x', 27}));  // the lone Esc after its wait
  EndInput();
  EXPECT_EQ(Read(3), (Bytes{27, 27, 27}));
  EXPECT_TRUE(k.layer.inputEnded);
  EXPECT_TRUE(KeyWaiting(k));
}

TEST_F(PipeKeys, KeyWaitingConsumesNothing) {
  EXPECT_FALSE(KeyWaiting(k));
  Type("\33OP");
  EXPECT_TRUE(KeyWaiting(k));
  EXPECT_TRUE(KeyWaiting(k));
  EXPECT_EQ(Read(2), (Bytes{0, 59}));
  EXPECT_FALSE(KeyWaiting(k));
  EXPECT_FALSE(k.layer.inputEnded);
}

// Longer than the kit's input buffer: each must still end as one dropped
// sequence, not as keys, and not as the PgDn its tail looks like, wherever
// the buffer cuts it.
TEST_F(PipeKeys, OverlongSequencesDroppedWhole) {
  std::string typed;
  for (int n = 8; n <= 40; n++) {
    std::string params;
    for (int i = 0; i < n; i++) params += i % 2 ? ';' : '1';
    typed += "\33[" + params + "6~q";
  }
  Type(typed);
  EndInput();
  Bytes want(33, 'q');
  want.push_back(27);
  EXPECT_EQ(Read((int)want.size()), want);
}

// More keys than the ring holds: none lost, none reordered.
TEST_F(PipeKeys, MoreKeysThanTheRingHolds) {
  std::string typed;
  for (int i = 0; i < 300; i++) typed += (char)('a' + i % 26);
  Type(typed + "\33[B");
  EndInput();
  Bytes want(typed.begin(), typed.end());
  want.insert(want.end(), {0, 80, 27});
  EXPECT_EQ(Read((int)want.size()), want);
}

TEST_F(PipeKeys, WaitForInputReturnsAtTheEnd) {
  EndInput();
  KitWaitForInput(k);  // must not block
  EXPECT_TRUE(k.layer.inputEnded);
  EXPECT_TRUE(KeyWaiting(k));
}

// ---- a terminal's answers, whenever they come ---------------------------------

// A device control string (the cursor's shape) and the device attributes,
// as a terminal answers them, around typed keys: none of an answer is a
// key, however long it is (up to StringBound for a string), however it is
// split and however late its rest comes.
const std::string Digits30(30, '1');
// clang-format off
struct AnswerCase {
  const char* what;
  std::string in;
  Bytes keys;
  size_t lateUpTo = 0;  // split late only inside the first this many bytes (0: all)
} AnswerCases[] = {
    {"the shape", "a\33P1$r2 q\33\\b", {'a', 'b'}},
    {"the shape with 30 digits", "a\33P1$r" + Digits30 + " q\33\\b", {'a', 'b'}},
    {"the question not understood", "a\33P0$r\33\\b", {'a', 'b'}},
    {"the attributes, as xterm answers them", "a\33[?64;1;2;6;9;15;16;17;18;21;22;28cb", {'a', 'b'}},
    {"the attributes with 30 digits", "a\33[?" + Digits30 + "cb", {'a', 'b'}},
    {"the shape, then the attributes", "\33P1$r5 q\33\\\33[?1;2cb", {'b'}},
    {"a string as long as the bound", "\33P1" + std::string(StringBound - 3, 'x') + "\33\\b", {'b'}},
    {"past the bound the rest is typed", "\33P1" + std::string(StringBound - 3, 'x') + "yz", {'y', 'z'}},
    // A key's own sequence cut by the wait is no key (nor typed text).
    {"a string broken off by a key keeps the key", "\33P1$r" + Digits30 + "\33[Ab", {0, 72, 'b'}, 35},
    {"a string broken off by Enter keeps it", "\33P1$r" + Digits30 + "\rb", {13, 'b'}},
    {"Alt+P, then letters", "\33Pab", {'a', 'b'}},
};
// clang-format on

TEST(DecodeKey, AnswersWholeAndSplitAtEveryByte) {
  for (const AnswerCase& c : AnswerCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode({c.in}), c.keys);
    for (size_t at = 1; at < c.in.size(); at++) {
      SCOPED_TRACE("split at " + std::to_string(at));
      EXPECT_EQ(Decode({c.in.substr(0, at), c.in.substr(at)}), c.keys);
    }
  }
}

class Answers : public PipeKeys {
 protected:
  // What the kit has made of everything typed so far; the wait for the
  // rest of a sequence (escDelay 0) has run out.
  void ReadTyped() {
    int waiting;
    while ((ioctl(fds[0], FIONREAD, &waiting) == 0 && waiting > 0) || k.layer.pendLen) {
      KeyWaiting(k);
      while (k.layer.keyCount) keys.push_back(KitPopKey(k));
    }
  }
  Bytes keys;
};

// Through the kit's own 16-byte buffer: at once, and in two parts with the
// wait for the rest run out between them. A lone Esc after the wait is Esc,
// so a part never ends in a sequence's first Esc (the Esc of a string's
// ESC backslash excepted).
TEST_F(Answers, ThroughTheKitAtOnceAndLateAtEveryByte) {
  k.layer.escDelay = 0;
  for (const AnswerCase& c : AnswerCases) {
    SCOPED_TRACE(c.what);
    Type(c.in);
    ReadTyped();
    EXPECT_EQ(keys, c.keys);
    keys.clear();
    for (size_t at = 1; at < (c.lateUpTo ? c.lateUpTo + 1 : c.in.size()); at++) {
      if (c.in[at - 1] == 27 && c.in[at] != '\\') continue;
      SCOPED_TRACE("late after " + std::to_string(at));
      Type(c.in.substr(0, at));
      ReadTyped();
      Type(c.in.substr(at));
      ReadTyped();
      EXPECT_EQ(keys, c.keys);
      keys.clear();
    }
  }
}

// ---- headless kits: batches typed one after the other ----------------------

TEST(HeadlessKeys, BatchesWaitInTurnThenInputEnds) {
  Kit k;
  KitInitHeadless(k);
  KitFeedKeys(k, (const uint8_t*)"a", 1);
  KitFeedKeys(k, (const uint8_t*)"b", 1);
  EXPECT_TRUE(KeyWaiting(k));
  EXPECT_EQ(KitReadKey(k), 'a');
  EXPECT_FALSE(KeyWaiting(k));  // "b" is typed later
  KitWaitForInput(k);
  EXPECT_TRUE(KeyWaiting(k));
  EXPECT_EQ(KitReadKey(k), 'b');
  EXPECT_FALSE(k.layer.inputEnded);
  EXPECT_TRUE(KeyWaiting(k));  // nothing left to type: the input has ended
  EXPECT_EQ(KitReadKey(k), 27);
  EXPECT_EQ(KitReadKey(k), 27);
  EXPECT_TRUE(k.layer.inputEnded);
}

TEST(HeadlessKeys, ReadWithoutBatchesIsEsc) {
  Kit k;
  KitInitHeadless(k);
  EXPECT_EQ(KitReadKey(k), 27);
  EXPECT_TRUE(k.layer.inputEnded);
}

// ---- stuffing keys ------------------------------------------------------------

// Input that is no terminal takes no keys: the refusal is reported, and
// nothing is written (the caller shows the command in its own words).
TEST(StuffKeys, RefusalReportedAndNothingWritten) {
  Kit k;
  KitInitHeadless(k);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  k.layer.inFd = fds[0];
  ClearWindow(k);
  MoveCursorAbs(k, 1, 23);
  uint8_t before[ScreenBytes];
  memcpy(before, k.cells, sizeof before);
  EXPECT_FALSE(StuffKeys(k, T("QN\r")));
  EXPECT_EQ(memcmp(before, k.cells, sizeof before), 0);
  EXPECT_EQ(k.curX, 1);
  EXPECT_EQ(k.curY, 23);
  close(fds[0]);
  close(fds[1]);
}

// ---- the key strings of TERM's own entry ------------------------------------

const Bytes F10 = {0, 68};

// Keys that only TERM's entry names, beside the built-in sequences; split
// anywhere, they still decode (the kit waits for the rest of a string).
TEST(TerminfoKeys, TheEntrysOwnStringsDecodeFirst) {
  TempDir dir;
  dir.Write("entries.src",
            "qn-cons|F10 as cons25 sends it,\n\tkf10=\\E[V, kdch1=^?, kbs=^H, kich1=\\E[L,\n"
            "qn-sun|F10 as sun sends it,\n\tkf10=\\E[233z, kend=\\E[220z,\n"
            "qn-aix|F10 as aixterm sends it,\n\tkf10=\\E[010q,\n"
            "qn-qansi|F10 as qansi sends it,\n\tkf10=\\EOY,\n"
            "qn-interix|F10 as interix sends it,\n\tkf10=\\EFA, kf1=\\EF1,\n"
            "qn-c1|eight-bit CSI,\n\tkf10=\\23321~, kcuu1=\\233A,\n"
            "qn-prefix|one key string begins another,\n\tkf2=\\EF, kf3=\\EFA,\n"
            "qn-esc|Esc alone as F10,\n\tkf10=\\E, kf1=\\EOP,\n");
  if (std::system(("tic -x -o '" + dir.path() + "' entries.src 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "tic cannot compile terminfo entries";
  // clang-format off
  struct Case {
    const char* term;
    const char* what;
    std::string in;
    Bytes keys;
  } cases[] = {
      {"qn-cons", "F10", "\33[V", F10},
      {"qn-cons", "DEL is Delete", "\x7F", {0, 83}},
      {"qn-cons", "Ctrl+H is Backspace", "\x08", {8}},
      {"qn-cons", "Insert", "\33[L", {0, 82}},
      {"qn-cons", "the built-in Up beside them", "\33[A", {0, 72}},
      {"qn-cons", "the built-in F10 beside them", "\33[21~", F10},
      {"qn-sun", "F10", "\33[233z", F10},
      {"qn-sun", "End", "\33[220z", {0, 79}},
      {"qn-aix", "F10", "\33[010q", F10},
      {"qn-qansi", "F10", "\33OY", F10},
      {"qn-interix", "F10, no A typed", "\33FA", F10},
      {"qn-interix", "F1", "\33F1", {0, 59}},
      {"qn-interix", "Alt and a letter still dropped", "\33z" "x", {'x'}},
      {"qn-c1", "F10", "\x9B" "21~", F10},
      {"qn-c1", "Up", "\x9B" "A", {0, 72}},
      {"qn-c1", "UTF-8 still", "\xC3\xA4", {0x84}},
      {"qn-prefix", "the longer string", "\33FA", {0, 61}},
      {"qn-prefix", "the shorter one, nothing after it", "\33F", {0, 60}},
      {"qn-prefix", "the shorter one, then a letter", "\33Fb", {0, 60, 'b'}},
      {"qn-esc", "Esc stays Esc", "\33", {27}},
      {"qn-esc", "the built-in F10 beside it", "\33[21~", F10},
      {"qn-esc", "its other strings still count", "\33OP", {0, 59}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + ": " + c.what);
    Env env({{"TERMINFO", dir.path().c_str()}, {"TERM", c.term}});
    Kit k;
    KitStart(k);
    Bytes whole = Decode({c.in}, k.layer.keyStrings);
    std::vector<Bytes> split;
    for (size_t at = 1; at < c.in.size(); at++)
      split.push_back(Decode({c.in.substr(0, at), c.in.substr(at)}, k.layer.keyStrings));
    KitStop(k);
    EXPECT_EQ(whole, c.keys);
    for (size_t at = 0; at < split.size(); at++)
      EXPECT_EQ(split[at], c.keys) << "split at " << at + 1;
  }
  // Once the kit has stopped, only the built-in sequences count.
  Env env({{"TERMINFO", dir.path().c_str()}, {"TERM", "qn-cons"}});
  Kit k;
  KitStart(k);
  KitStop(k);
  EXPECT_EQ(Decode({"\33[V"}, k.layer.keyStrings), Bytes{});
  EXPECT_EQ(Decode({"\x7F"}, k.layer.keyStrings), Bytes{8});
}

// A key string longer than the kit's 16-byte input buffer never arrives
// whole there: it is no key, and text typed like its start comes through as
// typed, not cut. One of exactly 16 bytes still is its key.
TEST(TerminfoKeys, KeyStringLongerThanTheInputBufferIsNoKey) {
  TempDir dir;
  dir.Write("entries.src",
            "qn-long|key strings of 17 and 16 bytes,\n\tkf1=abcdefghijklmnopq, "
            "kf10=\\E[1;2;3;4;5;6;7~,\n");
  if (std::system(("tic -o '" + dir.path() + "' entries.src 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "tic cannot compile terminfo entries";
  const std::string kf1 = "abcdefghijklmnopq", kf10 = "\33[1;2;3;4;5;6;7~";
  Env env({{"TERMINFO", dir.path().c_str()}, {"TERM", "qn-long"}});
  Kit k;
  KitStart(k);
  Bytes whole = Decode({kf1}, k.layer.keyStrings);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int in = k.layer.inFd;
  k.layer.inFd = fds[0];
  std::string typed = kf1 + kf10 + kf1 + "rstu";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), (ssize_t)typed.size());
  close(fds[1]);
  Bytes read;
  for (size_t i = 0; i < 2 * kf1.size() + 4 + 2 + 1; i++) read.push_back(KitReadKey(k));
  k.layer.inFd = in;
  KitStop(k);
  close(fds[0]);
  EXPECT_EQ(whole, Bytes(kf1.begin(), kf1.end()));
  Bytes want(kf1.begin(), kf1.end());
  want.insert(want.end(), F10.begin(), F10.end());
  want.insert(want.end(), kf1.begin(), kf1.end());
  want.insert(want.end(), {'r', 's', 't', 'u', 27});
  EXPECT_EQ(read, want);
}

// What the kit keeps of a sequence longer than its input buffer is no key,
// even where the entry has a string like its start; the string itself,
// typed, still is its key.
TEST(TerminfoKeys, NothingOfAnOverlongSequencePassesForAKey) {
  TempDir dir;
  dir.Write("entries.src",
            "qn-cut|a string like the start of any sequence,\n\tkf10=\\E[<, kf1=\\EO<,\n");
  if (std::system(("tic -o '" + dir.path() + "' entries.src 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "tic cannot compile terminfo entries";
  Env env({{"TERMINFO", dir.path().c_str()}, {"TERM", "qn-cut"}});
  Kit k;
  KitStart(k);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int in = k.layer.inFd;
  k.layer.inFd = fds[0];
  std::string typed = "\33[1;2;3;4;5;6;7;8;9~x\33O1;2;3;4;5;6;7;8;9Py\33[<";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), (ssize_t)typed.size());
  close(fds[1]);
  Bytes read;
  for (int i = 0; i < 5; i++) read.push_back(KitReadKey(k));
  k.layer.inFd = in;
  KitStop(k);
  close(fds[0]);
  EXPECT_EQ(read, (Bytes{'x', 'y', 0, 68, 27}));
}

// TERM's entry is looked for where ncurses looks, in its order: TERMINFO,
// ~/.terminfo, each directory of TERMINFO_DIRS (an empty one standing for
// the system's), then the system's. A directory whose path does not fit is
// not looked in, never looked for cut. Each tree's entries send F10 as a
// string of their own, which tells where the entry came from.
TEST(TerminfoKeys, TheEntryIsFoundWhereNcursesLooks) {
  TempDir dir;
  const char* trees[] = {"t", "h/.terminfo", "a", "b"};
  for (int i = 0; i < 4; i++) {
    std::string src = std::string("t") + (char)('0' + i) + ".src";
    dir.Write(src, std::string("qn-where|F10 of its own,\n\tkf10=\\E[90") + (char)('1' + i) +
                       "~,\nlinux|the console as another tree has it,\n\tkf10=\\E[90" +
                       (char)('1' + i) + "~,\n");
    std::string to = dir.path() + "/" + trees[i];
    if (std::system(
            ("mkdir -p '" + to + "' && tic -o '" + to + "' " + src + " 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "tic cannot compile terminfo entries";
  }
  mkdir("empty", 0755);
  std::string d = dir.path() + "/", t = d + "t", h = d + "h", a = d + "a", b = d + "b",
              e = d + "empty";
  std::string tooLong(5000, '/');
  // clang-format off
  struct Case {
    const char* what;
    const char* term;
    std::string terminfo, home, dirs;  // "-": unset
    int from;                          // 1 t, 2 h, 3 a, 4 b; 0 none of them
  } cases[] = {
      {"TERMINFO first", "qn-where", t, h, a + ":" + b, 1},
      {"then ~/.terminfo", "qn-where", "-", h, a + ":" + b, 2},
      {"past a TERMINFO without it", "qn-where", e, h, a, 2},
      {"then TERMINFO_DIRS in its order", "qn-where", "-", e, a + ":" + b, 3},
      {"its second directory", "qn-where", "-", e, e + ":" + b, 4},
      {"nowhere", "qn-where", "-", e, "", 0},
      {"an empty element is the system's, in its place", "linux", "-", e, ":" + a, 0},
      {"the system's last", "linux", "-", e, a + ":", 3},
      {"an empty element between two", "linux", "-", e, e + "::" + a, 0},
      {"a TERMINFO with more slashes", "qn-where", t + std::string(100, '/'), h, a, 1},
      {"a TERMINFO longer than a path is none", "qn-where", t + tooLong, h, a, 2},
      {"a HOME longer than a path is none", "qn-where", "-", t + tooLong, a, 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto var = [](const std::string& v) { return v == "-" ? nullptr : v.c_str(); };
    Env env({{"TERMINFO", var(c.terminfo)},
             {"HOME", var(c.home)},
             {"TERMINFO_DIRS", var(c.dirs)},
             {"TERM", c.term}});
    Kit k;
    KitStart(k);
    int from = 0;
    for (int i = 1; i <= 4; i++)
      if (Decode({std::string("\33[90") + (char)('0' + i) + "~"}, k.layer.keyStrings) == F10)
        from = from * 10 + i;
    KitStop(k);
    EXPECT_EQ(from, c.from);
  }
}

// ---- every terminfo entry on this machine --------------------------------------

// A string capability as infocmp writes it, as the bytes it stands for.
std::string Unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); i++) {
    char c = v[i];
    if (c == '^' && i + 1 < v.size()) {
      char n = v[++i];
      out += n == '?' ? '\x7F' : (char)(n & 31);
    } else if (c == '\\' && i + 1 < v.size()) {
      char n = v[++i];
      if (n >= '0' && n <= '7') {
        int o = 0, d = 0;
        for (; d < 3 && i < v.size() && v[i] >= '0' && v[i] <= '7'; d++) o = o * 8 + v[i++] - '0';
        i--;
        out += o ? (char)o : '\x80';  // \0 is stored as 0200
      } else {
        const char* from = "EenlrtbfsS";
        const char* to = "\33\33\n\n\r\t\b\f  ";
        const char* at = strchr(from, n);
        out += at ? to[at - from] : n;  // \\ \, \: \^ stand for themselves
      }
    } else {
      out += c;
    }
  }
  return out;
}

// The fourteen keys the screens use, with what each must decode to.
// clang-format off
const std::pair<const char*, Bytes> Fourteen[] = {
    {"kf1", {0, 59}},    {"kf5", {0, 63}},   {"kf10", {0, 68}},  {"kcuu1", {0, 72}}, {"kcud1", {0, 80}},
    {"kcub1", {0, 75}},  {"kcuf1", {0, 77}}, {"khome", {0, 71}}, {"kend", {0, 79}},  {"kich1", {0, 82}},
    {"kdch1", {0, 83}},  {"kpp", {0, 73}},   {"knp", {0, 81}},   {"kbs", {8}},
};
// clang-format on

// The fourteen key strings of an entry, as infocmp reads it (absent: none).
std::map<std::string, std::string> EntryKeys(const std::string& term) {
  std::map<std::string, std::string> keys;
  FILE* f = popen(("infocmp -1 -q '" + term + "' 2>/dev/null").c_str(), "r");
  if (!f) return keys;
  char line[4096];
  while (fgets(line, sizeof line, f)) {
    std::string l = line;
    size_t eq = l.find('=');
    if (l.empty() || l[0] != '\t' || eq == std::string::npos) continue;
    std::string name = l.substr(1, eq - 1), value = l.substr(eq + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == ',')) value.pop_back();
    for (const auto& [cap, want] : Fourteen)
      if (name == cap) keys[name] = Unescape(value);
  }
  pclose(f);
  return keys;
}

// Which of the entry's keys decode as they must, the entry's strings read by
// the kit for TERM or (loaded false) the built-in sequences alone.
std::map<std::string, bool> Decoded(const std::string& term,
                                    const std::map<std::string, std::string>& keys, bool loaded) {
  Env env({{"TERM", loaded ? term.c_str() : "qn-no-such-terminal"},
           {"TERMINFO", nullptr},
           {"TERMINFO_DIRS", nullptr}});
  Kit k;
  KitStart(k);
  std::map<std::string, bool> right;
  for (const auto& [cap, want] : Fourteen) {
    auto it = keys.find(cap);
    if (it != keys.end()) right[cap] = Decode({it->second}, k.layer.keyStrings) == want;
  }
  KitStop(k);
  return right;
}

// Every entry whose fourteen key strings differ from each other decodes
// each of them right from its own strings, and so does every key of any
// entry whose string no other of its keys shares. The counts go to the
// test's output.
TEST(TerminfoKeys, EveryEntryOnThisMachine) {
  if (std::system("infocmp -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no infocmp";
  std::set<std::string> names;
  for (const char* top : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    DIR* d = opendir(top);
    for (dirent* e; d && (e = readdir(d));) {
      if (e->d_name[0] == '.') continue;
      std::string sub = std::string(top) + "/" + e->d_name;
      DIR* s = opendir(sub.c_str());
      for (dirent* f; s && (f = readdir(s));)
        if (f->d_name[0] != '.' && !strchr(f->d_name, '/')) names.insert(f->d_name);
      if (s) closedir(s);
    }
    if (d) closedir(d);
  }
  if (names.empty()) GTEST_SKIP() << "no terminfo entries";
  int entries = 0, all = 0, distinct = 0, before = 0, after = 0, definedBefore = 0,
      definedAfter = 0;
  std::vector<std::string> wrong;
  for (const std::string& term : names) {
    std::map<std::string, std::string> keys = EntryKeys(term);
    entries++;
    std::map<std::string, int> uses;
    for (const auto& [cap, str] : keys) uses[str]++;
    bool whole = keys.size() == 14, differ = whole && uses.size() == 14;
    all += whole;
    distinct += differ;
    std::map<std::string, bool> old = Decoded(term, keys, false), now = Decoded(term, keys, true);
    bool oldRight = true, nowRight = true;
    for (const auto& [cap, ok] : old) oldRight = oldRight && ok;
    for (const auto& [cap, ok] : now) {
      nowRight = nowRight && ok;
      if (!ok && uses[keys[cap]] == 1 && wrong.size() < 20) wrong.push_back(term + " " + cap);
    }
    before += whole && oldRight;
    after += whole && nowRight;
    definedBefore += oldRight;
    definedAfter += nowRight;
  }
  printf(
      "terminfo entries %d: all fourteen keys defined %d, all fourteen distinct %d; all fourteen "
      "decoded "
      "right with the built-in sequences alone %d, with the entry's own strings first %d; every "
      "key the "
      "entry defines decoded right %d and %d\n",
      entries, all, distinct, before, after, definedBefore, definedAfter);
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_GE(after, distinct);
}

// With no terminfo database (an empty root), the common terminals' keys
// still decode right: each string their entries give is among the built-in
// sequences. Except where an entry names a key by what the keypad sends in
// application mode (vt100's F5 to F10 are ESC O t to ESC O x): without the
// entry those are the keypad's characters, which a terminal whose F keys
// send their own sequences sends only from its keypad.
TEST(TerminfoKeys, TheCommonTerminalsWithoutTheirEntries) {
  if (std::system("infocmp -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no infocmp";
  const char* common[] = {"xterm",
                          "xterm-256color",
                          "xterm-color",
                          "screen",
                          "screen-256color",
                          "tmux",
                          "tmux-256color",
                          "linux",
                          "rxvt",
                          "rxvt-unicode",
                          "rxvt-unicode-256color",
                          "putty",
                          "putty-256color",
                          "vt100",
                          "vt220",
                          "konsole",
                          "konsole-256color",
                          "gnome",
                          "gnome-256color",
                          "vte-256color",
                          "st-256color",
                          "alacritty",
                          "xterm-kitty",
                          "foot",
                          "xterm-mono"};
  std::vector<std::string> wrong, missing;
  for (const char* term : common) {
    std::map<std::string, std::string> keys = EntryKeys(term);
    if (keys.empty()) {
      missing.push_back(term);
      continue;
    }
    for (const auto& [cap, ok] : Decoded(term, keys, false)) {
      const std::string& k = keys[cap];
      bool keypad = k.size() == 3 && k[0] == 27 && k[1] == 'O' && k[2] >= 'j' && k[2] <= 'y';
      if (!ok && !keypad) wrong.push_back(std::string(term) + " " + cap);
    }
  }
  EXPECT_EQ(wrong, std::vector<std::string>{});
  for (const std::string& m : missing)
    printf("not in this machine's terminfo database: %s\n", m.c_str());
  EXPECT_LT(missing.size(), sizeof common / sizeof *common / 2);
}

}  // namespace
