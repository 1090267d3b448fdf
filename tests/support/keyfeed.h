// Keys for headless kits: each call queues one batch of DOS key bytes,
// typed later than the batch before. Only the current batch is waiting; a
// wait or a read with nothing waiting moves on to the next batch. With no
// batch left, the input has ended.
#pragma once
#include <stdint.h>

#include "platform/kit.h"

void KitFeedKeys(Kit& k, const uint8_t* bytes, int n);
// How many batches the kit has taken so far.
int FedBatchesTaken(const Kit& k);
// Queues a batch of no keys that, once the kit waits for it, copies the kit
// into `into`: the screen as it stands while waiting for the next keys.
void KitFeedSnapshot(Kit& k, Kit& into);
