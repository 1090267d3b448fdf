// What the Linux layer's DOS services offer beyond dos.h, for its own files
// and this build's tests.
#pragma once
#include "platform/text.h"

// Host path for a DOS name (the resolution every DOS service uses). Returns
// false for a missing drive. out holds at least 4096 bytes.
bool DosHostPath(const Text& name, char* out, int size);

// DosParamCount finds the parameters where the kernel laid them out at the
// start: argc, the argv pointers, a null, then the environment, where
// environ points until the environment is changed (the installer never
// changes it). A test puts its own in place by pointing environ at the
// environment part of a block laid out the same way.
