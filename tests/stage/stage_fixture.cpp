#include "stage_fixture.h"

#include <mutex>

#include "encoder_standin/standin_test_api.h"
#include "processing/stage_factory.h"
#include "support/standin_library.h"

namespace {

std::atomic<long long> g_chunks{0};
std::atomic<int> g_last_frames{0};
std::atomic<void*> g_last_handle{nullptr};
std::atomic<const float*> g_last_address{nullptr};
// Only the audio thread writes it; tests read it after the chunk call returned.
std::vector<float> g_last_chunk(1024);

// Hands on through the process table. Going through the recording table would call this same
// function again without end.
void RecordingFeed(QrnlHandle handle, const float* samples, int frames) {
  FeedRecorder::Record(handle, samples, frames);
  Tables().process->qrnlEncoderFeedMpx(handle, samples, frames);
}

}  // namespace

// The library must be loaded before the recording table is copied, since the copy is a snapshot
// and would otherwise lack the loaded entries. The copies are static because the returned pointers
// outlive the lambda.
const TestTables& Tables() {
  static const TestTables tables = [] {
    LoadedStandinLibrary();
    static CEncoderLibrary recording = g_encoder_library;
    recording.qrnlEncoderFeedMpx = &RecordingFeed;
    static CEncoderLibrary missing;
    return TestTables{&g_encoder_library, &recording, &missing};
  }();
  return tables;
}

// The sample buffer keeps its old contents, but with the frame count at 0 LastChunk returns an
// empty vector.
void FeedRecorder::Reset() {
  g_chunks = 0;
  g_last_frames = 0;
  g_last_handle = nullptr;
  g_last_address = nullptr;
}
long long FeedRecorder::Chunks() { return g_chunks.load(); }
std::vector<float> FeedRecorder::LastChunk() {
  return std::vector<float>(g_last_chunk.begin(), g_last_chunk.begin() + g_last_frames.load());
}
int FeedRecorder::LastFrames() { return g_last_frames.load(); }
void* FeedRecorder::LastHandle() { return g_last_handle.load(); }
const float* FeedRecorder::LastAddress() { return g_last_address.load(); }
void FeedRecorder::Record(void* handle, const float* samples, int frames) {
  for (int i = 0; i < frames && i < 1024; ++i)
    g_last_chunk[static_cast<std::size_t>(i)] = samples[i];
  g_last_frames.store(frames);
  g_last_handle.store(handle);
  g_last_address.store(samples);
  // The count is raised last, so a reader that sees the new number also finds the samples, frame
  // count, handle and address of that chunk in place.
  g_chunks.fetch_add(1);
}

CDestSettings Dest(bool on, const std::string& host, int port, bool qos, const std::string& iface,
                   int ttl) {
  CDestSettings dest;
  dest.on = on;
  dest.host = host;
  dest.port = port;
  dest.qos = qos;
  dest.iface = iface;
  dest.ttl = ttl;
  return dest;
}

TestOwner::TestOwner(CEncoderLibrary* library, int frames, ChunkBuild build)
    : CCloudProcessing(false, CPluginParameters()), library_(library), build_(build) {
  // Called in the body because CreateStages reads library_ and build_, which are not set while the
  // base class is being constructed.
  CreateStages(frames);
}

// The stage was made with pointers to this owner and its Vars(), so it is taken out and deleted
// while both still exist.
TestOwner::~TestOwner() { delete ExchangeStage(nullptr); }

CProcessStage* TestOwner::CreateStages(std::int32_t frames) {
  SetProcessChunkFrames(frames);
  return ExchangeStage(FindStageMaker(build_, frames)(this, &Vars(), library_));
}

void TestOwner::Edit(const std::function<void(CSettings&)>& edit) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  edit(Vars().settings);
}

void TestOwner::Apply(const std::function<void(CSettings&)>& edit) {
  Edit(edit);
  ApplySettings();
}

void TestOwner::ApplyNow(const std::function<void(CSettings&)>& edit) {
  Edit(edit);
  ApplySettingsNow();
}

CVuStatus TestOwner::Refresh() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Stage().RefreshStatus();
  // The copy is made before the lock is released, so the caller gets a consistent record it can
  // read without the mutex.
  return Vars().vu;
}

void TestOwner::Chunk(float value) {
  Chunk(std::vector<float>(static_cast<std::size_t>(GetFrames()), value));
}

// The stage receives a bare pointer and no length, so the vector must hold at least GetFrames()
// samples.
void TestOwner::Chunk(const std::vector<float>& samples) {
  Stage().ProcessAudioChunk(samples.data(), nullptr);
}

bool TestOwner::RunRestart() {
  if (!TakeRestartRequest()) return false;
  StartStage();
  return true;
}

// The first chunk raises the restart request and the last one adopts the encoder. The result of
// RunRestart is dropped, so a test that depends on a running encoder has to check for it.
void TestOwner::StartRunning(const std::vector<CDestSettings>& dests) {
  Apply([&](CSettings& s) { s.targets.dests = dests; });
  Chunk();
  RunRestart();
  Chunk();
}

std::vector<std::string> JournalWith(const std::string& prefix) {
  std::vector<std::string> lines;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test that
  // does not search the rest.
  for (const std::string& line : StandinJournal())
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

std::vector<std::string> SettingCalls() {
  std::vector<std::string> lines;
  for (const std::string& line : StandinJournal())
    if (line.rfind("SetIntSetting", 0) == 0 || line.rfind("SetBoolSetting", 0) == 0 ||
        line.rfind("SetFloatSetting", 0) == 0)
      lines.push_back(line);
  return lines;
}

void StageTest::SetUp() {
  // Comes first because it loads the library whose state the next call resets.
  Tables();
  qrnlTestReset();
  FeedRecorder::Reset();
}

// Keeps failures and interface lists set by one test from reaching whatever runs after it.
void StageTest::TearDown() { qrnlTestReset(); }
