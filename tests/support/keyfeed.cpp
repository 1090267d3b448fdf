#include "support/keyfeed.h"

#include <map>
#include <string>
#include <vector>

namespace {

struct Feed {
  std::vector<std::string> batches;
  size_t next = 0;
};

std::map<const Kit*, Feed> feeds;

bool Type(Feed& f, Kit& k) {
  for (unsigned char c : f.batches[f.next++]) KitPushKey(k, c);
  return true;
}

bool MoreKeys(Kit& k, bool type) {
  Feed& f = feeds[&k];
  if (f.next >= f.batches.size()) return false;
  return !type || Type(f, k);
}

}  // namespace

void KitFeedKeys(Kit& k, const uint8_t* bytes, int n) {
  // A kit set up afresh (or copied from one never fed) starts a new feed.
  if (k.moreKeys != MoreKeys) feeds[&k] = Feed();
  k.moreKeys = MoreKeys;
  Feed& f = feeds[&k];
  f.batches.emplace_back((const char*)bytes, (size_t)n);
  // The first batch was typed before anything looked: it is waiting now.
  if (f.batches.size() == 1 && k.keyCount == 0) Type(f, k);
}

int FedBatchesTaken(const Kit& k) {
  auto it = feeds.find(&k);
  return it == feeds.end() ? 0 : (int)it->second.next;
}
