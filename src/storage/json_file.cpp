#include "storage/json_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "log/log.h"
#include "platform/container_check.h"
#include "platform/storage_file.h"
#include "settings/json_parse.h"
#include "settings/json_text.h"
#include "storage/storage_name.h"
#include "storage/stale_temporaries.h"
#include "storage/temporary_name.h"

namespace {

void SleepMillis(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

const JsonLoadEnvironment kRealEnvironment{&RunningInContainer, &SleepMillis};
std::atomic<const JsonLoadEnvironment*> g_environment{nullptr};

const JsonLoadEnvironment& Environment() {
  const JsonLoadEnvironment* installed = g_environment.load(std::memory_order_acquire);
  return installed ? *installed : kRealEnvironment;
}

int StorageCodeOfParseError(rapidjson::ParseErrorCode code) {
  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
      return kStorageEmptyFile;
    case rapidjson::kParseErrorValueInvalid:
    case rapidjson::kParseErrorObjectMissName:
    case rapidjson::kParseErrorObjectMissColon:
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
    case rapidjson::kParseErrorStringEscapeInvalid:
    case rapidjson::kParseErrorStringMissQuotationMark:
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent:
      return kStorageTruncatedJson;
    case rapidjson::kParseErrorTermination:
    case rapidjson::kParseErrorUnspecificSyntaxError:
      return kStorageParseStopped;
    default:
      return kStorageJsonError;
  }
}

bool RetriesEveryCode(int code) {
  return code == kStorageTruncatedJson || code == kStorageEmptyFile || code == EINTR ||
         code == EAGAIN || code == EBUSY || code == EPIPE;
}

bool IsFinalWithoutFullPlan(int code) { return code == EPERM || code == ENOENT || code == EACCES; }

// What no wait changes, not even in a container: a text that is not JSON, and a name
// that holds no regular file (a directory, a FIFO, socket or device, a loop of links;
// also through a link). A file being replaced or a volume being mounted never shows
// these on the way.
bool IsFinalEverywhere(int code) {
  return code == kStorageJsonError || code == EISDIR || code == ENXIO || code == ELOOP;
}

// A failed save leaves no temporary file behind, and the error code of the failing
// step survives the clean-up.
bool FailSave(CPreset_Provider& provider, const std::filesystem::path& temporary, int code) {
  provider.Remove(temporary);
  provider.SetErrorCode(code);
  return false;
}

// A temporary file of this save's own, created where nothing is, so that no other
// writer's file is ever written, renamed or removed; a name taken meanwhile (by chance
// or by another writer) is passed over for a fresh one. Null with the provider's code
// when none could be created; `temporary` is the name last tried.
std::unique_ptr<CPreset_OutputStream> CreateTemporary(CPreset_Provider& provider,
                                                      const std::filesystem::path& path,
                                                      std::filesystem::path& temporary) {
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary = NewTemporaryName(path);
    provider.SetErrorCode(0);
    std::unique_ptr<CPreset_OutputStream> stream = provider.OpenWriteNew(temporary);
    if (stream || provider.LastErrorCode() != EEXIST) return stream;
  }
  return nullptr;
}

}  // namespace

bool ReadJSONDocument(CPreset_Provider& provider, JsonDocument& document,
                      const std::filesystem::path& path) {
  provider.SetErrorCode(0);
  provider.SetDetailText({});
  std::unique_ptr<std::istream> stream = provider.OpenRead(path);
  if (!stream) {
    if (provider.LastErrorCode() == 0) provider.SetErrorCode(ENOENT);
    return false;
  }
  errno = 0;
  if (stream->peek() == std::char_traits<char>::eof()) {
    provider.SetErrorCode(stream->bad() ? (errno != 0 ? errno : EIO) : kStorageEmptyFile);
    return false;
  }
  const JsonParseResult result = ParseJson(*stream, document);
  if (result) return true;
  if (stream->bad()) {
    provider.SetErrorCode(errno != 0 ? errno : EIO);
    return false;
  }
  std::string detail = "JSON Parsing error " + std::to_string(static_cast<int>(result.code)) + ":" +
                       JsonParseErrorText(result);
  if (result.failure == JsonParseFailure::kBadText) {
    // Decoded bytes that are not UTF-8: reading the file again changes nothing.
    provider.SetErrorCode(kStorageJsonError);
    provider.SetDetailText(std::move(detail));
    return false;
  }
  // Too deep is as final as a text that is not JSON: a file cut off while it is
  // written never nests deeper than the whole would.
  const int code = result.failure == JsonParseFailure::kTooDeep ? kStorageJsonError
                                                                 : StorageCodeOfParseError(result.code);
  provider.SetErrorCode(code);
  if (code != kStorageEmptyFile) {
    detail += " @offset=" + std::to_string(result.offset);
    if (code == kStorageTruncatedJson) detail += " [truncated?]";
    provider.SetDetailText(std::move(detail));
  }
  return false;
}

