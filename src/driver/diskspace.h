// The disk-space rule.
#pragma once
#include <stdint.h>

#include "driver/state.h"
#include "platform/text.h"

// Adds the size of the file of that name; whether there is one.
bool AddReplaceCredit(Installer& s, const Text& name);
void ComputeReplaceCredit(Installer& s);
// The shortfall in kilobytes as the message states it, at least 1.
int32_t ShortfallKilobytes(int32_t installerSize, int32_t freeSpace, int32_t credit);
bool RoomHolds(int32_t installerSize, int32_t freeSpace, int32_t credit);
enum BeforeReport : uint8_t { ReportAsIs, ClearScreenFirst };
// True when the rule holds; otherwise writes the shortfall line (after
// clearing the screen and showing the cursor when asked) and returns false.
bool CheckDiskSpace(Installer& s, BeforeReport before);
