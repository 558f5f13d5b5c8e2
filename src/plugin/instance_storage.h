// Where an instance keeps its state file, and the loads and saves of it.
#pragma once

#include "plugqrnl/plugqrnl_abi.h"


// [control-thread] Chooses the instance's storage (the preset manager of its parameter
// set, else the save path's state directory, else memory, each with its line), applies
// "STORAGE_RO" to it and hands it to the processing object. Returns false, after the
// FATAL line, when the save path's directory cannot be used.
bool PrepareInstanceStorage(PluginInstance& instance, const PluginWChar* save_path);

// [control-thread] Loads the state file into the settings: 1 read (or nothing to read
// from), 0 nothing usable stored.
int LoadInstanceState(PluginInstance& instance);

// [control-thread] Writes the settings to the state file when they changed and the
// storage is writable: 1 done or nothing to do, 0 failed.
int StoreInstanceState(PluginInstance& instance);
