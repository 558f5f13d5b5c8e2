/*
 * Wraps one handle of the encoder library and turns the library's C callbacks back into calls on
 * the object. Create or CreateWithSRBS obtains the handle and registers `this` as the log
 * callback's user pointer, so the object must outlive the handle. Log lines then run from
 * encoderlog_cb to OnLibraryLog, and RDS events from encoderrds_cb to the handler that
 * SetRdsHandler stored.
 */
#include "encoder/encoder_instance.h"

#include <exception>
#include <optional>
#include <string_view>

#include "log/callback_failure.h"
#include "log/log.h"
#include "log/thread_log_context.h"

CEncoderInstance::~CEncoderInstance() {
  if (handle_) library_->qrnlEncoderClearDestinations(handle_);
  DropHandle();
}

void CEncoderInstance::DropHandle() {
  if (handle_) {
    library_->qrnlEncoderDeleteInstance(handle_);
    // Null marks the handle as gone, so a later DropHandle or the destructor does not delete it
    // twice.
    handle_ = nullptr;
  }
}

void CEncoderInstance::RegisterLogCallback() {
  if (library_->qrnlEncoderSetLoggerCallback)
    library_->qrnlEncoderSetLoggerCallback(handle_, encoderlog_cb, this);
}

bool CEncoderInstance::Create(bool warn) {
  DropHandle();
  handle_ = library_->qrnlEncoderCreateInstance();
  if (!handle_) {
    if (warn) LOGM(LL_WARN, "Failed to Create instance (library call)");
    return false;
  }
  // The callback is registered per handle, so each new one needs this call; the RDS callback is
  // not renewed here and takes another SetRdsHandler.
  RegisterLogCallback();
  return true;
}

bool CEncoderInstance::CreateWithSRBS(int a, int b) {
  // The old handle goes before the creator is tested, so no handle is held after a false return.
  DropHandle();
  if (!library_->qrnlEncoderCreateInstanceWithSRBS) return false;
  handle_ = library_->qrnlEncoderCreateInstanceWithSRBS(a, b);
  if (!handle_) return false;
  RegisterLogCallback();
  return true;
}

void CEncoderInstance::Initialize() {
  if (!handle_) {
    LOGM(LL_WARN, "QRNL Initialize called without a valid instance");
    return;
  }
  library_->qrnlEncoderInitialize(handle_);
}

bool CEncoderInstance::SetRdsHandler(RdsHandler handler) {
  if (!library_->qrnlEncoderSetRdsCallback) return false;
  // Stored before registration, because an event may arrive as soon as the library has the
  // callback.
  rds_handler_ = std::move(handler);
  library_->qrnlEncoderSetRdsCallback(handle_, encoderrds_cb, this);
  return true;
}

void CEncoderInstance::ClearDestinations() { library_->qrnlEncoderClearDestinations(handle_); }

void CEncoderInstance::DeleteInstance() {
  library_->qrnlEncoderDeleteInstance(handle_);
  handle_ = nullptr;
}

namespace {
float LevelOrZero(QrnlGetLevelFn getter, QrnlHandle handle) {
  return getter ? getter(handle) : 0.0f;
}
}  // namespace

float CEncoderInstance::GetResetMpxPeakLevel() {
  return LevelOrZero(library_->qrnlEncoderGetResetMpxPeakLevel, handle_);
}
float CEncoderInstance::GetLatestPilotLevel() {
  return LevelOrZero(library_->qrnlEncoderGetLatestPilotLevel, handle_);
}
float CEncoderInstance::GetLatestRdsLevel() {
  return LevelOrZero(library_->qrnlEncoderGetLatestRdsLevel, handle_);
}

std::vector<std::string> CEncoderInstance::ListNetworkInterfaces(bool reload) {
  // The re-scan comes before the count, so that count and names describe the same list.
  if (reload) library_->qrnlEncoderReloadNetworkInterfaces(handle_);
  const int count = library_->qrnlEncoderGetNetworkInterfaceCount(handle_);
  std::vector<std::string> names;
  if (count <= 0) return names;  // a negative count is no list at all
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = library_->qrnlEncoderGetNetworkInterfaceName(handle_, i);
    // A null name still takes a place, which keeps each position equal to the library's index.
    names.emplace_back(name ? name : "");
  }
  return names;
}

void CEncoderInstance::OnLibraryLog(int type, const char* text) {
  std::string_view line = text ? std::string_view(text) : std::string_view();
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);

  // Without a name the caller's context stays: an empty one would hide it.
  std::optional<ThreadLogContextScope> context;
  if (!name_.empty()) context.emplace(name_.c_str());
  if (type == 0) return;
  if (type == 5) {
    LOGM(LL_FATAL, "QRNL Log: ", line);
  } else if (type >= 1 && type <= 4) {
    // Everything but FATAL goes through the ring: the library's thread must not block.
    static constexpr LogLevel kLevels[] = {LL_VERB5, LL_VERB3, LL_WARN, LL_ERROR};
    // Types 1 to 4 index the table from 0: type 3 takes kLevels[2], which is LL_WARN.
    LOGA(kLevels[type - 1], "QRNL Log: ", line);
  } else {
    LOGA(LL_ERROR, "QRNL Log(", type, "): ", line);
  }
}


// The library cannot take an exception back: everything stops here.
extern "C" void encoderlog_cb(int type, const char* text, void* user) {
  try {
    if (auto* instance = static_cast<CEncoderInstance*>(user)) instance->OnLibraryLog(type, text);
  } catch (...) {
    LogCallbackFailure("encoderlog_cb", CallbackLog::kAsync);
  }
}

extern "C" void encoderrds_cb(std::uint8_t value, void* user, void* a, void* b) {
  try {
    auto* instance = static_cast<CEncoderInstance*>(user);
    // Calling an empty std::function would throw, so an event without a handler is dropped here.
    if (instance && instance->rds_handler_) instance->rds_handler_(value, a, b);
  } catch (...) {
    LogCallbackFailure("encoderrds_cb", CallbackLog::kAsync);
  }
}
