// Fuzz target: the text of a state file, read by ReadJSONDocument and loaded by a real
// processing host object over a memory provider.
//
// Besides the sanitizers it checks the storage's promise: a file that LoadState could
// not use is still there, unchanged, after a save with unchanged settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"
#include "storage/json_file.h"
#include "storage/preset_provider_memory.h"

namespace {

bool OutsideContainer() { return false; }
void NoSleep(int) {}
const JsonLoadEnvironment kEnvironment{&OutsideContainer, &NoSleep};

std::string Contents(CPreset_Provider& provider) {
  auto stream = provider.OpenRead("state.json");
  if (!stream) return "<none>";
  return std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetJsonLoadEnvironment(&kEnvironment);
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto provider = std::make_shared<CPreset_Provider_Memory>();
  *provider->OpenWrite("state.json") << text;

  JsonDocument document;
  ReadJSONDocument(*provider, document, "state.json");

  static const CPluginParameters parameters;
  CMpxProcessing processing(false, parameters, 256);
  processing.SetStorageProvider(provider);
  const bool loaded = processing.RestoreState();
  processing.StoreState();
  if (!loaded && Contents(*provider) != text) std::abort();
  return 0;
}
