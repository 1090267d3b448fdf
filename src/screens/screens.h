// The installation dialogs, in the order the user meets them.
#pragma once
#include "driver/state.h"
#include "platform/dos.h"

void TitleScreen(Installer& s);
void TitleWindow(Installer& s);
// The title screen's coloured fill, from the text cursor on.
void TitleFill(Kit& k);
Text BannerLine(int k);
Text UnscrambleTitleText(const Text& t, uint8_t key);
Outcome LicenceScreen(Installer& s);
Outcome ReleaseDirScreen(Installer& s);
// Sets s.InstallMode on Go.
Outcome InstallDirectoryScreen(Installer& s);
bool DirectoryWritable(const Text& dir);
void ProgressScreen(Installer& s);
void BackupConfiguration(Installer& s, const Text& archive, const Text& files);
