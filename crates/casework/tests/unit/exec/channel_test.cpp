// The result channel: arrival order across the ring's wrap and growth, the
// deadline on the run's clock and the bound in real time.
#include "exec/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "casework/detail/clock.hpp"

namespace casework::exec {
namespace {

std::vector<int> drain(Channel<int>& channel, std::size_t n) {
  FakeClock clock;
  std::vector<int> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(*channel.receive(clock, std::nullopt));
  return out;
}

TEST(Channel, KeepsArrivalOrderAcrossWrapAndGrowth) {
  Channel<int> channel;
  channel.reserve(3);
  channel.send(1);
  channel.send(2);
  EXPECT_EQ(drain(channel, 1), std::vector<int>{1});
  channel.send(3);
  channel.send(4);  // wraps around the reserved three
  EXPECT_EQ(drain(channel, 2), (std::vector<int>{2, 3}));
  for (int i = 5; i <= 12; ++i) channel.send(i);  // grows twice, from the ring's first slot
  EXPECT_EQ(drain(channel, 9), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(Channel, GrowsWhileTheRingIsWrapped) {
  Channel<int> channel;
  channel.reserve(2);
  channel.send(1);
  channel.send(2);
  EXPECT_EQ(drain(channel, 1), std::vector<int>{1});
  channel.send(3);  // into the first slot: the oldest value, 2, waits in the second
  channel.send(4);  // the ring is full and grows
  EXPECT_EQ(drain(channel, 3), (std::vector<int>{2, 3, 4}));
}

TEST(Channel, WithoutReserveItGrowsFromNothing) {
  Channel<std::string> channel;
  FakeClock clock;
  for (int i = 0; i < 20; ++i) channel.send(std::to_string(i));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(*channel.receive(clock, std::nullopt), std::to_string(i));
}

TEST(Channel, ADeadlineThatPassesGivesNothing) {
  Channel<int> channel;
  FakeClock clock;
  EXPECT_EQ(channel.receive(clock, std::chrono::nanoseconds(0)), std::nullopt);
}

TEST(Channel, AValueSentFromAnotherThreadArrives) {
  Channel<int> channel;
  channel.reserve(1);
  std::thread sender([&channel] { channel.send(7); });
  EXPECT_EQ(drain(channel, 1), std::vector<int>{7});
  sender.join();
}

using namespace std::chrono_literals;

TEST(Channel, ValuesComeInArrivalOrder) {
  Channel<int> channel;
  channel.send(1);
  channel.send(2);
  FakeClock clock;
  EXPECT_EQ(channel.receive(clock, std::nullopt), 1);
  EXPECT_EQ(channel.receive(clock, std::nullopt, 1ms), 2);
}

TEST(Channel, TheRealTimeBoundEndsTheWaitWhileTheClockStandsStill) {
  Channel<int> channel;
  FakeClock clock;  // never moves: only the real-time bound can end the wait
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(channel.receive(clock, 1h, 30ms), std::nullopt);
  EXPECT_EQ(channel.receive(clock, std::nullopt, 30ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

TEST(Channel, TheDeadlineOnTheClockEndsTheWaitBeforeTheBound) {
  Channel<int> channel;
  FakeClock clock;
  clock.advance(5s);
  EXPECT_EQ(channel.receive(clock, 5s, 1h), std::nullopt);
}

TEST(Channel, AValueSentDuringTheWaitIsReceived) {
  Channel<int> channel;
  FakeClock clock;
  std::thread sender([&channel] {
    std::this_thread::sleep_for(20ms);
    channel.send(7);
  });
  EXPECT_EQ(channel.receive(clock, std::nullopt, 10s), 7);
  sender.join();
}

}  // namespace
}  // namespace casework::exec
