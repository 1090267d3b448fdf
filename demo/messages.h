// The string tables of the program files, each ending with nullptr.
#pragma once

namespace demo {

extern const char* const QnMessages[];
extern const char* const QnKeywords[];
extern const char* const UtilMessages[];
extern const char* const OverlayMessages[];

}  // namespace demo
