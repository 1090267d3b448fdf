// The Linux layer's key ring: decoded key bytes waiting to be read.
#include "platform/linux/keys.h"

void KitPushKey(Kit& k, uint8_t b) {
  KitLayer& l = k.layer;
  if (l.keyCount >= sizeof l.keys) return;
  l.keys[(uint8_t)(l.keyHead + l.keyCount)] = b;
  l.keyCount++;
}

uint8_t KitPopKey(Kit& k) {
  KitLayer& l = k.layer;
  l.keyCount--;
  return l.keys[l.keyHead++];
}
