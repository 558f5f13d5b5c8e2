#include "encoder/encoder_destination.h"

#include <gtest/gtest.h>

#include <functional>

#include "encoder_standin/standin_test_api.h"
#include "support/standin_library.h"

namespace {

using Journal = std::vector<std::string>;

constexpr const char* kRefused = "Encoder refused the destination (queue full?)";
constexpr const char* kRemoveFailed = "Encoder failed to remove the destination";
constexpr const char* kQosNotApplied = "QoS not applied";

class EncoderDestination : public testing::Test {
 protected:
  void SetUp() override {
    // Resetting before the instance is created makes it number 1, which the expected \"#1\" texts
    // rely on.
    qrnlTestReset();
    encoder_ = std::make_unique<CEncoderInstance>(&LoadedStandinLibrary());
    ASSERT_TRUE(encoder_->Create());
    qrnlTestClearJournal();
  }
  void TearDown() override {
    // The instance goes first because its destruction still calls into the library whose state is
    // reset next.
    encoder_.reset();
    qrnlTestReset();
  }
  // The defaults match the arguments spelled out in the expected AddDestination texts, so both
  // must change together. The object is returned as a temporary and built in place, so no move
  // takes part.
  CEncoderDestination Make(bool on, std::string host = "127.0.0.1", std::uint16_t port = 9,
                           std::int32_t ttl = 8, std::string iface = "eth0", bool qos = true) {
    return CEncoderDestination(encoder_.get(), on, std::move(host), port, ttl, std::move(iface),
                               qos);
  }
  std::unique_ptr<CEncoderInstance> encoder_;
};

// One row of the state table: the failures to inject, the action, then its result, the library
// calls and the state afterwards. The error flag and the error text are separate, as a text can
// stand while the flag is false.
struct Step {
  const char* what;
  unsigned failures;
  std::function<bool(CEncoderDestination&)> action;
  bool result;
  Journal calls;
  bool enabled;
  std::int32_t id;
  bool error;
  const char* error_string;
  bool qos;
};

TEST_F(EncoderDestination, StateTableAgainstTheLibrarysJournal) {
  const auto on = [](CEncoderDestination& d) { return d.SetEnabled(true); };
  const auto off = [](CEncoderDestination& d) { return d.SetEnabled(false); };
  const auto qos_off = [](CEncoderDestination& d) { return d.SetQoS(false); };
  const auto disable = [](CEncoderDestination& d) { return d.Disable(); };
  // Ends before the QoS argument, so each row completes it with the flag and the returned id, such
  // as \"1) -> -1\" for a refusal.
  const std::string add = R"(AddDestination(#1, "127.0.0.1", "9", 8, "eth0", )";

  // The rows act on one destination in sequence, so each starts from the state the previous one
  // left and cannot be reordered. A failed removal still unregisters: the id becomes -1, and the
  // next switch-off succeeds without a call but keeps the error. A later successful registration
  // clears flag and text and receives id 1, since 0 was used before. A refused QoS change leaves
  // the old QoS value in place, and applying it later does not clear the text.
  const Step steps[] = {
      {"off when off: nothing", 0, off, true, {}, false, -1, false, "", true},
      {"QoS while unregistered: id -1, text kept",
       QRNL_TEST_FAIL_QOS,
       qos_off,
       false,
       {"SetDestinationQoSEnabled(#1, -1, 0) -> 0"},
       false,
       -1,
       false,
       "",
       true},
      {"refused",
       QRNL_TEST_REFUSE_ADD,
       on,
       false,
       {add + "1) -> -1"},
       false,
       -1,
       true,
       kRefused,
       true},
      {"accepted on retry", 0, on, true, {add + "1) -> 0"}, true, 0, false, "", true},
      {"on when on: nothing", 0, on, true, {}, true, 0, false, "", true},
      {"QoS refused",
       QRNL_TEST_FAIL_QOS,
       qos_off,
       false,
       {"SetDestinationQoSEnabled(#1, 0, 0) -> 0"},
       true,
       0,
       false,
       kQosNotApplied,
       true},
      {"QoS applied, text stays",
       0,
       qos_off,
       true,
       {"SetDestinationQoSEnabled(#1, 0, 0) -> 1"},
       true,
       0,
       false,
       kQosNotApplied,
       false},
      {"removal fails but unregisters",
       QRNL_TEST_FAIL_REMOVE,
       off,
       false,
       {"RemoveDestination(#1, 0) -> 0"},
       false,
       -1,
       true,
       kRemoveFailed,
       false},
      {"off after failed removal: nothing",
       0,
       off,
       true,
       {},
       false,
       -1,
       true,
       kRemoveFailed,
       false},
      {"registered with the new QoS", 0, on, true, {add + "0) -> 1"}, true, 1, false, "", false},
      {"disabled",
       0,
       disable,
       true,
       {"RemoveDestination(#1, 1) -> 1"},
       false,
       -1,
       false,
       "",
       false},
  };

  // Built switched off, so construction must leave the journal empty.
  CEncoderDestination d = Make(false);
  EXPECT_TRUE(StandinJournal().empty());
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    qrnlTestClearJournal();
    // Replaces the failure set of the previous row, so a row with 0 runs without injected
    // failures.
    qrnlTestSetFailures(s.failures);
    EXPECT_EQ(s.action(d), s.result);
    EXPECT_EQ(StandinJournal(), s.calls);
    EXPECT_EQ(d.IsEnabled(), s.enabled);
    EXPECT_EQ(d.GetId(), s.id);
    EXPECT_EQ(d.HasError(), s.error);
    EXPECT_EQ(d.GetErrorString(), s.error_string);
    EXPECT_EQ(d.GetQoS(), s.qos);
  }
}

