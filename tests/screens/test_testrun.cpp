// The integrity test run: the test screen with its bar, the silent pass,
// the warning screen for every release that cannot be verified, and its
// two answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/keyfeed.h"
#include "console/screen.h"
#include "integrity/integrity.h"
#include "integrity/params.h"
#include "screens/screens.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

const std::string F10("\0\x44", 2), F1("\0\x3b", 2), Esc("\x1b");
const char Zip[] = "QN-1063Z.ZIP";

// The data followed by a 70-byte trailer that covers exactly the data (one
// block: at most 16384 bytes).
std::string Sealed(const std::string& data) {
  IntegrityChecksum sum;
  for (int a = 0; a < 4; a++) sum.acc[a] = ChecksumParams[a].start;
  // No data, no block: the accumulators keep their starting values.
  if (!data.empty()) ChecksumBlock(sum, (const uint8_t*)data.data(), (int32_t)data.size());
  char fields[32];
  snprintf(fields, sizeof fields, "%05X%04X%04X%04X%04X", (unsigned)data.size() + 2, sum.acc[0],
           sum.acc[1], sum.acc[2], sum.acc[3]);
  std::string trailer = "QNCRC" + std::string(fields);
  return data + trailer + std::string(70 - trailer.size(), '-');
}

std::string Payload(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += (char)(i * 131 + 7);
  return s;
}

Installer& FreshRun() {
  Installer& s = FreshInstaller();
  s.ReleaseDir = T(".");
  return s;
}

DosFound Find() {
  DosFound f{};
  EXPECT_EQ(DosFindFirst(T(".\\QN-1063Z.ZIP"), DosSearchFiles, f), DosOk);
  return f;
}

// Keys typed while the checksum ran, then keys typed once the outcome shows.
Outcome TestRun(Installer& s, const DosFound& f, const std::string& keys,
                const std::string& ahead = "") {
  KitFeedKeys(s.kit, (const uint8_t*)ahead.data(), (int)ahead.size());
  KitFeedKeys(s.kit, (const uint8_t*)keys.data(), (int)keys.size());
  return RunIntegrityTest(s, f);
}

