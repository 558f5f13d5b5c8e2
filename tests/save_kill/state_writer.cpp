/*
 * Produces the documents that the kill loop saves and judges what is left on disk. RunWriter is
 * the body of a writer process: it saves a fresh document each time round and puts down its ready
 * mark after the first attempt. HoldsAWholeState runs in the test process and reads the file back
 * through a provider of its own, so the two sides share only the folder.
 */
#include "save_kill/state_writer.h"

#include <chrono>
#include <fstream>

#include "storage/json_file.h"
#include "storage/preset_provider_directory.h"

namespace savekill {
namespace {

// About 300 KB of text: a few hundred writes of the provider's buffer.
constexpr int kDestinations = 4000;
// The test saves its own documents under the same name, spelled out there.
constexpr const char* kStateName = "state.json";

}  // namespace

JsonDocument WriterDocument(int writer, std::int64_t serial) {
  JsonDocument document;
  document.SetObject();
  auto& allocator = document.GetAllocator();
  document.AddMember("writer", writer, allocator);
  document.AddMember("serial", serial, allocator);
  JsonValue dests(rapidjson::kArrayType);
  for (int i = 0; i < kDestinations; ++i)
    dests.PushBack(JsonValue("a destination host name, long enough to fill the file"), allocator);
  // AddMember moves the array into the document and leaves `dests` null, so it has to be filled
  // before this.
  document.AddMember("dests", dests, allocator);
  return document;
}

std::filesystem::path ReadyMark(const std::filesystem::path& folder, int writer) {
  return folder / ("ready-" + std::to_string(writer));
}

// Exit code 3 means the folder could not be opened, 4 that two minutes passed without a kill.
int RunWriter(const std::filesystem::path& folder, int writer) {
  CPreset_Provider_Directory provider;
  if (!OpenStateDirectory(provider, folder)) return 3;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (std::int64_t serial = 1; std::chrono::steady_clock::now() < end; ++serial) {
    SaveJSONFile(provider, WriterDocument(writer, serial), kStateName);
    if (serial == 1) std::ofstream(ReadyMark(folder, writer)) << "ready";
  }
  return 4;
}

bool HoldsAWholeState(const std::filesystem::path& folder, std::string& why) {
  CPreset_Provider_Directory provider;
  if (!OpenStateDirectory(provider, folder)) {
    why = "the folder is gone";
    return false;
  }
  JsonDocument document;
  if (!ReadJSONDocument(provider, document, kStateName)) {
    why = "state.json cannot be read: " + provider.ErrorText();
    return false;
  }
  const auto writer = document.FindMember("writer");
  const auto dests = document.FindMember("dests");
  // Writer 0 is the test's own document, 1 and 2 the processes. The serial need only be present,
  // since its value depends on when the kill came.
  if (writer == document.MemberEnd() || !writer->value.IsInt() || writer->value.GetInt() < 0 ||
      writer->value.GetInt() > 2 || !document.HasMember("serial") || dests == document.MemberEnd() ||
      !dests->value.IsArray() || dests->value.Size() != kDestinations) {
    why = "state.json is JSON, but no writer's document";
    return false;
  }
  return true;
}

}  // namespace savekill
