// Screen cells and colour roles: the installer's own writes into the text
// screen at 0-based rows and columns, and the pieces every screen shares.
// No write lands outside the screen: a store past the last cell is dropped.
#pragma once
#include <stdint.h>

#include "platform/kit.h"
#include "platform/text.h"

// Colour roles, mapped for colour or monochrome screens by RoleAttribute;
// every other value passed as a role is a raw attribute.
enum : uint8_t { RoleText = 131, RoleEmphasis = 132, RoleField = 212 };

// Chooses the colour roles and cursor shapes once, from DisplayIsMono.
void DetectVideo(Kit& k);
// The two bytes of the cell at a 0-based position counted linearly (a
// column past 79 runs on into the next row); null past the last cell.
CellByte* ScreenCell(Kit& k, int row, int col);
// The attribute of a role on this screen, or the value itself when it is
// no role.
uint8_t RoleAttribute(const Kit& k, uint8_t role);
// The text's characters from (row, col) on, in the role's attribute.
void WriteAt(Kit& k, const Text& t, uint8_t row, uint8_t col, uint8_t role);
// One character at (row, col) in the role's attribute.
void WriteCell(Kit& k, uint8_t c, uint8_t row, uint8_t col, uint8_t role);
// The character at (row, col); a blank off the screen.
uint8_t ReadCell(const Kit& k, uint16_t row, uint16_t col);
// Gives count cells from (row, col) on the role's attribute, characters
// unchanged.
void Recolour(Kit& k, uint8_t count, uint8_t row, uint8_t col, uint8_t role);
// The text cursor shown (as the field editor's) or hidden, in the shape of
// the chosen screen kind.
void ShowCursor(Kit& k);
void HideCursor(Kit& k);
// n copies of c.
Text RepeatChar(uint8_t c, uint8_t n);
// Cut or filled with blanks to exactly width characters.
Text PadTo(const Text& t, uint8_t width);
// The text up to its last non-blank, moved right by half the trailing
// blanks (an odd one more to the left); the length stays.
Text CentreText(const Text& t);
// A single-line box in RoleText whose top-left corner is at (row, col) and
// whose INNER size is h rows by w columns: the frame takes h + 2 rows and
// w + 2 columns. The inside is cleared to blanks.
void DrawBox(Kit& k, uint8_t row, uint8_t col, uint8_t h, uint8_t w);
// The text in RoleEmphasis inside a box of one inner row at (row, col), one
// blank either side of it.
void FramedText(Kit& k, const Text& t, uint8_t row, uint8_t col);
// The status line on the top row through the kit's toggled write (a 1
// toggles the highlight and takes no cell), blanks after it up to the 68th
// column.
void StatusLine(Kit& k, const Text& t);
// Every screen's start: cleared, cursor hidden, the product and version at
// the top right, the big frame of rows 2 to 23 with the heading in its top
// line.
void ScreenFrame(Kit& k, const Text& heading);

// The progress bar: ProgressBarCells cells at row 15, columns 12 to 68.
enum : uint8_t { ProgressBarCells = 57 };
// The box with its title, the scale and the empty bar.
void ProgressBox(Kit& k, const Text& title);
// Fills the bar's first cells (at most all of them), the rest left as they
// are, and presents now and then.
void ProgressFill(Kit& k, uint8_t cells);
// The cells that done of whole fill, for done from 0 to whole and whole
// above 0.
uint8_t ProgressCellsFor(int64_t done, int64_t whole);

// One line of a screen's fixed text, and the writing of a table of them.
struct ScreenLine {
  uint8_t row, col, role;
  const char* text;
};
void WriteLines(Kit& k, const ScreenLine* lines, int n);
