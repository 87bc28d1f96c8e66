// The mixer's free-channel set: takes the lowest free channel, never one that
// is busy, sees channels come back from the mixer's thread, and says when
// all are busy.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/audio/internal/free_channels.h"

namespace {

using eng::detail::FreeChannels;

TEST(FreeChannels, TakesEachFreeChannelOnceAndTheReturnedOnesAgain) {
  FreeChannels free;
  EXPECT_EQ(free.Take(), -1) << "nothing is free before channels are added";
  free.AddRange(0, 130);  // three words, the last one partly
  std::set<int> taken;
  for (int i = 0; i < 130; ++i) {
    int c = free.Take();
    ASSERT_GE(c, 0);
    EXPECT_TRUE(taken.insert(c).second) << "channel " << c << " taken twice";
  }
  EXPECT_EQ(free.Take(), -1) << "all 130 busy";
  free.Return(70);
  free.Return(3);
  EXPECT_EQ(free.Take(), 3) << "the lowest free channel first";
  EXPECT_EQ(free.Take(), 70);
  EXPECT_EQ(free.Take(), -1);
  free.Return(-1);
  free.Return(eng::AudioSystem::kMaxChannels);  // out of range: ignored
  EXPECT_EQ(free.Take(), -1);
  free.Return(129);
  free.Clear();
  EXPECT_EQ(free.Take(), -1) << "a closed mixer has no channel";
}

TEST(FreeChannels, ChannelsReturnedFromAnotherThreadAreTakenExactlyOnce) {
  constexpr int kChannels = 256;
  FreeChannels free;
  std::thread mixer([&] {
    for (int c = 0; c < kChannels; ++c) free.Return(c);
  });
  std::set<int> taken;
  while (static_cast<int>(taken.size()) < kChannels) {
    int c = free.Take();
    if (c >= 0) {
      ASSERT_TRUE(taken.insert(c).second) << "channel " << c << " taken twice";
    }
  }
  mixer.join();
  EXPECT_EQ(free.Take(), -1);
}

}  // namespace
