// The integrity test run of the release ZIP file, with its warning screen.
#pragma once
#include "driver/state.h"
#include "platform/dos.h"

// found: the release ZIP file as the release-directory screen's search
// reported it. Returns Go after a pass or F10 on the warning, Cancelled on
// Esc there.
Outcome RunIntegrityTest(Installer& s, const DosFound& found);
