// StateTest: a real CMpxProcessing built from host parameters that a test sets first,
// with its state file on a provider the test chooses. The JSON loader runs as outside
// a container and does not wait between its retries.
//
//   parameters.SetParameter("STATE_RO", "1");
//   Create(host.MakeProvider(""));          // or a memory or directory provider
//   EXPECT_FALSE(processing->RestoreState());
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"
#include "storage/json_file.h"
#include "storage/preset_provider.h"
#include "support/instant_json_load.h"

class StateTest : public ::testing::Test {
 protected:
  StateTest();
  ~StateTest() override;

  // Builds the instance from `parameters` and installs `provider` (none: the state
  // storage's own memory provider).
  void Create(std::shared_ptr<CPreset_Provider> provider = nullptr);
  // Sets the rtp flag of the live settings (under the settings mutex).
  void SetRtp(bool on);
  bool Rtp();
  // The state file text that the storage writes for the current settings with rtp set
  // to `on`; the live settings are left as they were.
  std::string StateTextWithRtp(bool on);

  CPluginParameters parameters;
  std::unique_ptr<CMpxProcessing> processing;

 private:
  InstantJsonLoad instant_load_;
};
