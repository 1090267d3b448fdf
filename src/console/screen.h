// Screen cells and colour roles: the installer's own writes into the text
// screen at 0-based rows and columns, and the pieces every screen shares.
#pragma once
#include <stdint.h>

#include "platform/kit.h"
#include "platform/text.h"

enum : uint8_t { RoleText = 131, RoleEmphasis = 132, RoleField = 212 };

void DetectVideo(Kit& k);
// The two bytes of the cell at a 0-based position counted linearly (a
// column past 79 runs on into the next row); null past the last cell.
uint8_t* ScreenCell(Kit& k, int row, int col);
uint8_t RoleAttribute(const Kit& k, uint8_t role);
void WriteAt(Kit& k, const Text& t, uint8_t row, uint8_t col, uint8_t role);
void WriteCell(Kit& k, uint8_t c, uint8_t row, uint8_t col, uint8_t role);
uint8_t ReadCell(const Kit& k, uint16_t row, uint16_t col);
void Recolour(Kit& k, uint8_t count, uint8_t row, uint8_t col, uint8_t role);
void ShowCursor(Kit& k);
void HideCursor(Kit& k);
Text RepeatChar(uint8_t c, uint8_t n);
Text PadTo(const Text& t, uint8_t width);
Text CentreText(const Text& t);
void DrawBox(Kit& k, uint8_t row, uint8_t col, uint8_t h, uint8_t w);
void FramedText(Kit& k, const Text& t, uint8_t row, uint8_t col);
void StatusLine(Kit& k, const Text& t);
void ScreenFrame(Kit& k, const Text& heading);
void ProgressBox(Kit& k, const Text& title);
void ProgressFill(Kit& k, uint8_t cells);

// One line of a screen's fixed text, and the writing of a table of them.
struct ScreenLine {
  uint8_t row, col, role;
  const char* text;
};
void WriteLines(Kit& k, const ScreenLine* lines, int n);
