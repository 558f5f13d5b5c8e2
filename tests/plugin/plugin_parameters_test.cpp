/*
 * Checks how a parameter store converts, keeps and copies string values. Each test fills its own
 * store through SetParameter and reads it back through the getters; the last three also pass it
 * through CopyParameters, which returns a separately owned store. The optional getters report
 * nullopt for an unknown name, so a missing parameter stays distinct from an empty or false one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "host/plugin_parameters.h"

namespace {

TEST(PluginParameters, FlagReadingTable) {
  // In these rows a number is true only above zero, so "-1" and "-0x1" read false and "0x10" true;
  // "off" and the empty text read true.
  const struct {
    const char* text;
    bool value;
  } cases[] = {
      {"", true},    {"1", true},  {"0", false},   {"2", true},   {"-1", false},   {"0x10", true},
      {"00", false}, {" 1", true}, {"TRUE", true}, {"Yes", true}, {"Y", true},     {"False", false},
      {"NO", false}, {"n", false}, {"off", true},  {"1 ", true},  {"-0x1", false},
  };
  CPluginParameters params;
  for (const auto& c : cases) {
    params.SetParameter("FLAG", c.text);
    EXPECT_EQ(params.GetParamBool("FLAG"), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(params.GetParamBool("ABSENT"), std::nullopt);
}

TEST(PluginParameters, NamesAreExactAndLastValueWins) {
  CPluginParameters params;
  params.SetParameter("FILE_MODE", "10");
  params.SetParameter("FILE_MODE", "20");
  EXPECT_EQ(params.GetParamOptional("FILE_MODE"), "20");
  EXPECT_EQ(params.GetParamOptional("file_mode"), std::nullopt);
  EXPECT_EQ(params.GetParamString("file_mode", "dflt"), "dflt");
  params.SetParameter("EMPTY", "");
  EXPECT_EQ(params.GetParamOptional("EMPTY"), "");
}

TEST(PluginParameters, CopyIsIndependentOfItsSource) {
  CPluginParameters source;
  source.SetParameter("LOG_HEADER", "inst \xc3\xa4");
  std::unique_ptr<CPluginParameters> copy = CopyParameters(source);
  source.SetParameter("LOG_HEADER", "changed");
  source.SetParameter("NEW", "1");
  EXPECT_EQ(copy->GetParamOptional("LOG_HEADER"), "inst \xc3\xa4");
  EXPECT_EQ(copy->GetParamOptional("NEW"), std::nullopt);
}

TEST(PluginParameters, CopyEndsValuesAtTheirFirstNul) {
  CPluginParameters source;
  // The explicit length 5 keeps the bytes after the NUL; without it the string would already end
  // at "ab".
  source.SetParameter("K", std::string("ab\0cd", 5));
  EXPECT_EQ(CopyParameters(source)->GetParamOptional("K"), "ab");
}

// The log header and every other parameter is passed on as UTF-8.
TEST(PluginParameters, InvalidUtf8IsStoredAsReplacementCharacters) {
  CPluginParameters parameters;
  // 0xFF never occurs in UTF-8 and 0xC3 lacks its continuation byte before "]", so each becomes
  // one EF BF BD.
  parameters.SetParameter("LOG_HEADER", "[\xFF\xC3]");
  parameters.SetParameter("N\xFE", "\xC3\xA9");
  EXPECT_EQ(parameters.GetParamOptional("LOG_HEADER"), "[\xEF\xBF\xBD\xEF\xBF\xBD]");
  EXPECT_EQ(parameters.GetParamOptional("N\xEF\xBF\xBD"), "\xC3\xA9");
  EXPECT_EQ(parameters.GetParamOptional("N\xFE"), "\xC3\xA9");  // the same name
  EXPECT_EQ(CopyParameters(parameters)->GetParamOptional("LOG_HEADER"),
            "[\xEF\xBF\xBD\xEF\xBF\xBD]");
}

}  // namespace
