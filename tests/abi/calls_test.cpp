// JSON clients, the audio path, metadata, auxiliary outputs and the description,
// through the loaded plug-in.
#include <cstdint>
#include <cstring>
#include <string>

#include "abi/abi_fixture.h"

namespace {

using AbiCalls = AbiTest;

// Each client has its own record of what it has been told: the first "change" brings the bitrate,
// a second one from the same client does not repeat it.
TEST_F(AbiCalls, TwoClientsEachHearWhatTheyWereNotTold) {
  PluginInstance* instance = Create();
  PluginClient* a = d.NewClient(instance);
  PluginClient* b = d.NewClient(instance);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Starts at a value the call is not expected to give, so a 0 afterwards proves that ProcessJson
  // wrote it.
  int changed = -1;
  EXPECT_NE(Ask(a, R"({"change":null})", &changed).find("\"bitrate\""), std::string::npos);
  EXPECT_EQ(changed, 0);
  EXPECT_NE(Ask(b, R"({"change":null})").find("\"bitrate\""), std::string::npos);
  EXPECT_EQ(Ask(a, R"({"change":null})").find("\"bitrate\""), std::string::npos);

  // The client that makes the change counts as told, so below only `b` hears of 448.
  EXPECT_EQ(Ask(a, R"({"set":{"settings":{"quality":{"bitrate":"448"}}}})", &changed),
            R"({"OK":{"command":"set"}})");
  EXPECT_EQ(changed, 1);
  EXPECT_NE(Ask(b, R"({"change":null})").find("448"), std::string::npos);
  EXPECT_EQ(Ask(a, R"({"change":null})").find("448"), std::string::npos);

  // Reads, an unknown command, a request that is no object and an empty text must each get an
  // answer and report no change.
  const char* unchanged[] = {R"({"get":null})", R"({"_info":null})", R"({"nonsense":1})", "[1]", ""};
  for (const char* request : unchanged) {
    changed = -1;
    EXPECT_NE(Ask(a, request, &changed), "(null)") << request;
    EXPECT_EQ(changed, 0) << request;
  }
  // The change flag is optional, and freeing a null answer must be accepted.
  EXPECT_NE(Ask(a, R"({"get":null})", nullptr), "(null)");
  d.FreeJsonAnswer(nullptr);
  d.DeleteClient(a);
  d.DeleteClient(b);
}

TEST_F(AbiCalls, ChunksMustSitOn64ByteBoundaries) {
  PluginInstance* instance = Create();
  // `in` takes 1040 floats, 4160 bytes or 65 times 64, so `out` right behind it is aligned as
  // well; only the offsets in the table below break the alignment.
  Chunk chunk;
  const struct {
    const float* in;
    float* out;
    bool refused;
  } cases[] = {
      {chunk.in, chunk.out, false},
      {chunk.in, nullptr, false},
      {nullptr, chunk.out, false},  // never read: fed as silence
      {nullptr, nullptr, false},
      {chunk.in + 8, chunk.out, true},  // 32 bytes off
      {chunk.in + 1, chunk.out, true},
      {chunk.in, chunk.out + 8, true},
  };
  for (const auto& c : cases) {
    // Each case starts with an empty log, or the line of an earlier refusal would be found again.
    log.Clear();
    // Index 8 is also where the shifted output pointer of the last case begins, so a write at the
    // start of that buffer would show too.
    chunk.out[8] = 5.0f;
    d.ProcessAudio(instance, c.in, c.out);
    EXPECT_EQ(chunk.out[8], 5.0f);  // the output is never written
    d.StopUpdate(instance);         // drains the ring when connected
    // This test never calls StartUpdate, so delivery must not rest on StopUpdate alone; deleting
    // the carrier instance drains the ring.
    DrainAsyncLog();
    const PluginLogLine line = log.Find("plugqrnl_ProcessAudio with unaligned pointers");
    EXPECT_EQ(line.text.empty(), !c.refused);
    // Lines of the audio thread wait in the ring and reach the host from the thread
    // that drains it, behind that thread's context.
    if (c.refused) {
      EXPECT_TRUE(line.text.ends_with("plugqrnl_ProcessAudio with unaligned pointers")) << line.text;
      EXPECT_EQ(line.level, 2);
    }
  }
  EXPECT_EQ(d.GetEstimatedDelay(instance), 0);
}

TEST_F(AbiCalls, MetadataCallsAcceptEveryForm) {
  PluginInstance* instance = Create();
  d.SetMetadata(instance, "quality.bitrate", "448");
  d.SetMetadata(instance, "quality.bitrate", nullptr);
  d.SetMetadata(instance, "bitrate", nullptr);
  d.SetMetadata(instance, nullptr, "x");
  // No count is passed, so the pair with the null name ends the list. A repeated name and a null
  // value before it are allowed.
  const PluginMetadataPair pairs[] = {{"a", "1"}, {"a", "2"}, {".b", nullptr}, {nullptr, "ignored"}};
  d.SetMetadataMulti(instance, pairs);
  const PluginMetadataPair empty[] = {{nullptr, nullptr}};
  d.SetMetadataMulti(instance, empty);
  EXPECT_EQ(d.GetMetadataInfos(instance), nullptr);
  d.FreeMetadataInfos(instance, nullptr);
  // Exactly one line from all the calls above: the exception is caught and logged rather than
  // thrown into the host, and the other forms pass without one.
  EXPECT_EQ(log.Count("SetMetadata: unexpected exception: "), 1u);
}

TEST_F(AbiCalls, AuxiliaryOutputsAreNoneOnEveryInstance) {
  PluginInstance* instance = Create();
  EXPECT_EQ(d.GetAuxOutputInfos(instance), nullptr);
  d.FreeAuxOutputInfos(instance, nullptr);
  // Switching on comes last, so the 0 from IsActivatedAuxiliaryAudioID shows that the request is
  // answered with 1 but not kept.
  for (int on : {0, 1}) EXPECT_EQ(d.ActivateAuxiliaryAudioID(instance, "aux", on), 1);
  EXPECT_EQ(d.IsActivatedAuxiliaryAudioID(instance, "aux"), 0);
  EXPECT_EQ(d.GetEstimatedDelayAuxiliaryAudioID(instance, "aux"), 0);
  EXPECT_EQ(d.GetEstimatedDelayAuxiliaryAudioID(instance, nullptr), 0);
}

TEST_F(AbiCalls, DescriptionAndHooks) {
  PluginInstance* a = Create(256, "a");
  PluginInstance* b = Create(512, "b");
  const char* xml = d.MyGetProcessXML();
  // Compares addresses, not texts: all instances hand out the one description, which the test
  // therefore does not free.
  EXPECT_EQ(d.GetVarsXMLInst(a), xml);
  EXPECT_EQ(d.GetVarsXMLInst(b), xml);
  const std::string text(xml);
  EXPECT_EQ(text.rfind("<process title=", 0), 0u);
  // The closing tag is 10 characters long, so not even a newline may follow it.
  EXPECT_EQ(text.substr(text.size() - 10), "</process>");
  EXPECT_EQ(d.GetInfoFlag(), 1);
  d.SetupInstanceHook1(a);
  d.SetupInstanceHook2(a);
  d.SetupInstanceHook3(a);
  EXPECT_EQ(d.ExtraInstanceHook(a), 0);
}

}  // namespace
