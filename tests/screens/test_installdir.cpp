// The install-directory screen, driven in-process with fed keys in a
// temporary directory.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/keyfeed.h"
#include "screens/screens.h"
#include "support/capture.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

// Colour-screen attributes of the three roles.
const uint8_t Text3 = 0x03, Emph = 0x0E;

// DOS key bytes.
const std::string F10("\0\x44", 2), Esc("\x1b"), Enter("\r");

Installer& Fresh(const std::string& remembered = "") {
  Installer& s = FreshInstaller();
  s.ReleaseDir = T("C:\\REL");
  s.InstallDir = Txt(remembered);
  s.InstallMode = 'x';
  return s;
}

// The screen's keys, fed after a batch typed ahead (which the screen drops).
Outcome Screen(Installer& s, const std::string& keys, const std::string& ahead = "") {
  KitFeedKeys(s.kit, (const uint8_t*)ahead.data(), (int)ahead.size());
  KitFeedKeys(s.kit, (const uint8_t*)keys.data(), (int)keys.size());
  return InstallDirectoryScreen(s);
}

std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

void ExpectAttrs(const Kit& k, int row, int col, int len, uint8_t attr, const char* what) {
  for (int c = col; c < col + len; c++)
    EXPECT_EQ(AttrAt(k, row, c), attr) << what << " at " << row << "," << c;
}

TEST(InstallDirScreen, DrawsItsCellsAndDropsTypeAhead) {
  TempDir dir;
  const std::string remembered = "C:\\" + std::string(57, 'L');  // 60 characters
  Installer& s = Fresh(remembered);
  // Had the type-ahead reached the field, F10 would confirm "ZZ...".
  EXPECT_EQ(Screen(s, Esc, "zz" + F10), Cancelled);
  const Kit& k = s.kit;

  // The remembered directory, cut to the field's 56 cells, and kept so.
  EXPECT_EQ(RowText(k, 17, 12, 56), remembered.substr(0, 56));
  ExpectAttrs(k, 17, 12, 56, Emph, "field");
  EXPECT_EQ(CharAt(k, 17, 68), ' ');
  EXPECT_EQ(AttrAt(k, 17, 68), Text3);
  EXPECT_EQ(Str(s.InstallDir), remembered.substr(0, 56));

  EXPECT_EQ(RowText(k, 21, 5, 72), std::string(72, ' '));
  EXPECT_GT(k.cursorStart, 7) << "cursor hidden after editing";
  EXPECT_FALSE(dir.Exists("QUARNEL.INS"));
  EXPECT_EQ(s.InstallMode, 'x');
}

// While a directory is typed the screen is the one the capture shows: the
// capture's own directory is typed here.
TEST(InstallDirScreen, AsTheCaptureShowsItWhileTyping) {
  TempDir dir;
  const CapturedScreen screen = ReadCapture(ColourCapture, "install directory");
  Installer& s = Fresh();
  s.kit.TextAttribute = 0x0F;  // as the title screen leaves it
  const std::string typed = "C:\\TMP\\QNFID-********-D\\NEW";
  static Kit seen;
  KitFeedKeys(s.kit, nullptr, 0);
  KitFeedKeys(s.kit, (const uint8_t*)typed.data(), (int)typed.size());
  KitFeedSnapshot(s.kit, seen);
  KitFeedKeys(s.kit, (const uint8_t*)Esc.data(), (int)Esc.size());
  EXPECT_EQ(InstallDirectoryScreen(s), Cancelled);
  ExpectCapture(seen, screen);
  int col = -1, row = -1;
  ASSERT_EQ(sscanf(screen.cursor.c_str(), "%d,%d shown", &col, &row), 2) << screen.cursor;
  EXPECT_EQ(seen.curX, col + 1);
  EXPECT_EQ(seen.curY, row + 1);
  EXPECT_LT(seen.cursorStart, 8) << "cursor shown";
}

struct NormaliseCase {
  const char* name;
  std::string typed;       // {dir} stands for the temporary directory
  std::string installDir;  // after normalisation
  std::string made;        // host directory made and entered; "" for none
  const char* existing;    // made before the screen, or null
};

