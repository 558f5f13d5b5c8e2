// The stand-in's live instances, the switches tests set, and handle names for the
// journal.
#pragma once

#include <optional>
#include <string>

class Instance;

inline constexpr int kMaxLiveInstances = 1024;

// [any-thread] A new registered instance numbered #1, #2, ... (null when creation
// is switched to fail, or when kMaxLiveInstances instances are alive).
Instance* RegisterNewInstance();
// [any-thread] Unregisters and returns the instance, or null for an unknown handle.
Instance* UnregisterInstance(void* handle);
// [any-thread] The live instance behind a handle, or null. The plug-in never uses a
// handle after deleting it, so the pointer stays valid for the call.
Instance* FindInstance(void* handle);
// [any-thread] As FindInstance, without a lock, for the feed on the plug-in's audio
// thread: a scan of a fixed table of live instances.
Instance* FindFedInstance(void* handle);
// [any-thread] "#n" for a live instance, "null" for a null handle, "#?" otherwise.
std::string HandleName(void* handle);

bool FailureSwitch(unsigned flag);
// The line that instances log as they are deleted (qrnlTestSetPartingLog), if any.
std::optional<std::string> PartingLogLine();
// Whether tests hold every sender thread (qrnlTestPauseSenders).
bool SendersPaused();
