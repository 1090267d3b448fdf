// QNHELP.TXT: the product's help and reference text.
#pragma once
#include "bytes.h"

namespace demo {

Bytes HelpText();

}  // namespace demo
