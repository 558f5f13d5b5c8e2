// AbiTest: a host's view of the loaded plug-in: the descriptor, the host's log function
// (recording, level 10), a parameter set and the instances a test creates, all deleted
// again at the end.
//
//   PluginInstance* i = Create(960);
//   Chunk chunk;  d.ProcessAudio(i, chunk.in, chunk.out);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/abi_host_services.h"
#include "support/plugin_module.h"

// 64-byte aligned input and output buffers of the largest chunk, silent.
struct alignas(64) Chunk {
  float in[1024 + 16] = {};
  float out[1024 + 16] = {};
};

class AbiTest : public ::testing::Test {
 protected:
  AbiTest();
  ~AbiTest() override;

  // CreateInstance3 with the fixture's services table, the name and the parameter set;
  // a created instance is deleted with the fixture.
  PluginInstance* Create(std::uint32_t frames = 256, const char* name = "abi");
  // Deletes an instance that Create made before the fixture ends.
  void Delete(PluginInstance* instance);
  // One JSON request; the answer text, or "(null)" for a null answer.
  std::string Ask(PluginClient* client, const char* request, int* changed = nullptr);
  // Delivers the asynchronous log lines queued so far (the plug-in drains its ring when
  // an instance is deleted).
  void DrainAsyncLog();

  const PluginDescriptor& d;
  PluginHostLog log;
  AbiHostServices host;  // deleted after the instances
  CPluginParameters* parameters;
  std::vector<PluginInstance*> instances;
};
