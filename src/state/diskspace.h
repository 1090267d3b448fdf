// The disk-space rule: the installer file plus 64 KB must fit into the free
// space plus the product files the installation replaces.
#pragma once
#include <stdint.h>

#include "platform/text.h"
#include "state/state.h"

// Size of the installer file (s.OwnPath) as a directory search reports it;
// -1 when the search finds nothing.
int32_t InstallerSize(Installer& s);

// Adds the size of the file of that name in the current directory to
// s.ReplaceCredit (saturating at 2 GB); whether there is one.
bool AddReplaceCredit(Installer& s, const Text& name);
// s.ReplaceCredit afresh for the current directory: the release's own names,
// and on an upgrade (QN.EXE there) the names only an upgrade deletes.
void ComputeReplaceCredit(Installer& s);
// The shortfall in kilobytes as the message states it, at least 1.
int32_t ShortfallKilobytes(int32_t installerSize, int32_t freeSpace, int32_t credit);
// Whether the installer file plus 64 KB fits into the free space plus the
// credit.
bool RoomHolds(int32_t installerSize, int32_t freeSpace, int32_t credit);
enum BeforeReport : uint8_t { ReportAsIs, ClearScreenFirst };
// True when the rule holds; otherwise writes the shortfall line (after
// clearing the screen and showing the cursor when asked) and returns false.
bool CheckDiskSpace(Installer& s, BeforeReport before);
