#include "plugin/instance_storage.h"

#include "plugin/plugin_instance.h"

// TODO(lead): the storage providers and RestoreState/StoreState join here.
bool PrepareInstanceStorage(PluginInstance&, const PluginWChar*) { return true; }

int LoadInstanceState(PluginInstance&) { return 1; }

int StoreInstanceState(PluginInstance&) { return 1; }
