// The demo's files are built as byte strings.
#pragma once
#include <string>

namespace demo {

using Bytes = std::string;

}  // namespace demo
