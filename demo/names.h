// Made-up names of places and people, drawn from syllables.
#pragma once
#include <string>

#include "rng.h"

namespace demo {

std::string PlaceName(Rng& r);
std::string PersonName(Rng& r);
// s with its spaces written as underscores, as the network list keeps names.
std::string Underscored(std::string s);

}  // namespace demo
