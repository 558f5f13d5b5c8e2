// The library-wide callbacks and the parameter sets, through the loaded plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "support/plugin_module.h"

namespace {

const PluginDescriptor& D() { return PluginModule::Get().Descriptor(); }

TEST(AbiLibrary, StaticInitCountsItsUsersAndKeepsItsResult) {
  EXPECT_EQ(D().StaticInit(), 1);
  EXPECT_EQ(D().StaticInit(), 1);
  D().StaticExit();
  D().StaticExit();
  EXPECT_EQ(D().StaticInit(), 1);  // from 0 to 1 again
  D().StaticExit();
}

TEST(AbiLibrary, CheckCompatibilityTable) {
  PluginHostLog log;
  const struct {
    std::uint8_t family, version;
    std::int32_t compat;
    int accepted;
    const char* warning;  // null: no WARN line
  } cases[] = {
      {1, 5, 2, 1, nullptr},
      {1, 6, 3, 1, nullptr},
      {1, 0xff, 2, 1, nullptr},  // the version compares unsigned
      {1, 5, 1, 0, "(has 1 but need 2)"},
      {1, 5, -5, 0, "(has -5 but need 2)"},
      {1, 4, 7, 0, "(has 0 but need 2)"},  // no level before version 5
      {0, 5, 2, 0, nullptr},
      {2, 5, 2, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.family) << "/" << int(c.version) << "/" << c.compat);
    log.Clear();
    auto info = std::make_unique<PluginHostInfo>();
    info->family = c.family;
    info->version = c.version;
    info->host_vars_compat = c.compat;
    EXPECT_EQ(D().CheckCompatibility(info.get()), c.accepted);
    EXPECT_EQ(log.Count("Host family 1 accepted"), c.family == 1 ? 1u : 0u);
    if (c.warning) {
      const PluginLogLine line = log.Find("This plugins needs a newer host vars compatibility ");
      EXPECT_EQ(line.level, 3);
      EXPECT_NE(line.text.find(c.warning), std::string::npos) << line.text;
    }
    EXPECT_EQ(log.Lines().size(), (c.family == 1 ? 1u : 0u) + (c.warning ? 1u : 0u));
  }
}

TEST(AbiLibrary, AnOldHostsRecordIsReadOnlyUpToItsOwnEnd) {
  // A version-4 host hands a record of 8 bytes: nothing past them may be read (the
  // address sanitizer watches the allocation).
  auto* info = static_cast<unsigned char*>(std::malloc(8));
  std::memset(info, 0, 8);
  info[4] = 4;
  info[5] = 1;
  EXPECT_EQ(D().CheckCompatibility(reinterpret_cast<const PluginHostInfo*>(info)), 0);
  std::free(info);
  EXPECT_EQ(D().CheckCompatibility(nullptr), 0);
}

TEST(AbiLibrary, ALevelOfOneHidesTheWarning) {
  PluginHostLog log(1);
  auto info = std::make_unique<PluginHostInfo>();
  info->family = 1;
  info->version = 4;
  EXPECT_EQ(D().CheckCompatibility(info.get()), 0);
  EXPECT_TRUE(log.Lines().empty());
}

// The StaticExit that ends a host's use parks its log function and level: the host may
// now unload the library and the function's module. The next StaticInit takes both
// back while the function's module (here this test program) still holds it, also after
// VORTAN_Plugin_Init; a value handed in meanwhile wins. Each case observes
// CheckCompatibility's two lines for an old host: "Host family 1 accepted" at 9 and the
// WARN at 3. (tests/load_cycles' parked-log rows unload the function's module.)
TEST(AbiLibrary, TheLastStaticExitParksTheLogFunctionAndLevel) {
  const auto init =
      reinterpret_cast<VORTAN_Plugin_Init_Fn>(PluginModule::Get().Export("VORTAN_Plugin_Init"));
  ASSERT_NE(init, nullptr);
  auto info = std::make_unique<PluginHostInfo>();
  info->family = 1;
  info->version = 4;
  PluginHostLog log;
  const auto lines = [&] {
    log.Clear();
    D().CheckCompatibility(info.get());
    return std::make_pair(log.Count("Host family 1 accepted"), log.Count("needs a newer host"));
  };
  using Lines = std::pair<std::size_t, std::size_t>;
  enum Between { kNothing, kInit, kNullFunction, kSameFunction, kLevel3 };
  const struct {
    Between between;
    Lines after_init;       // after the next StaticInit
    Lines after_connect;    // once the function is handed in again
  } cases[] = {
      {kNothing, {1, 1}, {1, 1}},       // one load bracketing its use twice
      {kInit, {1, 1}, {1, 1}},          // the module is still there: Init decides nothing
      {kNullFunction, {0, 0}, {1, 1}},  // the parked level comes back
      {kSameFunction, {1, 1}, {1, 1}},
      {kLevel3, {0, 1}, {0, 1}},        // the parked function comes back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.between));
    log.SetLevel(10);
    log.Connect();
    ASSERT_EQ(D().StaticInit(), 1);
    EXPECT_EQ(lines(), Lines(1, 1));
    D().StaticExit();
    EXPECT_EQ(lines(), Lines(0, 0));  // parked
    switch (c.between) {
      case kNothing: break;
      case kInit: EXPECT_EQ(init(), &D()); break;
      case kNullFunction: log.Disconnect(); break;
      case kSameFunction: log.Connect(); break;
      case kLevel3: log.SetLevel(3); break;
    }
    EXPECT_EQ(lines(), c.between == kSameFunction ? Lines(0, 1) : Lines(0, 0));
    ASSERT_EQ(D().StaticInit(), 1);
    EXPECT_EQ(lines(), c.after_init);
    log.Connect();
    EXPECT_EQ(lines(), c.after_connect);
    D().StaticExit();
  }
}

TEST(AbiParameters, ValuesComeBackAsHeapCopies) {
  CPluginParameters* set = D().NewParameters();
  ASSERT_NE(set, nullptr);
  const char* const utf8 = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";
  D().SetParameter(set, "FILE_MODE", "1");
  D().SetParameter(set, "FILE_MODE", "2");
  D().SetParameter(set, "NAME", utf8);
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{"FILE_MODE", "2"}, {"file_mode", ""}, {"NAME", utf8}, {"NEVER", ""}};
  for (const auto& c : cases) {
    char* value = D().GetParameter(set, c.name);
    ASSERT_NE(value, nullptr) << c.name;
    EXPECT_STREQ(value, c.value) << c.name;
    D().FreeParameter(value);
  }
  D().FreeParameter(nullptr);
  D().FreeParameters(set);
  D().FreeParameters(nullptr);
}

TEST(AbiParameters, NullTextsAreReportedAndStoreNothing) {
  PluginHostLog log;
  CPluginParameters* set = D().NewParameters();
  D().SetParameter(set, nullptr, "x");
  D().SetParameter(set, "KEY", nullptr);
  EXPECT_EQ(D().GetParameter(set, nullptr), nullptr);
  char* value = D().GetParameter(set, "KEY");
  EXPECT_STREQ(value, "");
  D().FreeParameter(value);
  EXPECT_EQ(log.Count("SetParameter: unexpected exception: "), 2u);
  EXPECT_EQ(log.Count("GetParameter: unexpected exception: "), 1u);
  EXPECT_EQ(log.Find("SetParameter: unexpected exception: ").level, 2);
  D().FreeParameters(set);
}

}  // namespace
