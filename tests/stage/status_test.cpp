// The encoder part of the status record and the network interface list.
#include "encoder_standin/standin_test_api.h"
#include "stage_fixture.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

using StageStatus = StageTest;

// One case of the status table: the four flags after the name choose how far the stage is brought,
// and the remaining fields are what a refresh must then report.
struct StatusRow {
  const char* name;
  bool library;  // the stand-in is loaded
  bool dest_on;
  bool audio;   // a chunk arrived
  bool create;  // the deferred start ran (creates the encoder when it can)
  std::int32_t status;
  bool error;
  bool active;
  const char* dest_text;  // error_string of the one destination
};

// Shows which condition wins when several hold. A missing library outranks "nothing on", and a
// running encoder reports OK even with its destination off. With a destination on and no encoder,
// audio decides: after a chunk the status is kCreating with the error flag, before it
// kWaitingAudio without.
TEST_F(StageStatus, FiveRowsDecideTheGeneralStatus) {
  FakeSteadyClock clock(100'000'000'000);
  const StatusRow rows[] = {
      {"an encoder runs", true, true, true, true, kOk, false, true, ""},
      {"an encoder runs with nothing on", true, false, true, true, kOk, false, true, ""},
      {"library missing", false, true, true, true, kMissingLibrary, true, false,
       "Quarnel library not loaded"},
      {"library missing, nothing on", false, false, false, false, kMissingLibrary, true, false, ""},
      {"nothing on, audio received", true, false, true, false, kOff, false, false, ""},
      {"audio received, encoder not made yet", true, true, true, false, kCreating, true, false,
       "Encoder not running"},
      {"waiting for audio", true, true, false, false, kWaitingAudio, false, false,
       "Encoder not running"},
  };
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(row.name);
    qrnlTestReset();
    TestOwner owner(row.library ? Tables().process : Tables().missing);
    owner.Apply([&](CSettings& s) { s.targets.dests = {Dest(row.dest_on)}; });
    if (row.audio) owner.Chunk();
    // The result is ignored on purpose: with the library missing, a start may be tried but leaves
    // no encoder, and the expected status covers that.
    if (row.create) owner.RunRestart();
    const CVuStatus vu = owner.Refresh();
    EXPECT_EQ(vu.quality.status, row.status);
    EXPECT_EQ(vu.quality.error, row.error);
    EXPECT_EQ(vu.quality.active, row.active);
    EXPECT_EQ(vu.quality.lib_version, row.library ? "1.0.0-standin" : "");
    // The same value is expected with and without an encoder, so it comes from the applied
    // settings. A stage that never had settings applied reports 0, as the next test checks.
    EXPECT_EQ(vu.recovery.limit_rate_vu, 440);
    ASSERT_EQ(vu.targets.dest_status.size(), 1u);
    // A destination's flag and text go together, but they are separate from the general error
    // flag: while waiting for audio the destination shows an error and the general status does
    // not.
    EXPECT_EQ(vu.targets.dest_status[0].error, std::string(row.dest_text) != "");
    EXPECT_EQ(vu.targets.dest_status[0].error_string, row.dest_text);
  }
}

// No settings are applied before the refresh, so there is no destination entry and the rate is
// still 0, although the library is loaded.
TEST_F(StageStatus, AFreshStageIsOffWithNothingComputed) {
  TestOwner owner(Tables().process);
  const CVuStatus vu = owner.Refresh();
  EXPECT_EQ(vu.quality.status, kOff);
  EXPECT_FALSE(vu.quality.support_rtp);
  EXPECT_EQ(vu.recovery.limit_rate_vu, 0);
  EXPECT_TRUE(vu.targets.dest_status.empty());
}

TEST_F(StageStatus, SupportFlagsFollowTheVersionWithOrWithoutAnEncoder) {
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "not running");
    qrnlTestReset();
    TestOwner owner(Tables().process);
    if (running) owner.StartRunning({Dest(true)});
    owner.Apply([](CSettings& s) { s.quality.version = 5; });
    CVuStatus vu = owner.Refresh();
    EXPECT_TRUE(vu.quality.support_rtp);
    EXPECT_TRUE(vu.quality.support_partial_keyframe);
    // Going back to version 4 on the same owner shows that the flags are also cleared again, not
    // just set once.
    owner.Apply([](CSettings& s) { s.quality.version = 4; });
    vu = owner.Refresh();
    EXPECT_FALSE(vu.quality.support_rtp);
    EXPECT_FALSE(vu.quality.support_partial_keyframe);
  }
}

// A std::string must not be built from a null pointer, so the null has to be caught before the
// text is stored in the record.
TEST_F(StageStatus, ANullVersionTextIsShownEmpty) {
  TestOwner owner(Tables().process);
  qrnlTestSetFailures(QRNL_TEST_NULL_VERSION);
  EXPECT_EQ(owner.Refresh().quality.lib_version, "");
}

