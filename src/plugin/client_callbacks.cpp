// JSON clients: each remembers what it was last told, so "change" answers with only
// what changed since.
#include <cstdlib>
#include <string>

#include "plugin/callback_frame.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/plugin_text.h"

extern "C" {

// The host ends the client with plugqrnl_DeleteClient, and must do so while the instance still
// exists: the frame reads the instance's log header even for that call.
PluginClient* plugqrnl_NewClient(PluginInstance* instance) {
  return InstanceFrame("NewClient", instance, static_cast<PluginClient*>(nullptr), kNullMessage,
                       [](PluginInstance& self) { return new PluginClient(self); });
}

void plugqrnl_DeleteClient(PluginClient* client) {
  InstanceFrame(
      "DeleteClient", client, NoResult{}, kNullMessage,
      [](PluginClient& self) {
        // The frame does not touch the client after the body; its guard was built from the
        // instance's header.
        delete &self;
        return NoResult{};
      },
      " without client");
}

char* plugqrnl_ProcessJson(PluginClient* client, const char* request, int* changed) {
  return InstanceFrame(
      "ProcessJson", client, static_cast<char*>(nullptr), kNullMessage,
      [&](PluginClient& self) {
        const std::string text = TextArg(request);
        bool settings_changed = false;
        // The last sent state lives in the client, so two clients of one instance each get their
        // own changes.
        const std::string answer = self.instance.processing.ProcessJson(
            text, self.state.last_sent, self.state.full_dump, settings_changed);
        // Left unwritten when the client is null or the processing throws.
        if (changed != nullptr) *changed = settings_changed ? 1 : 0;
        return HeapText(answer);
      },
      " without client");
}

void plugqrnl_FreeJsonAnswer(char* answer) { std::free(answer); }

}  // extern "C"
