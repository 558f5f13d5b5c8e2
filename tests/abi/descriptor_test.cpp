// The descriptor and the nine exports, as a host sees them in the loaded library.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "support/plugin_module.h"

// Written out by hand to match the definition in the C file. The numbers passed below must stay in
// step with the cases of its switch.
extern "C" std::size_t AbiCheckOffsetFromC(int which);

namespace {

const unsigned char* Bytes(const PluginDescriptor& d) {
  return reinterpret_cast<const unsigned char*>(&d);
}

// Copies a value out of the descriptor at a byte offset, independent of where the header places
// its members, so that a layout change shows up. Nothing checks the range: offset plus the size of
// T must stay within the descriptor.
template <typename T>
T At(const PluginDescriptor& d, std::size_t offset) {
  T value;
  std::memcpy(&value, Bytes(d) + offset, sizeof value);
  return value;
}

// Offsets and values are spelled out rather than taken from the header, because a host already
// built relies on these exact positions.
TEST(AbiDescriptor, HeaderBytesAndPropertiesAreExact) {
  const PluginDescriptor& d = PluginModule::Get().Descriptor();
  const unsigned char head[] = {0xb0, 0x01, 0x00, 0x00, 0x09, 0x20, 0x0d, 0x00};
  EXPECT_EQ(std::memcmp(Bytes(d), head, sizeof head), 0);
  EXPECT_STREQ(At<const char*>(d, 0x08), "VORTAN Quarnel.CX");
  const unsigned char file_version[] = {1, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Bytes(d) + 0x10, file_version, 8), 0);
  EXPECT_STREQ(At<const char*>(d, 0x18), "1.0.1");
  const std::uint32_t numbers[] = {256, 1, 1, 0, 192000, 0};  // 0x20 .. 0x34
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(At<std::uint32_t>(d, 0x20 + 4 * i), numbers[i]) << i;
}

TEST(AbiDescriptor, SlotsAreFilledExceptTheTwoReservedOnes) {
  const PluginDescriptor& d = PluginModule::Get().Descriptor();
  // Walks 47 pointer slots, (0x1b0 - 0x38) / 8, the last at 0x1a8. Comparing with `reserved`
  // checks both ways: an empty ordinary slot fails, and so does a filled reserved one.
  for (std::size_t offset = 0x38; offset < 0x1b0; offset += 8) {
    const bool reserved = offset == 0x118 || offset == 0x1a0;
    EXPECT_EQ(At<void*>(d, offset) == nullptr, reserved) << std::hex << offset;
  }
  // Ties three named members to their fixed offsets; a member added or moved before them would
  // break the match even with every slot filled.
  EXPECT_EQ(At<void*>(d, 0x120), reinterpret_cast<void*>(d.CreateInstance3));
  EXPECT_EQ(At<void*>(d, 0x088), reinterpret_cast<void*>(d.CreateInstance));
  EXPECT_EQ(At<void*>(d, 0x1a8), reinterpret_cast<void*>(d.ExtraInstanceHook));
}

// Each number is worked out once by the C compiler and once by the C++ compiler, so a difference
// in packing or member sizes fails here. An index the C side does not know gives 0, which matches
// none of these.
TEST(AbiDescriptor, TheHeaderReadsTheSameFromC) {
  EXPECT_EQ(AbiCheckOffsetFromC(0), sizeof(PluginDescriptor));
  EXPECT_EQ(AbiCheckOffsetFromC(1), offsetof(PluginDescriptor, CreateInstance3));
  EXPECT_EQ(AbiCheckOffsetFromC(2), offsetof(PluginDescriptor, ExtraInstanceHook));
  EXPECT_EQ(AbiCheckOffsetFromC(3), offsetof(PluginHostInfo, host_vars_compat));
  EXPECT_EQ(AbiCheckOffsetFromC(4), sizeof(PluginAuxOutputInfo));
  EXPECT_EQ(AbiCheckOffsetFromC(5), sizeof(HostServicesTable));
  EXPECT_EQ(AbiCheckOffsetFromC(6), sizeof(PluginMetadataPair));
}

TEST(AbiExports, EachExportAgreesWithTheDescriptor) {
  PluginModule& module = PluginModule::Get();
  const PluginDescriptor& d = module.Descriptor();
  auto init = reinterpret_cast<VORTAN_Plugin_Init_Fn>(module.Export("VORTAN_Plugin_Init"));
  ASSERT_NE(init, nullptr);
  // The export must return the address of the one descriptor, not of a copy, and the same address
  // at each call.
  EXPECT_EQ(init(), &d);
  EXPECT_EQ(init(), init());
  const struct {
    const char* name;
    const char* text;
  } texts[] = {{"VORTAN_Plugin_GetVersion", d.version}, {"VORTAN_Plugin_GetName", d.name}};
  for (const auto& t : texts) {
    auto f = reinterpret_cast<VORTAN_Plugin_Text_Fn>(module.Export(t.name));
    ASSERT_NE(f, nullptr) << t.name;
    // On `const char*` EXPECT_EQ compares pointers, so the export must return the descriptor's own
    // string; an equal text stored elsewhere would fail.
    EXPECT_EQ(f(), t.text) << t.name;
  }
  const struct {
    const char* name;
    std::uint32_t value;
  } numbers[] = {{"VORTAN_Plugin_GetAudioInputCount", 1}, {"VORTAN_Plugin_GetAudioOutputCount", 0},
                 {"VORTAN_Plugin_GetChannelCount", 1},    {"VORTAN_Plugin_GetFlags", 13},
                 {"VORTAN_Plugin_GetInsertPosition", 32}, {"VORTAN_Plugin_GetSampleRate", 192000}};
  for (const auto& n : numbers) {
    // The cast is unchecked: each name in the table must belong to a function of this type, or the
    // call is undefined.
    auto f = reinterpret_cast<VORTAN_Plugin_Number_Fn>(module.Export(n.name));
    ASSERT_NE(f, nullptr) << n.name;
    EXPECT_EQ(f(), n.value) << n.name;
  }
}

#ifdef _WIN32
TEST(AbiExports, OrdinalsOneToNineFindTheExportsByName) {
  // The order is part of the test: ordinal n must lead to names[n - 1], so ordinal 1 is
  // VORTAN_Plugin_Init and 9 is VORTAN_Plugin_GetSampleRate.
  const char* names[] = {"VORTAN_Plugin_Init",          "VORTAN_Plugin_GetVersion",
                         "VORTAN_Plugin_GetName",       "VORTAN_Plugin_GetAudioInputCount",
                         "VORTAN_Plugin_GetAudioOutputCount", "VORTAN_Plugin_GetChannelCount",
                         "VORTAN_Plugin_GetFlags",      "VORTAN_Plugin_GetInsertPosition",
                         "VORTAN_Plugin_GetSampleRate"};
  PluginModule& module = PluginModule::Get();
  for (unsigned ordinal = 1; ordinal <= 9; ++ordinal) {
    void* by_ordinal = module.ExportByOrdinal(ordinal);
    ASSERT_NE(by_ordinal, nullptr) << ordinal;
    EXPECT_EQ(by_ordinal, module.Export(names[ordinal - 1])) << ordinal;
  }
  // The numbering ends at 9; a tenth export with an ordinal of its own would fail here.
  EXPECT_EQ(module.ExportByOrdinal(10), nullptr);
}
#endif

}  // namespace
