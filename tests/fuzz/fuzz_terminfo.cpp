// Fuzz harness: TERM's compiled terminfo entry as KitStart reads it, and the
// key decoder with the entry's key strings.
//
// Input: byte 0 says where the entry lies and which TERM names it, byte 1
// steers the decoding as byte 0 of the keys harness does, bytes 2 and 3 are
// the entry's length L (little-endian). Then come L bytes of entry (fewer
// when the input ends first); the rest is terminal input.
//
// Byte 0, bits 0 and 1, under the private tree that TERMINFO names:
//   0  the letter directory holds the entry (q/qnfuzz);
//   1  the hex directory holds it (71/qnfuzz);
//   2  the letter directory holds its first half, the hex one all of it;
//   3  the letter directory holds a directory of the entry's name, the hex
//      one the entry.
// Bits 2 and 3, TERM: "qnfuzz"; "\xEAqnfuzz" (a first byte above 127, two
// hex letters); "vt100qn" (colourless by its name alone); "linux" (where the
// private entry is none, the system's own is read). Bit 6 adds "-m" to the
// name (colourless by its name; "linux-m" is a system entry too).
//
// Bits 4 and 5, how the private tree is named: 0 TERMINFO; 1 HOME (the tree
// is its .terminfo); 2 the last directory of TERMINFO_DIRS, after one that
// does not exist and an empty element (the system's); 3 a TERMINFO that
// names it followed by 5,000 slashes, too long to be a path: none, which
// must not be read cut.
//
// The harness writes the tree, runs KitStart on a kit whose standard input
// and output are /dev/null (set once at start, so that no terminal is ever
// put into raw mode), decodes the input as the kit does (KeyDecoder) and
// through the kit itself (its input a pipe holding all of it), and runs
// KitStop.
//
// Checks against a plain reading of the entry by the same search (TERMINFO,
// ~/.terminfo, the directories of TERMINFO_DIRS, an empty one standing for
// the system's, then the system's: /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo; letter directory, then hex; the first 4,096 bytes of
// the first file that lays out as an entry):
// the terminal cannot address its cursor exactly when an entry was found
// without cursor_address; it is colourless exactly when its name says so or
// an entry was found with max_colors absent or below 8; the string of each
// key the kit takes from an entry, when it is not empty, not Esc alone and
// fits the kit's input buffer, decodes whole as its key (where two keys share a string, as
// the first in the kit's order), and, with more input to come, waits exactly
// when a longer one begins with it. The terminal input is checked as in the
// keys harness (KeyDecoder), and without timeouts its keys must be those of
// the whole input read at once: at each point the longest of those key
// strings, else what the built-in sequences make of it. No handle is left
// open.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <optional>

#include "fuzz_support.h"

