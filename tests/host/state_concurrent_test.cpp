// Saves, file events and JSON "set" on three threads at once: the storage's own saves
// never revert a newer change, and the last settings reach the file.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/json_client_state.h"
#include "state_fixture.h"
#include "storage/preset_provider_directory.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

class StateStorageConcurrent : public StateTest {};

TEST_F(StateStorageConcurrent, SavesEventsAndSetTogether) {
  constexpr int kRounds = 200;
  TempDir dir;
  auto provider = std::make_shared<CPreset_Provider_Directory>();
  ASSERT_TRUE(OpenStateDirectory(*provider, dir.path()));
  Create(provider);
  processing->RestoreState();

  // Keeps the saver and event threads looping until the client has sent its last request, so saves
  // and file events overlap the changes.
  std::atomic<bool> setting{true};
  std::thread saver([&] {
    while (setting.load()) processing->StoreState();
  });
  std::thread events([&] {
    while (setting.load()) processing->OnStorageFileEvent(2, "state.json");
  });
  std::thread client([&] {
    CJsonClientState state;
    for (int i = 1; i <= kRounds; ++i) {
      bool changed = false;
      // The delay runs through 1 to 200 and differs from one request to the next: i = 1 gives 2, i
      // = 199 gives 200, and the last, i = 200, gives 1.
      const std::string request =
          R"({"set":{"settings":{"recovery":{"redundancy_delay":)" + std::to_string(i % 200 + 1) + "}}}}";
      processing->ProcessJson(request, state.last_sent, state.full_dump, changed);
    }
    setting.store(false);
  });
  // The client is joined first because it alone clears the flag that ends the other two loops.
  client.join();
  saver.join();
  events.join();

  // The loops may have ended before the last change was saved, so one more save runs with no other
  // thread left.
  ASSERT_TRUE(processing->StoreState());
  const std::string text = ReadFileText(dir.path() / "state.json");
  EXPECT_NE(text.find("\"redundancy_delay\": " + std::to_string(kRounds % 200 + 1)), std::string::npos)
      << text;
  std::lock_guard<std::mutex> lock(processing->SettingsMutex());
  EXPECT_EQ(processing->Vars().settings.recovery.redundancy_delay, kRounds % 200 + 1);
}

}  // namespace
