// Fuzz target: the JSON command protocol of a real processing host object.
//
// Each input is a conversation: its lines are successive requests, alternately of two
// clients, to a fresh CMpxProcessing (so every input runs alone). Each request ends at
// its first NUL, as the C callback builds it. The encoder library is not loaded, so no
// input reaches the network.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/json_client_state.h"
#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CPluginParameters parameters;
  CMpxProcessing processing(false, parameters, 256);
  CJsonClientState clients[2];
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int turn = 0; !input.empty(); ++turn) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    line = line.substr(0, line.find('\0'));
    CJsonClientState& client = clients[turn % 2];
    bool changed = false;
    processing.ProcessJson(line, client.last_sent, client.full_dump, changed);
  }
  return 0;
}
