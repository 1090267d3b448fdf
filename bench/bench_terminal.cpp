// Bytes written to the terminal, beside the floor of the changes themselves.
//
// The floor of a frame is what any program must send to show it: the UTF-8
// bytes of every cell that changed since the frame before, plus one cursor
// move (ESC [ row ; col H) per run of changed cells in a row. Colour changes
// are not part of the floor.
//
//   bench_terminal            in-process: a progress screen and a field
//                             screen drawn with the installer's own console
//                             code on a kit that draws on a terminal (its
//                             output goes to a temporary file), then every
//                             ProgressFill step and every keystroke of
//                             "AGREE" and the editing keys after it
//                             presented one by one; the first
//                             progress step also on its own, and the steps
//                             after it (progress_step_rest_*)
//   bench_terminal --strace FILE
//                             the installer's writes to its standard output
//                             as `strace -e trace=write -xx` logged them in a
//                             real terminal: their bytes, and the floor of
//                             the frames, found by replaying the writes on an
//                             80 x 25 screen of our own, one frame a write
//                             (the kit sends each present in one write);
//                             with --frames after it, each write's figures
//
// The output is key=value lines for bench/run.sh.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/keyfeed.h"
#include "bench_util.h"
#include "console/keys.h"
#include "console/screen.h"
#include "platform/linux/cp437.h"
#include "platform/kit.h"

namespace {

// Length of the cursor move to 0-based (row, col).
int MoveBytes(int row, int col) {
  return int(std::to_string(row + 1).size() + std::to_string(col + 1).size()) + 4;
}

// ---- replaying a stream ---------------------------------------------------
// Enough of a terminal to follow what the kit sends: cursor moves, SGR,
// erasing the screen, the two character sets, CR LF BS, printable UTF-8.
// The caller says where a frame ends.

struct Cell {
  std::string glyph;  // the bytes shown; empty: unknown (before the first frame)
  std::string sgr;    // the rendition it is shown in
  bool operator!=(const Cell& o) const { return glyph != o.glyph || sgr != o.sgr; }
};

struct Replay {
  std::vector<Cell> screen = std::vector<Cell>(ScreenRows * ScreenCols);
  std::vector<Cell> last = screen;  // the screen at the end of the last frame
  int row = 0, col = 0;
  bool wrapNext = false, lines = false;
  std::string sgr;
  std::vector<uint8_t> carry;  // the unfinished end of the last write
  long frames = 0, floor = 0;

  void Frame() {
    long f = 0;
    for (int r = 0; r < ScreenRows; r++)
      for (int c = 0; c < ScreenCols; c++) {
        const Cell& now = screen[r * ScreenCols + c];
        if (!(now != last[r * ScreenCols + c])) continue;
        if (c == 0 || !(screen[r * ScreenCols + c - 1] != last[r * ScreenCols + c - 1]))
          f += MoveBytes(r, c);
        f += long(now.glyph.empty() ? 1 : now.glyph.size());
      }
    if (f) frames++;
    floor += f;
    last = screen;
  }

  void LineFeed() {
    if (row < ScreenRows - 1) {
      row++;
      return;
    }
    screen.erase(screen.begin(), screen.begin() + ScreenCols);
    screen.resize(ScreenRows * ScreenCols, Cell{" ", sgr});
  }

  void Put(const std::string& g) {
    if (wrapNext) {
      wrapNext = false;
      col = 0;
      LineFeed();
    }
    screen[row * ScreenCols + col] = Cell{lines ? "\x0E" + g : g, sgr};
    if (col < ScreenCols - 1)
      col++;
    else
      wrapNext = true;
  }

