// The process description and the callbacks that do no work of their own.
#include "plugin/callback_frame.h"
#include "plugin/plugin_callbacks.h"
#include "settings/vars_xml.h"

extern "C" {

// The instance supplies only the log context: the text comes from the same call as in
// plugqrnl_MyGetProcessXML, but a null instance gets null here.
const char* plugqrnl_GetVarsXMLInst(PluginInstance* instance) {
  return InstanceFrame("GetVarsXMLInst", instance, static_cast<const char*>(nullptr), kNullSilent,
                       [](PluginInstance&) { return GetVarsXML(); });
}

const char* plugqrnl_MyGetProcessXML(void) { return GetVarsXML(); }

int plugqrnl_GetInfoFlag(void) { return 1; }

// With an empty body, only the log context is switched and restored.
void plugqrnl_SetupInstanceHook1(PluginInstance* instance) {
  ContextOnly(instance, [] {});
}

void plugqrnl_SetupInstanceHook2(PluginInstance* instance) {
  ContextOnly(instance, [] {});
}

void plugqrnl_SetupInstanceHook3(PluginInstance* instance) {
  ContextOnly(instance, [] {});
}

// Returns 0 with or without an instance, as ContextOnly runs the body either way.
int plugqrnl_ExtraInstanceHook(PluginInstance* instance) {
  return ContextOnly(instance, [] { return 0; });
}

}  // extern "C"
