// Terminal input decoded into DOS key bytes, and the kit's key reading.
#include <fcntl.h>
#include <string.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/keyfeed.h"
#include "platform/kit.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes input arriving in chunks, as the kit does: after each chunk as far
// as the bytes allow, then once more with nothing left to come.
Bytes Decode(const std::vector<std::string>& chunks) {
  std::string pend;
  Bytes keys;
  auto run = [&](bool final) {
    while (!pend.empty()) {
      uint8_t out[2] = {0xEE, 0xEE};
      int n = -1;
      int used = DecodeKey((const uint8_t*)pend.data(), (int)pend.size(), final, out, n);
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
    {"sequence broken by Enter", "\33[1\r", {13}},
};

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
  } cases[] = {{"\33"}, {"\33["}, {"\33[1"}, {"\33[1;5"}, {"\33O"}, {"\33[["}, {"\xC3"}, {"\xE2\x96"}};
  for (const Case& c : cases) {
    uint8_t out[2];
    int n = -1;
    EXPECT_EQ(DecodeKey((const uint8_t*)c.in.data(), (int)c.in.size(), false, out, n), 0) << c.in;
    EXPECT_EQ(n, 0);
  }
}

// ---- through the kit, with a pipe as the terminal's input -----------------

class PipeKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    KitInitHeadless(k);
    ASSERT_EQ(pipe(fds), 0);
    k.inFd = fds[0];
  }
  void TearDown() override {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void Type(const std::string& s) { ASSERT_EQ(write(fds[1], s.data(), s.size()), (ssize_t)s.size()); }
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
  EXPECT_TRUE(k.inputEnded);
  EXPECT_TRUE(KeyWaiting(k));
}

TEST_F(PipeKeys, KeyWaitingConsumesNothing) {
  EXPECT_FALSE(KeyWaiting(k));
  Type("\33OP");
  EXPECT_TRUE(KeyWaiting(k));
  EXPECT_TRUE(KeyWaiting(k));
  EXPECT_EQ(Read(2), (Bytes{0, 59}));
  EXPECT_FALSE(KeyWaiting(k));
  EXPECT_FALSE(k.inputEnded);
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
  EXPECT_TRUE(k.inputEnded);
  EXPECT_TRUE(KeyWaiting(k));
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
  EXPECT_FALSE(k.inputEnded);
  EXPECT_TRUE(KeyWaiting(k));  // nothing left to type: the input has ended
  EXPECT_EQ(KitReadKey(k), 27);
  EXPECT_EQ(KitReadKey(k), 27);
  EXPECT_TRUE(k.inputEnded);
}

TEST(HeadlessKeys, ReadWithoutBatchesIsEsc) {
  Kit k;
  KitInitHeadless(k);
  EXPECT_EQ(KitReadKey(k), 27);
  EXPECT_TRUE(k.inputEnded);
}

// ---- stuffing keys ------------------------------------------------------------

// Input that is no terminal takes no keys: the refusal is reported, and
// nothing is written (the caller shows the command in its own words).
TEST(StuffKeys, RefusalReportedAndNothingWritten) {
  Kit k;
  KitInitHeadless(k);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  k.inFd = fds[0];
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

}  // namespace
