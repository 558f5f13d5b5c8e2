#include "processing_fixture.h"

#include "encoder_standin/standin_test_api.h"
#include "support/standin_library.h"

ProcessingTest::ProcessingTest() {
  LoadedStandinLibrary();
  qrnlTestReset();
  processing = std::make_unique<CMpxProcessing>(false, parameters, kFrames);
}

ProcessingTest::~ProcessingTest() = default;

std::string ProcessingTest::Ask(CJsonClientState& client, std::string_view request, bool* changed) {
  bool flag = false;
  std::string reply = processing->ProcessJson(request, client.last_sent, client.full_dump, flag);
  if (changed) *changed = flag;
  return reply;
}

void ProcessingTest::Chunk() {
  alignas(64) static float silence[kFrames] = {};
  processing->ProcessAudioChunk(silence, nullptr);
}

void ProcessingTest::StartEncoder() {
  Chunk();
  // The first chunk must have raised the restart request; if not, ASSERT returns from this helper
  // only.
  ASSERT_TRUE(processing->TakeRestartRequest());
  processing->StartStage();
  Chunk();
}
