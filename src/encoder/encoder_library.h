// The encoder library's function table: the library is loaded once per process, at
// the plug-in's process-wide initialisation, and every function the plug-in uses is
// looked up by name then. Afterwards every caller (the audio thread's chunk feed
// included) calls through the stored pointers: no lookup, lock or allocation.
//
// The table is written only while loading, before any instance exists; afterwards it
// is read without a lock. Callers use an entry only after seeing `loaded` true, or
// through an encoder instance created after that.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "encoder/encoder_api.h"
#include "platform/dynamic_library.h"

// A required or optional export that the library lacks.
class EncoderMissingFunction : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// [control-thread] The address of the export `name` in `module`; throws
// EncoderMissingFunction "Missing function in library: <name>" when there is none.
void* GetRequiredProc(DynamicLibraryHandle module, const char* name);

class CEncoderLibrary {
 public:
  // [control-thread] Loads the library and binds its functions: the 21 required ones
  // in order (the first missing one makes the library unusable: WARN "Error: ...",
  // false), then the 13 optional ones in order (the first missing one and every one
  // after it stay null: VERB "Quarnel Encoder(optional): ..."). An absolute `path` is
  // tried once; of any other path only the file name is used, in the folder of the
  // plug-in's own file. The process's working directory is never searched. Only the
  // missing-function error is caught; other errors go to the caller.
  bool Load(const std::filesystem::path& path);

  // [control-thread] Forgets the module (it stays mapped) and clears `loaded`; the
  // entries keep their values.
  void Reset() noexcept {
    module = nullptr;
    loaded = false;
  }

  DynamicLibraryHandle module = nullptr;
  bool loaded = false;

  // Required (R1..R21 in binding order) and optional (O1..O13) entries, in the
  // library's table order. Optional entries may be null: test before each call.
  QrnlGetVersionNumberStringFn qrnlEncoderGetVersionNumberString = nullptr;      // R1
  QrnlCreateInstanceFn qrnlEncoderCreateInstance = nullptr;                      // R2
  QrnlCreateInstanceWithSRBSFn qrnlEncoderCreateInstanceWithSRBS = nullptr;      // O2
  QrnlSetLoggerCallbackFn qrnlEncoderSetLoggerCallback = nullptr;                // O1
  QrnlHandleFn qrnlEncoderInitialize = nullptr;                                  // R3
  QrnlHandleFn qrnlEncoderDeleteInstance = nullptr;                              // R4
  QrnlHandleFn qrnlEncoderResetStream = nullptr;                                 // R5
  QrnlFeedMpxFn qrnlEncoderFeedMpx = nullptr;                                    // R6
  QrnlAddDestinationFn qrnlEncoderAddDestination = nullptr;                      // R7
  QrnlSetDestinationQoSEnabledFn qrnlEncoderSetDestinationQoSEnabled = nullptr;  // R8
  QrnlRemoveDestinationFn qrnlEncoderRemoveDestination = nullptr;                // R9
  QrnlHandleFn qrnlEncoderClearDestinations = nullptr;                           // R10
  QrnlSetIntSettingFn qrnlEncoderSetIntSetting = nullptr;                        // R11
  QrnlSetBoolSettingFn qrnlEncoderSetBoolSetting = nullptr;                      // R12
  QrnlSetFloatSettingFn qrnlEncoderSetFloatSetting = nullptr;                    // R13
  QrnlBoundOnlyFn qrnlEncoderSetStringSetting = nullptr;                         // R14
  QrnlBoundOnlyFn qrnlEncoderGetIntSetting = nullptr;                            // R15
  QrnlBoundOnlyFn qrnlEncoderGetBoolSetting = nullptr;                           // R16
  QrnlBoundOnlyFn qrnlEncoderGetFloatSetting = nullptr;                          // R17
  QrnlBoundOnlyFn qrnlEncoderGetStringSetting = nullptr;                         // R18
  QrnlGetNetworkInterfaceCountFn qrnlEncoderGetNetworkInterfaceCount = nullptr;  // R19
  QrnlGetNetworkInterfaceNameFn qrnlEncoderGetNetworkInterfaceName = nullptr;    // R20
  QrnlHandleFn qrnlEncoderReloadNetworkInterfaces = nullptr;                     // R21
  QrnlGetLevelFn qrnlEncoderGetResetMpxPeakLevel = nullptr;                      // O3
  QrnlGetLevelFn qrnlEncoderGetLatestPilotLevel = nullptr;                       // O4
  QrnlGetLevelFn qrnlEncoderGetLatestRdsLevel = nullptr;                         // O5
  QrnlBoundOnlyFn qrnlEncoderTiltSamples = nullptr;                              // O6
  QrnlBoundOnlyFn qrnlEncoderSendAncillaryData = nullptr;                        // O7
  QrnlBoundOnlyFn qrnlEncoderSetPacketCallback = nullptr;                        // O8
  QrnlSetRdsCallbackFn qrnlEncoderSetRdsCallback = nullptr;                      // O9
  QrnlBoundOnlyFn qrnlEncoderTSWrapperCreate = nullptr;                          // O10
  QrnlBoundOnlyFn qrnlEncoderTSWrapperAddPacket = nullptr;                       // O11
  QrnlBoundOnlyFn qrnlEncoderTSWrapperGetRaw = nullptr;                          // O12
  QrnlBoundOnlyFn qrnlEncoderTSWrapperDelete = nullptr;                          // O13

 private:
  void BindRequired();
  void BindOptional();
};

// The process's one table: statically initialised, never destroyed.
extern constinit CEncoderLibrary g_encoder_library;

// [any-thread] The library's file name on this platform: "QuarnelEncoder.dll" on
// Windows, "libQuarnelEncoder.so" on Linux. Static text.
const char* EncoderLibraryFileName();

// [control-thread] The process-wide initialisation's library step, run once under the
// caller's mutex: loads g_encoder_library from EncoderLibraryFileName() beside the
// plug-in unless it is loaded, logs INFO "Loaded Quarnel Encoder library <version>" or
// WARN "Failed to load Quarnel Encoder library '<file>'", and makes sure the CPU
// level is detected. Returns true whenever it returns: without a library the plug-in
// runs and reports it missing.
bool LoadEncoderLibrary();

// [control-thread] The same for any table and file name (tests load variants).
bool LoadEncoderLibrary(CEncoderLibrary& library, const char* file_name);
