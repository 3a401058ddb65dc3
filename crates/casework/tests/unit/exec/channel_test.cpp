// The result channel: values come out in the order they went in, across the
// ring's wrap and its growth.
#include "exec/channel.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "casework/clock.hpp"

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
  for (int i = 5; i <= 12; ++i) channel.send(i);  // grows, with the ring wrapped
  EXPECT_EQ(drain(channel, 9), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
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

}  // namespace
}  // namespace casework::exec
