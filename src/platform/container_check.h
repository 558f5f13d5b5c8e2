// Whether the plug-in runs inside a container.
//
// Computed once when the library is loaded. Inside a container the state file's
// directory may be a mounted volume, which the JSON file loader treats with care.
#pragma once

#include <filesystem>

// [any-thread] The result of the check made when the library was loaded.
bool RunningInContainer();

// [any-thread] The check itself: true when `orchestrator_env` (the value of
// "KUBERNETES_SERVICE_HOST") is set, whatever its value, else when `root`/.dockerenv
// or `root`/run/.containerenv exists. A path whose status cannot be read counts as
// absent; nothing throws.
bool DetectContainer(const char* orchestrator_env, const std::filesystem::path& root);
