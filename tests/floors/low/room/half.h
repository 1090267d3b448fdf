// The room's half of a type low shares.
#pragma once
