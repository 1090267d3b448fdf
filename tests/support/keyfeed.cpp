#include "support/keyfeed.h"

#include <map>
#include <string>
#include <vector>

#include "platform/linux/keys.h"

namespace {

struct Batch {
  std::string keys;
  Kit* snapshot;  // copied into when the batch is typed, or null
};

struct Feed {
  std::vector<Batch> batches;
  size_t next = 0;
};

std::map<const Kit*, Feed> feeds;

bool Type(Feed& f, Kit& k) {
  const Batch& b = f.batches[f.next++];
  if (b.snapshot) *b.snapshot = k;
  for (unsigned char c : b.keys) KitPushKey(k, c);
  return true;
}

bool MoreKeys(Kit& k, bool type) {
  Feed& f = feeds[&k];
  if (f.next >= f.batches.size()) return false;
  return !type || Type(f, k);
}

void Queue(Kit& k, Batch b) {
  // A kit set up afresh (or copied from one never fed) starts a new feed.
  if (k.layer.moreKeys != MoreKeys) feeds[&k] = Feed();
  k.layer.moreKeys = MoreKeys;
  Feed& f = feeds[&k];
  f.batches.push_back(std::move(b));
  // The first batch was typed before anything looked: it is waiting now.
  if (f.batches.size() == 1 && k.layer.keyCount == 0) Type(f, k);
}

}  // namespace

void KitFeedKeys(Kit& k, const uint8_t* bytes, int n) {
  Queue(k, {std::string((const char*)bytes, (size_t)n), nullptr});
}

void KitFeedSnapshot(Kit& k, Kit& into) { Queue(k, {"", &into}); }

int FedBatchesTaken(const Kit& k) {
  auto it = feeds.find(&k);
  return it == feeds.end() ? 0 : (int)it->second.next;
}
