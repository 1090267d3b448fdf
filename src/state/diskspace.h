// The disk-space rule: the release files, each in whole allocation units of
// the drive, plus 64 KB must fit into the free space plus the product files
// the installation replaces.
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
// and on an upgrade (its UpgradeMarker there) the names only an upgrade
// deletes.
void ComputeReplaceCredit(Installer& s);
// Where the rule is applied. At start-up the install-directory screen may
// still make a directory; that screen applies it after making one, and an
// upgrade's directory is there already. On the screen the report comes on a
// cleared screen with the cursor shown.
enum DiskCheck : uint8_t { AtStartUp, OnInstallScreen, BeforeUpgrade };
// Bytes the release takes on a drive of that allocation unit (less than 1:
// bytes): each entry of the header in whole units, one unit for QUARNEL.INS
// and, at start-up, one for a directory still to be made.
int64_t RoomNeeded(const FarByte* head, int32_t unit, DiskCheck when);
// The shortfall in kilobytes as the message states it, at least 1.
int32_t ShortfallKilobytes(int64_t needed, int32_t freeSpace, int32_t credit);
// Whether the room needed plus 64 KB fits into the free space plus the
// credit.
bool RoomHolds(int64_t needed, int32_t freeSpace, int32_t credit);
// True when the rule holds; otherwise writes the shortfall line and returns
// false.
bool CheckDiskSpace(Installer& s, DiskCheck when);
