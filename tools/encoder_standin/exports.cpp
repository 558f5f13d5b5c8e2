// The encoder library's exports. Every call is journaled (except the per-chunk feed,
// which only counts) and then handed to the instance behind the handle.
//
// Built several times: the variants leave one optional export out, so that a loader
// can be tested against a library that lacks it.
#include <cstdio>
#include <type_traits>

#include "call_gate.h"
#include "encoder/encoder_api.h"
#include "instance.h"
#include "journal.h"
#include "registry.h"
#include "standin_test_api.h"

// The library's calls are exported the same way as the test-only ones.
#define QRNL_EXPORT QRNL_STANDIN_API

// The exports must keep the call forms the plug-in uses.
#define QRNL_CHECK_FORM(name, form) \
  static_assert(std::is_same_v<decltype(&name), form>, #name " has the wrong call form")

namespace {

// Returned to callers as a pointer, which stays valid because the text is static.
constexpr const char* kVersion = "1.0.0-standin";

// Nine significant digits tell any two different floats apart: 0.1f is written as 0.100000001. The
// longest result fits easily in the 32 bytes.
std::string Float(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Builds the journal form of a call on a handle. `rest` must bring its own leading comma, so ",
// set" gives the instance's name, a comma and "set" between the parentheses.
std::string Call(const char* name, void* handle, const std::string& rest = {}) {
  return std::string(name) + "(" + HandleName(handle) + rest + ")";
}

void JournalOnly(const char* name) { JournalAppend(std::string(name) + "()"); }

// `how` is the complete call text with its parentheses; a creation that gave no instance is
// journaled as "-> null".
void CreatedLog(Instance* instance, const char* how) {
  JournalAppend(std::string(how) + " -> " + (instance ? instance->Name() : std::string("null")));
}

}  // namespace

QRNL_EXPORT const char* qrnlEncoderGetVersionNumberString() {
  // The switch makes the call return null, and the journal line is built from the same pointer, so
  // it shows what the caller got.
  const char* version = FailureSwitch(QRNL_TEST_NULL_VERSION) ? nullptr : kVersion;
  JournalAppend("GetVersionNumberString() -> " + JournalQuote(version));
  return version;
}

QRNL_EXPORT void* qrnlEncoderCreateInstance() {
  // Waits before anything is registered or journaled, so while a create is held the journal has no
  // line for it and no new instance exists.
  WaitWhileHeld(QRNL_TEST_HOLD_CREATE);
  Instance* instance = RegisterNewInstance();
  CreatedLog(instance, "CreateInstance()");
  return instance;
}

// The two numbers go only into the journal; the instance is registered just as in
// qrnlEncoderCreateInstance, and both calls answer to the same hold switch.
QRNL_EXPORT void* qrnlEncoderCreateInstanceWithSRBS(int a, int b) {
  WaitWhileHeld(QRNL_TEST_HOLD_CREATE);
  Instance* instance = RegisterNewInstance();
  // The temporary string behind c_str() lives until CreatedLog returns, which is long enough
  // because its text is copied into a new string there.
  CreatedLog(
      instance,
      ("CreateInstanceWithSRBS(" + std::to_string(a) + ", " + std::to_string(b) + ")").c_str());
  return instance;
}

#if !defined(STANDIN_WITHOUT_LOGGER)
QRNL_EXPORT void qrnlEncoderSetLoggerCallback(void* handle, QrnlLogCallback callback, void* user) {
  // Journaled before the lookup, so a call with a handle that finds no instance still leaves its
  // line. A null callback is journaled as "null" and handed on like any other.
  JournalAppend(Call("SetLoggerCallback", handle, callback ? ", set" : ", null"));
  if (Instance* instance = FindInstance(handle)) instance->SetLogger(callback, user);
}
// Stays inside the condition, since the variant without this export has no such name to check.
QRNL_CHECK_FORM(qrnlEncoderSetLoggerCallback, QrnlSetLoggerCallbackFn);
#endif

QRNL_EXPORT void qrnlEncoderInitialize(void* handle) {
  JournalAppend(Call("Initialize", handle));
  // Initialising changes nothing here except that it queues one log line of level 1.
  if (Instance* instance = FindInstance(handle)) instance->QueueLog(1, "Encoder initialized\n");
}

QRNL_EXPORT void qrnlEncoderDeleteInstance(void* handle) {
  // The handle's name is taken for the journal while the instance still exists; after the delete
  // there would be nothing left to name.
  JournalAppend(Call("DeleteInstance", handle));
  // Unregistering comes first, so the registry has let go of the instance before it is destroyed.
  // Deleting a null result does nothing.
  delete UnregisterInstance(handle);
}

QRNL_EXPORT void qrnlEncoderResetStream(void* handle) {
  JournalAppend(Call("ResetStream", handle));
  if (Instance* instance = FindInstance(handle)) instance->ResetStream();
}

// Runs on the audio thread, where a journal line would allocate strings for every chunk. It also
// has a lookup of its own, FindFedInstance, unlike the other exports.
QRNL_EXPORT void qrnlEncoderFeedMpx(void* handle, const float* samples, int frames) {
  if (Instance* instance = FindFedInstance(handle)) instance->Feed(samples, frames);
}

QRNL_EXPORT int qrnlEncoderAddDestination(void* handle, const char* host, const char* port, int ttl,
                                          const char* iface, int qos) {
  // The wait comes before the lookup, so the instance is looked up only once the call goes on, not
  // before a hold that may last a minute.
  WaitWhileHeld(QRNL_TEST_HOLD_ADD);
  Instance* instance = FindInstance(handle);
  // Stays -1 when the handle finds no instance or the refuse switch is on; in both cases no
  // destination is added.
  int id = -1;
  if (instance && !FailureSwitch(QRNL_TEST_REFUSE_ADD))
    id = instance->AddDestination(host, port, ttl, iface, qos != 0);
  // Written after the attempt because the line ends with the resulting id. `qos` is journaled as
  // the number received, though the instance gets only true or false: 2 shows as 2 and acts as
  // true.
  JournalAppend(Call("AddDestination", handle,
                     ", " + JournalQuote(host) + ", " + JournalQuote(port) + ", " +
                         std::to_string(ttl) + ", " + JournalQuote(iface) + ", " +
                         std::to_string(qos)) +
                " -> " + std::to_string(id));
  // A refusal is logged at level 3 and a success at level 2; without an instance there is no
  // logger to tell, and only the journal shows the call.
  if (instance)
    instance->QueueLog(id < 0 ? 3 : 2,
                       id < 0 ? "Destination refused\n"
                              : ("Destination " + std::to_string(id) + " added\n").c_str());
  return id;
}

QRNL_EXPORT std::uint8_t qrnlEncoderSetDestinationQoSEnabled(void* handle, int id, bool enabled) {
  Instance* instance = FindInstance(handle);
  // The conditions run from left to right, so with the failure switch on the instance is never
  // asked and its setting stays as it was.
  const bool ok =
      instance && !FailureSwitch(QRNL_TEST_FAIL_QOS) && instance->SetDestinationQoS(id, enabled);
  JournalAppend(Call("SetDestinationQoSEnabled", handle,
                     ", " + std::to_string(id) + ", " + std::to_string(int{enabled})) +
                " -> " + std::to_string(int{ok}));
  return ok ? 1 : 0;
}

QRNL_EXPORT std::uint8_t qrnlEncoderRemoveDestination(void* handle, int id) {
  Instance* instance = FindInstance(handle);
  // A forced failure returns 0 with the destination still in place, as RemoveDestination is not
  // reached.
  const bool ok =
      instance && !FailureSwitch(QRNL_TEST_FAIL_REMOVE) && instance->RemoveDestination(id);
  JournalAppend(Call("RemoveDestination", handle, ", " + std::to_string(id)) + " -> " +
                std::to_string(int{ok}));
  return ok ? 1 : 0;
}

QRNL_EXPORT void qrnlEncoderClearDestinations(void* handle) {
  JournalAppend(Call("ClearDestinations", handle));
  if (Instance* instance = FindInstance(handle)) instance->ClearDestinations();
}

// Key and value arrive as pointers, and either may be null, which is journaled as "null". The
// setting is not stored or passed to the instance, so the journal is the only place to see it.
QRNL_EXPORT void qrnlEncoderSetIntSetting(void* handle, const int* key, const std::int32_t* value) {
  JournalAppend(Call("SetIntSetting", handle,
                     ", " + (key ? std::to_string(*key) : "null") + ", " +
                         (value ? std::to_string(*value) : "null")));
}

QRNL_EXPORT void qrnlEncoderSetBoolSetting(void* handle, const int* key, const bool* value) {
  // The byte is read as it is, so a value other than 0 or 1 shows.
  const auto* byte = reinterpret_cast<const unsigned char*>(value);
  // A byte of 2 is journaled as 2; read as a bool it could not be relied on to show.
  JournalAppend(Call("SetBoolSetting", handle,
                     ", " + (key ? std::to_string(*key) : "null") + ", " +
                         (byte ? std::to_string(int{*byte}) : "null")));
}

QRNL_EXPORT void qrnlEncoderSetFloatSetting(void* handle, const int* key, const float* value) {
  JournalAppend(
      Call("SetFloatSetting", handle,
           ", " + (key ? std::to_string(*key) : "null") + ", " + (value ? Float(*value) : "null")));
}

// These exports take no arguments and return nothing. They exist so that their names can be found,
// and a call leaves only its name in the journal, without a handle.
QRNL_EXPORT void qrnlEncoderSetStringSetting() { JournalOnly("SetStringSetting"); }
QRNL_EXPORT void qrnlEncoderGetIntSetting() { JournalOnly("GetIntSetting"); }
QRNL_EXPORT void qrnlEncoderGetBoolSetting() { JournalOnly("GetBoolSetting"); }
QRNL_EXPORT void qrnlEncoderGetFloatSetting() { JournalOnly("GetFloatSetting"); }
QRNL_EXPORT void qrnlEncoderGetStringSetting() { JournalOnly("GetStringSetting"); }

QRNL_EXPORT int qrnlEncoderGetNetworkInterfaceCount(void* handle) {
  Instance* instance = FindInstance(handle);
  int count = instance ? instance->InterfaceCount() : 0;
  // Applied last, so it overrides the real count and also the 0 given for a handle without an
  // instance.
  if (FailureSwitch(QRNL_TEST_NEGATIVE_IFACES)) count = -1;
  JournalAppend(Call("GetNetworkInterfaceCount", handle) + " -> " + std::to_string(count));
  return count;
}

QRNL_EXPORT const char* qrnlEncoderGetNetworkInterfaceName(void* handle, int index) {
  Instance* instance = FindInstance(handle);
  // Null stands for three cases that the caller cannot tell apart: no instance, the switch, or a
  // null from the instance itself.
  const char* name = instance && !FailureSwitch(QRNL_TEST_NULL_IFACE_NAME)
                         ? instance->InterfaceName(index)
                         : nullptr;
  JournalAppend(Call("GetNetworkInterfaceName", handle, ", " + std::to_string(index)) + " -> " +
                JournalQuote(name));
  return name;
}

#if !defined(STANDIN_WITHOUT_RELOAD)
QRNL_EXPORT void qrnlEncoderReloadNetworkInterfaces(void* handle) {
  JournalAppend(Call("ReloadNetworkInterfaces", handle));
  if (Instance* instance = FindInstance(handle)) instance->ReloadInterfaces();
}
QRNL_CHECK_FORM(qrnlEncoderReloadNetworkInterfaces, QrnlHandleFn);
#endif

QRNL_EXPORT float qrnlEncoderGetResetMpxPeakLevel(void* handle) {
  Instance* instance = FindInstance(handle);
  // Taken once and kept, so the journal and the caller get the same value; a second TakePeak for
  // the journal could differ. Without an instance the peak is 0.
  const float peak = instance ? instance->TakePeak() : 0.0f;
  JournalAppend(Call("GetResetMpxPeakLevel", handle) + " -> " + Float(peak));
  return peak;
}

// This level and the RDS level below are fixed at 0 for every handle, and neither call looks the
// instance up.
QRNL_EXPORT float qrnlEncoderGetLatestPilotLevel(void* handle) {
  JournalAppend(Call("GetLatestPilotLevel", handle) + " -> 0");
  return 0.0f;
}

QRNL_EXPORT float qrnlEncoderGetLatestRdsLevel(void* handle) {
  JournalAppend(Call("GetLatestRdsLevel", handle) + " -> 0");
  return 0.0f;
}

#if !defined(STANDIN_WITHOUT_TILT)
// Left out of one variant, like the logger and reload exports; it has no form check to leave out
// with it.
QRNL_EXPORT void qrnlEncoderTiltSamples() { JournalOnly("TiltSamples"); }
#endif
QRNL_EXPORT void qrnlEncoderSendAncillaryData() { JournalOnly("SendAncillaryData"); }
QRNL_EXPORT void qrnlEncoderSetPacketCallback() { JournalOnly("SetPacketCallback"); }

QRNL_EXPORT void qrnlEncoderSetRdsCallback(void* handle, QrnlRdsCallback callback, void* user) {
  // Journals only whether a callback was given, since a pointer's value would change from run to
  // run.
  JournalAppend(Call("SetRdsCallback", handle, callback ? ", set" : ", null"));
  if (Instance* instance = FindInstance(handle)) instance->SetRds(callback, user);
}

QRNL_EXPORT void qrnlEncoderTSWrapperCreate() { JournalOnly("TSWrapperCreate"); }
QRNL_EXPORT void qrnlEncoderTSWrapperAddPacket() { JournalOnly("TSWrapperAddPacket"); }
QRNL_EXPORT void qrnlEncoderTSWrapperGetRaw() { JournalOnly("TSWrapperGetRaw"); }
QRNL_EXPORT void qrnlEncoderTSWrapperDelete() { JournalOnly("TSWrapperDelete"); }

// A function found by name at run time is called through a pointer type the compiler cannot
// compare with it, so a changed parameter or result must fail here, at build time. The two
// optional exports with a form are checked beside their definitions.
QRNL_CHECK_FORM(qrnlEncoderGetVersionNumberString, QrnlGetVersionNumberStringFn);
QRNL_CHECK_FORM(qrnlEncoderCreateInstance, QrnlCreateInstanceFn);
QRNL_CHECK_FORM(qrnlEncoderCreateInstanceWithSRBS, QrnlCreateInstanceWithSRBSFn);
QRNL_CHECK_FORM(qrnlEncoderInitialize, QrnlHandleFn);
QRNL_CHECK_FORM(qrnlEncoderDeleteInstance, QrnlHandleFn);
QRNL_CHECK_FORM(qrnlEncoderResetStream, QrnlHandleFn);
QRNL_CHECK_FORM(qrnlEncoderFeedMpx, QrnlFeedMpxFn);
QRNL_CHECK_FORM(qrnlEncoderAddDestination, QrnlAddDestinationFn);
QRNL_CHECK_FORM(qrnlEncoderSetDestinationQoSEnabled, QrnlSetDestinationQoSEnabledFn);
QRNL_CHECK_FORM(qrnlEncoderRemoveDestination, QrnlRemoveDestinationFn);
QRNL_CHECK_FORM(qrnlEncoderClearDestinations, QrnlHandleFn);
QRNL_CHECK_FORM(qrnlEncoderSetIntSetting, QrnlSetIntSettingFn);
QRNL_CHECK_FORM(qrnlEncoderSetBoolSetting, QrnlSetBoolSettingFn);
QRNL_CHECK_FORM(qrnlEncoderSetFloatSetting, QrnlSetFloatSettingFn);
QRNL_CHECK_FORM(qrnlEncoderGetNetworkInterfaceCount, QrnlGetNetworkInterfaceCountFn);
QRNL_CHECK_FORM(qrnlEncoderGetNetworkInterfaceName, QrnlGetNetworkInterfaceNameFn);
QRNL_CHECK_FORM(qrnlEncoderGetResetMpxPeakLevel, QrnlGetLevelFn);
QRNL_CHECK_FORM(qrnlEncoderGetLatestPilotLevel, QrnlGetLevelFn);
QRNL_CHECK_FORM(qrnlEncoderGetLatestRdsLevel, QrnlGetLevelFn);
QRNL_CHECK_FORM(qrnlEncoderSetRdsCallback, QrnlSetRdsCallbackFn);