namespace {

const char* const Names[] = {"qnfuzz", "\xEAqnfuzz", "vt100qn", "linux"};

// The keys the kit takes from an entry: string number and scan code (14 is
// Backspace, given as 8), in the order in which a shared string goes to the
// first.
struct KeyCap {
  const char* name;
  int cap;
  uint8_t scan;
};
// clang-format off
const KeyCap KeyCaps[] = {
    {"kbs", 55, 14},  {"kdch1", 59, 83}, {"kcud1", 61, 80}, {"kf1", 66, 59},   {"kf10", 67, 68},
    {"kf5", 71, 63},  {"khome", 76, 71}, {"kich1", 77, 82}, {"kcub1", 79, 75}, {"knp", 81, 81},
    {"kpp", 82, 73},  {"kcuf1", 83, 77}, {"kcuu1", 87, 72}, {"kend", 164, 79}, {"kf2", 68, 60},
    {"kf3", 69, 61},  {"kf4", 70, 62},   {"kf6", 72, 64},   {"kf7", 73, 65},   {"kf8", 74, 66},
    {"kf9", 75, 67},
};
// clang-format on
enum : int { CursorAddress = 10, MaxColors = 13, ReadLimit = 4096 };

// ---- the reference reading ------------------------------------------------------

struct Entry {
  std::vector<uint8_t> b;  // the bytes read
  int width = 0, numCount = 0, strCount = 0;
  long numAt = 0, strAt = 0, tableAt = 0, size = 0;
};

long Short(const std::vector<uint8_t>& b, long at) { return (int16_t)(b[at] | b[at + 1] << 8); }

// The first ReadLimit bytes of a file; none when it cannot be read.
std::optional<std::vector<uint8_t>> ReadStart(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> b(ReadLimit);
  size_t n = 0;
  for (ssize_t r; n < b.size() && (r = read(fd, b.data() + n, b.size() - n)) != 0; n += (size_t)r)
    if (r < 0) {
      close(fd);
      return std::nullopt;
    }
  close(fd);
  b.resize(n);
  return b;
}

// Header, names, booleans (then one byte to an even offset), numbers of 2
// bytes (4 with magic 01036), string offsets, string table; every count is
// non-negative and every part lies inside the bytes read.
std::optional<Entry> Parse(const std::vector<uint8_t>& b) {
  if (b.size() < 12) return std::nullopt;
  Entry e;
  long magic = Short(b, 0), names = Short(b, 2), bools = Short(b, 4);
  e.width = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  e.numCount = (int)Short(b, 6);
  e.strCount = (int)Short(b, 8);
  e.size = Short(b, 10);
  if (!e.width || names < 0 || bools < 0 || e.numCount < 0 || e.strCount < 0 || e.size < 0)
    return std::nullopt;
  e.numAt = (12 + names + bools + 1) / 2 * 2;
  e.strAt = e.numAt + (long)e.numCount * e.width;
  e.tableAt = e.strAt + 2L * e.strCount;
  if (e.tableAt + e.size > (long)b.size()) return std::nullopt;
  e.b = b;
  return e;
}

// Number i: absent (-1) past the count.
long Number(const Entry& e, int i) {
  if (i >= e.numCount) return -1;
  long at = e.numAt + (long)i * e.width;
  uint32_t v = 0;
  for (int k = e.width - 1; k >= 0; k--) v = v << 8 | e.b[at + k];
  return e.width == 2 ? (int16_t)v : (int32_t)v;
}

// String i: absent past the count, with a negative offset (absent or
// cancelled) or one outside the table; it runs to a NUL or the end of the
// bytes read.
std::optional<std::string> String(const Entry& e, int i) {
  if (i >= e.strCount) return std::nullopt;
  long off = Short(e.b, e.strAt + 2L * i);
  if (off < 0 || off >= e.size) return std::nullopt;
  std::string s;
  for (long at = e.tableAt + off; at < (long)e.b.size() && e.b[at]; at++) s += (char)e.b[at];
  return s;
}

const std::vector<std::string> SystemDirs = {"/etc/terminfo", "/lib/terminfo",
                                             "/usr/share/terminfo"};

// The entry TERM names, looked for in the directories given, in their
// order; an empty one is not looked in.
std::optional<Entry> Search(const std::vector<std::string>& dirs, const std::string& term) {
  static const char hex[] = "0123456789abcdef";
  uint8_t c = (uint8_t)term[0];
  for (const std::string& d : dirs)
    if (!d.empty())
      for (std::string sub : {std::string(1, (char)c), std::string{hex[c >> 4], hex[c & 15]}})
        if (auto b = ReadStart(d + "/" + sub + "/" + term))
          if (auto e = Parse(*b)) return e;
  return std::nullopt;
}

// ---- the private tree -------------------------------------------------------------

void Put(const std::string& dir, const std::string& name, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(dir);
  WriteFile(dir + "/" + name, data, size);
}

void Lay(const std::string& root, int layout, const std::string& term, const uint8_t* entry,
         size_t size) {
  static const char hex[] = "0123456789abcdef";
  uint8_t c = (uint8_t)term[0];
  std::string letter = root + "/" + std::string(1, (char)c),
              hexDir = root + "/" + hex[c >> 4] + hex[c & 15];
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  switch (layout) {
    case 0: Put(letter, term, entry, size); break;
    case 1: Put(hexDir, term, entry, size); break;
    case 2:
      Put(letter, term, entry, size / 2);
      Put(hexDir, term, entry, size);
      break;
    default:
      std::filesystem::create_directories(letter + "/" + term);
      Put(hexDir, term, entry, size);
      break;
  }
}

// Decodes s whole with the key strings keys: what is consumed and the key
// bytes.
std::vector<uint8_t> DecodeWhole(const KeyStrings& keys, const std::string& s, bool final,
                                 int& used) {
  std::vector<uint8_t> in(s.begin(), s.end());
  uint8_t out[2] = {0xEE, 0xEE};
  int n = -1;
  used = DecodeKey(keys, in.data(), (int)in.size(), final, out, n);
  Expect(n >= 0 && n <= 2, "more than two key bytes", n);
  return std::vector<uint8_t>(out, out + n);
}

// The key strings the kit can match, each with its key: empty ones and
// those longer than its input buffer are none, and a string two keys share
// goes to the first.
struct KeyString {
  std::string s;
  const KeyCap* key;
  std::vector<uint8_t> Bytes() const {
    return key->scan == 14 ? std::vector<uint8_t>{8} : std::vector<uint8_t>{0, key->scan};
  }
};
std::vector<KeyString> KeptStrings(const std::optional<Entry>& e) {
  std::vector<KeyString> kept;
  for (const KeyCap& k : KeyCaps) {
    std::optional<std::string> s = e ? String(*e, k.cap) : std::nullopt;
    if (!s || s->empty() || *s == "\33" || s->size() > (size_t)KeyDecoder::PendSize) continue;
    bool taken = false;
    for (const KeyString& t : kept) taken = taken || t.s == *s;
    if (!taken) kept.push_back({*s, &k});
  }
  return kept;
}

// Each key string decodes whole as its key; with more input to come it
// waits exactly when a longer one begins with it.
void CheckKeyStrings(const KeyStrings& keys, const std::vector<KeyString>& kept) {
  for (const KeyString& k : kept) {
    std::string what = std::string(" (") + k.key->name + ")";
    int used;
    std::vector<uint8_t> got = DecodeWhole(keys, k.s, true, used);
    Expect(used == (int)k.s.size(), ("a key string not consumed whole" + what).c_str(), used);
    Expect(got == k.Bytes(), ("a key string is not its key" + what).c_str());
    bool longer = false;
    for (const KeyString& t : kept)
      longer = longer || (t.s.size() > k.s.size() && !t.s.compare(0, k.s.size(), k.s));
    got = DecodeWhole(keys, k.s, false, used);
    if (longer)
      Expect(used == 0, ("a key string taken before a longer one could arrive" + what).c_str(),
             used);
    else
      Expect(used == (int)k.s.size() && got == k.Bytes(),
             ("a key string not decoded until the input ends" + what).c_str(), used);
  }
}

// The keys of the whole input read at once, as the reading decodes them:
// at each point the longest key string there, else what DecodeKey makes of
// the rest (called once the kit has stopped, with the built-in sequences
// alone).
std::vector<uint8_t> ReferenceKeys(const uint8_t* in, size_t size,
                                   const std::vector<KeyString>& kept) {
  std::vector<uint8_t> keys;
  for (size_t at = 0; at < size;) {
    const KeyString* best = nullptr;
    for (const KeyString& k : kept)
      if (k.s.size() <= size - at && !memcmp(in + at, k.s.data(), k.s.size()) &&
          (!best || k.s.size() > best->s.size()))
        best = &k;
    if (best) {
      std::vector<uint8_t> b = best->Bytes();
      keys.insert(keys.end(), b.begin(), b.end());
      at += best->s.size();
      continue;
    }
    uint8_t out[2];
    int n = 0, used = DecodeKey(KeyStrings{}, in + at, (int)(size - at), true, out, n);
    Expect(used > 0, "final input left unconsumed", used);
    keys.insert(keys.end(), out, out + n);
    at += (size_t)used;
  }
  return keys;
}

// The keys the kit itself reads from the input, which comes through a pipe
// all at once: its own pending buffer and its decoding loop, up to the end
// of input.
std::vector<uint8_t> ThroughTheKit(Kit& k, const uint8_t* in, size_t size) {
  int p[2];
  if (pipe(p) != 0) FuzzFail("cannot make a pipe");
  fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
  for (size_t at = 0; at < size;) {
    ssize_t n = write(p[1], in + at, size - at);
    if (n <= 0) FuzzFail("cannot fill the pipe");
    at += (size_t)n;
  }
  close(p[1]);
  int was = k.layer.inFd;
  k.layer.inFd = p[0];
  std::vector<uint8_t> keys;
  for (;;) {
    while (k.layer.keyCount) keys.push_back(KitReadKey(k));
    if (k.layer.inputEnded) break;
    KitWaitForInput(k);
  }
  k.layer.inFd = was;
  k.layer.inputEnded = false;
  close(p[0]);
  return keys;
}

std::string root;  // the private tree TERMINFO names

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No terminal here is ever put into raw mode or drawn on.
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0)
    FuzzFail("cannot put standard input and output on /dev/null");
  if (null > 2) close(null);
  unsetenv("NO_COLOR");
  for (const char* name : Names)
    for (std::string n : {std::string(name), std::string(name) + "-m"})
      if (strncmp(name, "linux", 5) != 0 && Search(SystemDirs, n))
        FuzzFail("the system has an entry of a name the harness keeps for itself");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch dir("terminfo");
  if (size < 4 || size > 65536) return 0;
  int layout = data[0] & 3, named = data[0] >> 4 & 3;
  std::string term = std::string(Names[data[0] >> 2 & 3]) + (data[0] & 0x40 ? "-m" : "");
  uint8_t steer = data[1];
  size_t entrySize = std::min<size_t>(data[2] | data[3] << 8, size - 4);
  const uint8_t* entry = data + 4;
  const uint8_t* typed = entry + entrySize;
  size_t typedSize = size - 4 - entrySize;

  // Where the tree lies and how it is named; dirs is the search as the
  // reading makes it.
  std::string home = dir.path() + "/home", none = dir.path() + "/none";
  root = named == 1 ? home + "/.terminfo" : dir.path() + "/terminfo";
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  Lay(root, layout, term, entry, entrySize);
  unsetenv("TERMINFO");
  unsetenv("TERMINFO_DIRS");
  setenv("HOME", none.c_str(), 1);
  std::vector<std::string> dirs;
  switch (named) {
    case 0:
      setenv("TERMINFO", root.c_str(), 1);
      dirs = {root};
      break;
    case 1:
      setenv("HOME", home.c_str(), 1);
      dirs = {root};
      break;
    case 2:
      setenv("TERMINFO_DIRS", (none + "::" + root).c_str(), 1);
      dirs = SystemDirs;
      dirs.insert(dirs.begin(), none);
      dirs.push_back(root);
      break;
    default:  // cut, it would be the tree
      setenv("TERMINFO", (root + std::string(5000, '/')).c_str(), 1);
      break;
  }
  dirs.insert(dirs.end(), SystemDirs.begin(), SystemDirs.end());
  setenv("TERM", term.c_str(), 1);
  std::optional<Entry> want = Search(dirs, term);

  int fd = LowestFreeFd();
  static Kit k;
  KitStart(k);
  Expect(!k.layer.rawInput && !k.layer.terminal, "the kit took /dev/null for a terminal");
  Expect(k.layer.dumb == (want && !String(*want, CursorAddress)),
         "cannot address the cursor is not: an entry without cursor_address", k.layer.dumb);
  bool mono =
      term.rfind("vt100qn", 0) == 0 || (term.size() > 2 && !term.compare(term.size() - 2, 2, "-m"));
  Expect(k.monoDisplay == (mono || (want && Number(*want, MaxColors) < 8)),
         "colourless is not: by name, or an entry with max_colors absent or below 8",
         k.monoDisplay);
  std::vector<KeyString> kept = KeptStrings(want);
  CheckKeyStrings(k.layer.keyStrings, kept);
  std::vector<uint8_t> keys = DecodeInPieces(typed, typedSize, steer, k.layer.keyStrings);
  std::vector<uint8_t> kitKeys = ThroughTheKit(k, typed, typedSize);
  KitStop(k);
  Expect(LowestFreeFd() == fd, "a handle was left open");
  // Without timeouts, what came in pieces through the kit's buffer is what
  // the whole input read at once gives.
  std::vector<uint8_t> reference = ReferenceKeys(typed, typedSize, kept);
  if (!(steer & 0x80)) Expect(keys == reference, "the keys are not those of the entry's reading");
  // The kit's own loop, with everything there at once, never waits out a
  // sequence: its keys are the reading's too.
  Expect(kitKeys == reference, "the keys the kit reads are not those of the entry's reading");
  return 0;
}
