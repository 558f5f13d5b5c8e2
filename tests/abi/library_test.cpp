// The library-wide callbacks and the parameter sets, through the loaded plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
