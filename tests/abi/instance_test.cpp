// Creating and deleting instances, the frame's null-handle and exception lines, and the
// lifecycle in the right and the wrong orders, through the loaded plug-in.
#include <string>

#include "abi/abi_fixture.h"

namespace {

using AbiInstance = AbiTest;

// A refused count gives a null instance and one explanatory line at level 1, already under the
// "[abi] " header although no instance results.
TEST_F(AbiInstance, OnlyTheSixFrameCountsCreateAnInstance) {
  const std::uint32_t allowed[] = {128, 192, 256, 512, 960, 1024};
  for (std::uint32_t frames : allowed) {
    PluginInstance* instance = Create(frames);
    ASSERT_NE(instance, nullptr) << frames;
    EXPECT_EQ(d.GetProcessChunkFrames(instance), static_cast<int>(frames));
  }
  // The values lie below, between and above the allowed ones. The largest must be printed as
  // 4294967295, not as -1, to match the expected text.
  const std::uint32_t refused[] = {0, 64, 100, 2048, 0xffffffffu};
  for (std::uint32_t frames : refused) {
    // Cleared for each count, so that the line found belongs to this attempt and not to the one
    // before.
    log.Clear();
    EXPECT_EQ(Create(frames), nullptr) << frames;
    const PluginLogLine line = log.Find("Can not create the process instance with ");
    EXPECT_EQ(line.level, 1);
    EXPECT_EQ(line.text, "[abi] Can not create the process instance with " + std::to_string(frames) +
                             " frames per chunk (allowed:128,192,256,512,960,1024)");
  }
  const int* table = d.GetPossibleProcessChunkFrames();
  // The caller gets the same table on each call, not a fresh copy; a 0 after the six counts marks
  // its end.
  EXPECT_EQ(table, d.GetPossibleProcessChunkFrames());
  const int expected[] = {128, 192, 256, 512, 960, 1024, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(table[i], expected[i]);
}

TEST_F(AbiInstance, CreateInstanceMakesChunksOf256) {
  PluginInstance* instance = d.CreateInstance(host.Table(), "t1", "plain", "t2", "t3", nullptr, parameters);
  ASSERT_NE(instance, nullptr);
  // Made without the fixture's Create, so it is entered in the fixture's list by hand.
  instances.push_back(instance);
  EXPECT_EQ(d.GetProcessChunkFrames(instance), 256);
}

// The value must be a whole number to its last character: "0x10" is read as hexadecimal 16, while
// the trailing letter in "12s" refuses the instance. Zero is accepted and stands for an unknown
// length, but a negative number is refused.
TEST_F(AbiInstance, FileModeTable) {
  const struct {
    const char* text;
    bool created;
    const char* line;  // exact text, written before the instance's context is set
    int level;
  } cases[] = {
      {"0x10", true, "FILE_MODE with 16 seconds", 7},
      {"30", true, "FILE_MODE with 30 seconds", 7},
      {"0", true, "FILE_MODE with unknown length, using 1800 seconds", 7},
      {"12s", false, "FILE_MODE needs a number of seconds", 2},
      {"-3", false, "FILE_MODE needs a positive number of seconds", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    log.Clear();
    d.SetParameter(parameters, "FILE_MODE", c.text);
    EXPECT_EQ(Create() != nullptr, c.created);
    const PluginLogLine line = log.Find("FILE_MODE");
    EXPECT_EQ(line.text, c.line);
    EXPECT_EQ(line.level, c.level);
    // The banner appears only when creation succeeds, so it must be absent in the two refused
    // rows.
    EXPECT_EQ(log.Contains("[abi] VORTAN Quarnel.CX Version 1.0.1  (File mode)"), c.created);
  }
  log.Clear();
  // An empty value counts as not set. It also has to replace the "-3" left by the last row, which
  // would refuse the instance.
  d.SetParameter(parameters, "FILE_MODE", "");
  ASSERT_NE(Create(), nullptr);
  EXPECT_FALSE(log.Contains("FILE_MODE"));
  const PluginLogLine banner = log.Find("VORTAN Quarnel.CX Version");
  // The blank at the end belongs to the banner; in file mode " (File mode)" follows it, which
  // explains the two blanks in the text above.
  EXPECT_EQ(banner.text, "[abi] VORTAN Quarnel.CX Version 1.0.1 ");
  EXPECT_EQ(banner.level, 5);
}

TEST_F(AbiInstance, ANullNameOrParameterSetCreatesNothing) {
  // The null name raises an exception inside the call; the frame turns it into a line at level 2
  // and a null result, so nothing is thrown at the host.
  EXPECT_EQ(d.CreateInstance3(host.Table(), "", nullptr, "", "", nullptr, parameters, 256), nullptr);
  EXPECT_EQ(log.Find("CreateInstance3: unexpected exception: ").level, 2);
  EXPECT_EQ(d.CreateInstance(host.Table(), "", nullptr, "", "", nullptr, parameters), nullptr);
  EXPECT_EQ(d.CreateInstance3(host.Table(), "", "abi", "", "", nullptr, nullptr, 256), nullptr);
}

// Without the parameter the header is built from the instance's name, "abi" giving "[abi] ". A
// given text is used as it stands, with its own blank at the end, and an empty one means no header
// at all.
TEST_F(AbiInstance, LogHeaderParameterNamesTheInstance) {
  const struct {
    const char* header;  // null: not set
    const char* prefix;
  } cases[] = {{nullptr, "[abi] VORTAN"}, {"", "VORTAN"}, {"<enc 2> ", "<enc 2> VORTAN"}};
  for (const auto& c : cases) {
    log.Clear();
    // A fresh set for each row, since a parameter never set and one set to an empty text give
    // different headers.
    CPluginParameters* set = d.NewParameters();
    if (c.header) d.SetParameter(set, "LOG_HEADER", c.header);
    PluginInstance* instance = d.CreateInstance3(host.Table(), "", "abi", "", "", nullptr, set, 256);
    d.FreeParameters(set);  // the instance keeps its own copy
    ASSERT_NE(instance, nullptr);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(log.Find("VORTAN Quarnel.CX Version").text.rfind(c.prefix, 0), 0u) << c.prefix;
    d.DeleteInstance(instance);
  }
}

TEST_F(AbiInstance, NullHandlesWriteTheirLineAndReturnTheNullResult) {
  EXPECT_EQ(d.TerminateInstance(nullptr), -1);
  d.DeleteInstance(nullptr);
  EXPECT_EQ(d.GetEstimatedDelay(nullptr), 0);
  EXPECT_EQ(d.NewClient(nullptr), nullptr);
  d.DeleteClient(nullptr);
  // An arbitrary start value: if it is still there afterwards, the call left the output untouched.
  int changed = -7;
  EXPECT_EQ(d.ProcessJson(nullptr, "{\"get\":null}", &changed), nullptr);
  EXPECT_EQ(changed, -7);
  EXPECT_EQ(d.GetProcessChunkFrames(nullptr), 0);
  const char* lines[] = {
      "plugqrnl_TerminateInstance without valid instance", "plugqrnl_DeleteInstance without valid instance",
      "plugqrnl_GetEstimatedDelay without valid instance", "plugqrnl_NewClient without valid instance",
      "plugqrnl_DeleteClient without client",              "plugqrnl_ProcessJson without client",
      "plugqrnl_GetProcessChunkFrames without valid instance"};
  const std::vector<PluginLogLine> got = log.Lines();
  // One line for each call, in call order. The size is asserted because the loop indexes both
  // lists by it.
  ASSERT_EQ(got.size(), std::size(lines));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, lines[i]);
    EXPECT_EQ(got[i].level, 2);
  }
  // The level hides only the line: the call still returns -1, and the number of lines does not
  // grow.
  log.SetLevel(1);
  EXPECT_EQ(d.TerminateInstance(nullptr), -1);
  log.SetLevel(10);
  EXPECT_EQ(log.Lines().size(), std::size(lines));
}

TEST_F(AbiInstance, ProcessAudioReportsANullInstanceOnlyThroughTheRing) {
  d.ProcessAudio(nullptr, nullptr, nullptr);
  // When the call returns the line is only queued; it reaches the log function once the ring is
  // drained.
  EXPECT_FALSE(log.Contains("plugqrnl_ProcessAudio without valid instance"));
  DrainAsyncLog();
  // Drained under the carrier instance's header, yet written with none: it belongs to
  // no instance.
  const PluginLogLine line = log.Find("plugqrnl_ProcessAudio without valid instance");
  EXPECT_EQ(line.text, "plugqrnl_ProcessAudio without valid instance");
  EXPECT_EQ(line.level, 2);
}

// Each callback here returns its neutral result, which is 0 or null except for
// ActivateAuxiliaryAudioID with -1. The log is not cleared in between, so the one check at the end
// covers all the calls.
TEST_F(AbiInstance, UncheckedCallbacksTakeANullInstanceSilently) {
  d.SetMetadata(nullptr, "a", "b");
  EXPECT_EQ(d.GetMetadataInfos(nullptr), nullptr);
  d.FreeMetadataInfos(nullptr, nullptr);
  d.StartUpdate(nullptr, nullptr);
  d.StopUpdate(nullptr);
  d.TerminateUpdate(nullptr);
  EXPECT_EQ(d.LoadState(nullptr), 0);
  EXPECT_EQ(d.SaveState(nullptr), 0);
  d.SetMetadataMulti(nullptr, nullptr);
  EXPECT_EQ(d.IsOperating(nullptr), 0);
  d.SetupInstanceHook1(nullptr);
  d.SetupInstanceHook2(nullptr);
  d.SetupInstanceHook3(nullptr);
  EXPECT_EQ(d.GetAuxOutputInfos(nullptr), nullptr);
  d.FreeAuxOutputInfos(nullptr, nullptr);
  EXPECT_EQ(d.ActivateAuxiliaryAudioID(nullptr, "x", 1), -1);
  EXPECT_EQ(d.IsActivatedAuxiliaryAudioID(nullptr, "x"), 0);
  EXPECT_EQ(d.GetEstimatedDelayAuxiliaryAudioID(nullptr, "x"), 0);
  EXPECT_EQ(d.GetVarsXMLInst(nullptr), nullptr);
  EXPECT_EQ(d.ExtraInstanceHook(nullptr), 0);
  EXPECT_TRUE(log.Lines().empty());
}

// The null texts raise their exceptions inside the frame, where the header "[abi] " is in force,
// but each line must begin with the callback's name because the calling thread has no context of
// its own.
TEST_F(AbiInstance, AnExceptionLineCarriesTheCallersContext) {
  PluginInstance* instance = Create();
  PluginClient* client = d.NewClient(instance);
  log.Clear();
  int changed = -7;
  EXPECT_EQ(d.ProcessJson(client, nullptr, &changed), nullptr);
  // The exception comes before the output is written, so the caller's value survives.
  EXPECT_EQ(changed, -7);
  EXPECT_EQ(d.ActivateAuxiliaryAudioID(instance, nullptr, 1), -1);
  EXPECT_EQ(d.IsActivatedAuxiliaryAudioID(instance, nullptr), 0);
  const std::vector<PluginLogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u);
  const char* names[] = {"ProcessJson", "ActivateAuxiliaryAudioID", "IsActivatedAuxiliaryAudioID"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].level, 2);
    EXPECT_EQ(lines[i].text.rfind(std::string(names[i]) + ": unexpected exception: ", 0), 0u)
        << lines[i].text;
  }
  d.DeleteClient(client);
}

