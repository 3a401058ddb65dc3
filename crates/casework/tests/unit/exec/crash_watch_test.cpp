// CrashWatch: when, after a crash, the cases still running are given up.
#include "exec/crash_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace casework::exec {
namespace {

using namespace std::chrono_literals;

TEST(CrashWatch, WithoutACrashTheRunNeverStalls) {
  CrashWatch watch(5s);
  watch.ended(1s);
  EXPECT_FALSE(watch.any_crash());
  EXPECT_EQ(watch.deadline(), std::nullopt);
  EXPECT_FALSE(watch.stalled(0s));
  EXPECT_FALSE(watch.stalled(1000s));
}

TEST(CrashWatch, StallsOnceTheGraceHasPassedSinceTheCrash) {
  CrashWatch watch(5s);
  watch.crashed(10s);
  EXPECT_TRUE(watch.any_crash());
  EXPECT_EQ(watch.deadline(), 15s);
  EXPECT_FALSE(watch.stalled(10s));
  EXPECT_FALSE(watch.stalled(15s - 1ns));
  EXPECT_TRUE(watch.stalled(15s));
  EXPECT_TRUE(watch.stalled(100s));
}

TEST(CrashWatch, EveryCaseThatEndsAfterTheCrashGivesTheRestMoreTime) {
  CrashWatch watch(5s);
  watch.crashed(10s);
  watch.ended(14s);
  EXPECT_EQ(watch.deadline(), 19s);
  EXPECT_FALSE(watch.stalled(18s));
  EXPECT_TRUE(watch.stalled(19s));
  watch.crashed(20s);  // another crash counts as an end too
  EXPECT_EQ(watch.deadline(), 25s);
  EXPECT_FALSE(watch.stalled(24s));
}

TEST(CrashWatch, EndsBeforeTheFirstCrashDoNotCount) {
  CrashWatch watch(5s);
  watch.ended(30s);
  watch.crashed(2s);
  EXPECT_EQ(watch.deadline(), 7s);
  EXPECT_TRUE(watch.stalled(7s));
}

}  // namespace
}  // namespace casework::exec
