// What the terminal is told about the cursor around a field edit.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "support/keyfeed.h"
#include "console/keys.h"
#include "console/screen.h"
#include "support/testutil.h"

namespace {

// Collects the bytes a kit sends, phase by phase.
class Sent {
 public:
  Sent() : f_(tmpfile()) {}
  ~Sent() { fclose(f_); }
  int fd() const { return fileno(f_); }
  std::string Since() {
    std::string all;
    char buf[4096];
    lseek(fd(), (off_t)done_, SEEK_SET);
    ssize_t n;
    while ((n = read(fd(), buf, sizeof buf)) > 0) all.append(buf, (size_t)n);
    done_ += all.size();
    return all;
  }

 private:
  FILE* f_;
  size_t done_ = 0;
};

const std::string Show = "\33[?25h", Hide = "\33[?25l";

bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

TEST(CursorOnTheTerminal, VisibleOnlyWhileAFieldIsEdited) {
  for (bool mono : {false, true}) {
    static Kit k;
    KitInitHeadless(k);
    Sent sent;
    k.layer.outFd = sent.fd();
    k.layer.terminal = true;
    k.monoDisplay = mono;
    DetectVideo(k);
    ScreenFrame(k, T("SOFTWARE INSTALLATION"));
    KitPresent(k);
    std::string before = sent.Since();
    EXPECT_TRUE(Has(before, Hide)) << mono;
    EXPECT_FALSE(Has(before, Show)) << mono;

    // The first key is read with the field open: the cursor shows there.
    const uint8_t keys[] = {'a', 'b', 13};
    KitFeedKeys(k, keys, 3);
    Text field;
    uint8_t last;
    FieldEditor(k, field, 5, 21, 62, RoleEmphasis, last);
    EXPECT_EQ(last, 13);
    std::string during = sent.Since();
    EXPECT_TRUE(Has(during, Show)) << mono;
    // placed on the field's first cell, five back from the end of the
    // field just drawn in its colours
    EXPECT_TRUE(Has(during, "\33[22;63H")) << mono;
    EXPECT_TRUE(Has(during, "\33[5D" + Show)) << mono;

    KitPresent(k);
    std::string after = sent.Since();
    EXPECT_TRUE(Has(after, Hide)) << mono;
    EXPECT_FALSE(Has(after, Show)) << mono;
  }
}

}  // namespace
