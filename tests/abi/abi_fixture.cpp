/*
 * Brings the plug-in up for one test and takes it down again, with `instances` recording what the
 * destructor still has to delete. Create adds to that list and Delete removes from it, while
 * instances made directly through `d` stay the test's own job.
 */
#include "abi/abi_fixture.h"

#include <algorithm>

AbiTest::AbiTest() : d(PluginModule::Get().Descriptor()) {
  d.StaticInit();
  parameters = d.NewParameters();
  log.Clear();  // the library's first initialisation reports the encoder library
}

AbiTest::~AbiTest() {
  for (PluginInstance* instance : instances) d.DeleteInstance(instance);
  d.FreeParameters(parameters);
  d.StaticExit();
}

PluginInstance* AbiTest::Create(std::uint32_t frames, const char* name) {
  PluginInstance* instance = d.CreateInstance3(host.Table(), "t1", name, "t2", "t3", nullptr, parameters, frames);
  if (instance != nullptr) instances.push_back(instance);
  return instance;
}

void AbiTest::Delete(PluginInstance* instance) {
  // Taken off the list first, so that the destructor does not delete it a second time.
  instances.erase(std::remove(instances.begin(), instances.end(), instance), instances.end());
  d.DeleteInstance(instance);
}

std::string AbiTest::Ask(PluginClient* client, const char* request, int* changed) {
  char* answer = d.ProcessJson(client, request, changed);
  if (answer == nullptr) return "(null)";
  // Copied before the plug-in's buffer is given back.
  std::string text(answer);
  d.FreeJsonAnswer(answer);
  return text;
}

void AbiTest::DrainAsyncLog() {
  PluginInstance* carrier = d.CreateInstance3(host.Table(), "", "drain", "", "", nullptr, parameters, 256);
  d.DeleteInstance(carrier);
}
