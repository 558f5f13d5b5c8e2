// The host's parameter sets: created, filled and read back by the host before it
// creates an instance from them.
#include <cstdlib>

#include "plugin/callback_frame.h"
#include "plugin/plugin_callbacks.h"
#include "host/plugin_parameters.h"
#include "plugin/plugin_text.h"

extern "C" {

CPluginParameters* plugqrnl_NewParameters(void) {
  return CatchFrame("NewParameters", static_cast<CPluginParameters*>(nullptr),
                    [] { return new CPluginParameters(); });
}

void plugqrnl_FreeParameters(CPluginParameters* parameters) { delete parameters; }

void plugqrnl_SetParameter(CPluginParameters* parameters, const char* name, const char* value) {
  CatchFrame("SetParameter", NoResult{}, [&] {
    if (parameters != nullptr) parameters->SetParameter(TextArg(name), TextArg(value));
    return NoResult{};
  });
}

char* plugqrnl_GetParameter(CPluginParameters* parameters, const char* name) {
  return CatchFrame("GetParameter", static_cast<char*>(nullptr), [&]() -> char* {
    if (parameters == nullptr) return nullptr;
    return HeapText(parameters->GetParamString(TextArg(name), ""));
  });
}

void plugqrnl_FreeParameter(char* text) { std::free(text); }

}  // extern "C"
