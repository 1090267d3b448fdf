// The release this installer carries: its version, which the screens show
// after the sign 0xE1, and the stem of its installer file's and release ZIP
// file's names. Macros, so that they join the literals they stand in: the
// texts stay whole string constants.
#pragma once

#define QN_VERSION "1063"
// The installer file's name is the stem and "EXE", the release ZIP file's
// the stem and "ZIP".
#define QN_RELEASE_STEM "QN-" QN_VERSION "Z."
