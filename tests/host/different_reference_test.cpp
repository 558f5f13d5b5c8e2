/*
 * Pins down how MakeMaximallyDifferent rewrites its second argument so that it differs from the
 * first. The tests cover values with a fixed set of choices, plain scalars, and lists. Most
 * expectations are exact values, so a changed rule shows up even when its result would still
 * differ.
 */
#include <gtest/gtest.h>

#include "host/different_reference.h"

namespace {

TEST(DifferentReference, EnumerationsMoveToAnotherValue) {
  // In these rows the lowest value moves to the highest and the others move to the lowest: bitrate
  // 300 gives 800, while 320 gives 300.
  const struct {
    int bitrate, version, ref_bitrate, ref_version;
  } cases[] = {{300, 1, 800, 5}, {320, 4, 300, 1}, {800, 5, 300, 1}};
  for (const auto& c : cases) {
    CProcessVars current, reference;
    current.settings.quality.bitrate = c.bitrate;
    current.settings.quality.version = c.version;
    MakeMaximallyDifferent(current, reference);
    EXPECT_EQ(reference.settings.quality.bitrate, c.ref_bitrate);
    EXPECT_EQ(reference.settings.quality.version, c.ref_version);
  }
  CProcessVars current, reference;
  current.vu.quality.status = 0;
  MakeMaximallyDifferent(current, reference);
  EXPECT_EQ(reference.vu.quality.status, 4);
  // The reference still holds 4, which already differs from 3, yet it becomes 0: the result
  // follows current, not what the reference held.
  current.vu.quality.status = 3;
  MakeMaximallyDifferent(current, reference);
  EXPECT_EQ(reference.vu.quality.status, 0);
}

TEST(DifferentReference, EveryScalarDiffers) {
  CProcessVars current;
  current.vu.quality.lib_version = "1.2";
  current.vu.quality.in = {0.5, 0.25};
  // Starting as a copy, the reference has no differences but those the call makes.
  CProcessVars reference = current;
  MakeMaximallyDifferent(current, reference);
  const auto& q = reference.settings.quality;
  const auto& r = reference.settings.recovery;
  const auto& v = reference.vu.quality;
  EXPECT_NE(q.rtp, current.settings.quality.rtp);
  // Numbers grow by one from the value in current, so the default delay of 64 becomes 65 and a
  // hold of 0.5 becomes 1.5.
  EXPECT_EQ(r.redundancy_delay, 65);
  EXPECT_EQ(r.redundancy_overhead, 5);
  EXPECT_EQ(r.keyframe_interval, 1.5);
  EXPECT_EQ(r.partial_keyframe_interval, 1.0);
  EXPECT_EQ(r.limit_extra_rate, 101);
  EXPECT_TRUE(v.active && v.support_rtp && v.support_partial_keyframe && v.error);
  EXPECT_EQ(v.lib_version, "1.2!");
  EXPECT_EQ(v.in.hold, 1.5);
  EXPECT_EQ(v.in.pk, 1.25);
  EXPECT_EQ(v.peak_level.hold, 1.0);
  EXPECT_EQ(v.pilot_level, 1.0);
  EXPECT_EQ(v.rds_level, 1.0);
  EXPECT_EQ(reference.vu.recovery.limit_rate_vu, 1);
}

TEST(DifferentReference, ListsGetAnotherLength) {
  CProcessVars current, reference;
  // Empty current lists: one element, the reference's own first one when it has
  // one.
  CDestSettings kept;
  kept.host = "kept";
  // Two elements, so that the size of one expected below proves a cut.
  reference.settings.targets.dests = {kept, CDestSettings{}};
  MakeMaximallyDifferent(current, reference);
  ASSERT_EQ(reference.settings.targets.dests.size(), 1u);
  EXPECT_EQ(reference.settings.targets.dests[0].host, "kept");
  EXPECT_EQ(reference.vu.targets.ifaces, std::vector<std::string>{""});
  ASSERT_EQ(reference.vu.targets.dest_status.size(), 1u);
  EXPECT_EQ(reference.vu.targets.dest_status[0], CDestStatus{});

  // Current lists with elements: the reference's are emptied.
  current.settings.targets.dests.resize(2);
  current.vu.targets.ifaces = {"eth0"};
  current.vu.targets.dest_status.resize(2);
  MakeMaximallyDifferent(current, reference);
  EXPECT_TRUE(reference.settings.targets.dests.empty());
  EXPECT_TRUE(reference.vu.targets.ifaces.empty());
  EXPECT_TRUE(reference.vu.targets.dest_status.empty());
}

}  // namespace