TEST_F(AbiInstance, LifecycleInTheRightOrder) {
  PluginInstance* instance = Create();
  ASSERT_NE(instance, nullptr);
  d.StartUpdate(instance, host.Handle());
  // The first load returns 0 but leaves the defaults in the host's store, which is why the same
  // call then returns 1.
  EXPECT_EQ(d.LoadState(instance), 0);  // nothing stored yet: the defaults are stored
  EXPECT_EQ(d.LoadState(instance), 1);
  PluginClient* client = d.NewClient(instance);
  Chunk chunk;
  d.ProcessAudio(instance, chunk.in, chunk.out);
  EXPECT_NE(Ask(client, R"({"get":null})").find("\"settings\""), std::string::npos);
  d.DeleteClient(client);
  EXPECT_EQ(d.SaveState(instance), 1);
  d.StopUpdate(instance);
  d.TerminateUpdate(instance);
  EXPECT_EQ(d.TerminateInstance(instance), 0);
  Delete(instance);
  // Both wordings the frame uses for a caught exception contain "unexpected", so a count of 0
  // means that none was reported during the whole run.
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

// Stops and ends without a start, a second start, a second end and a new start after an end must
// all pass without an exception line.
TEST_F(AbiInstance, LifecycleInWrongOrdersStaysSound) {
  PluginInstance* instance = Create();
  d.TerminateUpdate(instance);  // never started
  d.StopUpdate(instance);       // never started
  d.StartUpdate(instance, host.Handle());
  d.StartUpdate(instance, host.Handle());  // again, without a stop
  d.TerminateUpdate(instance);
  d.TerminateUpdate(instance);
  d.StartUpdate(instance, host.Handle());
  Delete(instance);  // still connected
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

}  // namespace