  void Csi(const std::string& params, char final) {
    std::vector<int> p;
    bool priv = !params.empty() && params[0] == '?';
    int v = -1;
    for (size_t i = priv; i <= params.size(); i++) {
      if (i == params.size() || params[i] == ';') {
        p.push_back(v);
        v = -1;
      } else if (params[i] >= '0' && params[i] <= '9') {
        v = (v < 0 ? 0 : v * 10) + (params[i] - '0');
      }
    }
    auto arg = [&](size_t i, int d) { return i < p.size() && p[i] > 0 ? p[i] : d; };
    wrapNext = wrapNext && final == 'm';
    switch (final) {
      case 'H':
      case 'f':
        row = std::min(arg(0, 1), int(ScreenRows)) - 1;
        col = std::min(arg(1, 1), int(ScreenCols)) - 1;
        break;
      case 'A': row = std::max(0, row - arg(0, 1)); break;
      case 'B': row = std::min(ScreenRows - 1, row + arg(0, 1)); break;
      case 'C': col = std::min(ScreenCols - 1, col + arg(0, 1)); break;
      case 'D': col = std::max(0, col - arg(0, 1)); break;
      case 'J':
        if (arg(0, 0) == 2)
          for (Cell& c : screen) c = Cell{" ", sgr};
        break;
      case 'K':
        for (int c = col; c < ScreenCols; c++) screen[row * ScreenCols + c] = Cell{" ", sgr};
        break;
      case 'm': sgr = params == "0" || params.empty() ? "" : params; break;
    }
  }

  // Replays the bytes of one write and ends a frame there. A sequence cut
  // off at the end waits for the next write (a frame larger than the kit's
  // buffer goes out in two).
  void Feed(const uint8_t* p, size_t n) {
    std::vector<uint8_t>& s = carry;
    s.insert(s.end(), p, p + n);
    size_t i = 0;
    while (i < s.size()) {
      uint8_t b = s[i];
      size_t used = 1;
      if (b == 27) {
        if (i + 1 >= s.size()) break;
        if (s[i + 1] == '[') {
          size_t j = i + 2;
          while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3F) j++;
          if (j >= s.size()) break;
          Csi(std::string(s.begin() + long(i) + 2, s.begin() + long(j)), char(s[j]));
          used = j + 1 - i;
        } else if (s[i + 1] == '(') {
          if (i + 2 >= s.size()) break;
          lines = s[i + 2] == '0';
          used = 3;
        } else {
          used = 2;
        }
      } else if (b == '\r') {
        col = 0, wrapNext = false;
      } else if (b == '\n') {
        LineFeed();
      } else if (b == 8) {
        if (col > 0) col--;
        wrapNext = false;
      } else if (b >= 32 && b != 127) {
        used = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (i + used > s.size()) break;
        Put(std::string(s.begin() + long(i), s.begin() + long(i + used)));
      }
      i += used;
    }
    s.erase(s.begin(), s.begin() + long(i));
    Frame();
  }
};

