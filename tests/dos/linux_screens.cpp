// qnscreens: runs the Linux installer in this process, headless, on the keys
// of a DOS key script, and writes its screen at every key wait, in the form
// the DOS key feeder writes them, for the DOS screens to be compared with.
//
//   qnscreens SCRIPT OUTDIR INSTALLER [PARAMETER...]
//
// SCRIPT: 4-byte records, the key as int 16h gives it (AX), then a flag word
// (1: a key for the command processor, not for the installer; skipped).
// A record flagged 4 is no key: the work after the key before it (the
// integrity test, the copy) takes a dump too, as the feeder's does at its
// first block read: here at its first progress step, which follows that
// read with nothing drawn in between.
// OUTDIR gets Snnn.SCR (4,000 bytes: character, attribute) at each wait for
// a key that the script answers (and Snnn.CUR, the video state as the
// feeder records it: the cursor's position and scan lines, an 80-column
// text mode, page 0), FINAL.SCR with the screen at exit (text
// written before any screen laid out as a cleared DOS console shows it) and
// STUFFED.TXT with the keys the installer left for the command processor.
// INSTALLER is the installer file whose container the run reads, standing in
// for the program's own file. Exit code: the installer's.
//
// Linked with --wrap for the four platform calls that would otherwise reach
// the terminal or the test program's own file, for the free space of a
// drive that stands for a FAT disk (QN_FAT_E, below), and for the progress
// step that takes a dump.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "driver/installer.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/linux/keys.h"
#include "platform/text.h"

