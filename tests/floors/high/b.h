// Enters low's own room from outside low.
#pragma once
#include "low/room/c.h"
