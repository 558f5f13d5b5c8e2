// The descriptor's callbacks, in slot order. The host reaches them only through the
// descriptor (plugqrnl_abi.h says when each is called, on which thread and who owns
// what passes); they are declared here for the descriptor and the plug-in's own tests.
#pragma once

#include <cstdint>

#include "plugqrnl/plugqrnl_abi.h"

// Forms the C-linkage boundary through which the host drives the plug-in, with opaque pointers as
// handles. A parameter set is created and filled first, then given to an instance creation call;
// the instance can then be connected to the host's services and have clients made on it. Texts and
// arrays handed out as heap blocks go back through their matching Free callback, since the host
// can't know which allocator made them.
class CPluginParameters;
struct PluginInstance;
struct PluginClient;

extern "C" {
int plugqrnl_StaticInit(void);
void plugqrnl_StaticExit(void);
int plugqrnl_CheckCompatibility(const PluginHostInfo* info);
void plugqrnl_SetLoggerCallback(HostLogCallback callback);
void plugqrnl_SetLogLevel(int level);
CPluginParameters* plugqrnl_NewParameters(void);
// An instance holds its own copy of the set, so freeing the set leaves existing instances intact.
void plugqrnl_FreeParameters(CPluginParameters* parameters);
// A null set is ignored; with a real set, a null name or value throws inside the frame before the
// set is touched.
void plugqrnl_SetParameter(CPluginParameters* parameters, const char* name, const char* value);
// Null for a null set; otherwise a malloc copy, which FreeParameter passes to free.
char* plugqrnl_GetParameter(CPluginParameters* parameters, const char* name);
void plugqrnl_FreeParameter(char* text);
PluginInstance* plugqrnl_CreateInstance(const HostServicesTable* host, const char* text1,
                                        const char* name, const char* text2, const char* text3,
                                        const PluginWChar* save_path, CPluginParameters* parameters);
int plugqrnl_TerminateInstance(PluginInstance* instance);
void plugqrnl_DeleteInstance(PluginInstance* instance);
// A null value clears the entry `name` instead of setting it.
void plugqrnl_SetMetadata(PluginInstance* instance, const char* name, const char* value);
char** plugqrnl_GetMetadataInfos(PluginInstance* instance);
void plugqrnl_FreeMetadataInfos(PluginInstance* instance, char** infos);
// Connecting again releases the earlier connection first; an instance without a host services
// table only logs an error.
void plugqrnl_StartUpdate(PluginInstance* instance, void* host_handle);
// On a connected instance this detaches processing, drops the log timer and flushes the log queue,
// but keeps the services object; TerminateUpdate lets go of that too.
void plugqrnl_StopUpdate(PluginInstance* instance);
int plugqrnl_GetInfoFlag(void);
void plugqrnl_ProcessAudio(PluginInstance* instance, const float* input, float* output);
int plugqrnl_GetEstimatedDelay(PluginInstance* instance);
PluginClient* plugqrnl_NewClient(PluginInstance* instance);
void plugqrnl_DeleteClient(PluginClient* client);
char* plugqrnl_ProcessJson(PluginClient* client, const char* request, int* changed);
void plugqrnl_FreeJsonAnswer(char* answer);
int plugqrnl_LoadState(PluginInstance* instance);
int plugqrnl_SaveState(PluginInstance* instance);
const char* plugqrnl_MyGetProcessXML(void);
PluginInstance* plugqrnl_CreateInstance3(const HostServicesTable* host, const char* text1,
                                         const char* name, const char* text2, const char* text3,
                                         const PluginWChar* save_path, CPluginParameters* parameters,
                                         std::uint32_t frames);
const int* plugqrnl_GetPossibleProcessChunkFrames(void);
int plugqrnl_GetProcessChunkFrames(PluginInstance* instance);
// Changes the provider of this set only: an instance copies it at creation, so a later call
// doesn't reach that instance.
void plugqrnl_SetPresetManager(CPluginParameters* parameters, const char* base_directory,
                               PresetManagerRead read, PresetManagerFreeText free_text,
                               PresetManagerWrite write, PresetManagerExists exists,
                               PresetManagerList list, PresetManagerFreeList free_list,
                               PresetManagerRemove remove, PresetManagerRename rename,
                               int forced_read_only, void* user);
// Reading stops at the first null name. The records a=1, b=2, a=3 are applied as a=1 and b=2, in
// one call.
void plugqrnl_SetMetadataMulti(PluginInstance* instance, const PluginMetadataPair* pairs);
int plugqrnl_IsOperating(PluginInstance* instance);
void plugqrnl_TerminateUpdate(PluginInstance* instance);
void plugqrnl_SetupInstanceHook3(PluginInstance* instance);
void plugqrnl_SetupInstanceHook1(PluginInstance* instance);
void plugqrnl_SetupInstanceHook2(PluginInstance* instance);
PluginAuxOutputInfo** plugqrnl_GetAuxOutputInfos(PluginInstance* instance);
void plugqrnl_FreeAuxOutputInfos(PluginInstance* instance, PluginAuxOutputInfo** infos);
int plugqrnl_ActivateAuxiliaryAudioID(PluginInstance* instance, const char* id, int on);
int plugqrnl_IsActivatedAuxiliaryAudioID(PluginInstance* instance, const char* id);
int plugqrnl_GetEstimatedDelayAuxiliaryAudioID(PluginInstance* instance, const char* id);
const char* plugqrnl_GetVarsXMLInst(PluginInstance* instance);
int plugqrnl_ExtraInstanceHook(PluginInstance* instance);
}
