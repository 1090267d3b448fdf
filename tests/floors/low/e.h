// The room's parent: its shared half passes, any other header of it not.
#pragma once
#include "low/room/half.h"
#include "low/room/c.h"
