// A save that fails at any single step keeps the previous file intact and leaves no
// temporary file behind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "storage/json_file.h"
#include "storage/preset_provider_directory.h"
#include "support/fake_preset_manager.h"
#include "support/faulty_storage_files.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A document whose text takes several writes of the stream's buffer.
JsonDocument LargeDocument() {
  JsonDocument document;
  document.SetObject();
  JsonValue list(rapidjson::kArrayType);
  for (int i = 0; i < 60; ++i) list.PushBack(JsonValue("a destination host name"), document.GetAllocator());
  document.AddMember("dests", list, document.GetAllocator());
  return document;
}

struct DirectoryFault {
  const char* name;
  FaultyStorageFiles::Step step;
  bool last_write;  // with Step::Write: the write of the final flush
};

TEST(SaveFaults, DirectoryKeepsTheGoodFileWhateverStepFails) {
  const DirectoryFault faults[] = {
      {"open", FaultyStorageFiles::Step::Open, false},
      {"write", FaultyStorageFiles::Step::Write, false},
      {"flush", FaultyStorageFiles::Step::Write, true},
      {"sync", FaultyStorageFiles::Step::Sync, false},
      {"close", FaultyStorageFiles::Step::Close, false},
      {"rename", FaultyStorageFiles::Step::Rename, false},
  };
  const JsonDocument document = LargeDocument();
  for (const DirectoryFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TempDir dir;
    std::ofstream(dir.path() / "state.json", std::ios::binary) << "GOOD";
    FaultyStorageFiles files;
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
    files.fail = fault.step;
    files.error = ENOSPC;
    if (fault.last_write) files.fail_write = 3;  // 2 full buffers, then the flush
    EXPECT_FALSE(SaveJSONFile(provider, document, "state.json"));
    EXPECT_EQ(provider.LastErrorCode(), ENOSPC);
    EXPECT_EQ(ReadFileText(dir.path() / "state.json"), "GOOD");
    EXPECT_FALSE(fs::exists(dir.path() / "state.json.tmp"));
    if (fault.step == FaultyStorageFiles::Step::Write) {
      EXPECT_EQ(files.writes, files.fail_write);
    }
  }
}

TEST(SaveFaults, DirectorySyncsBeforeItRenames) {
  TempDir dir;
  FaultyStorageFiles files;
  CPreset_Provider_Directory provider(files);
  ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
  ASSERT_TRUE(SaveJSONFile(provider, LargeDocument(), "state.json"));
  EXPECT_EQ(files.writes, 3);
  EXPECT_EQ(files.syncs, 1);
  EXPECT_EQ(ReadFileText(dir.path() / "state.json").substr(0, 14), "{\n    \"dests\":");
}

TEST(SaveFaults, CustomProviderSeesAWriteTheHostDropped) {
  FakePresetManager host;
  auto provider = host.MakeProvider("");
  host.files[u"state.json"] = "GOOD";
  host.files[u"state.json.tmp"] = "STALE";  // left by an earlier failure
  host.drop_writes = true;
  JsonDocument document;
  document.Parse("{\"settings\":{}}");
  EXPECT_FALSE(SaveJSONFile(*provider, document, "state.json"));
  EXPECT_EQ(provider->LastErrorCode(), EIO);
  EXPECT_EQ(host.File(u"state.json"), "GOOD");
  EXPECT_EQ(host.File(u"state.json.tmp"), "<none>");
  for (const std::string& call : host.calls) EXPECT_EQ(call.rfind("rename", 0), std::string::npos);

  host.drop_writes = false;
  host.fail_rename = true;
  EXPECT_FALSE(SaveJSONFile(*provider, document, "state.json"));
  EXPECT_EQ(host.File(u"state.json"), "GOOD");
  EXPECT_EQ(host.File(u"state.json.tmp"), "<none>");

  host.fail_rename = false;
  host.calls.clear();
  EXPECT_TRUE(SaveJSONFile(*provider, document, "state.json"));
  EXPECT_EQ(host.File(u"state.json"), "{\n    \"settings\": {}\n}");
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "exists state.json.tmp", "write state.json.tmp {\n    \"settings\": {}\n}",
                            "exists state.json.tmp", "rename state.json.tmp state.json"}));
}

}  // namespace