TEST_F(EncoderDestination, ConstructionRegistersWhenOn) {
  // A constructor has no result to return, so a refusal shows only in the state: disabled, id -1
  // and an error text.
  qrnlTestSetFailures(QRNL_TEST_REFUSE_ADD);
  CEncoderDestination refused = Make(true);
  EXPECT_FALSE(refused.IsEnabled());
  EXPECT_EQ(refused.GetId(), -1);
  EXPECT_TRUE(refused.HasError());
  EXPECT_EQ(refused.GetErrorString(), kRefused);

  qrnlTestSetFailures(0);
  qrnlTestClearJournal();
  // The refused attempt used up no id, so this one gets 0. The empty interface name is passed on
  // as empty text, and QoS off as the final 0.
  CEncoderDestination accepted = Make(true, "127.0.0.2", 8854, 3, "", false);
  EXPECT_TRUE(accepted.IsEnabled());
  EXPECT_EQ(StandinJournal(),
            (Journal{R"(AddDestination(#1, "127.0.0.2", "8854", 3, "", 0) -> 0)"}));
}

TEST_F(EncoderDestination, PortIsSentAsPlainDecimalText) {
  // Covers both ends of the 16-bit range and a port that digit grouping would turn into 8,854.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0, R"("0")"}, {8854, R"("8854")"}, {65535, R"("65535")"}};
  for (const auto& [port, text] : cases) {
    // Cleared for each port, so the single expected entry belongs to this construction and to
    // nothing the previous destination left behind.
    qrnlTestClearJournal();
    CEncoderDestination d = Make(true, "127.0.0.1", port);
    const Journal calls = StandinJournal();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(std::string(", ") + text + ", "), std::string::npos) << calls[0];
  }
}

TEST_F(EncoderDestination, SameAddressComparesHostPortTtlAndInterfaceExactly) {
  const CEncoderDestination d = Make(false, "Studio.local", 8854, 8, "eth0", true);
  struct Case {
    const char* host;
    std::uint16_t port;
    std::uint8_t ttl;
    const char* iface;
    bool same;
  };
  // The first row matches; each other row differs in one field. Letter case and a trailing space
  // in the host both count as differences.
  const Case cases[] = {
      {"Studio.local", 8854, 8, "eth0", true},  {"studio.local", 8854, 8, "eth0", false},
      {"Studio.local", 8855, 8, "eth0", false}, {"Studio.local", 8854, 9, "eth0", false},
      {"Studio.local", 8854, 8, "eth1", false}, {"Studio.local ", 8854, 8, "eth0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(d.IsSameAddress(c.host, c.port, c.ttl, c.iface), c.same) << c.host << " " << c.iface;

  // A stored TTL outside 0..255 never matches an 8-bit TTL.
  const CEncoderDestination wide_ttl = Make(false, "h", 1, 264, "", false);
  EXPECT_FALSE(wide_ttl.IsSameAddress("h", 1, 8, ""));
}

TEST_F(EncoderDestination, MovedRegistrationIsRemovedOnceThroughTheReceiver) {
  CEncoderDestination source = Make(true);
  ASSERT_EQ(source.GetId(), 0);
  CEncoderDestination moved(std::move(source));
  EXPECT_EQ(moved.GetId(), 0);
  EXPECT_TRUE(moved.IsEnabled());
  // Looking at the source after the move is intended: giving up the id and the enabled state is
  // what keeps it from removing a registration it no longer owns.
  EXPECT_EQ(source.GetId(), -1);
  EXPECT_FALSE(source.IsEnabled());

  CEncoderDestination target = Make(false, "other", 1);
  // The target was never registered, so it takes over both the address and id 0, while the
  // moved-from object no longer matches that address.
  target = std::move(moved);
  EXPECT_TRUE(target.IsSameAddress("127.0.0.1", 9, 8, "eth0"));
  EXPECT_FALSE(moved.IsSameAddress("127.0.0.1", 9, 8, "eth0"));

  qrnlTestClearJournal();
  // The two emptied objects report success without calling the library. Had either kept id 0, the
  // journal would hold a second removal.
  EXPECT_TRUE(source.Disable());
  EXPECT_TRUE(moved.Disable());
  EXPECT_TRUE(target.Disable());
  EXPECT_EQ(StandinJournal(), (Journal{"RemoveDestination(#1, 0) -> 1"}));
}

}  // namespace