TEST(InstallDirScreen, NormalisedDirectoryIsProbedMadeRememberedAndEntered) {
  // clang-format off
  const NormaliseCase cases[] = {
      {"lower case, one backslash", "new\\", "NEW", "NEW", nullptr},
      {"trailing underscores and blanks", "new_ _ __", "NEW", "NEW", nullptr},
      {"drive and full path", "c:{dir}\\sub\\", "C:{DIR}\\SUB", "SUB", nullptr},
      {"existing directory", "Old", "OLD", "old", "old"},
      // The second backslash stays; how DOS takes the doubled one is its own.
      {"two backslashes keep one", "keep\\\\", "KEEP\\", "", "KEEP"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    if (c.existing) mkdir(c.existing, 0755);
    std::string dosDir = dir.path();
    for (auto& ch : dosDir) ch = ch == '/' ? '\\' : ch;
    std::string typed = c.typed, want = c.installDir, upper = dosDir;
    for (auto& ch : upper) ch = (char)toupper((unsigned char)ch);
    if (auto p = typed.find("{dir}"); p != std::string::npos) typed.replace(p, 5, dosDir);
    if (auto p = want.find("{DIR}"); p != std::string::npos) want.replace(p, 5, upper);

    Installer& s = Fresh();
    Outcome o = Screen(s, typed + F10);
    EXPECT_EQ(Str(s.InstallDir), want) << c.name;
    EXPECT_EQ(RowText(s.kit, 17, 12, 56), Padded(want, 56)) << c.name;
    EXPECT_EQ(dir.Read("QUARNEL.INS"), "C:\\REL\r\n" + want + "\r\n") << c.name;
    if (c.made.empty()) continue;
    EXPECT_EQ(o, Go) << c.name;
    EXPECT_EQ(s.InstallMode, FreshInstall) << c.name;
    EXPECT_EQ(Cwd(), dir.path() + "/" + c.made) << c.name;
    // Nothing but the made directory and the memory file: no probe left,
    // no directory under the untrimmed name.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{c.made, "QUARNEL.INS"})) << c.name;
    EXPECT_TRUE(Listing(dir.path() + "/" + c.made).empty()) << c.name;
    EXPECT_EQ(RowText(s.kit, 21, 5, 72), std::string(72, ' ')) << c.name;
  }
}

TEST(InstallDirScreen, ExistingProbeFileIsEmptiedAndErased) {
  TempDir dir;
  mkdir("OLD", 0755);
  dir.Write("OLD/TE$T.$$$", "precious");
  // A second name for the same file shows it was emptied before it went.
  ASSERT_EQ(link("OLD/TE$T.$$$", "other-name"), 0);
  Installer& s = Fresh("OLD");
  EXPECT_EQ(Screen(s, F10), Go);
  EXPECT_FALSE(dir.Exists("OLD/TE$T.$$$"));
  EXPECT_EQ(dir.Read("other-name"), "");
  // A writable directory leaves the error row as the frame drew it.
  EXPECT_EQ(AttrAt(s.kit, 21, 5), AttrAt(s.kit, 20, 5));
}

struct FailCase {
  const char* name;
  std::string typed, shown;  // shown: the directory the error line names
};

TEST(InstallDirScreen, UncreatableDirectoryShowsErrorAndEditsAgain) {
  // clang-format off
  const FailCase cases[] = {
      {"two levels new", "a\\b", "A\\B"},
      {"missing drive", "q:\\inst", "Q:\\INST"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("QUARNEL.INS", "old\r\nold\r\n");
    Installer& s = Fresh();
    // After the error the cursor is back in the field: "x" overwrites its
    // first cell, then Esc cancels with the error line still shown.
    EXPECT_EQ(Screen(s, c.typed + F10 + "x" + Esc), Cancelled) << c.name;
    std::string edited = "X" + c.shown.substr(1);
    EXPECT_EQ(Str(s.InstallDir), edited) << c.name;
    EXPECT_EQ(RowText(s.kit, 17, 12, 56), Padded(edited, 56)) << c.name;
    EXPECT_EQ(RowText(s.kit, 21, 5, 72), Padded("ERROR: \"" + c.shown + " cannot be created", 72))
        << c.name;
    ExpectAttrs(s.kit, 21, 5, 72, Emph, c.name);
    // Remembered at the failed confirmation, in the directory it started in.
    EXPECT_EQ(dir.Read("QUARNEL.INS"), "C:\\REL\r\n" + c.shown + "\r\n") << c.name;
    EXPECT_EQ(Cwd(), dir.path()) << c.name;
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"QUARNEL.INS"})) << c.name;
    EXPECT_EQ(s.InstallMode, 'x') << c.name;
  }
}

