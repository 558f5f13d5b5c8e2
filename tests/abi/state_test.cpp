// Where an instance keeps its state (the host's preset manager, the save path, memory)
// and the loads and saves through the descriptor.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "abi/abi_fixture.h"
#include "support/fake_preset_manager.h"
#include "support/file_text.h"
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
  // Asks `request` through a client of its own, and gives the answer.
  std::string AskOnce(PluginInstance* instance, const std::string& request) {
    PluginClient* client = d.NewClient(instance);
    std::string answer = Ask(client, request.c_str());
    d.DeleteClient(client);
    return answer;
  }
  // Changes a setting through a client, so that the next save has something to write.
  void ChangeSettings(PluginInstance* instance) { AskOnce(instance, kSet448); }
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

// A change that no save has written yet is not in the state file, so when the file goes
// bad before the save, the save writes the change, keeping the damaged file aside.
TEST_F(AbiState, AChangeNotSavedYetOutlivesAStateFileDamagedBeforeTheSave) {
  TempDir dir;
  const std::filesystem::path state = dir.path() / "state.json";
  const auto set_delay = [&](PluginInstance* instance, int delay) {
    AskOnce(instance, R"({"set":{"settings":{"recovery":{"redundancy_delay":)" +
                          std::to_string(delay) + "}}}}");
  };
  const auto delay_in_force = [&](PluginInstance* instance) {
    const std::string answer = AskOnce(instance, R"({"get":null})");
    const std::size_t at = answer.find("\"redundancy_delay\":");
    return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + 19);
  };
  PluginInstance* first = CreateAt(dir.path());
  set_delay(first, 17);
  ASSERT_EQ(d.SaveState(first), 1);
  Delete(first);

  PluginInstance* instance = CreateAt(dir.path());
  ASSERT_EQ(d.LoadState(instance), 1);
  ASSERT_EQ(delay_in_force(instance), 17);
  d.StartUpdate(instance, host.Handle());
  set_delay(instance, 32);
  const std::string damaged = "{\"settings\": {\"recovery\": ";
  std::ofstream(state, std::ios::binary | std::ios::trunc) << damaged;
  ASSERT_EQ(host.Notify(2, u"state.json"), 1);
  EXPECT_EQ(d.SaveState(instance), 1);
  EXPECT_NE(ReadFileText(state).find("\"redundancy_delay\": 32"), std::string::npos);
  EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), damaged);
  d.StopUpdate(instance);
  Delete(instance);

  PluginInstance* restarted = CreateAt(dir.path());
  EXPECT_EQ(d.LoadState(restarted), 1);
  EXPECT_EQ(delay_in_force(restarted), 32);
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

TEST_F(AbiState, StateNamesKeepOnlyTheirLastComponent) {
  // "/" and "\\" separate components and "C:" is a root on both platforms; what is left
  // must be a plain file name, else the default stays.
  const struct {
    const char* key;
    const char* value;
    const char* read;  // the state file the host is asked to read
    const char* use;   // the name the storage takes (its VERB4 line); null: none
    bool path;         // the WARN line for a path in the name
    const char* refused;  // the ERROR line; null: none
  } cases[] = {
      {"STATE_FILENAME", "mine.json", "mine.json", "mine.json", false, nullptr},
      {"STATE_FILENAME", "sub/x", "x.json", "x.json", true, nullptr},
      {"STATE_FILENAME", "../evil", "evil.json", "evil.json", true, nullptr},
      {"STATE_FILENAME", "/abs/x", "x.json", "x.json", true, nullptr},
      {"STATE_FILENAME", "sub\\x", "x.json", "x.json", true, nullptr},
      {"STATE_FILENAME", "C:x.json", "x.json", "x.json", true, nullptr},
      {"STATE_FILENAME", "sub/", "state.json", nullptr, true,
       "The state storage path names no file, reverting to default"},
      {"STATE_FILENAME", "..", "state.json", nullptr, false,
       "The state storage path names no file, reverting to default"},
      {"STATE_FILENAME", "tab\tname.json", "state.json", nullptr, false,
       "The state storage path is not a plain file name, reverting to default"},
      {"STATE_ONAIR", "sub/x", "state.json", "x.onair", true, nullptr},
      {"STATE_ONAIR", "..\\up", "state.json", "up.onair", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    const bool onair = std::string(c.key) == "STATE_ONAIR";
    CPluginParameters* set = d.NewParameters();
    std::swap(set, parameters);
    LendPresetManager("/base");
    d.SetParameter(parameters, c.key, c.value);
    log.Clear();
    PluginInstance* instance = Create();
    ASSERT_NE(instance, nullptr);
    const std::string warn = onair ? "The onair storage path has a path in it, ignored"
                                   : "The state storage path has a path in it, ignored";
    EXPECT_EQ(log.Find(warn).level, c.path ? 3 : 0);
    std::size_t errors = 0;
    for (const PluginLogLine& line : log.Lines()) errors += line.level <= 2;
    EXPECT_EQ(errors, c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(log.Find(c.refused).level, 2);
    }
    if (c.use) {
      EXPECT_TRUE(log.Contains(std::string("Using ") + c.use +
                               (onair ? " to store preset onair" : " to store preset state")));
    } else {
      EXPECT_FALSE(log.Contains("Using "));
    }
    presets.calls.clear();
    d.LoadState(instance);
    ASSERT_FALSE(presets.calls.empty());
    // "read /base" and the name, joined by the platform's separator.
    const std::string& read = presets.calls[0];
    ASSERT_GT(read.size(), std::strlen(c.read) + 10);
    EXPECT_EQ(read.substr(0, 10), "read /base");
    EXPECT_EQ(read.substr(11), c.read);
    Delete(instance);
    std::swap(set, parameters);
    d.FreeParameters(set);
  }
}

TEST_F(AbiState, ABaseDirectoryThatIsNotUtf8StillLetsTheInstanceGo) {
  LendPresetManager("presets\xFF");
  PluginInstance* instance = Create();
  ASSERT_NE(instance, nullptr);
  // From here the instance alone holds the provider, so its deletion shows when the
  // instance goes.
  d.FreeParameters(parameters);
  parameters = d.NewParameters();
  ChangeSettings(instance);  // the delete's save has something to write
  log.Clear();
  Delete(instance);
  const std::string failure =
      "[abi] DeleteInstance: unexpected exception: filesystem error: Cannot convert character "
      "sequence";
  EXPECT_EQ(log.Find("DeleteInstance: unexpected exception: ").text.rfind(failure, 0), 0u);
  EXPECT_TRUE(log.Contains("deleting CPreset_Provider_Custom"));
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
