// The call forms of the encoder library's exports, as the plug-in calls them.
//
// All are plain C functions. A handle is the library's opaque instance pointer, null
// meaning no instance. Texts are NUL-terminated UTF-8 and stay owned by whoever
// passes them. Results the library declares as bool are one byte and are read as
// "nonzero means true". Functions that the plug-in only binds, never calls, take no
// arguments here.
//
// Threads: qrnlEncoderFeedMpx is called on the host's audio thread, once per chunk
// [audio-thread]; every other function on control threads [control-thread]. The
// library calls the log and RDS callbacks on threads of its own, between their
// registration and the deletion of the handle.
#pragma once

#include <cstdint>

extern "C" {

typedef void* QrnlHandle;

// The library's log lines: type 1..5 (VERB5, VERB3, WARN, ERROR, FATAL), 0 (ignored)
// or anything else (an unknown kind); the text may be null or end in a line feed.
typedef void (*QrnlLogCallback)(int type, const char* text, void* user);
// RDS events: a value and two library objects whose types the plug-in does not use.
typedef void (*QrnlRdsCallback)(std::uint8_t value, void* user, void* a, void* b);

typedef const char* (*QrnlGetVersionNumberStringFn)();
typedef QrnlHandle (*QrnlCreateInstanceFn)();
typedef QrnlHandle (*QrnlCreateInstanceWithSRBSFn)(int a, int b);
typedef void (*QrnlSetLoggerCallbackFn)(QrnlHandle handle, QrnlLogCallback callback, void* user);
typedef void (*QrnlHandleFn)(QrnlHandle handle);  // Initialize, Delete, ResetStream, Clear, Reload
typedef void (*QrnlFeedMpxFn)(QrnlHandle handle, const float* samples, int frames);
typedef int (*QrnlAddDestinationFn)(QrnlHandle handle, const char* host, const char* port, int ttl,
                                    const char* iface, int qos);
typedef std::uint8_t (*QrnlSetDestinationQoSEnabledFn)(QrnlHandle handle, int id, bool enabled);
typedef std::uint8_t (*QrnlRemoveDestinationFn)(QrnlHandle handle, int id);
typedef void (*QrnlSetIntSettingFn)(QrnlHandle handle, const int* key, const std::int32_t* value);
typedef void (*QrnlSetBoolSettingFn)(QrnlHandle handle, const int* key, const bool* value);
typedef void (*QrnlSetFloatSettingFn)(QrnlHandle handle, const int* key, const float* value);
typedef int (*QrnlGetNetworkInterfaceCountFn)(QrnlHandle handle);
typedef const char* (*QrnlGetNetworkInterfaceNameFn)(QrnlHandle handle, int index);
typedef float (*QrnlGetLevelFn)(QrnlHandle handle);  // peak, pilot and RDS levels
typedef void (*QrnlSetRdsCallbackFn)(QrnlHandle handle, QrnlRdsCallback callback, void* user);
typedef void (*QrnlBoundOnlyFn)();  // exports bound by name but never called

}  // extern "C"
