// The installation dialogs, in the order the user meets them. Each takes the
// run state and draws through console/; the outcome says whether the run
// goes on.
#pragma once
#include "platform/dos.h"
#include "state/state.h"

// The title screen: the coloured fill, the prompt and the framed window;
// returns after any key, with nothing left typed. Leaves the kit's window at
// the whole screen and its text attribute at bright white.
void TitleScreen(Installer& s);
// The framed title window over the fill (kit coordinates, from 1).
void TitleWindow(Installer& s);
// The title screen's coloured fill, from the text cursor on.
void TitleFill(Kit& k);
// Banner line 1 to 7, unscrambled (line 4 is line 2 again).
Text BannerLine(int line);
// The text with every byte XORed with key: unscrambles a stored title text,
// and scrambles a plain one.
Text UnscrambleTitleText(const Text& t, uint8_t key);

// Cancelled on Esc; once the agreement word is typed, whatever the
// release-directory screen returns.
Outcome LicenceScreen(Installer& s);
// Edits s.ReleaseDir. Go after a passed or skipped integrity test or F10 on
// its warning, Cancelled on Esc there; the screen is cleared on Go.
Outcome ReleaseDirScreen(Installer& s);
// The integrity test of the release ZIP file, with its warning screen.
// found: the file as the release-directory screen's search reported it.
// Returns Go after a pass or F10 on the warning, Cancelled on Esc there.
Outcome RunIntegrityTest(Installer& s, const DosFound& found);
// Edits s.InstallDir; F10 makes the directory, remembers both directories,
// enters it and applies the disk-space rule there. Go with s.InstallMode
// set, Cancelled on Esc, Refused when the room is short (the shortfall line
// is on the screen).
Outcome InstallDirectoryScreen(Installer& s);
// Whether a file can be created in dir: a probe file is made and removed.
bool DirectoryWritable(const Text& dir);
// On an upgrade the old configuration is exported and archived first; then
// the empty progress box the extraction fills.
void ProgressScreen(Installer& s);
// Replaces the archive with one of the files matching the list, through the
// command processor named by COMSPEC (none: nothing runs).
void BackupConfiguration(Installer& s, const Text& archive, const Text& files);
