// Climbs: high stands above low.
#pragma once
#include "high/b.h"
