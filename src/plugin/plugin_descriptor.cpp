// The descriptor the host reads and the nine exports that lead to it. Both are
// constant data: the exports may be called at any time, from any thread, before any
// initialisation.
#include "plugin/library_globals.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/product.h"

namespace {

constexpr PluginDescriptor kDescriptor = {
    sizeof(PluginDescriptor),
    9,     // header byte, read by the host only
    0x20,  // insert position
    13,    // flags: bits 0, 2 and 3
    kProductName,
    {1, 0, 0, 1, 0, 0, 0, 0},  // file version 1.0.0.1
    kProductVersion,
    256,     // the frame count CreateInstance passes on
    1,       // channels
    1,       // audio inputs
    0,       // audio outputs
    192000,  // samples per second
    0,
    plugqrnl_StaticInit,
    plugqrnl_StaticExit,
    plugqrnl_CheckCompatibility,
    plugqrnl_SetLoggerCallback,
    plugqrnl_SetLogLevel,
    plugqrnl_NewParameters,
    plugqrnl_FreeParameters,
    plugqrnl_SetParameter,
    plugqrnl_GetParameter,
    plugqrnl_FreeParameter,
    plugqrnl_CreateInstance,
    plugqrnl_TerminateInstance,
    plugqrnl_DeleteInstance,
    plugqrnl_SetMetadata,
    plugqrnl_GetMetadataInfos,
    plugqrnl_FreeMetadataInfos,
    plugqrnl_StartUpdate,
    plugqrnl_StopUpdate,
    plugqrnl_GetInfoFlag,
    plugqrnl_ProcessAudio,
    plugqrnl_GetEstimatedDelay,
    plugqrnl_NewClient,
    plugqrnl_DeleteClient,
    plugqrnl_ProcessJson,
    plugqrnl_FreeJsonAnswer,
    plugqrnl_LoadState,
    plugqrnl_SaveState,
    plugqrnl_MyGetProcessXML,
    nullptr,  // reserved
    plugqrnl_CreateInstance3,
    plugqrnl_GetPossibleProcessChunkFrames,
    plugqrnl_GetProcessChunkFrames,
    plugqrnl_SetPresetManager,
    plugqrnl_SetMetadataMulti,
    plugqrnl_IsOperating,
    plugqrnl_TerminateUpdate,
    plugqrnl_SetupInstanceHook3,
    plugqrnl_SetupInstanceHook1,
    plugqrnl_SetupInstanceHook2,
    plugqrnl_GetAuxOutputInfos,
    plugqrnl_FreeAuxOutputInfos,
    plugqrnl_ActivateAuxiliaryAudioID,
    plugqrnl_IsActivatedAuxiliaryAudioID,
    plugqrnl_GetEstimatedDelayAuxiliaryAudioID,
    plugqrnl_GetVarsXMLInst,
    nullptr,  // reserved
    plugqrnl_ExtraInstanceHook,
};

}  // namespace

extern "C" {

// Besides the descriptor, one atomic store: a host that loads the library again must
// come here first, so what it handed in before its last StaticExit and no module check
// can place (a log function in memory a runtime made) is not used again.
const PluginDescriptor* VORTAN_Plugin_Init(void) {
  NoteDescriptorRequested();
  return &kDescriptor;
}
const char* VORTAN_Plugin_GetVersion(void) { return kDescriptor.version; }
const char* VORTAN_Plugin_GetName(void) { return kDescriptor.name; }
uint32_t VORTAN_Plugin_GetAudioInputCount(void) { return kDescriptor.audio_input_count; }
uint32_t VORTAN_Plugin_GetAudioOutputCount(void) { return kDescriptor.audio_output_count; }
uint32_t VORTAN_Plugin_GetChannelCount(void) { return kDescriptor.channel_count; }
uint32_t VORTAN_Plugin_GetFlags(void) { return kDescriptor.flags; }
uint32_t VORTAN_Plugin_GetInsertPosition(void) { return kDescriptor.insert_position; }
uint32_t VORTAN_Plugin_GetSampleRate(void) { return kDescriptor.sample_rate; }

}  // extern "C"