bool LoadJSONFile(CPreset_Provider& provider, JsonDocument& document,
                  const std::filesystem::path& path) {
  if (ReadJSONDocument(provider, document, path)) return true;
  const JsonLoadEnvironment& environment = Environment();
  const bool every_code = environment.in_container() || RetriesEveryCode(provider.LastErrorCode());
  const int retries = every_code ? 4 : 1;
  int delay = 5;
  for (int retry = 0; retry < retries; ++retry) {
    const int code = provider.LastErrorCode();
    if (IsFinalEverywhere(code)) return false;
    if (!every_code && IsFinalWithoutFullPlan(code)) return false;
    LOGM(LL_WARN, "Loading ", PathToUtf8(path), ": failed to read file (", provider.ErrorText(),
         "), retrying in ", delay, " ms");
    environment.sleep_ms(delay);
    if (ReadJSONDocument(provider, document, path)) return true;
    delay *= 2;
  }
  return false;
}

bool SaveJSONFile(CPreset_Provider& provider, const JsonDocument& document,
                  const std::filesystem::path& path, const std::function<int()>& before_replace,
                  CCleanupSchedule* cleanup) {
  provider.SetErrorCode(0);
  provider.SetDetailText({});
  if (provider.IsReadOnly()) {
    provider.SetErrorCode(EROFS);
    return false;
  }
  if (path.empty()) {
    provider.SetErrorCode(EINVAL);
    return false;
  }
  std::filesystem::path temporary;
  std::unique_ptr<CPreset_OutputStream> stream = CreateTemporary(provider, path, temporary);
  if (!stream) {
    if (provider.LastErrorCode() == 0) provider.SetErrorCode(ENOENT);
    LOGM(LL_ERROR, "Failed to save  ", PathToUtf8(temporary), ":",
         platform::ErrorCodeText(provider.LastErrorCode()));
    return false;
  }
  std::string text;
  const bool written = WriteJsonText(document, text, JsonTextStyle::Pretty);
  stream->write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!written) {
    LOGM(LL_ERROR, "Failed to save  ", PathToUtf8(temporary));
    stream.reset();
    return FailSave(provider, temporary, EIO);
  }
  const bool stream_failed = stream->fail();
  int code = stream->Finish();
  stream.reset();
  if (code == 0 && stream_failed) code = EIO;
  if (code != 0) return FailSave(provider, temporary, code);
  // The host's write function has no result: only the file's presence tells that the
  // text arrived. A look that failed tells nothing, so nothing is renamed on its word.
  provider.SetErrorCode(0);
  if (!provider.Exists(temporary)) return FailSave(provider, temporary, EIO);
  if (const int look = provider.LastErrorCode(); look != 0) return FailSave(provider, temporary, look);
  if (before_replace) {
    if (const int hook = before_replace(); hook != 0) return FailSave(provider, temporary, hook);
  }
  // What killed writers left goes only now: a damaged file is kept aside first, and a
  // link at the name still leads where it led, so that what it leads to is known and
  // kept. Whether anything could be removed does not matter to this save.
  if (!cleanup || cleanup->Due()) {
    RemoveStaleTemporaries(provider, path, temporary);
    if (cleanup) cleanup->NoteCleaned();
    provider.SetErrorCode(0);
  }
  if (!provider.Rename(temporary, path)) {
    const int rename_code = provider.LastErrorCode();
    return FailSave(provider, temporary, rename_code != 0 ? rename_code : EIO);
  }
  return true;
}

const JsonLoadEnvironment* SetJsonLoadEnvironment(const JsonLoadEnvironment* environment) {
  return g_environment.exchange(environment, std::memory_order_acq_rel);
}