namespace {

std::vector<uint8_t> keys;    // DOS key bytes, one group per wait
std::vector<size_t> waits;    // where each wait's group starts in keys
std::vector<bool> dumpAfter;  // whether a block read after that wait dumps
size_t nextWait = 0;
int dumps = 0;
bool armed = false;  // the next progress step dumps
std::string outDir;
std::string ownPath;
std::string stuffed;
std::string plain;
bool wrapped = false;  // the link took our KitStart

bool WriteFile(const std::string& name, const void* data, size_t n) {
  FILE* f = fopen((outDir + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

// The screen and the video state as the feeder writes them, numbered on.
void Dump(Kit& k) {
  char name[32];
  snprintf(name, sizeof name, "S%03d.SCR", ++dumps);
  WriteFile(name, k.cells, sizeof k.cells);
  uint16_t video[4] = {(uint16_t)((k.curY - 1) << 8 | (k.curX - 1)),
                       (uint16_t)(k.cursorStart << 8 | k.cursorEnd),
                       (uint16_t)(ScreenCols << 8 | (k.MonoScreen ? 7 : 3)), 0};
  snprintf(name, sizeof name, "S%03d.CUR", dumps);
  WriteFile(name, video, sizeof video);
}

// The kit asks when its ring is empty; type: whether it waits for a key.
bool MoreKeys(Kit& k, bool type) {
  if (nextWait >= waits.size()) return false;
  if (!type) return true;
  Dump(k);
  size_t end = nextWait + 1 < waits.size() ? waits[nextWait + 1] : keys.size();
  for (size_t i = waits[nextWait]; i < end; i++) KitPushKey(k, keys[i]);
  armed = dumpAfter[nextWait];
  nextWait++;
  return true;
}

bool LoadScript(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  uint8_t r[4];
  while (fread(r, 1, 4, f) == 4) {
    if (r[2] & 1) continue;
    if (r[2] & 4) {
      if (!dumpAfter.empty()) dumpAfter.back() = true;
      continue;
    }
    waits.push_back(keys.size());
    dumpAfter.push_back(false);
    // A character, or 0 and the scan code of an extended key.
    if (r[0] && r[0] != 0xE0) {
      keys.push_back(r[0]);
    } else {
      keys.push_back(0);
      keys.push_back(r[1]);
    }
  }
  fclose(f);
  return true;
}

}  // namespace

// The wrapped functions under their C++ symbol names.
void RealKitStart(Kit& k) __asm__("__real__Z8KitStartR3Kit");
void WrapKitStart(Kit& k) __asm__("__wrap__Z8KitStartR3Kit");
void WrapDosOwnPath(Text& out) __asm__("__wrap__Z10DosOwnPathR4Text");
bool WrapStuffKeys(Kit& k, const Text& t) __asm__("__wrap__Z9StuffKeysR3KitRK4Text");
void WrapPlainChar(Kit& k, uint8_t c) __asm__("__wrap__Z12KitPlainCharR3Kith");
void RealProgressFill(Kit& k, uint8_t cells) __asm__("__real__Z12ProgressFillR3Kith");
void WrapProgressFill(Kit& k, uint8_t cells) __asm__("__wrap__Z12ProgressFillR3Kith");

void WrapKitStart(Kit& k) {
  RealKitStart(k);
  wrapped = true;
  // No terminal: every key comes from the script.
  k.layer.inFd = -1;
  k.layer.moreKeys = MoreKeys;
}

void WrapDosOwnPath(Text& out) {
  out = T("C:");
  for (char c : ownPath) AddChar(out, c == '/' ? '\\' : (uint8_t)c);
}

void WrapProgressFill(Kit& k, uint8_t cells) {
  if (armed) {
    armed = false;
    Dump(k);
  }
  RealProgressFill(k, cells);
}

// The DOS build's BIOS buffer always takes the three keys.
bool WrapStuffKeys(Kit&, const Text& t) {
  stuffed.append((const char*)t.ch, t.len);
  return true;
}

// Text written before the first clear goes to the terminal as plain output;
// a DOS console shows it in its video memory.
void WrapPlainChar(Kit&, uint8_t c) { plain += (char)c; }

// QN_FAT_E=CLUSTERS,BYTES: drive E: (QN_DRIVE_E) stands for a FAT disk that
// had CLUSTERS free clusters of BYTES each while it was empty, as a DOS
// test's image has: its free space is what the files under it leave, each
// in whole clusters, each directory in one. Other drives are the host's.
int32_t RealDosFreeSpace(int32_t& unit) __asm__("__real__Z12DosFreeSpaceRi");
int32_t WrapDosFreeSpace(int32_t& unit) __asm__("__wrap__Z12DosFreeSpaceRi");

long long ClustersUnder(const std::string& dir, long long bytes) {
  long long n = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    struct stat st;
    if (name == "." || name == ".." || lstat(path.c_str(), &st) != 0) continue;
    n += S_ISDIR(st.st_mode) ? 1 + ClustersUnder(path, bytes) : (st.st_size + bytes - 1) / bytes;
  }
  closedir(d);
  return n;
}

int32_t WrapDosFreeSpace(int32_t& unit) {
  const char* fat = getenv("QN_FAT_E");
  const char* root = getenv("QN_DRIVE_E");
  long long clusters, bytes;
  Text here;
  if (!fat || !root || sscanf(fat, "%lld,%lld", &clusters, &bytes) != 2 || bytes < 1 ||
      DosCurrentDir(here) != DosOk || here.ch[0] != 'E')
    return RealDosFreeSpace(unit);
  unit = (int32_t)bytes;
  long long left = clusters - ClustersUnder(root, bytes);
  return (int32_t)(left < 0 ? 0 : left * bytes);
}

// The plain output as it stands on a cleared console: from the top-left
// corner, in light grey on black.
void PlainScreen(uint8_t* cells) {
  for (int i = 0; i < ScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  int row = 0, col = 0;
  for (unsigned char c : plain) {
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      row++;
    } else if (c != 7 && row < ScreenRows) {
      cells[row * 160 + col * 2] = c;
      if (++col == ScreenCols) col = 0, row++;
    }
  }
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--help") {
    printf("usage: qnscreens SCRIPT OUTDIR INSTALLER [PARAMETER...]\n");
    return 0;
  }
  if (argc < 4) {
    fprintf(stderr, "usage: qnscreens SCRIPT OUTDIR INSTALLER [PARAMETER...]\n");
    return 2;
  }
  if (!LoadScript(argv[1])) {
    fprintf(stderr, "qnscreens: %s: cannot be read\n", argv[1]);
    return 2;
  }
  outDir = argv[2];
  char* real = realpath(argv[3], nullptr);
  if (!real) {
    fprintf(stderr, "qnscreens: %s: no such file\n", argv[3]);
    return 2;
  }
  ownPath = real;
  free(real);
  static Installer state;
  // The installer sees only the parameters after INSTALLER: the count the
  // platform layer walks back to (platform/linux/host.h) stands before them.
  argv[3] = argv[0];
  argv[2] = (char*)(intptr_t)(argc - 3);
  int code = RunInstaller(state);
  if (!wrapped) {
    fprintf(stderr, "qnscreens: the kit's start was not wrapped (its signature changed?)\n");
    return 2;
  }
  if (state.kit.plain) PlainScreen(state.kit.cells);
  if (!WriteFile("FINAL.SCR", state.kit.cells, sizeof state.kit.cells) ||
      !WriteFile("STUFFED.TXT", stuffed.data(), stuffed.size())) {
    fprintf(stderr, "qnscreens: %s: cannot be written\n", outDir.c_str());
    return 2;
  }
  return code;
}
