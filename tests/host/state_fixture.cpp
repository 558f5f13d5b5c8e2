/*
 * Builds the CMpxProcessing that the state tests work on and reaches its live settings under the
 * settings mutex.
 */
#include "state_fixture.h"

#include "encoder_standin/standin_test_api.h"
#include "support/standin_library.h"

StateTest::StateTest() {
  LoadedStandinLibrary();
  qrnlTestReset();
}

StateTest::~StateTest() {
  // Members are destroyed in reverse order, so without this instant_load_ would go before the
  // instance.
  processing.reset();
}

void StateTest::Create(std::shared_ptr<CPreset_Provider> provider) {
  processing = std::make_unique<CMpxProcessing>(false, parameters, 256);
  if (provider) processing->SetStorageProvider(provider);
}

void StateTest::SetRtp(bool on) {
  std::lock_guard<std::mutex> lock(processing->SettingsMutex());
  processing->Vars().settings.quality.rtp = on;
}

bool StateTest::Rtp() {
  std::lock_guard<std::mutex> lock(processing->SettingsMutex());
  return processing->Vars().settings.quality.rtp;
}

std::string StateTest::StateTextWithRtp(bool on) {
  // The text is made from the live settings, so rtp is switched briefly and then put back.
  const bool before = Rtp();
  SetRtp(on);
  std::string text = processing->StateStorage().GetSettingsJSONText();
  SetRtp(before);
  return text;
}
