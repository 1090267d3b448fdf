// The licence agreement screen: the installation goes on only after the
// agreement word has been typed into the five-cell field.
#include "console/keys.h"
#include "console/screen.h"
#include "screens/screens.h"

namespace {

// clang-format off
const ScreenLine Terms[] = {
    {5, 2, RoleEmphasis, "TERMS and CONDITIONS:"},
    {5, 25, RoleText, "Orvandel will assume ABSOLUTELY NO LIABILITY"},
    {6, 25, RoleText, "for loss of data or accidental telephone charges"},
    {7, 25, RoleText, "caused by Quarnel whether directly or indirectly."},
    {9, 25, RoleEmphasis, "USE THIS SOFTWARE AT YOUR OWN RISK ONLY!"},
    {11, 25, RoleText, "With Quarnel, we have tried to create a package with"},
    {12, 25, RoleText, "excellent reliability and security, but there may be"},
    {13, 25, RoleText, "\"bugs\" yet undetected that could (in theory) cause"},
    {14, 25, RoleText, "DATA LOSS or ACCIDENTAL PHONE CHARGES.  WE CANNOT BE"},
    {15, 25, RoleText, "RESPONSIBLE FOR THESE PROBLEMS.  However, we will"},
    {16, 25, RoleText, "gladly work with you to resolve any real \"bugs.\""},
    {18, 25, RoleEmphasis, "TO USE THIS SOFTWARE, YOU MUST AGREE TO THESE TERMS"},
    {19, 25, RoleEmphasis, "UNCONDITIONALLY."},
    {21, 2, RoleText, "Type \"AGREE\" if you understand and accept ALL these terms: "},
    {21, 8, RoleEmphasis, "AGREE"},
};
// clang-format on

enum : uint8_t { FieldRow = 21, FieldCol = 62, FieldWidth = 5 };

}  // namespace

Outcome LicenceScreen(Installer& s) {
  Kit& k = s.kit;
  ScreenFrame(k, T("SOFTWARE LICENSE AGREEMENT"));
  StatusLine(k, T("\x01"
                  "AGREEMENT: ESC\x01-Cancel"));
  WriteLines(k, Terms, sizeof Terms / sizeof Terms[0]);
  // Keys typed on the title screen must not reach the field.
  DropTypeAhead(k);
  // The field starts as the blanks of the cleared screen and keeps what was
  // typed from one edit to the next.
  Text word;
  word.len = 0;
  uint8_t key;
  do {
    FieldEditor(k, word, FieldWidth, FieldRow, FieldCol, RoleEmphasis, key);
  } while (key != KeyEsc && !Same(UpperText(word), "AGREE"));
  // Esc cancels even over a typed agreement word.
  if (key == KeyEsc) return Cancelled;
  return ReleaseDirScreen(s);
}
