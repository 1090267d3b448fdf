// Enters the room beside its own.
#pragma once
#include "low/room/c.h"
