// Where an instance keeps its state (the host's preset manager, the save path, memory)
// and the loads and saves through the descriptor.
#include <filesystem>
#include <fstream>
#include <string>

#include "abi/abi_fixture.h"
#include "support/fake_preset_manager.h"
#include "support/temp_dir.h"

namespace {

std::basic_string<PluginWChar> Wide(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return path.u16string();
#endif
}

constexpr const char* kSet448 = R"({"set":{"settings":{"quality":{"bitrate":"448"}}}})";

class AbiState : public AbiTest {
 protected:
  PluginInstance* CreateAt(const std::filesystem::path& save_path) {
    const std::basic_string<PluginWChar> wide = Wide(save_path);
    PluginInstance* instance =
        d.CreateInstance3(host.Table(), "", "abi", "", "", wide.c_str(), parameters, 256);
    if (instance) instances.push_back(instance);
    return instance;
  }
  void LendPresetManager(const char* base, int forced_read_only = 0) {
    presets.Lend([&](auto read, auto free_text, auto write, auto exists, auto list, auto free_list,
                     auto remove, auto rename, void* user) {
      d.SetPresetManager(parameters, base, read, free_text, write, exists, list, free_list, remove,
                         rename, forced_read_only, user);
    });
  }
  // Changes a setting through a client, so that the next save has something to write.
  void ChangeSettings(PluginInstance* instance) {
    PluginClient* client = d.NewClient(instance);
    Ask(client, kSet448);
    d.DeleteClient(client);
  }
  std::size_t PresetCalls(const std::string& verb) const {
    std::size_t n = 0;
    for (const std::string& call : presets.calls) n += call.rfind(verb + " ", 0) == 0;
    return n;
  }

  FakePresetManager presets;
};

TEST_F(AbiState, WithoutAnyStorageTheStateLivesInMemory) {
  PluginInstance* instance = Create();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(log.Find("No storage path, will work on volatile memory").level, 3);
  EXPECT_EQ(d.LoadState(instance), 0);
  ChangeSettings(instance);
  EXPECT_EQ(d.SaveState(instance), 1);
  EXPECT_EQ(d.LoadState(instance), 1);
}

TEST_F(AbiState, TheSavePathHoldsTheStateFile) {
  TempDir dir;
  PluginInstance* instance = CreateAt(dir.path());
  ASSERT_NE(instance, nullptr);
  EXPECT_FALSE(log.Contains("volatile memory"));
  ChangeSettings(instance);
  EXPECT_EQ(d.SaveState(instance), 1);
  std::ifstream file(dir.path() / "state.json");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("448"), std::string::npos);

  // A new instance on the same path reads it back.
  PluginInstance* again = CreateAt(dir.path());
  EXPECT_EQ(d.LoadState(again), 1);
  PluginClient* client = d.NewClient(again);
  EXPECT_NE(Ask(client, R"({"get":null})").find("448"), std::string::npos);
  d.DeleteClient(client);
}

TEST_F(AbiState, AnUnusableSavePathRefusesTheInstance) {
  TempDir dir;
  EXPECT_EQ(CreateAt(dir.path() / "missing"), nullptr);
  EXPECT_EQ(log.Find("Error accessing the save path directory, aborting").level, 1);
}

TEST_F(AbiState, ThePresetManagerWinsOverTheSavePath) {
  TempDir dir;
  LendPresetManager("/base");
  PluginInstance* instance = CreateAt(dir.path() / "missing");  // never opened
  ASSERT_NE(instance, nullptr);
  EXPECT_FALSE(log.Contains("State directory"));
  EXPECT_EQ(d.LoadState(instance), 0);  // nothing stored: the defaults are written
  ASSERT_GE(presets.calls.size(), 1u);
  EXPECT_EQ(presets.calls[0].rfind("read ", 0), 0u);
  EXPECT_NE(presets.calls[0].find("state.json"), std::string::npos);
  EXPECT_EQ(PresetCalls("write"), 1u);
  EXPECT_EQ(PresetCalls("rename"), 1u);
  presets.calls.clear();
  EXPECT_EQ(d.SaveState(instance), 1);  // unchanged: nothing written
  EXPECT_TRUE(presets.calls.empty());
}

TEST_F(AbiState, ReadOnlyStorageWritesNothing) {
  const struct {
    int forced;
    const char* storage_ro;  // null: not set
  } cases[] = {{1, nullptr}, {0, "1"}, {1, "0"}};
  for (const auto& c : cases) {
    CPluginParameters* set = d.NewParameters();
    std::swap(set, parameters);
    if (c.storage_ro) d.SetParameter(parameters, "STORAGE_RO", c.storage_ro);
    LendPresetManager("/base", c.forced);
    PluginInstance* instance = Create();
    ChangeSettings(instance);
    presets.calls.clear();
    EXPECT_EQ(d.SaveState(instance), 1);
    EXPECT_EQ(PresetCalls("write"), 0u) << c.forced;
    Delete(instance);
    EXPECT_EQ(PresetCalls("write"), 0u) << c.forced;
    std::swap(set, parameters);
    d.FreeParameters(set);
  }
}

TEST_F(AbiState, StateNamesMustBePlainFileNames) {
  const struct {
    const char* name;
    const char* read;  // what the host is asked to read
  } cases[] = {{"mine.json", "mine.json"},        {"../up.json", "state.json"},
               {"dir/x.json", "state.json"},      {"dir\\x.json", "state.json"},
               {"C:x.json", "state.json"},        {"..", "state.json"},
               {"tab\tname.json", "state.json"}};
  LendPresetManager("/base");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    d.SetParameter(parameters, "STATE_FILENAME", c.name);
    PluginInstance* instance = Create();
    ASSERT_NE(instance, nullptr);
    presets.calls.clear();
    d.LoadState(instance);
    ASSERT_FALSE(presets.calls.empty());
    EXPECT_EQ(presets.calls[0].substr(presets.calls[0].size() - std::string(c.read).size()), c.read);
    EXPECT_EQ(log.Contains("STATE_FILENAME must be a plain file name, keeping the default"),
              std::string(c.read) == "state.json");
    Delete(instance);
  }
}

TEST_F(AbiState, ANullBaseDirectoryKeepsTheEarlierProvider) {
  LendPresetManager("/base");
  LendPresetManager(nullptr);
  EXPECT_EQ(log.Count("SetPresetManager: unexpected exception: "), 1u);
  PluginInstance* instance = Create();
  d.LoadState(instance);
  EXPECT_FALSE(presets.calls.empty());  // still the host's preset manager
  EXPECT_FALSE(log.Contains("volatile memory"));
}

}  // namespace
