// Channel: arrival order, the deadline on the run's clock and the bound in real time.
#include "exec/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace casework::exec {
namespace {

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
