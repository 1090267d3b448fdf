// The kit's key ring: decoded key bytes waiting to be read, the same on
// every platform.
#include "platform/kit.h"

void KitPushKey(Kit& k, uint8_t b) {
  if (k.keyCount >= sizeof k.keys) return;
  k.keys[(uint8_t)(k.keyHead + k.keyCount)] = b;
  k.keyCount++;
}

uint8_t KitPopKey(Kit& k) {
  k.keyCount--;
  return k.keys[k.keyHead++];
}
