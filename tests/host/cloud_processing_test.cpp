/*
 * Checks the CMpxProcessing object as a host drives it, from construction and audio chunks to
 * metadata, JSON requests and undo history. The fixture supplies a ready object, a clock and a
 * chunk helper, while tests that depend on constructor arguments build their own object. A chunk
 * only requests the start; the host has to take that request and call StartStage before the object
 * reports that it operates. JSON failures are checked both by the returned result and by the
 * captured log text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "log/thread_log_context.h"
#include "platform/fp_control.h"
#include "processing_fixture.h"
#include "settings/json_text.h"
#include "settings/json_types.h"
#include "support/counting_event.h"
#include "support/log_capture.h"

namespace {

using CloudProcessingTest = ProcessingTest;

TEST_F(CloudProcessingTest, InstanceNameComesFromLogHeaderElseTheThreadContext) {
  ThreadLogContextScope context("ctx-name");
  const struct {
    const char* header;  // null: not set
    const char* name;
  } cases[] = {{nullptr, "ctx-name"}, {"", ""}, {"inst 1", "inst 1"}};
  // Only an absent parameter falls back to the thread context, which must be in scope while the
  // object is built.
  for (const auto& c : cases) {
    CPluginParameters params;
    if (c.header) params.SetParameter("LOG_HEADER", c.header);
    CMpxProcessing mpx(false, params, kFrames);
    EXPECT_EQ(mpx.GetInstanceName(), c.name);
  }
}

TEST_F(CloudProcessingTest, KeepsACopyOfTheParameters) {
  CPluginParameters params;
  params.SetParameter("STATE_RO", "1");
  CMpxProcessing mpx(false, params, kFrames);
  params.SetParameter("STATE_RO", "0");
  EXPECT_EQ(mpx.Parameters().GetParamBool("STATE_RO"), true);
}

TEST_F(CloudProcessingTest, ConstructionFlushesDenormalsOnTheCallingThread) {
  constexpr std::uint32_t kFlushBits = (1u << 15) | (1u << 6);  // flush-to-zero, denormals-are-zero
  const std::uint32_t saved = GetFpControlWord();
  // Both bits are cleared first, or a thread that already had them set would pass without the
  // constructor doing anything.
  SetFpControlWord(saved & ~kFlushBits);
  CMpxProcessing mpx(false, parameters, kFrames);
  const std::uint32_t word = GetFpControlWord();
  // The word is restored before the checks, so a failing check cannot leave the changed mode to
  // later tests on this thread.
  SetFpControlWord(saved);
  EXPECT_EQ(word & kFlushBits, kFlushBits);
  EXPECT_EQ(word & ~kFlushBits, saved & ~kFlushBits);
}

TEST_F(CloudProcessingTest, OperatingOnlyAfterTheDeferredStart) {
  EXPECT_FALSE(processing->GetOperatingState());
  Chunk();
  EXPECT_FALSE(processing->GetOperatingState());
  ASSERT_TRUE(processing->TakeRestartRequest());  // the first chunk asked for the start
  // Taking the request consumes it, so one request leads to one start.
  EXPECT_FALSE(processing->TakeRestartRequest());
  processing->StartStage();
  EXPECT_TRUE(processing->GetOperatingState());
}

TEST_F(CloudProcessingTest, ProcessingSpeedIsReportedInFileModeOnly) {
  LogCapture log(LL_INFO);
  for (bool file_mode : {false, true}) {
    CMpxProcessing mpx(file_mode, parameters, 128);
    alignas(64) static float silence[128] = {};
    for (int i = 0; i < 15000; ++i) mpx.ProcessAudioChunk(silence, nullptr);
    clock.Advance(2'000'000'000);
    // Drops whatever construction and the audio calls logged, so that only the report is compared.
    log.Clear();
    mpx.ReportProcessingSpeed();
    if (file_mode)
      EXPECT_EQ(log.Texts(), std::vector<std::string>{" Processing speed was 5.0 x realtime"});
    else
      EXPECT_TRUE(log.Texts().empty());
  }
}

TEST_F(CloudProcessingTest, AudioRateIsWatchedThroughTheAudioEntry) {
  LogCapture log(LL_WARN);
  // These 7612 chunks and the one after the 10 s step make 7613, which at 256 frames each is
  // 194892.8 per second.
  for (int i = 0; i < 7612; ++i) Chunk();
  clock.Advance(10'000'000'000);
  Chunk();
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{" Audio rate is 194893 sample/sec instead of 192000"});
}

TEST_F(CloudProcessingTest, HostValuesAreStoredUnderTheirReducedNames) {
  auto listener = std::make_shared<CountingEvent>();
  processing->Metadata().AddListener(listener);
  // The part up to the dot is dropped, so "enc.level" and "other.level" name the same stored
  // value, and clearing through one prefix removes what was set through another.
  processing->SetMetadataValue("enc.level", "5");
  EXPECT_EQ(processing->GetMetadataValue("level"), "5");
  EXPECT_TRUE(processing->ClearMetadataValue("other.level"));
  EXPECT_FALSE(processing->ClearMetadataValue("never.set"));
  EXPECT_EQ(processing->GetMetadataValue("level"), std::nullopt);
  processing->SetMetadataValues({{"a.x", "0x10"}, {".y", "yes"}});
  processing->SetMetadataValues({});
  EXPECT_EQ(processing->GetMetadataInt("x"), 16);
  EXPECT_EQ(processing->GetMetadataBool("y"), true);
  EXPECT_EQ(listener->sets, 3);
  EXPECT_TRUE(processing->ListMetadataInfos().empty());
}

TEST_F(CloudProcessingTest, ThisSystemOffersNoAuxiliaryOutputs) {
  processing->SetupAuxOutputs(1024, 192000);
  EXPECT_TRUE(processing->GetAuxOutputs().empty());
  EXPECT_FALSE(processing->ActivateAuxOutput("mpx", true));
  EXPECT_FALSE(processing->IsAuxOutputActive("mpx"));
}

TEST_F(CloudProcessingTest, PresetDifferenceIsAlwaysEmpty) {
  LogCapture log(LL_ERROR);
  const struct {
    const char* value;
    bool ok;
    bool null_after;
  } cases[] = {
      {"null", true, true}, {"{}", true, true}, {R"({"a":1})", true, false}, {"5", false, false}};
  for (const auto& c : cases) {
    JsonDocument value;
    value.Parse(c.value);
    const CJsonReport report = processing->DiffPresetToJSON(value);
    EXPECT_EQ(report.ok, c.ok) << c.value;
    EXPECT_EQ(value.IsNull(), c.null_after) << c.value;
  }
  // The log spans all four cases, so this single line also shows that the first three logged
  // nothing.
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{
                "DiffToJSON Preset:Invalid JSON syntax: waiting for an object but has Number (5)"});
}

TEST_F(CloudProcessingTest, FailedJsonOperationsAreLoggedWithTheirPrefixes) {
  LogCapture log(LL_ERROR);
  JsonValue five(5);
  JsonAllocator allocator;
  EXPECT_FALSE(processing->GetJSON(five, allocator, kJsonSelect).ok);
  // The second message still shows 5, so the failed GetJSON must have left the value as it was.
  EXPECT_FALSE(processing->DiffToJSON(a.last_sent, five, kJsonSelect, false).ok);
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{
                "GetJSON:Invalid JSON syntax: waiting for an object but has Number (5)",
                "DiffToJSON:Invalid JSON syntax: waiting for an object but has Number (5)",
            }));
}

TEST_F(CloudProcessingTest, HistoryReadsAndWritesThroughTheHostObject) {
  Undoredo& history = processing->History();
  EXPECT_EQ(history.Name(), "dummy");
  EXPECT_FALSE(history.Undo());  // nothing recorded
  JsonDocument request;
  request.Parse(R"({"settings":{"recovery":{"redundancy_delay":1}}})");
  // The request only selects the setting: its 1 is not applied, and the answer holds the current
  // 64 under the same path.
  const JsonValue current = history.GetValueForUndo(request);
  std::string text;
  ASSERT_TRUE(WriteJsonText(current, text));
  EXPECT_EQ(text, R"({"settings":{"recovery":{"redundancy_delay":64}}})");
}

}  // namespace