TEST(InstallDirScreen, MadeDirectoryAfterAnErrorBlanksTheErrorRow) {
  TempDir dir;
  Installer& s = Fresh();
  // "new" overwrites the three cells of "A\B".
  EXPECT_EQ(Screen(s, "a\\b" + F10 + "new" + F10), Go);
  EXPECT_EQ(RowText(s.kit, 21, 5, 72), std::string(72, ' '));
  ExpectAttrs(s.kit, 21, 5, 72, Emph, "blanked error row");
  EXPECT_EQ(Cwd(), dir.path() + "/NEW");
  EXPECT_EQ(dir.Read("QUARNEL.INS"), "C:\\REL\r\nNEW\r\n");
}

TEST(InstallDirScreen, OnlyF10Confirms) {
  // clang-format off
  const std::pair<const char*, std::string> keys[] = {
      {"Enter", Enter},          {"Up", std::string("\0\x48", 2)},
      {"Down", std::string("\0\x50", 2)}, {"PgUp", std::string("\0\x49", 2)},
      {"PgDn", std::string("\0\x51", 2)}, {"F1", std::string("\0\x3b", 2)},
      {"F9", std::string("\0\x43", 2)},   {"Ctrl+N", "\x0e"},
      {"Ctrl+Y", "\x19"},
  };
  // clang-format on
  for (const auto& [name, key] : keys) {
    TempDir dir;
    Installer& s = Fresh();
    // Editing resumes at the field's first cell: "t" turns SUB into TUB.
    EXPECT_EQ(Screen(s, "sub" + key + "t" + Esc), Cancelled) << name;
    EXPECT_EQ(Str(s.InstallDir), "TUB") << name;
    EXPECT_TRUE(Listing(dir.path()).empty()) << name << ": nothing made or remembered";
  }
}