// The list must shrink as well as grow: five destinations give five entries, and cutting the
// settings to two leaves two, with no stale entries behind. The second destination is off, so its
// text is empty even though no encoder runs.
TEST_F(StageStatus, DestinationEntriesFollowTheSettingsUntilAnEncoderRuns) {
  TestOwner owner(Tables().process);
  owner.Apply([](CSettings& s) {
    s.targets.dests = {Dest(true), Dest(false), Dest(true), Dest(true), Dest(false)};
  });
  EXPECT_EQ(owner.Refresh().targets.dest_status.size(), 5u);
  owner.Apply([](CSettings& s) { s.targets.dests.resize(2); });
  const CVuStatus vu = owner.Refresh();
  ASSERT_EQ(vu.targets.dest_status.size(), 2u);
  EXPECT_EQ(vu.targets.dest_status[1].error_string, "");
}

// Without an encoder, one refresh creates a temporary instance, reloads and reads the names, and
// deletes the instance again. The result is then kept, so the second refresh creates nothing.
TEST_F(StageStatus, InterfacesAreListedOnceWithoutAnEncoder) {
  qrnlTestSetInterfaces("lo\neth0\nwlan1");
  TestOwner owner(Tables().process);
  LogCapture log;
  CVuStatus vu = owner.Refresh();
  EXPECT_EQ(vu.targets.ifaces, (std::vector<std::string>{"lo", "eth0", "wlan1"}));
  EXPECT_EQ(JournalWith("CreateInstance").size(), 1u);
  EXPECT_EQ(JournalWith("ReloadNetworkInterfaces").size(), 1u);
  // The temporary instance is gone again.
  EXPECT_EQ(JournalWith("DeleteInstance(#1)").size(), 1u);
  EXPECT_EQ(qrnlTestLiveInstances(), 0);
  EXPECT_EQ(log.CountContaining("Listed 3 network interface(s) without an encoder"), 1u);

  qrnlTestClearJournal();
  // The new name would show up if the library were asked again. The old three names in the next
  // check prove that the kept list was used.
  qrnlTestSetInterfaces("eth7");
  vu = owner.Refresh();
  EXPECT_EQ(vu.targets.ifaces, (std::vector<std::string>{"lo", "eth0", "wlan1"}));
  EXPECT_TRUE(JournalWith("CreateInstance").empty());
  // The capture spans both refreshes, so a count still at 1 means that the second one logged no
  // listing.
  EXPECT_EQ(log.CountContaining("Listed "), 1u);
}

// Both refreshes return an empty list, but the warning may appear just once. Whether the second
// refresh tries another instance is left open here.
TEST_F(StageStatus, AFailedTemporaryInstanceWarnsOnce) {
  TestOwner owner(Tables().process);
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  LogCapture log;
  EXPECT_TRUE(owner.Refresh().targets.ifaces.empty());
  EXPECT_TRUE(owner.Refresh().targets.ifaces.empty());
  EXPECT_EQ(log.CountContaining(
                "Could not create a temporary Quarnel instance to list network interfaces"),
            1u);
}

// A table that was never loaded is not treated as a failed listing: the list stays empty and not
// even a warning is logged.
TEST_F(StageStatus, ALibraryMissingListsNothing) {
  TestOwner owner(Tables().missing);
  LogCapture log;
  EXPECT_TRUE(owner.Refresh().targets.ifaces.empty());
  EXPECT_TRUE(log.Texts().empty());
}

// Time is measured from the last rescan, not from the last refresh. With a rescan at 0, refreshes
// at 1 s and 4.9 s do not trigger one and the refresh at 5 s does. From there 4999999999 ns is
// still too early and one more nanosecond is enough, which makes three rescans in all.
TEST_F(StageStatus, ARunningEncoderIsAskedToRescanAtMostEveryFiveSeconds) {
  FakeSteadyClock clock(100'000'000'000);
  TestOwner owner(Tables().process);
  owner.StartRunning({Dest(true)});
  LogCapture log;
  qrnlTestClearJournal();

  struct Refresh {
    // Time since the previous refresh in the table, so the distance to the last rescan is the sum
    // of the steps since then.
    std::int64_t advance_ns;
    bool rescan;
  };
  const Refresh refreshes[] = {
      {0, true},               // the first refresh with an encoder
      {1'000'000'000, false},  // 1 s later: the names are read again, no rescan
      {3'900'000'000, false},  // 4.9 s after the rescan
      {100'000'000, true},     // 5 s after it
      {4'999'999'999, false},  // exactly 4999999999 ns later
      {1, true},
  };
  std::size_t rescans = 0;
  for (const Refresh& r : refreshes) {
    SCOPED_TRACE(clock.Get());
    clock.Advance(r.advance_ns);
    qrnlTestClearJournal();
    // A different name is offered when a rescan is due, so finding "eth1" below shows that the
    // rescanned names reach the record in the same refresh.
    qrnlTestSetInterfaces(r.rescan ? "eth1" : "eth2");
    const CVuStatus vu = owner.Refresh();
    EXPECT_EQ(JournalWith("ReloadNetworkInterfaces").size(), r.rescan ? 1u : 0u);
    // The names are read again on each refresh, whether or not a rescan was requested. The
    // five-second limit applies to the rescan alone.
    EXPECT_EQ(JournalWith("GetNetworkInterfaceCount").size(), 1u);
    if (r.rescan) {
      ++rescans;
      EXPECT_EQ(vu.targets.ifaces, std::vector<std::string>{"eth1"});
    }
  }
  // The journal is cleared in each pass but the capture is not, so the log total is compared with
  // the number of rescans over the whole loop.
  EXPECT_EQ(log.CountContaining("Request network interfaces refresh"), rescans);
}

}  // namespace
