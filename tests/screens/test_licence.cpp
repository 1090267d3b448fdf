// The licence agreement screen: its cells, the agreement loop, and the way
// on to the release-directory screen.
#include <gtest/gtest.h>

#include <string>

#include "support/keyfeed.h"
#include "console/screen.h"
#include "screens/screens.h"
#include "support/installer.h"
#include "support/testutil.h"

namespace {

// The explicit length of 2 matters: F10 arrives as a zero byte followed by 0x44, and a string
// built from the bare literal would end at the zero and be empty.
const std::string F10("\0\x44", 2), Esc("\x1b");

Installer& FreshLicence() {
  Installer& s = FreshInstaller();
  // A directory without a trailing backslash comes through the next screen's normalisation
  // unchanged, so the loop test can expect exactly this text back.
  s.ReleaseDir = T("C:\\REL");
  return s;
}

// The first batch is typed ahead (on the title screen) and dropped; the
// second is typed once the screen shows.
Outcome Licence(Installer& s, const std::string& keys, const std::string& ahead = "x") {
  // Both batches are queued before the screen runs, in this order, so the keys must include one
  // that ends the screen.
  KitFeedKeys(s.kit, (const uint8_t*)ahead.data(), (int)ahead.size());
  KitFeedKeys(s.kit, (const uint8_t*)keys.data(), (int)keys.size());
  return LicenceScreen(s);
}

TEST(LicenceScreen, EveryLineWithItsRole) {
  Installer& s = FreshLicence();
  // Esc leaves the licence cells standing for the checks below. Going on would run the next
  // screen, which clears them, so any other outcome stops the test here.
  ASSERT_EQ(Licence(s, Esc), Cancelled);
  const Kit& k = s.kit;
  const uint8_t text = RoleAttribute(k, RoleText), emph = RoleAttribute(k, RoleEmphasis);

  ExpectText(k, 2, 1, "SOFTWARE LICENSE AGREEMENT", text);
  // The key line is checked in adjoining pieces: 14 characters from column 0, 7 from column 14,
  // then 47 blanks from column 21 through 67.
  ExpectText(k, 0, 0, "AGREEMENT: ESC", 14);
  ExpectText(k, 0, 14, "-Cancel", 3);
  ExpectText(k, 0, 21, std::string(47, ' '), 7);

  struct Line {
    int row, col;
    uint8_t attr;
    std::string text;
  };
  // clang-format off
  const Line lines[] = {
      {5, 2, emph, "TERMS and CONDITIONS:"},
      {5, 25, text, "Orvandel will assume ABSOLUTELY NO LIABILITY"},
      {6, 25, text, "for loss of data or accidental telephone charges"},
      {7, 25, text, "caused by Quarnel whether directly or indirectly."},
      {9, 25, emph, "USE THIS SOFTWARE AT YOUR OWN RISK ONLY!"},
      {11, 25, text, "With Quarnel, we have tried to create a package with"},
      {12, 25, text, "excellent reliability and security, but there may be"},
      {13, 25, text, "\"bugs\" yet undetected that could (in theory) cause"},
      {14, 25, text, "DATA LOSS or ACCIDENTAL PHONE CHARGES.  WE CANNOT BE"},
      {15, 25, text, "RESPONSIBLE FOR THESE PROBLEMS.  However, we will"},
      {16, 25, text, "gladly work with you to resolve any real \"bugs.\""},
      {18, 25, emph, "TO USE THIS SOFTWARE, YOU MUST AGREE TO THESE TERMS"},
      {19, 25, emph, "UNCONDITIONALLY."},
      {21, 2, text, "Type \""},
      {21, 8, emph, "AGREE"},
      {21, 13, text, "\" if you understand and accept ALL these terms: "},
      // The field after its edit: blank, in emphasis.
      {21, 62, emph, "     "},
  };
  // clang-format on
  for (const auto& l : lines) ExpectText(k, l.row, l.col, l.text, l.attr);
  EXPECT_EQ(k.cursorStart, 9) << "cursor hidden after the edit";
}

// A null field marks a case that goes on to the next screen, and so selects which checks the loop
// makes.
struct LoopCase {
  const char* name;
  std::string keys, ahead;
  Outcome outcome;
  const char* field;  // what the field shows when the screen stays
};

// Each case ends in Esc or has it left for the next screen. After a refusal the edit restarts at
// the first cell, so AGREE typed over the kept AGRE gives the whole word.
TEST(LicenceScreen, GoesOnOnlyAfterTheAgreementWord) {
  // clang-format off
  const LoopCase cases[] = {
      {"lower case", "agree\r" + Esc, "x", Go, nullptr},
      {"mixed case ended with F10", "AgReE" + F10 + Esc, "x", Go, nullptr},
      {"four letters refused and kept", "AGRE\r" + Esc, "x", Cancelled, "AGRE "},
      {"four letters refused, then the word", "AGRE\r" "AGREE\r" + Esc, "x", Go, nullptr},
      {"the word with a blank inside refused", "AG EE\r" + Esc, "x", Cancelled, "AG EE"},
      {"Esc over the typed word cancels", "AGREE" + Esc, "x", Cancelled, "AGREE"},
      {"word typed on the title screen dropped", Esc, "agree\r", Cancelled, "     "},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installer& s = FreshLicence();
    EXPECT_EQ(Licence(s, c.keys, c.ahead), c.outcome);
    const Kit& k = s.kit;
    if (c.field) {
      EXPECT_EQ(RowText(k, 2, 1, 26), "SOFTWARE LICENSE AGREEMENT");
      EXPECT_EQ(RowText(k, 21, 62, 5), c.field);
    } else {
      // The release-directory screen ran (Esc skipped its test) and cleared.
      EXPECT_EQ(RowText(k, 2), std::string(80, ' '));
      EXPECT_EQ(Str(s.ReleaseDir), "C:\\REL");
    }
    // Nothing may stay queued: where the word was accepted, this shows that the next screen took
    // the final Esc.
    EXPECT_EQ(k.layer.keyCount, 0);
  }
}

// The typed directory has six characters, as many as the remembered C:\REL, so it overwrites all
// of it. Normalising then raises the case and drops the last backslash, leaving D:\QN.
TEST(LicenceScreen, KeysAfterTheWordReachTheDirectoryField) {
  Installer& s = FreshLicence();
  EXPECT_EQ(Licence(s,
                    "agree\r"
                    "d:\\qn\\" +
                        Esc),
            Go);
  EXPECT_EQ(Str(s.ReleaseDir), "D:\\QN");
}

}  // namespace