// The probe of a bare root goes to the drive's root: a mapped drive's, so
// that the root probed is the test's own and no other run's leftover can
// stand there.
TEST(InstallDirScreen, BareRootsProbeTheDriveRoot) {
  // clang-format off
  struct {
    const char* name;
    std::string typed, installDir;
    bool entersRoot;
  } cases[] = {
      // An empty field changes nothing: the installation stays here.
      {"empty field", "", "", false},
      // "D:\" loses its backslash; the probed root is entered all the same.
      {"drive root", "d:\\", "D:", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    const std::string root = dir.path() + "/drive", work = root + "/WORK";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    Env drive(std::vector<std::pair<std::string, const char*>>{{"QN_DRIVE_D", root.c_str()}});
    ASSERT_EQ(DosChangeDir(T("D:\\WORK")), DosOk);
    Installer& s = Fresh();
    Outcome o = Screen(s, c.typed + F10);
    std::string cwd = Cwd();
    DosChangeDir(T("C:"));
    EXPECT_EQ(o, Go) << c.name;
    EXPECT_EQ(Str(s.InstallDir), c.installDir) << c.name;
    EXPECT_EQ(cwd, c.entersRoot ? root : work) << c.name;
    EXPECT_EQ(Listing(root), (std::set<std::string>{"WORK"})) << c.name << ": the probe is gone";
    EXPECT_EQ(Listing(work), (std::set<std::string>{"QUARNEL.INS"})) << c.name;
    EXPECT_EQ(dir.Read("drive/WORK/QUARNEL.INS"), "C:\\REL\r\n" + c.installDir + "\r\n") << c.name;
    EXPECT_EQ(RowText(s.kit, 21, 5, 72), std::string(72, ' ')) << c.name;
  }
}

// An empty field installs into the current directory, so that is where the
// probe goes, not the drive's root. On a mapped drive the root is ours to
// watch: a directory there under the probe's name would refuse a probe
// sent to it.
TEST(InstallDirScreen, EmptyFieldProbesTheCurrentDirectory) {
  TempDir dir;
  mkdir("drive", 0755);
  mkdir("drive/TE$T.$$$", 0755);
  mkdir("drive/WORK", 0755);
  setenv("QN_DRIVE_D", (dir.path() + "/drive").c_str(), 1);
  ASSERT_EQ(DosChangeDir(T("D:\\WORK")), DosOk);
  Installer& s = Fresh();
  Outcome o = Screen(s, F10);
  std::string cwd = Cwd();
  DosChangeDir(T("C:"));
  unsetenv("QN_DRIVE_D");
  EXPECT_EQ(o, Go);
  EXPECT_EQ(cwd, dir.path() + "/drive/WORK");
  EXPECT_EQ(RowText(s.kit, 21, 5, 72), std::string(72, ' '));
  EXPECT_EQ(Listing(dir.path() + "/drive/WORK"), (std::set<std::string>{"QUARNEL.INS"}));
  EXPECT_TRUE(Listing(dir.path() + "/drive/TE$T.$$$").empty());
}

// The probe name is the directory and 9 more characters: a directory of 246
// characters is probed, one of 247 is not writable, since the cut name would
// name (and empty) another file.
TEST(InstallDirScreen, ProbeNameLengthGuard) {
  TempDir dir;
  struct Case {
    size_t length;
    bool writable;
    const char* cut;  // what the probe name would be cut to
  } cases[] = {{246, true, "TE$T.$$"}, {247, false, "TE$T.$$"}, {248, false, "TE$T.$"}};
  for (const auto& c : cases) {
    const std::string name(c.length, 'w');
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    dir.Write(name + "/" + c.cut, "keep");
    EXPECT_EQ(DirectoryWritable(Txt(name)), c.writable) << c.length;
    EXPECT_EQ(dir.Read(name + "/" + c.cut), "keep") << c.length;
    EXPECT_EQ(Listing(name), (std::set<std::string>{c.cut})) << c.length;
  }
}

TEST(InstallDirScreen, ModeAndCreditComeFromTheTarget) {
  // clang-format off
  struct {
    const char* name;
    std::vector<std::pair<std::string, size_t>> files;  // in TGT; size 0: a directory
    uint8_t mode;
    int32_t credit;
  } cases[] = {
      {"QN.EXE present", {{"QN.EXE", 100}, {"QNHELP.TXT", 5}}, Upgrade, 100},
      // Only an upgrade deletes the old program names: without QN.EXE they stay.
      {"other product files only", {{"QNMAILER.EXE", 50}, {"QNEDIT.EXE", 20}, {"QNUTIL.EXE", 9}},
       FreshInstall, 0},
      {"QN.EXE beside the old names", {{"QN.EXE", 100}, {"QNMAILER.EXE", 50}, {"QNEDIT.EXE", 20}},
       Upgrade, 170},
      {"QN.EXE a directory", {{"QN.EXE", 0}}, FreshInstall, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    // Product files in the start directory count for neither.
    dir.Write("QN.EXE", std::string(999, 'q'));
    mkdir("TGT", 0755);
    for (const auto& [name, size] : c.files) {
      if (size == 0)
        mkdir(("TGT/" + name).c_str(), 0755);
      else
        dir.Write("TGT/" + name, std::string(size, 'f'));
    }
    Installer& s = Fresh("TGT");
    s.ReplaceCredit = 12345;
    EXPECT_EQ(Screen(s, F10), Go) << c.name;
    EXPECT_EQ(s.InstallMode, c.mode) << c.name;
    EXPECT_EQ(s.ReplaceCredit, c.credit) << c.name;
  }
}

// A real shortfall needs a small file system: root only.
TEST(InstallDirScreen, ShortfallInTheTargetIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
  TempDir dir;
  mkdir("SMALL", 0755);
  if (mount("tmpfs", "SMALL", "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "mount refused";
  Installer& s = Fresh("SMALL");
  int32_t sizes[EntryCount] = {300000};
  SetEntrySizes(s.container.InstallerHead, sizes);
  EXPECT_EQ(Screen(s, F10), Refused);
  EXPECT_EQ(Cwd(), dir.path() + "/SMALL");
  std::string row = RowText(s.kit, 0);
  EXPECT_EQ(row.rfind("Insufficient disk space, an additional ", 0), 0u) << row;
  EXPECT_EQ(RowText(s.kit, 2), std::string(80, ' ')) << "screen cleared first";
  EXPECT_LT(s.kit.cursorStart, 8) << "cursor shown";
  EXPECT_EQ(dir.Read("QUARNEL.INS"), "C:\\REL\r\nSMALL\r\n");
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  umount("SMALL");
}

}  // namespace