// The descriptor the next open would get: it moves if a handle leaks.
int NextFd() {
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

bool Blank(const Kit& k) {
  for (int row = 0; row < 25; row++)
    if (RowText(k, row) != std::string(80, ' ')) return false;
  return true;
}

TEST(IntegrityTestRun, TestScreenWithTheBarFilled) {
  TempDir tmp;
  tmp.Write(Zip, Sealed(Payload(3000)));
  Installer& s = FreshRun();
  // Only the bottom-right cell, which the screen never writes, is cleared
  // at the end: the test screen stays to be inspected.
  SetWindow(s.kit, 80, 25, 80, 25);
  ASSERT_EQ(TestRun(s, Find(), ""), Go);
  const Kit& k = s.kit;
  const uint8_t text = RoleAttribute(k, RoleText);

  ExpectText(k, 2, 1, "SOFTWARE INSTALLATION", text);
  ExpectText(k, 5, 5, "The release is now being tested for modifications.  Quarnel should", text);
  ExpectText(k, 6, 5, "always be distributed in its original form.  This test was designed", text);
  ExpectText(k, 7, 5, "to discourage modifications or additions to QN-1063Z.ZIP.", text);
  ExpectText(k, 12, 11, "INTEGRITY TEST", text);
  ExpectText(k, 14, 12, "0%           25%           50%           75%         100%", text);
  for (int i = 0; i < 57; i++) {
    EXPECT_EQ(CharAt(k, 15, 12 + i), i % 14 ? 0xF9 : 0xFE) << "bar cell " << i;
    EXPECT_EQ(AttrAt(k, 15, 12 + i), 0x70) << "bar cell " << i << " not filled";
  }
  ExpectText(k, 0, 0, "INTEGRITY TEST: ", 14);
  ExpectText(k, 0, 16, "Please wait!", 3);
  ExpectText(k, 0, 28, std::string(40, ' '), 7);
}

struct OutcomeCase {
  const char* name;
  std::string file;  // empty: no file
  bool readOnly, vanish, passes;
};

TEST(IntegrityTestRun, PassesOnlyAVerifiedRelease) {
  std::string sealed = Sealed(Payload(3000));
  std::string changedData = sealed, changedSum = sealed;
  changedData[1234] ^= 0x01;
  changedSum[3000 + 10] = changedSum[3000 + 10] == '0' ? '1' : '0';  // first expected digit
  // clang-format off
  const OutcomeCase cases[] = {
      {"sealed", sealed, false, false, true},
      {"sealed, nothing before the trailer", Sealed(""), false, false, true},
      {"one data byte changed", changedData, false, false, false},
      {"expected value changed", changedSum, false, false, false},
      // Opened for reading only: read-only media are as good.
      {"read-only (mode 0444)", sealed, true, false, true},
      {"69 bytes: no whole trailer", sealed.substr(sealed.size() - 69), false, false, false},
      {"gone after the search", sealed, false, true, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    tmp.Write(Zip, c.file);
    if (c.readOnly) chmod(Zip, 0444);
    DosFound f = Find();
    if (c.vanish) unlink(Zip);
    Installer& s = FreshRun();
    int fd = NextFd();
    Outcome o = TestRun(s, f, Esc);
    EXPECT_EQ(NextFd(), fd) << "the release file was left open";
    if (c.passes) {
      // No message: the screen is cleared and no key is read.
      EXPECT_EQ(o, Go);
      EXPECT_TRUE(Blank(s.kit));
      EXPECT_EQ(FedBatchesTaken(s.kit), 1) << "a key was read";
    } else {
      EXPECT_EQ(o, Cancelled);
      EXPECT_EQ(RowText(s.kit, 5, 5, 8), "WARNING!");
    }
    EXPECT_EQ(s.kit.cursorStart, 9);
  }
}

// The test opens exactly the file its search found, whatever stands beside
// it under a name that differs only in case, and it agrees with
// `qnseal --check` on that file. Each run goes in a child, so that an open
// that would block (a FIFO) fails the case instead of hanging the test.
TEST(IntegrityTestRun, OpensTheFileItsSearchFoundAndAgreesWithQnseal) {
  const std::string sealed = Sealed(Payload(3000));
  std::string changed = sealed;
  changed[100] ^= 0x01;
  // clang-format off
  struct Case {
    const char* name;
    const std::string* bytes;  // of the found file
    const char* found;         // its host name
    const char* beside;        // what stands under the capitals: "fifo", "dir", "link" or null
    bool readOnly, passes;
  } cases[] = {
      {"sealed", &sealed, Zip, nullptr, false, true},
      {"sealed, mode 0444", &sealed, Zip, nullptr, true, true},
      {"changed", &changed, Zip, nullptr, false, false},
      {"FIFO beside it", &sealed, "qn-1063z.zip", "fifo", false, true},
      {"directory beside it", &sealed, "qn-1063z.zip", "dir", false, true},
      {"FIFO beside a changed one", &changed, "qn-1063z.zip", "fifo", false, false},
      {"a link to the sealed file", &sealed, "elsewhere.bin", "link", false, true},
  };
  // clang-format on
  const std::string qnseal = std::string(QN_BUILD_DIR) + "/qnseal";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    tmp.Write(c.found, *c.bytes);
    if (c.readOnly) chmod(c.found, 0444);
    std::string beside = c.beside ? c.beside : "";
    if (beside == "fifo") {
      ASSERT_EQ(mkfifo(Zip, 0666), 0);
    }
    if (beside == "dir") {
      ASSERT_EQ(mkdir(Zip, 0755), 0);
    }
    if (beside == "link") {
      ASSERT_EQ(symlink(c.found, Zip), 0);
    }
    pid_t pid = fork();
    if (pid == 0) {
      alarm(5);
      Installer& s = FreshRun();
      _exit(TestRun(s, Find(), Esc) == Go ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the test did not end";
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.passes) << "the installer";
    std::string file = beside == "link" ? Zip : c.found;
    int check =
        std::system((QN_EMULATOR + qnseal + " --check " + file + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(check) && WEXITSTATUS(check) == 0, c.passes) << "qnseal --check " << file;
  }
}

TEST(IntegrityTestRun, WarningScreenCells) {
  TempDir tmp;
  tmp.Write(Zip, std::string(100, 'x'));
  Installer& s = FreshRun();
  ASSERT_EQ(TestRun(s, Find(), Esc), Cancelled);
  const Kit& k = s.kit;
  const uint8_t text = RoleAttribute(k, RoleText), emph = RoleAttribute(k, RoleEmphasis);

  ExpectText(k, 2, 1, "SOFTWARE INSTALLATION", text);
  ExpectText(k, 5, 5, "WARNING!", emph);
  ExpectText(k, 7, 5, "The release has ", text);
  ExpectText(k, 7, 21, "FAILED", emph);
  ExpectText(k, 7, 27, " the integrity test.  This means that it has", text);
  ExpectText(k, 8, 5, "been modified by someone and is not the original release that left", text);
  ExpectText(k, 9, 5, "the author's system.  This could indicate any number of things,", text);
  ExpectText(k, 10, 5, "including the possibility that a ", text);
  ExpectText(k, 10, 38, "VIRUS", emph);
  ExpectText(k, 10, 43, " has been introduced to this", text);
  ExpectText(k, 11, 5, "copy.", text);
  // Nothing of the test screen is left.
  EXPECT_EQ(RowText(k, 15, 12, 57), std::string(57, ' '));

  // The framed question: rows 16 to 18, columns 10 to 66.
  const std::string q = "Do you wish to continue with the installation anyway?";
  ExpectText(k, 16, 10, "\xDA" + std::string(55, '\xC4') + "\xBF", text);
  ExpectText(k, 17, 10, "\xB3 ", text);
  ExpectText(k, 17, 12, q, emph);
  ExpectText(k, 17, 65, " \xB3", text);
  ExpectText(k, 18, 10, "\xC0" + std::string(55, '\xC4') + "\xD9", text);

  ExpectText(k, 0, 0, "RELEASE FILE CORRUPT: F10", 14);
  ExpectText(k, 0, 25, "-Install anyway, ", 3);
  ExpectText(k, 0, 42, "ESC", 14);
  ExpectText(k, 0, 45, "-Cancel", 3);
  ExpectText(k, 0, 52, std::string(16, ' '), 7);
  EXPECT_EQ(k.cursorStart, 9);
}

struct AnswerCase {
  const char* name;
  std::string ahead, keys;
  Outcome outcome;
};

TEST(IntegrityTestRun, OnlyF10OrEscTypedAfterTheQuestionAnswersIt) {
  // clang-format off
  const AnswerCase cases[] = {
      {"F10 installs anyway", "", F10, Go},
      {"Esc cancels", "", Esc, Cancelled},
      {"other keys ignored, then F10", "", "\ryYnN " + F1 + F10, Go},
      {"other keys ignored, then Esc", "", "\ryYnN " + F1 + Esc, Cancelled},
      {"F10 typed during the test dropped", F10, Esc, Cancelled},
      {"Esc typed during the test dropped", Esc, F10, Go},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    tmp.Write(Zip, Sealed(Payload(500)).substr(1));  // cut: fails
    Installer& s = FreshRun();
    EXPECT_EQ(TestRun(s, Find(), c.keys, c.ahead), c.outcome);
    EXPECT_EQ(s.kit.layer.keyCount, 0);
    if (c.outcome == Go) {
      EXPECT_TRUE(Blank(s.kit));
      EXPECT_EQ(s.kit.cursorStart, 9);
    } else {
      // Left for the cancel path to clear.
      EXPECT_EQ(RowText(s.kit, 5, 5, 8), "WARNING!");
    }
  }
}

}  // namespace