// The writes to fd 1 in an strace log made with -xx: each line
// `write(1, "\x1b\x5b...", 8) = 8`, the bytes hexadecimal; only as many as
// the call returned were written.
bool StraceWrites(const std::string& path, std::vector<std::vector<uint8_t>>& out) {
  std::vector<uint8_t> log;
  if (!bench::ReadFile(path, log)) return false;
  std::string text(log.begin(), log.end());
  const std::string head = "write(1, \"";
  for (size_t at = 0; (at = text.find(head, at)) != std::string::npos;) {
    if (at > 0 && text[at - 1] != '\n') {
      at += head.size();
      continue;
    }
    size_t i = at + head.size();
    std::vector<uint8_t> w;
    while (i + 3 < text.size() && text[i] == '\\' && text[i + 1] == 'x') {
      w.push_back(uint8_t(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 4;
    }
    // strace pads a short call with blanks so that " = " lines up.
    size_t close = text.find(')', i), nl = text.find('\n', i);
    size_t eq = close == std::string::npos ? close : text.find_first_not_of(' ', close + 1);
    if (eq == std::string::npos || eq > nl || text.compare(eq, 2, "= ") != 0) return false;
    long got = std::atol(text.c_str() + eq + 2);
    if (text.compare(i, 1, "\"") != 0) return false;  // cut short: -s too small
    if (got > 0) {
      w.resize(std::min(w.size(), size_t(got)));
      out.push_back(w);
    }
    at = nl;
  }
  return true;
}

// ---- in-process -------------------------------------------------------------

// The floor of going from what `before` shows to what `after` shows.
long CellFloor(const uint8_t* before, const uint8_t* after) {
  long f = 0;
  for (int r = 0; r < ScreenRows; r++)
    for (int c = 0; c < ScreenCols; c++) {
      int at = r * 160 + c * 2;
      auto changed = [&](int a) { return before[a] != after[a] || before[a + 1] != after[a + 1]; };
      if (!changed(at)) continue;
      if (c == 0 || !changed(at - 2)) f += MoveBytes(r, c);
      uint8_t g[4];
      f += Cp437Utf8(after[at], g);
    }
  return f;
}

// The clock the kit's throttle reads.
uint64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

// A kit that draws on a terminal that shows nothing yet, in colour and UTF-8,
// its output going to fd.
void TerminalKit(Kit& k, int fd) {
  KitInitHeadless(k);
  std::memset(k.layer.shown, 0xFF, sizeof k.layer.shown);
  k.layer.terminal = true;
  k.layer.utf8 = true;
  k.layer.outFd = fd;
  DetectVideo(k);
}

struct Step {
  long bytes = 0, floor = 0;
};

void Report(const char* name, const std::vector<Step>& steps) {
  Step worst;
  long sum = 0;
  for (const Step& s : steps) {
    sum += s.bytes;
    if (s.bytes > worst.bytes) worst = s;
  }
  std::printf("%s_steps=%zu\n%s_max=%ld\n%s_max_floor=%ld\n%s_mean=%.1f\n", name, steps.size(),
              name, worst.bytes, name, worst.floor, name,
              steps.empty() ? 0.0 : double(sum) / double(steps.size()));
}

// The progress screen, then each of the bar's 57 steps with its present.
// Returns false when the replay of the stream disagrees with the kit.
bool ProgressSteps(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  static Kit k;
  TerminalKit(k, fd);
  ScreenFrame(k, T("SOFTWARE INSTALLATION"));
  StatusLine(k, T("\x01INSTALLATION: \x01Please wait!"));
  ProgressBox(k, T(" INSTALLING QUARNEL "));
  uint8_t blank[ScreenBytes];
  std::memset(blank, 0xFF, sizeof blank);
  long screenFloor = CellFloor(blank, k.cells);
  KitPresent(k);
  std::printf("progress_screen=%u\nprogress_screen_floor=%ld\n", k.layer.bytesOut, screenFloor);
  std::vector<uint32_t> ends = {k.layer.bytesOut};  // where each frame's bytes end
  std::vector<Step> steps;
  long floors = screenFloor;
  for (uint8_t cells = 1; cells <= 57; cells++) {
    uint8_t before[ScreenBytes];
    std::memcpy(before, k.layer.shown, sizeof before);
    uint32_t out = k.layer.bytesOut;
    // The throttle has just presented, as it has between two chunks of a
    // long extraction: the step's own present is the one below.
    k.layer.lastPresentMs = NowMs();
    ProgressFill(k, cells);
    KitPresent(k);
    steps.push_back({long(k.layer.bytesOut - out), CellFloor(before, k.layer.shown)});
    floors += steps.back().floor;
    ends.push_back(k.layer.bytesOut);
  }
  Report("progress_step", steps);
  // The first step also moves to the bar and changes to the field's
  // colours; every later one continues where the last glyph left the
  // terminal's cursor.
  std::printf("progress_step_first=%ld\nprogress_step_first_floor=%ld\n", steps[0].bytes,
              steps[0].floor);
  Report("progress_step_rest", std::vector<Step>(steps.begin() + 1, steps.end()));
  close(fd);
  // The replay must find the same floor frame by frame and end on the same
  // screen.
  std::vector<uint8_t> stream;
  if (!bench::ReadFile(path, stream) || stream.size() != k.layer.bytesOut) return false;
  Replay r;
  for (size_t f = 0, from = 0; f < ends.size(); from = ends[f++])
    r.Feed(stream.data() + from, ends[f] - from);
  for (int i = 0; i < ScreenBytes; i += 2) {
    uint8_t g[4];
    int n = Cp437Utf8(k.cells[i], g);
    if (r.screen[i / 2].glyph != std::string((const char*)g, size_t(n))) return false;
  }
  return r.floor == floors;
}

// A field screen, then the word typed into its field a key at a time and
// the editing keys after it (Backspace, Left, Home, Right, End). Each run
// starts from the same copy of the kit and presses one key more; the
// difference between two runs is one keystroke's present.
void Keystrokes(int fd) {
  static Kit base;
  TerminalKit(base, fd);
  ScreenFrame(base, T("SOFTWARE LICENSE AGREEMENT"));
  StatusLine(base, T("\x01"
                     "AGREEMENT: ESC\x01-Cancel"));
  WriteAt(base, T("Type \"AGREE\" if you understand and accept ALL these terms: "), 21, 2,
          RoleText);
  KitPresent(base);
  // DOS key bytes: a character, or 0 and a scan code.
  // clang-format off
  const std::vector<std::vector<uint8_t>> keys = {
      {'A'}, {'G'}, {'R'}, {'E'}, {'E'}, {8}, {0, 75}, {0, 71}, {0, 77}, {0, 79},
  };
  // clang-format on
  static Kit run;
  std::vector<Step> steps;
  uint32_t lastBytes = 0;
  uint8_t lastShown[ScreenBytes];
  for (size_t pressed = 0; pressed <= keys.size(); pressed++) {
    run = base;
    for (size_t i = 0; i < pressed; i++) KitFeedKeys(run, keys[i].data(), int(keys[i].size()));
    const uint8_t enter = KeyEnter;
    KitFeedKeys(run, &enter, 1);
    Text field;
    field.len = 0;
    uint8_t key;
    FieldEditor(run, field, 5, 21, 62, RoleEmphasis, key);
    // run.layer.shown is now the frame presented before the last key
    // (Enter) was read: the screen after `pressed` keystrokes.
    if (pressed > 0)
      steps.push_back(
          {long(run.layer.bytesOut - lastBytes), CellFloor(lastShown, run.layer.shown)});
    lastBytes = run.layer.bytesOut;
    std::memcpy(lastShown, run.layer.shown, sizeof lastShown);
  }
  Report("keystroke", steps);
}

}  // namespace

int main(int argc, char** argv) {
  bool frames = argc == 4 && !std::strcmp(argv[3], "--frames");
  if ((argc == 3 || frames) && !std::strcmp(argv[1], "--strace")) {
    std::vector<std::vector<uint8_t>> writes;
    if (!StraceWrites(argv[2], writes)) {
      std::fprintf(stderr, "bench_terminal: %s is not a whole strace -xx log of writes\n", argv[2]);
      return 1;
    }
    Replay r;
    long bytes = 0;
    for (const auto& w : writes) {
      long before = r.floor;
      r.Feed(w.data(), w.size());
      bytes += long(w.size());
      if (frames)
        std::printf("# write %zu: %zu bytes, floor %ld\n", size_t(&w - &writes[0]) + 1, w.size(),
                    r.floor - before);
    }
    std::printf("stream_bytes=%ld\nstream_writes=%zu\nstream_frames=%ld\nstream_floor=%ld\n", bytes,
                writes.size(), r.frames, r.floor);
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: bench_terminal [--strace FILE [--frames]]\n");
    return 2;
  }
  bench::Scratch scratch;
  if (!scratch.ok()) return 1;
  bool same = ProgressSteps(scratch / "progress.out");
  std::printf("replay_check=%s\n", same ? "ok" : "differs");
  int fd = open("/dev/null", O_WRONLY);
  Keystrokes(fd);
  close(fd);
  return same ? 0 : 1;
}
