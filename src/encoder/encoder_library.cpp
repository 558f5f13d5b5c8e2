#include "encoder/encoder_library.h"

#include "cpu/cpu_level.h"
#include "log/log.h"
#include "platform/never_destroyed.h"
#include "text/module_path.h"

constinit CEncoderLibrary g_encoder_library;

namespace {

// Stores the export `name` into `entry`, converted to the entry's call form.
template <typename Fn>
void Bind(DynamicLibraryHandle module, Fn& entry, const char* name) {
  entry = reinterpret_cast<Fn>(GetRequiredProc(module, name));
}

#define QRNL_BIND(entry) Bind(module, entry, #entry)

}  // namespace

void* GetRequiredProc(DynamicLibraryHandle module, const char* name) {
  void* address = PlatformGetExport(module, name);
  if (!address) throw EncoderMissingFunction(std::string("Missing function in library: ") + name);
  return address;
}

void CEncoderLibrary::BindRequired() {
  QRNL_BIND(qrnlEncoderGetVersionNumberString);
  QRNL_BIND(qrnlEncoderCreateInstance);
  QRNL_BIND(qrnlEncoderInitialize);
  QRNL_BIND(qrnlEncoderDeleteInstance);
  QRNL_BIND(qrnlEncoderResetStream);
  QRNL_BIND(qrnlEncoderFeedMpx);
  QRNL_BIND(qrnlEncoderAddDestination);
  QRNL_BIND(qrnlEncoderSetDestinationQoSEnabled);
  QRNL_BIND(qrnlEncoderRemoveDestination);
  QRNL_BIND(qrnlEncoderClearDestinations);
  QRNL_BIND(qrnlEncoderSetIntSetting);
  QRNL_BIND(qrnlEncoderSetBoolSetting);
  QRNL_BIND(qrnlEncoderSetFloatSetting);
  QRNL_BIND(qrnlEncoderSetStringSetting);
  QRNL_BIND(qrnlEncoderGetIntSetting);
  QRNL_BIND(qrnlEncoderGetBoolSetting);
  QRNL_BIND(qrnlEncoderGetFloatSetting);
  QRNL_BIND(qrnlEncoderGetStringSetting);
  QRNL_BIND(qrnlEncoderGetNetworkInterfaceCount);
  QRNL_BIND(qrnlEncoderGetNetworkInterfaceName);
  QRNL_BIND(qrnlEncoderReloadNetworkInterfaces);
}

void CEncoderLibrary::BindOptional() {
  QRNL_BIND(qrnlEncoderSetLoggerCallback);
  QRNL_BIND(qrnlEncoderCreateInstanceWithSRBS);
  QRNL_BIND(qrnlEncoderGetResetMpxPeakLevel);
  QRNL_BIND(qrnlEncoderGetLatestPilotLevel);
  QRNL_BIND(qrnlEncoderGetLatestRdsLevel);
  QRNL_BIND(qrnlEncoderTiltSamples);
  QRNL_BIND(qrnlEncoderSendAncillaryData);
  QRNL_BIND(qrnlEncoderSetPacketCallback);
  QRNL_BIND(qrnlEncoderSetRdsCallback);
  QRNL_BIND(qrnlEncoderTSWrapperCreate);
  QRNL_BIND(qrnlEncoderTSWrapperAddPacket);
  QRNL_BIND(qrnlEncoderTSWrapperGetRaw);
  QRNL_BIND(qrnlEncoderTSWrapperDelete);
}

#undef QRNL_BIND

bool CEncoderLibrary::Load(const std::filesystem::path& path) {
  module = nullptr;

  if (path.is_absolute()) {
    module = PlatformLoadLibrary(path);
  } else {
    // Only the file name counts, and only the plug-in's own folder is searched. The
    // working directory is not: whoever controls it could plant a library there.
    const std::filesystem::path file_name = path.filename();
    const std::filesystem::path folder = GetModulePath().parent_path();
    if (!file_name.empty() && !folder.empty()) module = PlatformLoadLibrary(folder / file_name);
  }
  if (!module) return false;

  try {
    BindRequired();
  } catch (const EncoderMissingFunction& e) {
    LOGM(LL_WARN, "Error: ", e.what());
    return false;
  }
  try {
    BindOptional();
  } catch (const EncoderMissingFunction& e) {
    LOGM(LL_VERB, "Quarnel Encoder(optional): ", e.what());
  }
  loaded = true;
  return true;
}

const char* EncoderLibraryFileName() {
  // Never destroyed: a StaticInit on another thread may read it while the process exits.
  static const NeverDestroyed<std::string> name(PlatformLibraryFileName("QuarnelEncoder"));
  return name.Get().c_str();
}

bool LoadEncoderLibrary(CEncoderLibrary& library, const char* file_name) {
  if (!library.loaded) {
    // The name is UTF-8; the path takes it as such on both platforms.
    const std::string_view name(file_name);
    const std::u8string utf8(name.begin(), name.end());
    if (library.Load(std::filesystem::path(utf8))) {
      // A library without a version text is still used; the line then ends there.
      const char* version = library.qrnlEncoderGetVersionNumberString();
      LOGM(LL_INFO, "Loaded Quarnel Encoder library ", version ? version : "");
    } else {
      LOGM(LL_WARN, "Failed to load Quarnel Encoder library '", file_name, "'");
    }
  }
  DetectCpuLevel();
  return true;
}

bool LoadEncoderLibrary() {
  return LoadEncoderLibrary(g_encoder_library, EncoderLibraryFileName());
}
